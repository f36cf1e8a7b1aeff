// Mouse look: relative desktop mouse movement dragging one finger around an
// anchor, re-anchored at the edge of a box so the camera turns without limit.
#include "device/control/Controller.h"

#include "device/control/ControllerOwner.h"
#include "device/control/ControllerViewSize.h"
#include "keymapping/InputJitter.h"
#include "keymapping/KeyMappingHandler.h"
#include "keymapping/KeyMappingProfile.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kEdgeMargin = 48.0;
constexpr double kSmallestDelta = 0.01;
constexpr double kLowestSensitivity = 0.01;
constexpr double kHighestSensitivity = 20.0;
// Re-anchors after the first one within one delta.
constexpr int kMoreReanchors = 15;
// Track number of mouse-look touches in a macro recording.
constexpr int kMouseLookTrack = 1;

} // namespace

void Controller::sendMouseLookTouch(quint64 pointerId, int eventType, const QSize &viewSize, double x, double y)
{
    const TouchOriginCacheOverride cached(touchPointerPool(), pointerId, m_mouseLookOrigin);
    processMouseEvent(pointerId, eventType, 0, 0, viewSize, x, y);
}

void Controller::recordMouseLookEvent(int eventType, const QSize &viewSize, double x, double y)
{
    if (!m_owner || !validViewSize(viewSize) || !m_owner->macroRecording())
        return;
    m_owner->recordMacroMouseEvent(kMouseLookTrack, eventType, x / viewSize.width(), y / viewSize.height(),
                                   QStringLiteral("mouseLook"));
}

