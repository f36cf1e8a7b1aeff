// The touch path of the Controller: view pixels to frame pixels, pointer ids
// from the key-mapping pool, the unmapped wheel and the macro tracks.
#include "device/control/Controller.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/control/ControllerOwner.h"
#include "device/control/ControllerViewSize.h"
#include "device/input/QtInputTranslation.h"
#include "keymapping/KeyMappingHandler.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLastMacroTrack = 3;
// One wheel notch in eighths of a degree.
constexpr float kWheelNotch = 120.0f;

const TouchOrigin kDirectPointerOrigin{TouchOriginKind::DirectPointer, QString(), -1};

} // namespace

bool Controller::buildTouch(quint64 pointerId, int eventType, int button, int buttons, const QSize &viewSize,
                            double x, double y, bool logRefusals, ControlMsg *msg) const
{
    const QSize frame = frameSize();
    if (frame.width() < 1 || frame.height() < 1 || !validViewSize(viewSize)) {
        if (logRefusals) {
            KV_DEBUG(logAutomation) << "controller touch processMouseEvent ignored invalid size"
                                    << "pointerId" << pointerId << "eventType" << eventType << "frameSize"
                                    << frame << "showSize" << viewSize;
        }
        return false;
    }

    qint32 action = 0;
    float pressure = 1.0f;
    switch (eventType) {
    case kControllerEventPress:
        action = AndroidMotionAction::Down;
        break;
    case kControllerEventMove:
        action = AndroidMotionAction::Move;
        break;
    case kControllerEventRelease:
        action = AndroidMotionAction::Up;
        pressure = 0.0f;
        break;
    default:
        if (logRefusals) {
            KV_DEBUG(logAutomation) << "controller touch processMouseEvent ignored eventType"
                                    << "pointerId" << pointerId << "eventType" << eventType;
        }
        return false;
    }

    // Truncated toward zero, not clamped: a drag may leave the view.
    const qint32 frameX = qint32(std::trunc(x * frame.width() / viewSize.width()));
    const qint32 frameY = qint32(std::trunc(y * frame.height() / viewSize.height()));

    msg->setTouchEvent(pointerId, action, androidButtonForQtButton(button), androidButtonsForQtButtons(buttons),
                       QRect(QPoint(frameX, frameY), frame), pressure);
    msg->touchOrigin = m_keyMappingHandler->touchPointerPool()->origin(pointerId);
    return true;
}

bool Controller::processMouseEvent(quint64 pointerId, int eventType, int button, int buttons,
                                   const QSize &viewSize, double x, double y)
{
    ControlMsg msg(ControlMsgType::InjectTouchEvent);
    if (!buildTouch(pointerId, eventType, button, buttons, viewSize, x, y, true, &msg))
        return false;
    // The mouse-look finger's moves must each reach the phone: never merged.
    const bool mouseLookMove =
        m_mouseLookActive && pointerId == m_mouseLookPointerId && eventType == kControllerEventMove;
    return sendControlMessage(msg, mouseLookMove, !mouseLookMove);
}

void Controller::processMouseEvent(qulonglong pointerId, int eventType, double x, double y, int button,
                                   int buttons)
{
    processMouseEvent(quint64(pointerId), eventType, button, buttons, showSize(), x, y);
}

bool Controller::sendMacroTrackTouch(quint64 pointerId, int eventType, int button, int buttons,
                                     const QSize &viewSize, double x, double y)
{
    ControlMsg msg(ControlMsgType::InjectTouchEvent);
    if (!buildTouch(pointerId, eventType, button, buttons, viewSize, x, y, false, &msg))
        return false;
    return sendControlMessage(msg, true, false);
}

void Controller::storeCursorRatio(const QSize &viewSize, double x, double y)
{
    if (validViewSize(viewSize))
        m_cursorRatio = QPointF(x / viewSize.width(), y / viewSize.height());
}

std::optional<quint64> Controller::resolveNaturalMousePointerId(int eventType, int button, int buttons,
                                                                const QSize &viewSize, double x, double y)
{
    if (!validViewSize(viewSize))
        return std::nullopt;
    if (eventType == kControllerEventPress) {
        // Id 0 (pool exhausted) is kept and used like any other.
        if (!m_naturalPointerActive) {
            m_naturalPointerId = m_keyMappingHandler->acquirePointerId(kDirectPointerOrigin);
            m_naturalPointerActive = true;
        }
    } else if (!m_naturalPointerActive) {
        return std::nullopt;
    }
    m_naturalPointerX = x;
    m_naturalPointerY = y;
    m_naturalPointerViewSize = viewSize;
    m_naturalPointerButton = button;
    m_naturalPointerButtons = buttons;
    return m_naturalPointerId;
}

void Controller::resetNaturalPointer()
{
    m_naturalPointerActive = false;
    m_naturalPointerId = 0;
    m_naturalPointerX = 0;
    m_naturalPointerY = 0;
    m_naturalPointerViewSize = QSize(-1, -1);
    m_naturalPointerButton = 0;
    m_naturalPointerButtons = 0;
}

void Controller::releaseNaturalPointer(bool sendRelease)
{
    if (!m_naturalPointerActive)
        return;
    if (sendRelease)
        processMouseEvent(m_naturalPointerId, kControllerEventRelease, m_naturalPointerButton,
                          m_naturalPointerButtons, m_naturalPointerViewSize, m_naturalPointerX, m_naturalPointerY);
    m_keyMappingHandler->releasePointerId(m_naturalPointerId);
    resetNaturalPointer();
}

