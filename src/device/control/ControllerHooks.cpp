// The key-mapping hooks: every desktop input aimed at the phone's key
// mapping is observed, announced and handed to the phone's handler; and the
// release of everything the phone holds for the desktop.
#include "device/control/Controller.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "app/LogThrottle.h"
#include "device/control/ControllerOwner.h"
#include "device/control/ControllerViewSize.h"
#include "device/input/GamepadNames.h"
#include "keymapping/GamepadMotionSample.h"
#include "keymapping/KeyMappingHandler.h"

#include <QtCore/QDebug>

#include <cmath>

namespace {

constexpr int kKeyPress = 6;
constexpr int kMouseButtonPressed = 2;
constexpr int kMouseButtonReleased = 3;
constexpr int kGamepadButtonDown = 0;
constexpr float kAxisManualThreshold = 0.15f;
// Mapping buttons of the wheel.
constexpr int kWheelUpButton = 6;
constexpr int kWheelDownButton = 7;
// One throttle of each line for all phones.
LogThrottle motionRouteLines;
LogThrottle motionResultLines;

ControlObservation observation(qint32 kind, qint32 phase, qint32 code)
{
    ControlObservation event;
    event.kind = kind;
    event.phase = phase;
    event.code = code;
    return event;
}

} // namespace

bool Controller::handleKeyMapping(int eventType, int key, int modifiers, const QString &text, bool isAutoRepeat)
{
    ControlObservation event = observation(ControlObservationKind::Key, eventType, key);
    event.modifiers = modifiers;
    event.repeat = isAutoRepeat;
    Q_EMIT inputObserved(event);
    if (eventType == kKeyPress && !isAutoRepeat)
        Q_EMIT manualControlStarted();
    return m_keyMappingHandler->handleKeyMapping(eventType, key, modifiers, text, isAutoRepeat);
}

bool Controller::handleKeyMapping(int eventType, int key, int modifiers, const QString &text)
{
    return handleKeyMapping(eventType, key, modifiers, text, false);
}

bool Controller::handleMouseButtonMapping(int button, bool pressed)
{
    Q_EMIT inputObserved(observation(ControlObservationKind::MouseButton,
                                     pressed ? kMouseButtonPressed : kMouseButtonReleased, button));
    if (pressed)
        Q_EMIT manualControlStarted();
    return m_keyMappingHandler->handleMouseButtonMapping(button, pressed);
}

bool Controller::handleMouseWheelMapping(double angleDeltaY, double x, double y, double showWidth,
                                         double showHeight)
{
    const QSize size = roundedViewSize(showWidth, showHeight);
    if (!validViewSize(size) || angleDeltaY == 0)
        return false;
    const int button = angleDeltaY > 0 ? kWheelUpButton : kWheelDownButton;
    return m_keyMappingHandler->handleMouseWheelMapping(button, QPointF(x, y), size, std::abs(angleDeltaY));
}

bool Controller::handleGamepadButtonMapping(int action, int button)
{
    Q_EMIT inputObserved(observation(ControlObservationKind::GamepadButton, action, button));
    if (action == kGamepadButtonDown)
        Q_EMIT manualControlStarted();
    return m_keyMappingHandler->handleGamepadButtonMapping(action, button);
}

bool Controller::handleGamepadAxisMapping(int axis, float value)
{
    ControlObservation event = observation(ControlObservationKind::GamepadAxis, 0, axis);
    event.value = value;
    Q_EMIT inputObserved(event);
    if (std::abs(value) > kAxisManualThreshold)
        Q_EMIT manualControlStarted();
    return m_keyMappingHandler->handleGamepadAxisMapping(axis, value);
}

bool Controller::handleGamepadMotionMapping(int source, float yawRate, float pitchRate, float rollRate,
                                            qlonglong timestamp)
{
    const QString sourceName = gamepadMotionSourceName(source);
    KV_DEBUG(logGamepad) << "Controller::handleGamepadMotionMapping"
                         << "source" << sourceName << "yawRate" << yawRate << "pitchRate" << pitchRate
                         << "rollRate" << rollRate << "timestamp" << timestamp;
    if (motionRouteLines.due())
        qInfo() << "GamepadMotionController route"
                << "source" << sourceName << "yaw" << yawRate << "pitch" << pitchRate << "timestamp"
                << timestamp;
    GamepadMotionSample sample;
    sample.source = source;
    sample.yawRate = yawRate;
    sample.pitchRate = pitchRate;
    sample.rollRate = rollRate;
    sample.timestamp = timestamp;
    const bool handled = m_keyMappingHandler->handleGamepadMotionMapping(sample);
    if (motionResultLines.due())
        qInfo() << "GamepadMotionController result"
                << "source" << sourceName << "handled" << handled;
    return handled;
}

bool Controller::replayMacroGamepadAxis(int axis, float value)
{
    return m_keyMappingHandler->replayGamepadAxisMapping(axis, value);
}

void Controller::releaseAllHeldMappings()
{
    releaseHeld(false);
}

void Controller::releaseAllHeldMappingsPreservingMouseLook()
{
    releaseHeld(true);
}

void Controller::releaseHeld(bool keepMouseLook)
{
    // A playing macro keeps its track touches, its pointer ids and the pool.
    const bool macroPlaying = m_owner && m_owner->isMacroPlaying();
    cancelSwipe();
    releaseNaturalPointer(true);
    if (!keepMouseLook)
        endMouseLook(true);
    releasePinchPointers(true);
    if (!macroPlaying)
        releaseMacroTrackPointers(true);
    m_keyMappingHandler->releaseAllHeldMappings(!macroPlaying);
}
