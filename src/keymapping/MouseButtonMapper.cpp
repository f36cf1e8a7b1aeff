#include "keymapping/MouseButtonMapper.h"

#include "keymapping/ButtonMappingExecutor.h"
#include "keymapping/ButtonMappingItems.h"
#include "keymapping/InputJitter.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/MappingFeedbackKind.h"
#include "keymapping/TouchPointerPool.h"

#include <QtCore/QTimer>

#include <algorithm>

namespace {

constexpr int kSwipeHoldDrag = 1;
// A swipe moves once a frame.
constexpr int kSwipeFrameMs = 16;
// One notch of a common wheel.
constexpr double kWheelNotch = 120.0;

QString mouseBindingKey(int button)
{
    return QStringLiteral("mouse:%1").arg(button);
}

bool isHoldDrag(const MouseMappingItem &item)
{
    return item.type == MIT_SWIPE && item.data.swipe().releaseMode == kSwipeHoldDrag;
}

bool isHeldTouch(const MouseMappingItem &item)
{
    return item.type == MIT_TOUCH && item.data.touch().count == 1;
}

bool hasSize(const QSize &size)
{
    return size.width() >= 1 && size.height() >= 1;
}

// Steps of one frame each over the duration, at least one step of 1 ms.
void swipeSteps(int durationMs, int *steps, int *stepDelay)
{
    *steps = std::max(1, durationMs / kSwipeFrameMs);
    *stepDelay = std::max(1, durationMs / *steps);
}

} // namespace

MouseButtonMapper::MouseButtonMapper(MappingTouchCallback touchCallback,
                                     MappingViewSizeCallback showSizeCallback, TouchPointerPool *pointerPool,
                                     MappingPlayMacroCallback playMacroCallback,
                                     MappingRunZizoCallback runZizoCallback,
                                     MappingCursorPositionCallback cursorCallback, QObject *parent)
    : QObject(parent)
    , m_touchCallback(std::move(touchCallback))
    , m_showSizeCallback(std::move(showSizeCallback))
    , m_pointerPool(pointerPool)
    , m_playMacroCallback(std::move(playMacroCallback))
    , m_runZizoCallback(std::move(runZizoCallback))
    , m_cursorCallback(std::move(cursorCallback))
    , m_executor(new ButtonMappingExecutor(m_touchCallback, m_showSizeCallback, pointerPool, this))
{
    connect(m_executor, &ButtonMappingExecutor::feedbackTriggered, this,
            &MouseButtonMapper::mappingFeedbackTriggered);
}

QSize MouseButtonMapper::showSize() const
{
    return m_showSizeCallback ? m_showSizeCallback() : QSize(-1, -1);
}

bool MouseButtonMapper::isActive(const QString &mappingId) const
{
    return findButtonItem(m_activeMappings, mappingId) != nullptr;
}

const MouseMappingItem *MouseButtonMapper::lookUp(KeyMappingProfile *profile, int button) const
{
    if (const MouseMappingItem *item = profile->findActiveMouseMapping(button))
        return item;
    // The layer switch of layer 0 works from every layer; nothing else of it does.
    if (profile->activeLayerIndex() == 0)
        return nullptr;
    const MouseMappingItem *item = profile->findMouseMappingForLayer(0, button);
    return item && item->type == MIT_SWITCH_LAYER ? item : nullptr;
}

bool MouseButtonMapper::releaseMouseLookBinding(KeyMappingProfile *profile, int button)
{
    const int active = profile->activeLayerIndex();
    if (active < 0 || active >= profile->layerList().size())
        return false;
    for (const MouseMappingItem &item : profile->layerList().at(active).mouseMappings) {
        if (!item.enabled || item.type != MIT_MOUSE_LOOK)
            continue;
        const MouseLookActionData look = item.data.mouseLook();
        if (look.releaseInputType == 0 && look.releaseButton == button) {
            Q_EMIT mouseReleaseTriggered(true, mouseBindingKey(button));
            return true;
        }
    }
    return false;
}

