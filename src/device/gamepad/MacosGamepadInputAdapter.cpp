#include "device/gamepad/MacosGamepadInputAdapter.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/gamepad/MacosSdlMotionWorker.h"
#include "device/input/GamepadEnums.h"
#include "device/input/GamepadNames.h"
#include "platform/GameControllerFramework.h"
#include "platform/MacosSdlThread.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>

namespace {

const QString kMotion = QStringLiteral("Motion");
const QString kStatus = QStringLiteral("Status");

QString fixed3(double value)
{
    return QString::number(value, 'f', 3);
}

} // namespace

MacosGamepadInputAdapter::MacosGamepadInputAdapter(QObject *parent)
    : IGamepadInputAdapter(parent)
    , m_clock([] { return QDeadlineTimer::current().deadline(); })
{
    m_framework = GameControllerFramework::acquire();
    connect(m_framework.get(), &GameControllerFramework::inputValueChanged, this,
            &MacosGamepadInputAdapter::handleInputElement);
    m_sdlThread = acquireMacosSdlThread();
    m_worker = new MacosSdlMotionWorker;
    m_worker->moveToThread(m_sdlThread.get());
    connect(m_worker, &MacosSdlMotionWorker::openFinished, this, &MacosGamepadInputAdapter::handleMotionOpenFinished);
    connect(m_worker, &MacosSdlMotionWorker::motionSampled, this, &MacosGamepadInputAdapter::handleSdlMotion);
    connect(m_worker, &MacosSdlMotionWorker::gamepadDisconnected, this, [this] { m_sdlMotionActive = false; });
}

MacosGamepadInputAdapter::~MacosGamepadInputAdapter()
{
    unbind();
    // The SDL gamepad is closed before the adapter goes.
    QMetaObject::invokeMethod(m_worker, &MacosSdlMotionWorker::closeGamepad, Qt::BlockingQueuedConnection);
    m_worker->deleteLater();
    m_sdlThread.reset();
    m_framework.reset();
}

void MacosGamepadInputAdapter::selectGamepad(qint64 gamepadId, const QString &gamepadName)
{
    if (gamepadId != m_selectedId || gamepadName != m_selectedName) {
        m_selectedId = gamepadId;
        m_selectedName = gamepadName;
        Q_EMIT selectedGamepadChanged();
    }
    rebind();
}

void MacosGamepadInputAdapter::clearSelection()
{
    if (m_selectedId == -1 && m_selectedName.isEmpty()) {
        unbind();
        return;
    }
    m_selectedId = -1;
    m_selectedName.clear();
    Q_EMIT selectedGamepadChanged();
    unbind();
}

QVariantList MacosGamepadInputAdapter::eventLog() const
{
    return m_eventLog.entries();
}

qint64 MacosGamepadInputAdapter::selectedGamepadId() const
{
    return m_selectedId;
}

QString MacosGamepadInputAdapter::selectedGamepadName() const
{
    return m_selectedName;
}

bool MacosGamepadInputAdapter::inspectorVisible() const
{
    return m_inspectorVisible;
}

void MacosGamepadInputAdapter::setInspectorVisible(bool visible)
{
    if (visible == m_inspectorVisible)
        return;
    m_inspectorVisible = visible;
    Q_EMIT inspectorVisibleChanged();
    rebind();
}

void MacosGamepadInputAdapter::rebind()
{
    if (m_selectedId < 0)
        unbind();
    else
        bindSelectedController();
}

void MacosGamepadInputAdapter::rumble(qint64 gamepadId, quint16 strongMagnitude, quint16 weakMagnitude)
{
    // The worker keeps a controller without gyroscope open for rumble, so
    // rumble does not wait for SDL motion.
    if (gamepadId < 0 || gamepadId != m_selectedId)
        return;
    QMetaObject::invokeMethod(m_worker, &MacosSdlMotionWorker::rumble, Qt::QueuedConnection,
                              static_cast<int>(strongMagnitude), static_cast<int>(weakMagnitude));
}