void Controller::naturalMouseEvent(int eventType, double x, double y, int button, int buttons,
                                   const QSize &viewSize, bool logRefusal)
{
    const std::optional<quint64> pointerId =
        resolveNaturalMousePointerId(eventType, button, buttons, viewSize, x, y);
    if (!pointerId) {
        if (logRefusal) {
            KV_DEBUG(logAutomation) << "controller touch resolveNaturalMousePointerId failed"
                                    << "eventType" << eventType << "showSize" << viewSize;
        }
        return;
    }
    processMouseEvent(*pointerId, eventType, button, buttons, viewSize, x, y);
    // The finger goes back whatever became of the release.
    if (eventType == kControllerEventRelease)
        releaseNaturalPointer(false);
}

void Controller::handleMouseEventWithSize(int eventType, double x, double y, int button, int buttons,
                                          double showWidth, double showHeight)
{
    if (eventType == kControllerEventPress)
        Q_EMIT manualControlStarted();
    const QSize viewSize = roundedViewSize(showWidth, showHeight);
    storeCursorRatio(viewSize, x, y);
    naturalMouseEvent(eventType, x, y, button, buttons, viewSize, true);
}

void Controller::handleMouseEvent(int eventType, double x, double y, int button, int buttons)
{
    if (eventType == kControllerEventPress)
        Q_EMIT manualControlStarted();
    naturalMouseEvent(eventType, x, y, button, buttons, showSize(), false);
}

bool Controller::dispatchZizoTouch(int eventType, int button, int buttons, double x, double y, double showWidth,
                                   double showHeight)
{
    if (eventType == kControllerEventPress)
        Q_EMIT manualControlStarted();
    const QSize viewSize = roundedViewSize(showWidth, showHeight);
    storeCursorRatio(viewSize, x, y);

    const std::optional<quint64> pointerId =
        resolveNaturalMousePointerId(eventType, button, buttons, viewSize, x, y);
    if (!pointerId || *pointerId == 0) {
        releaseNaturalPointer(false);
        KV_DEBUG(logAutomation) << "controller Zizo touch rejected before dispatch"
                                << "eventType" << eventType;
        return false;
    }
    const bool sent = processMouseEvent(*pointerId, eventType, button, buttons, viewSize, x, y);
    if (sent && eventType != kControllerEventRelease)
        return true;
    releaseNaturalPointer(false);
    return sent;
}

TouchOriginKindOverride Controller::overrideTouchOriginKind(int kind)
{
    return TouchOriginKindOverride(touchPointerPool(), TouchOriginKind(kind));
}

void Controller::sendScrollEventWithSize(int buttons, double hDelta, double vDelta, double x, double y,
                                         double showWidth, double showHeight)
{
    const QSize frame = frameSize();
    const QSize viewSize = roundedViewSize(showWidth, showHeight);
    if (!m_owner || frame.width() < 1 || frame.height() < 1 || !validViewSize(viewSize))
        return;
    const float hScroll = float(hDelta / kWheelNotch);
    const float vScroll = float(vDelta / kWheelNotch);
    if (hScroll == 0.0f && vScroll == 0.0f)
        return;
    // Unlike touches, the wheel's point is rounded.
    const QPoint position(roundViewLength(x * frame.width() / viewSize.width()),
                          roundViewLength(y * frame.height() / viewSize.height()));
    ControlMsg msg(ControlMsgType::InjectScrollEvent);
    msg.setScrollEvent(QRect(position, frame), hScroll, vScroll, androidButtonsForQtButtons(buttons));
    sendControlMessage(msg, false, true);
}

void Controller::handleMacroTrackMouseEventWithSize(int track, int eventType, int button, int buttons, double x,
                                                    double y, double showWidth, double showHeight)
{
    track = std::clamp(track, 0, kLastMacroTrack);
    const QSize viewSize = roundedViewSize(showWidth, showHeight);
    if (!validViewSize(viewSize))
        return;

    if (eventType == kControllerEventPress) {
        if (m_macroTrackTouches.contains(track)) {
            const MacroTrackTouch held = m_macroTrackTouches.take(track);
            if (validViewSize(held.viewSize))
                sendMacroTrackTouch(held.pointerId, kControllerEventRelease, held.button, held.buttons,
                                    held.viewSize, held.x, held.y);
            m_keyMappingHandler->releasePointerId(held.pointerId);
        }
        MacroTrackTouch fresh;
        fresh.pointerId = m_keyMappingHandler->acquirePointerId({TouchOriginKind::Macro, QString(), -1});
        m_macroTrackTouches.insert(track, fresh);
    } else if (!m_macroTrackTouches.contains(track)) {
        return;
    }

    MacroTrackTouch &touch = m_macroTrackTouches[track];
    touch.x = x;
    touch.y = y;
    touch.viewSize = viewSize;
    touch.button = button;
    touch.buttons = buttons;
    sendMacroTrackTouch(touch.pointerId, eventType, button, buttons, viewSize, x, y);

    if (eventType == kControllerEventRelease) {
        m_keyMappingHandler->releasePointerId(touch.pointerId);
        m_macroTrackTouches.remove(track);
    }
}

void Controller::releaseMacroTrackPointers(bool sendRelease)
{
    if (m_macroTrackTouches.isEmpty())
        return;
    for (const MacroTrackTouch &touch : std::as_const(m_macroTrackTouches)) {
        if (sendRelease && validViewSize(touch.viewSize))
            sendMacroTrackTouch(touch.pointerId, kControllerEventRelease, touch.button, touch.buttons,
                                touch.viewSize, touch.x, touch.y);
        m_keyMappingHandler->releasePointerId(touch.pointerId);
    }
    m_macroTrackTouches.clear();
}