bool MouseButtonMapper::handleMouseButton(KeyMappingProfile *profile, int button, bool pressed)
{
    if (!profile)
        return false;
    const MouseMappingItem *found = lookUp(profile, button);
    if (!found)
        return pressed && releaseMouseLookBinding(profile, button);
    // Edits and reloads of the profile must not reach what outlives this call.
    const MouseMappingItem item = *found;
    found = nullptr;

    if (!pressed) {
        if ((isHeldTouch(item) || isHoldDrag(item)) && m_heldPointerIds.contains(item.id))
            liftHeld(item.id);
        return true;
    }
    if (isActive(item.id)) {
        if (item.type == MIT_SWIPE && !isHoldDrag(item))
            m_pendingSwipeOrigins.insert(item.id, m_pointerPool->mappingOrigin(item));
        return true;
    }
    if (item.releaseMouse && isHeldTouch(item))
        Q_EMIT mouseReleaseTriggered(true, mouseBindingKey(button));
    press(profile, item);
    return true;
}

void MouseButtonMapper::press(KeyMappingProfile *profile, const MouseMappingItem &item)
{
    switch (item.type) {
    case MIT_TOUCH:
        pressTouch(item);
        return;
    case MIT_SWIPE:
        startSwipeMapping(item, m_pointerPool->mappingOrigin(item));
        return;
    case MIT_PLAY_MACRO:
        if (item.data.macro().triggerAtCursor != 0 && m_cursorCallback) {
            const QPointF ratio = m_cursorCallback();
            m_playMacroCallback(item.macroProfileId, item.macroProfileName, false, true, ratio.x(), ratio.y());
            // The cursor is a ratio; the feedback takes show-size pixels.
            const QSize size = showSize();
            const QPointF px(ratio.x() * size.width(), ratio.y() * size.height());
            m_executor->emitFeedback(MappingFeedbackMacro, px.x(), px.y(), px.x(), px.y());
        } else {
            m_playMacroCallback(item.macroProfileId, item.macroProfileName, false, false, 0, 0);
            m_executor->emitFeedback(MappingFeedbackMacro, 0, 0, 0, 0);
        }
        return;
    case MIT_MULTI_TOUCH_TAP:
        m_executor->executeMultiTouchTap(item.data.multiPoint(), item.id, keymapInputJitterSettings());
        return;
    case MIT_CYCLE_TOUCH: {
        const QString cycleKey = item.id.trimmed().isEmpty() ? item.buttonDisplay : item.id;
        m_executor->executeCycleTouch(item.data.multiPoint(), item.id, cycleKey, keymapInputJitterSettings());
        return;
    }
    case MIT_SWITCH_LAYER:
        profile->cycleActiveLayer();
        return;
    case MIT_MOUSE_RELEASE:
        Q_EMIT mouseReleaseTriggered(false, QString());
        return;
    case MIT_RUN_ZIZO_PROFILE:
        m_runZizoCallback(item.zizoProfileId, item.zizoProfileName, false);
        return;
    default:
        // No mouse-button action: consumed only.
        return;
    }
}

void MouseButtonMapper::pressTouch(const MouseMappingItem &item)
{
    QPointF point;
    const quint64 id = m_executor->pressTouchMapping(m_pointerPool->mappingOrigin(item), item.data.touch(), &point);
    if (id == 0)
        return;
    m_heldPointerIds.insert(item.id, id);
    m_heldPositions.insert(item.id, point);
    m_activeMappings.append(item);
}