bool MacosGamepadInputAdapter::bindSelectedController()
{
    GameControllerInfo controller;
    if (!m_framework->findController(m_selectedId, &controller)) {
        qWarning().nospace() << "MacosGamepadInputAdapter::bindSelectedController - controller not found id="
                             << m_selectedId;
        unbind();
        return false;
    }
    if (controller.id == m_boundId) {
        KV_DEBUG(logGamepad) << "MacosGamepadInputAdapter::bindSelectedController refresh motion handler for current "
                                "controller"
                             << "gamepadId" << m_selectedId << "inspectorVisible" << m_inspectorVisible;
        startMotionBinding();
        return true;
    }
    unbind();
    m_boundId = controller.id;
    m_dpad.reset();
    m_axisFilter.reset();
    m_eventLog.clear();
    Q_EMIT eventLogChanged();
    m_framework->observeInput(controller.id);
    startMotionBinding();
    if (m_selectedName.isEmpty()) {
        m_selectedName = controller.vendorName;
        Q_EMIT selectedGamepadChanged();
    }
    KV_DEBUG(logGamepad) << "macOS gamepad input adapter bound"
                         << "id" << controller.id << "name" << controller.vendorName;
    return true;
}

void MacosGamepadInputAdapter::startMotionBinding()
{
    ++m_motionRequestId;
    QMetaObject::invokeMethod(m_worker, &MacosSdlMotionWorker::openGamepad, Qt::QueuedConnection, m_motionRequestId,
                              m_selectedName);
}

void MacosGamepadInputAdapter::unbind()
{
    ++m_motionRequestId;
    m_sdlMotionActive = false;
    QMetaObject::invokeMethod(m_worker, &MacosSdlMotionWorker::closeGamepad, Qt::QueuedConnection);
    if (m_boundId < 0)
        return;
    // Observing ends by itself for a controller that went away.
    m_framework->stopObservingInput(m_boundId);
    m_boundId = -1;
    m_dpad.reset();
    m_axisFilter.reset();
}

void MacosGamepadInputAdapter::handleMotionOpenFinished(qint64 requestId, bool opened, const QString &inspectorStatus)
{
    if (requestId != m_motionRequestId)
        return;
    if (m_inspectorVisible && !inspectorStatus.isEmpty())
        addLogEntry(kMotion, kStatus, inspectorStatus);
    m_sdlMotionActive = opened;
    const qint64 controllerId = m_framework->findController(m_boundId) ? m_boundId : -1;
    if (!opened) {
        bindFrameworkMotionHandler(controllerId);
        return;
    }
    KV_DEBUG(logGamepad) << "MacosGamepadInputAdapter::bindMotionHandler using SDL sensor fallback"
                         << "gamepadId" << m_selectedId << "name" << m_selectedName;
}

void MacosGamepadInputAdapter::bindFrameworkMotionHandler(qint64 controllerId)
{
    // The platform's framework offers no motion profile here; motion comes
    // only from SDL.
    if (controllerId < 0 || !m_framework->hasMotionProfile(controllerId)) {
        KV_DEBUG(logGamepad) << "MacosGamepadInputAdapter::bindMotionHandler no motion profile";
        if (m_inspectorVisible)
            addLogEntry(kMotion, kStatus, QStringLiteral("unsupported: no motion profile"));
    }
}

void MacosGamepadInputAdapter::handleSdlMotion(float rawX, float rawY, float rawZ, qint64 timestampMs)
{
    if (!m_sdlMotionActive)
        return;
    outputMotion(GamepadEnums::GyroMotion, rawY, rawX, rawZ, timestampMs);
}

