// The phone pointer: a UHID stylus that hovers where the desktop mouse is
// over the phone's view, and steps aside while a finger is down; and the two
// cursor positions the key mapping reads or draws.
#include "device/control/Controller.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/control/ControllerOwner.h"
#include "device/control/PhonePointerHid.h"
#include "keymapping/KeyMappingHandler.h"

#include <QtCore/QElapsedTimer>

#include <utility>

namespace {

// Repeated shows at one spot nudge the pointer during its first moments, so
// that the phone notices a pointer that appeared under a still mouse.
constexpr qint64 kNudgeWindowMs = 1499;
constexpr qint64 kNudgeIntervalMs = 60;

qint64 steadyMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

void Controller::setPhonePointerClock(std::function<qint64()> nowMs)
{
    m_pointerClock = std::move(nowMs);
}

void Controller::showPhoneCursor(double xRatio, double yRatio)
{
    if (!m_owner)
        return;
    const QSize logical = ::phonePointerLogicalSize(m_owner->frameSize(), m_owner->physicalScreenSize());
    if (logical.isEmpty())
        return;
    ensurePhoneCursorUhid(logical);
    m_pointer.visible = true;

    const QPoint position = phonePointerPosition(xRatio, yRatio, logical);
    if (!m_pointer.touchesDown.isEmpty()) {
        // Shown again where the mouse is once the last finger lifts.
        m_pointer.lastPosition = position;
        return;
    }
    if (!m_pointer.inRange || position != m_pointer.lastPosition) {
        sendPhonePointerReport(true, position);
        return;
    }

    if (m_pointer.createdAtMs < 0)
        return;
    const qint64 t = (m_pointerClock ? m_pointerClock() : steadyMs()) - m_pointer.createdAtMs;
    if (t > kNudgeWindowMs || t - m_pointer.lastNudgeMs < kNudgeIntervalMs)
        return;
    m_pointer.lastNudgeMs = t;
    const bool wasToggled = std::exchange(m_pointer.nudgeToggle, !m_pointer.nudgeToggle);
    QPoint nudged = position;
    if (!wasToggled)
        nudged.rx() = position.x() == 0 ? 1 : position.x() - 1;
    sendPhonePointerReport(true, nudged);
    m_pointer.lastPosition = position;
}

void Controller::ensurePhoneCursorUhid(QSize logicalSize)
{
    if (m_pointer.created && logicalSize == m_pointer.logicalSize)
        return;
    // A new size or orientation replaces the device; fingers stay down.
    const QSet<quint64> touches = m_pointer.touchesDown;
    destroyPhoneCursor();
    m_pointer.touchesDown = touches;

    ControlMsg msg(ControlMsgType::UhidCreate);
    msg.setUhidCreate(kPhonePointerUhidId, kPhonePointerVendorId, kPhonePointerProductId,
                      QLatin1String(kPhonePointerUhidName), phonePointerReportDescriptor(logicalSize));
    sendControlMessage(msg, false, true);
    m_pointer.created = true;
    m_pointer.logicalSize = logicalSize;
    m_pointer.createdAtMs = m_pointerClock ? m_pointerClock() : steadyMs();
    m_pointer.lastNudgeMs = 0;
    KV_DEBUG(logDevice) << "Controller::ensurePhoneCursorUhid created"
                        << "device" << serial() << "hidId" << kPhonePointerUhidId << "logicalSize"
                        << logicalSize.width() << logicalSize.height();
}

void Controller::sendPhonePointerReport(bool inRange, QPoint position)
{
    ControlMsg msg(ControlMsgType::UhidInput);
    msg.setUhidInput(kPhonePointerUhidId, phonePointerReport(inRange, position));
    sendControlMessage(msg, false, true);
    m_pointer.inRange = inRange;
    m_pointer.lastPosition = position;
}

void Controller::hidePhoneCursor()
{
    m_pointer.visible = false;
    if (m_pointer.created && m_pointer.inRange)
        sendPhonePointerReport(false, m_pointer.lastPosition);
}

void Controller::destroyPhoneCursor()
{
    if (!m_pointer.created)
        return;
    ControlMsg msg(ControlMsgType::UhidDestroy);
    msg.setUhidDestroy(kPhonePointerUhidId);
    sendControlMessage(msg, false, true);
    m_pointer = PhonePointer();
    KV_DEBUG(logDevice) << "Controller::destroyPhoneCursor"
                        << "device" << serial() << "hidId" << kPhonePointerUhidId;
}

bool Controller::phonePointerTouchHook(const ControlMsg &msg)
{
    if (!m_pointer.created)
        return false;
    if (msg.type() == ControlMsgType::InjectTouchEvent) {
        if (msg.action == AndroidMotionAction::Up || msg.action == AndroidMotionAction::Cancel) {
            m_pointer.touchesDown.remove(msg.pointerId);
            m_reshowPointerAfterTouch = m_pointer.touchesDown.isEmpty() && m_pointer.visible;
            return false;
        }
        if (msg.action != AndroidMotionAction::Down)
            return false;
        m_pointer.touchesDown.insert(msg.pointerId);
    } else if (msg.type() != ControlMsgType::InjectScrollEvent) {
        return false;
    }
    if (!m_pointer.inRange)
        return false;
    sendPhonePointerReport(false, m_pointer.lastPosition);
    return true;
}

void Controller::updateSystemCursorPos(double xRatio, double yRatio)
{
    m_cursorRatio = QPointF(xRatio, yRatio);
    if (m_keyMappingHandler)
        m_keyMappingHandler->updateSystemCursorPos(m_cursorRatio);
}

bool Controller::setKorvanCursorPosition(double xRatio, double yRatio, bool visible)
{
    if (!m_keyMappingHandler)
        return false;
    return m_keyMappingHandler->setKorvanCursorPosition(QPointF(xRatio, yRatio), visible);
}