void MouseButtonMapper::startSwipeMapping(const MouseMappingItem &item, const TouchOrigin &origin)
{
    const QSize size = showSize();
    if (item.id.isEmpty() || !hasSize(size))
        return;
    if (item.button == MouseWheelUp || item.button == MouseWheelDown) {
        startSwipeMappingFromPosition(item, origin, QPointF(size.width() / 2.0, size.height() / 2.0), size);
        return;
    }
    const SwipeActionData swipe = item.data.swipe();
    const InputJitterSettings jitter = keymapInputJitterSettings();
    const QPointF start(jitterCoordinate(jitter, swipe.startX) * size.width(),
                        jitterCoordinate(jitter, swipe.startY) * size.height());
    const QPointF end(jitterCoordinate(jitter, swipe.endX) * size.width(),
                      jitterCoordinate(jitter, swipe.endY) * size.height());

    const quint64 id = acquireGesturePointer(m_pointerPool, origin, "swipe");
    if (id == 0)
        return;
    const int sequenceId = m_executor->nextSequenceId();
    const bool holdDrag = swipe.releaseMode == kSwipeHoldDrag;
    m_activeMappings.append(item);
    if (holdDrag)
        m_heldPointerIds.insert(item.id, id);
    m_touchCallback(id, kMappingTouchPress, start.x(), start.y());
    m_executor->emitFeedback(MappingFeedbackSwipe, start.x(), start.y(), end.x(), end.y());

    if (swipe.duration > 0) {
        int steps = 0;
        int stepDelay = 0;
        swipeSteps(swipe.duration, &steps, &stepDelay);
        m_executor->startSwipe(
            item.id, id, steps, stepDelay, !holdDrag, sequenceId,
            [this](const QString &mappingId) { onSwipeFinished(mappingId); }, start.x(), start.y(), end.x(),
            end.y());
        return;
    }
    if (holdDrag) {
        m_touchCallback(id, kMappingTouchMove, end.x(), end.y());
        return;
    }
    m_touchCallback(id, kMappingTouchRelease, end.x(), end.y());
    m_pointerPool->release(id);
    m_activeMappings.removeIf([&item](const MouseMappingItem &a) { return a.id == item.id; });
}

void MouseButtonMapper::startSwipeMappingFromPosition(const MouseMappingItem &item, const TouchOrigin &origin,
                                                      const QPointF &position, const QSize &size)
{
    if (item.id.isEmpty() || !hasSize(size))
        return;
    const SwipeActionData swipe = item.data.swipe();
    const double w = size.width();
    const double h = size.height();
    const double sx = std::clamp(position.x(), 0.0, w);
    const double sy = std::clamp(position.y(), 0.0, h);
    const double distance = std::clamp(swipe.distance, 0.0, 1.0);
    double ey = 0;
    // A finger scrolls the page the other way: wheel down moves it up.
    if (item.button == MouseWheelDown)
        ey = sy - distance * h;
    else if (item.button == MouseWheelUp)
        ey = sy + distance * h;
    else
        return;
    ey = std::clamp(ey, 0.0, h);

    const quint64 id = acquireGesturePointer(m_pointerPool, origin, "wheel swipe");
    if (id == 0)
        return;
    int steps = 0;
    int stepDelay = 0;
    swipeSteps(std::max(1, swipe.duration), &steps, &stepDelay);
    const int sequenceId = m_executor->nextSequenceId();
    m_activeMappings.append(item);
    m_touchCallback(id, kMappingTouchPress, sx, sy);
    m_executor->emitFeedback(MappingFeedbackSwipe, sx, sy, sx, ey);
    m_executor->startSwipe(
        item.id, id, steps, stepDelay, true, sequenceId,
        [this](const QString &mappingId) { onSwipeFinished(mappingId); }, sx, sy, sx, ey);
}

void MouseButtonMapper::onSwipeFinished(const QString &mappingId)
{
    if (const auto rerun = takeSwipeRerun(m_activeMappings, m_pendingSwipeOrigins, mappingId))
        QTimer::singleShot(0, this, [this, rerun = *rerun] { startSwipeMapping(rerun.first, rerun.second); });
}