void Controller::handleMouseLookDeltaWithSize(double deltaX, double deltaY, double showWidth, double showHeight,
                                              double centerXRatio, double centerYRatio, double sensitivity)
{
    if (!m_owner)
        return;
    const QSize size = roundedViewSize(showWidth, showHeight);
    if (!validViewSize(size))
        return;
    if (std::abs(deltaX) < kSmallestDelta && std::abs(deltaY) < kSmallestDelta)
        return;
    const double w = size.width();
    const double h = size.height();

    const double cx = std::clamp(centerXRatio, 0.0, 1.0) * w;
    const double cy = std::clamp(centerYRatio, 0.0, 1.0) * h;
    const double rx = std::max(0.0, std::min(cx - kEdgeMargin, (w - kEdgeMargin) - cx));
    const double ry = std::max(0.0, std::min(cy - kEdgeMargin, (h - kEdgeMargin) - cy));
    if (rx == 0.0 && ry == 0.0)
        return;

    if (!m_mouseLookActive) {
        const InputJitterSettings jitter = keymapInputJitterSettings();
        m_mouseLookAnchor = QPointF(std::clamp(jitterCoordinate(jitter, cx), cx - rx, cx + rx),
                                    std::clamp(jitterCoordinate(jitter, cy), cy - ry, cy + ry));
        TouchOrigin origin;
        if (KeyMappingProfile *profile = m_owner->currentKeyMappingProfile())
            origin = {TouchOriginKind::Mapping, profile->activeMouseLookMappingId(), profile->activeLayerIndex()};
        m_mouseLookPointerId = m_keyMappingHandler->acquirePointerId(origin);
        // A forced kind of the pool stays in force for the whole hold.
        m_mouseLookOrigin = touchPointerPool()->origin(m_mouseLookPointerId);
        m_mouseLookActive = true;
        m_mouseLookPosition = m_mouseLookAnchor;
        m_mouseLookViewSize = size;
        recordMouseLookEvent(kControllerEventPress, size, m_mouseLookAnchor.x(), m_mouseLookAnchor.y());
        sendMouseLookTouch(m_mouseLookPointerId, kControllerEventPress, size, m_mouseLookAnchor.x(),
                           m_mouseLookAnchor.y());
    }

    const double ax = m_mouseLookAnchor.x();
    const double ay = m_mouseLookAnchor.y();
    const double bx = std::min(ax - kEdgeMargin, (w - kEdgeMargin) - ax);
    const double by = std::min(ay - kEdgeMargin, (h - kEdgeMargin) - ay);
    const double left = ax - std::max(bx, 0.0);
    const double right = ax + std::max(bx, 0.0);
    const double top = ay - std::max(by, 0.0);
    const double bottom = ay + std::max(by, 0.0);

    const double s = std::clamp(sensitivity, kLowestSensitivity, kHighestSensitivity);
    const double dx = deltaX * s;
    const double dy = deltaY * s;
    double x = m_mouseLookPosition.x() + dx;
    double y = m_mouseLookPosition.y() + dy;
    const auto outside = [&] {
        return (bx > 0 && (x < left || x > right)) || (by > 0 && (y < top || y > bottom));
    };

    double rdx = dx;
    double rdy = dy;
    for (int reanchor = 0;; ++reanchor) {
        if (reanchor > kMoreReanchors) {
            // The last re-anchor ends the movement at the anchor; the rest of
            // a huge movement is dropped.
            x = ax;
            y = ay;
            break;
        }
        if (!outside())
            break;
        const QPointF edge(std::clamp(x, left, right), std::clamp(y, top, bottom));
        const quint64 oldId = m_mouseLookPointerId;
        sendMouseLookTouch(oldId, kControllerEventMove, size, edge.x(), edge.y());
        recordMouseLookEvent(kControllerEventMove, size, edge.x(), edge.y());
        m_mouseLookPointerId = m_keyMappingHandler->acquirePointerId(m_mouseLookOrigin);
        recordMouseLookEvent(kControllerEventRelease, size, edge.x(), edge.y());
        recordMouseLookEvent(kControllerEventPress, size, ax, ay);
        // The new finger is down before the old one lifts.
        sendMouseLookTouch(m_mouseLookPointerId, kControllerEventPress, size, ax, ay);
        sendMouseLookTouch(oldId, kControllerEventRelease, size, edge.x(), edge.y());
        m_keyMappingHandler->releasePointerId(oldId);

        if (reanchor == 0) {
            rdx = dx - (edge.x() - m_mouseLookPosition.x());
            rdy = dy - (edge.y() - m_mouseLookPosition.y());
        } else {
            rdx -= edge.x() - ax;
            rdy -= edge.y() - ay;
        }
        x = ax + rdx;
        y = ay + rdy;
    }

    m_mouseLookPosition = QPointF(x, y);
    m_mouseLookViewSize = size;
    Q_EMIT mouseLookFeedbackChanged(ax / w, ay / h, x / w, y / h, true);
    sendMouseLookTouch(m_mouseLookPointerId, kControllerEventMove, size, x, y);
    recordMouseLookEvent(kControllerEventMove, size, x, y);
}

void Controller::releaseMouseLookPointer()
{
    endMouseLook(true);
}

void Controller::endMouseLook(bool sendRelease)
{
    if (!m_mouseLookActive)
        return;
    if (sendRelease && validViewSize(m_mouseLookViewSize)) {
        recordMouseLookEvent(kControllerEventRelease, m_mouseLookViewSize, m_mouseLookPosition.x(),
                             m_mouseLookPosition.y());
        sendMouseLookTouch(m_mouseLookPointerId, kControllerEventRelease, m_mouseLookViewSize,
                           m_mouseLookPosition.x(), m_mouseLookPosition.y());
    }
    m_keyMappingHandler->releasePointerId(m_mouseLookPointerId);
    m_mouseLookActive = false;
    m_mouseLookPointerId = 0;
    m_mouseLookOrigin = TouchOrigin();
    m_mouseLookAnchor = QPointF();
    m_mouseLookPosition = QPointF();
    m_mouseLookViewSize = QSize(-1, -1);
    Q_EMIT mouseLookFeedbackChanged(0, 0, 0, 0, false);
}