void MacosGamepadInputAdapter::handleInputElement(qint64 controllerId, const GameControllerElement &element)
{
    if (controllerId != m_boundId || m_boundId < 0)
        return;
    if (m_inspectorVisible) {
        KV_DEBUG(logGamepad) << "MacosGamepadInputAdapter::physicalInputProfile handler"
                             << "profileElementCount" << m_framework->inputElementCount(controllerId)
                             << "elementClass" << gameControllerElementClassName(element.kind);
    }
    switch (element.kind) {
    case GameControllerElement::Kind::Button: {
        // Triggers are buttons to the framework and axes to the phones.
        const int axis = physicalInputAxisIndex(element.name);
        if (axis >= 0) {
            outputAxis(axis, element.value);
            return;
        }
        const int button = physicalInputButtonIndex(element.name);
        if (button >= 0)
            outputButton(element.pressed ? 0 : 1, button, element.value);
        return;
    }
    case GameControllerElement::Kind::Axis: {
        const int axis = physicalInputAxisIndex(element.name);
        if (axis >= 0)
            outputAxis(axis, element.value);
        return;
    }
    case GameControllerElement::Kind::DirectionPad:
        if (element.name == QLatin1String("Direction Pad")) {
            const QList<GamepadDpadTracker::Transition> transitions = m_dpad.update(element.x, element.y);
            for (const GamepadDpadTracker::Transition &transition : transitions)
                outputButton(transition.pressed ? 0 : 1, transition.button, transition.pressed ? 1.0f : 0.0f);
        } else if (element.name == QLatin1String("Left Thumbstick")) {
            outputAxis(GamepadEnums::LeftX, element.x);
            outputAxis(GamepadEnums::LeftY, element.y);
        } else if (element.name == QLatin1String("Right Thumbstick")) {
            outputAxis(GamepadEnums::RightX, element.x);
            outputAxis(GamepadEnums::RightY, element.y);
        }
        return;
    }
}

void MacosGamepadInputAdapter::outputButton(int action, int button, float value)
{
    Q_EMIT gamepadButtonEventReceived(m_selectedId, action, button, value);
    if (!m_inspectorVisible)
        return;
    KV_DEBUG(logGamepad) << "MacosGamepadInputAdapter::appendButtonLog"
                         << "name" << gamepadButtonName(button) << "value" << value << "pressed" << (action == 0);
    addLogEntry(gamepadButtonActionName(action), gamepadButtonName(button), fixed3(value));
}

void MacosGamepadInputAdapter::outputAxis(int axis, float value)
{
    const float shaped = shapeGamepadAxisValue(axis, value);
    if (!m_axisFilter.accept(axis, shaped, m_clock()))
        return;
    Q_EMIT gamepadAxisEventReceived(m_selectedId, axis, shaped);
    if (!m_inspectorVisible)
        return;
    KV_DEBUG(logGamepad) << "MacosGamepadInputAdapter::appendAxisLog"
                         << "name" << gamepadAxisName(axis) << "value" << shaped;
    addLogEntry(QStringLiteral("Axis"), gamepadAxisName(axis), fixed3(shaped));
}

void MacosGamepadInputAdapter::outputMotion(int source, float yawRate, float pitchRate, float rollRate,
                                            qint64 timestamp)
{
    KV_DEBUG(logGamepad) << "MacosGamepadInputAdapter::appendMotionLog raw"
                         << "gamepadId" << m_selectedId << "source" << gamepadMotionSourceName(source) << "yawRate"
                         << yawRate << "pitchRate" << pitchRate << "rollRate" << rollRate << "timestamp" << timestamp
                         << "inspectorVisible" << m_inspectorVisible;
    Q_EMIT gamepadMotionEventReceived(m_selectedId, source, yawRate, pitchRate, rollRate, timestamp);
    if (!m_inspectorVisible)
        return;
    KV_DEBUG(logGamepad) << "MacosGamepadInputAdapter::appendMotionLog"
                         << "source" << gamepadMotionSourceName(source) << "yawRate" << yawRate << "pitchRate"
                         << pitchRate << "rollRate" << rollRate << "timestamp" << timestamp;
    addLogEntry(kMotion, gamepadMotionSourceName(source),
                QStringLiteral("yaw %1, pitch %2, roll %3").arg(fixed3(yawRate), fixed3(pitchRate), fixed3(rollRate)));
}

void MacosGamepadInputAdapter::addLogEntry(const QString &type, const QString &name, const QString &value)
{
    m_eventLog.add(type, name, value);
    Q_EMIT eventLogChanged();
}

void MacosGamepadInputAdapter::setClockForTesting(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}