QPointF MouseButtonMapper::liftPoint(const MouseMappingItem &item, const QSize &size) const
{
    return m_executor->heldLiftPoint(item.id, item.type, item.data, size, m_heldPositions);
}

void MouseButtonMapper::liftHeld(const QString &mappingId)
{
    const auto held = m_heldPointerIds.constFind(mappingId);
    if (held == m_heldPointerIds.cend())
        return;
    const quint64 id = *held;
    const auto active = std::find_if(m_activeMappings.cbegin(), m_activeMappings.cend(),
                                     [&mappingId](const MouseMappingItem &a) { return a.id == mappingId; });
    if (active != m_activeMappings.cend()) {
        const QPointF lift = liftPoint(*active, showSize());
        m_touchCallback(id, kMappingTouchRelease, lift.x(), lift.y());
    }
    m_pointerPool->release(id);
    m_executor->cancelSwipe(mappingId);
    m_heldPointerIds.remove(mappingId);
    m_heldPositions.remove(mappingId);
    m_pendingSwipeOrigins.remove(mappingId);
    if (active != m_activeMappings.cend())
        m_activeMappings.erase(active);
}

void MouseButtonMapper::releaseHeldMapping(const QString &mappingId)
{
    if (!mappingId.isEmpty())
        liftHeld(mappingId);
}

bool MouseButtonMapper::handleMouseWheel(KeyMappingProfile *profile, int button, const QPointF &position,
                                         const QSize &size, double magnitude)
{
    if (!profile || !hasSize(size))
        return false;
    const MouseMappingItem *found = profile->findActiveMouseMapping(button);
    if (!found)
        return false;
    const MouseMappingItem item = *found;
    found = nullptr;

    if (item.type == MIT_MOUSE_WHEEL_SWIPE) {
        if (isActive(item.id))
            return true;
        // The wheel comes with the view's position; touches go out in
        // show-size pixels, so the press lands under the pointer at any view size.
        const QSize show = showSize();
        if (!hasSize(show))
            return true;
        const QPointF scaled(position.x() * show.width() / size.width(),
                             position.y() * show.height() / size.height());
        startSwipeMappingFromPosition(item, m_pointerPool->mappingOrigin(item), scaled, show);
        return true;
    }

    if (button != m_lastWheelButton) {
        m_lastWheelButton = button;
        m_wheelAccumulator = 0;
    }
    m_wheelAccumulator += magnitude;
    if (m_wheelAccumulator < kWheelNotch)
        return true;
    m_wheelAccumulator = 0;
    if (m_wheelPressedMappings.contains(item.id))
        return true;
    if (!handleMouseButton(profile, button, true))
        return false;
    m_wheelPressedMappings.insert(item.id);
    const QString mappingId = item.id;
    QTimer::singleShot(randomTapHoldMs(), this, [this, mappingId] {
        if (m_wheelPressedMappings.remove(mappingId))
            releaseHeldMapping(mappingId);
    });
    return true;
}

void MouseButtonMapper::releaseAll()
{
    m_wheelPressedMappings.clear();
    m_lastWheelButton = 0;
    m_wheelAccumulator = 0;
    if (m_heldPointerIds.isEmpty() && m_activeMappings.isEmpty())
        return;
    const QSize size = showSize();
    for (auto it = m_heldPointerIds.cbegin(); it != m_heldPointerIds.cend(); ++it) {
        if (const MouseMappingItem *item = findButtonItem(m_activeMappings, it.key())) {
            const QPointF lift = liftPoint(*item, size);
            m_touchCallback(it.value(), kMappingTouchRelease, lift.x(), lift.y());
            // A lifted hold-drag finger must not be moved by its remaining steps.
            m_executor->cancelSwipe(it.key());
        }
        m_pointerPool->release(it.value());
    }
    m_heldPointerIds.clear();
    m_heldPositions.clear();
    m_pendingSwipeOrigins.clear();
    m_activeMappings.clear();
}
