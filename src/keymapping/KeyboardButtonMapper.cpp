#include "keymapping/KeyboardButtonMapper.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "keymapping/ButtonMappingExecutor.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/MappingFeedbackKind.h"
#include "keymapping/MouseDirectedSwipeMapper.h"
#include "keymapping/TouchPointerPool.h"

#include <QtCore/QTimer>

#include <algorithm>

namespace {

constexpr int kKeyPress = 6;
constexpr int kKeyRelease = 7;

constexpr int kSwipeOnce = 0;
constexpr int kSwipeHoldDrag = 1;

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt;
}

bool isKeyboardStick(int type)
{
    return type == MIT_KEYBOARD_STICK_MOVE || type == MIT_KEYBOARD_STICK_HOLD_THEN_DRAG
           || type == MIT_KEYBOARD_STICK_CLICK_TO_MOVE;
}

int swipeReleaseMode(const MappingItem &item)
{
    return item.type == MIT_SWIPE ? item.data.swipe().releaseMode : -1;
}

QSize readSize(const MappingViewSizeCallback &callback)
{
    return callback ? callback() : QSize(-1, -1);
}

void removeItem(QList<MappingItem> &items, const QString &id)
{
    items.removeIf([&id](const MappingItem &item) { return item.id == id; });
}

} // namespace

KeyboardButtonMapper::KeyboardButtonMapper(MappingTouchCallback touchCallback,
                                           MappingViewSizeCallback showSizeCallback,
                                           TouchPointerPool *pointerPool,
                                           MappingPlayMacroCallback playMacroCallback,
                                           MappingRunZizoCallback runZizoCallback,
                                           MappingCursorPositionCallback cursorPositionCallback,
                                           QObject *parent)
    : QObject(parent)
    , m_touchCallback(std::move(touchCallback))
    , m_showSizeCallback(std::move(showSizeCallback))
    , m_pointerPool(pointerPool)
    , m_playMacroCallback(std::move(playMacroCallback))
    , m_runZizoCallback(std::move(runZizoCallback))
    , m_cursorPositionCallback(std::move(cursorPositionCallback))
    , m_executor(new ButtonMappingExecutor(m_touchCallback, m_showSizeCallback, pointerPool, this))
    , m_castMapper(new MouseDirectedSwipeMapper(m_touchCallback, m_showSizeCallback, pointerPool, this))
{
    connect(m_executor, &ButtonMappingExecutor::feedbackTriggered, this,
            &KeyboardButtonMapper::mappingFeedbackTriggered);
    connect(m_castMapper, &MouseDirectedSwipeMapper::feedbackChanged, this,
            [this](double cx, double cy, double tx, double ty) {
                Q_EMIT mappingFeedbackTriggered(MappingFeedbackSwipe, cx, cy, tx, ty);
            });
}

const MappingItem *KeyboardButtonMapper::lookUp(KeyMappingProfile *profile, int key, int modifiers) const
{
    const bool unmodifiedFallback = modifiers != 0 && !isModifierKey(key);
    const MappingItem *item = profile->findActiveMapping(key, modifiers);
    if (!item && unmodifiedFallback) {
        item = profile->findActiveMapping(key, 0);
        if (item) {
            KV_DEBUG(logDevice) << "Keyboard key mapping fallback to unmodified key"
                                << "key" << key << "modifiers" << modifiers << "mappingType" << item->type
                                << "keyDisplay" << item->keyDisplay;
        }
    }
    if (item)
        return item;
    // A Switch Layer key of layer 0 works from every layer.
    if (profile->activeLayerIndex() == 0)
        return nullptr;
    item = profile->findMappingForLayer(0, key, modifiers);
    if (!item && unmodifiedFallback)
        item = profile->findMappingForLayer(0, key, 0);
    return item && item->type == MIT_SWITCH_LAYER ? item : nullptr;
}

void KeyboardButtonMapper::observe(const MappingItem &item, int eventType, int key, int modifiers,
                                   bool autoRepeat)
{
    ControlObservation event;
    event.kind = ControlObservationKind::KeyboardMapping;
    event.phase = eventType;
    event.code = key;
    event.modifiers = modifiers;
    event.repeat = autoRepeat;
    event.mappingId = item.id;
    event.mappingName = item.name;
    Q_EMIT inputObserved(event);
}

bool KeyboardButtonMapper::handleKeyEvent(KeyMappingProfile *profile, int eventType, int key,
                                          int modifiers, bool autoRepeat)
{
    if (!profile)
        return false;
    if (key == Qt::Key_CapsLock) {
        KV_DEBUG(logDevice) << "Keyboard Caps Lock mapping ignored on macOS"
                            << "eventType" << eventType << "modifiers" << modifiers << "autoRepeat"
                            << (autoRepeat ? "true" : "false");
        return true;
    }
    if (eventType == kKeyRelease && autoRepeat) {
        KV_DEBUG(logDevice) << "Keyboard key mapping autorepeat release ignored"
                            << "key" << key << "modifiers" << modifiers;
        return true;
    }
    if (eventType == kKeyRelease && releaseKey(key))
        return true;
    if (eventType == kKeyPress && autoRepeat && m_pressedItemsByKey.contains(key)) {
        KV_DEBUG(logDevice) << "Keyboard key mapping autorepeat consumed by pressed key"
                            << "key" << key << "modifiers" << modifiers;
        return true;
    }

    const MappingItem *found = lookUp(profile, key, modifiers);
    if (!found)
        return false;
    // Edits and reloads of the profile must not reach what outlives this call.
    const MappingItem item = *found;
    found = nullptr;

    observe(item, eventType, key, modifiers, autoRepeat);
    if (eventType != kKeyPress && eventType != kKeyRelease)
        return true;
    if (isKeyboardStick(item.type)) {
        if (eventType == kKeyRelease) {
            releaseKeyboardStickKey(item);
            return true;
        }
        // Recorded like every other key: its release lifts this stick even
        // when a modifier held meanwhile would look up another mapping.
        if (!autoRepeat) {
            QList<MappingItem> &pressed = m_pressedItemsByKey[key];
            if (std::none_of(pressed.cbegin(), pressed.cend(),
                             [&item](const MappingItem &p) { return p.id == item.id; }))
                pressed.append(item);
        }
        pressKeyboardStickKey(item, autoRepeat);
        return true;
    }
    if (eventType == kKeyRelease) {
        releaseItem(item);
        return true;
    }

    if (!autoRepeat) {
        QList<MappingItem> &pressed = m_pressedItemsByKey[key];
        if (std::none_of(pressed.cbegin(), pressed.cend(),
                         [&item](const MappingItem &p) { return p.id == item.id; }))
            pressed.append(item);
    }
    const int releaseMode = swipeReleaseMode(item);
    if (autoRepeat && releaseMode == kSwipeOnce)
        return true;
    if (isHeld(item.id)) {
        KV_DEBUG(logDevice) << "Keyboard key mapping duplicate press ignored"
                            << "keyDisplay" << item.keyDisplay << "mappingType" << item.type
                            << "releaseMode" << releaseMode << "autoRepeat" << autoRepeat << "heldItems"
                            << m_heldItems.size() << "heldPointers" << m_heldPointerIds.size();
        if (!autoRepeat && releaseMode == kSwipeOnce)
            m_pendingSwipeRestarts.insert(item.id, m_pointerPool->mappingOrigin(item));
        return true;
    }
    pressItem(profile, item, autoRepeat);
    return true;
}

void KeyboardButtonMapper::pressItem(KeyMappingProfile *profile, const MappingItem &item, bool autoRepeat)
{
    switch (item.type) {
    case MIT_TOUCH: {
        QPointF point;
        const quint64 id =
            m_executor->pressTouchMapping(m_pointerPool->mappingOrigin(item), item.data.touch(), &point);
        if (id == 0)
            return;
        m_heldPointerIds.insert(item.id, id);
        m_heldTouchPositions.insert(item.id, point);
        m_heldItems.append(item);
        return;
    }
    case MIT_SWIPE:
        startSwipeMapping(item, m_pointerPool->mappingOrigin(item));
        return;
    case MIT_PLAY_MACRO: {
        if (item.data.macro().triggerAtCursor != 0 && m_cursorPositionCallback) {
            const QPointF ratio = m_cursorPositionCallback();
            m_playMacroCallback(item.macroProfileId, item.macroProfileName, false, true, ratio.x(), ratio.y());
            // The cursor is a ratio; the feedback takes view pixels.
            const QSize size = readSize(m_showSizeCallback);
            const QPointF px(ratio.x() * size.width(), ratio.y() * size.height());
            m_executor->emitFeedback(MappingFeedbackMacro, px.x(), px.y(), px.x(), px.y());
        } else {
            m_playMacroCallback(item.macroProfileId, item.macroProfileName, false, false, 0, 0);
            m_executor->emitFeedback(MappingFeedbackMacro, 0, 0, 0, 0);
        }
        return;
    }
    case MIT_MULTI_TOUCH_TAP:
        if (!autoRepeat)
            pressMultiTouch(item);
        return;
    case MIT_CYCLE_TOUCH: {
        if (autoRepeat)
            return;
        if (m_cycleTouchPressed.contains(item.id)) {
            KV_DEBUG(logDevice) << "Keyboard cycle touch ignore duplicate press"
                                << "key" << item.keyDisplay << "mappingId" << item.id;
            return;
        }
        m_cycleTouchPressed.insert(item.id);
        const QString cycleKey = item.id.trimmed().isEmpty() ? item.keyDisplay : item.id;
        m_executor->executeCycleTouch(item.data.multiPoint(), item.id, cycleKey, keymapInputJitterSettings());
        return;
    }
    case MIT_SWITCH_LAYER:
        profile->cycleActiveLayer();
        return;
    case MIT_MOUSE_DIRECTED_SWIPE:
        if (!autoRepeat)
            m_castMapper->startCast(item);
        return;
    case MIT_RUN_ZIZO_PROFILE:
        if (!autoRepeat)
            m_runZizoCallback(item.zizoProfileId, item.zizoProfileName, false);
        return;
    default:
        // No keyboard action: observed and consumed only.
        return;
    }
}

void KeyboardButtonMapper::pressMultiTouch(const MappingItem &item)
{
    const QSize size = readSize(m_showSizeCallback);
    if (size.width() < 1 || size.height() < 1)
        return;
    const MultiPointActionData data = item.data.multiPoint();
    const InputJitterSettings jitter = keymapInputJitterSettings();
    QList<QPointF> points{QPointF(jitterCoordinate(jitter, data.x1) * size.width(),
                                  jitterCoordinate(jitter, data.y1) * size.height()),
                          QPointF(jitterCoordinate(jitter, data.x2) * size.width(),
                                  jitterCoordinate(jitter, data.y2) * size.height())};
    if (data.pointCount >= 3)
        points.append(QPointF(jitterCoordinate(jitter, data.x3) * size.width(),
                              jitterCoordinate(jitter, data.y3) * size.height()));

    QList<quint64> ids;
    for (qsizetype k = 0; k < points.size(); ++k) {
        const quint64 id =
            acquireGesturePointer(m_pointerPool, m_pointerPool->mappingOrigin(item), "multi-touch tap");
        if (id == 0) {
            for (quint64 taken : std::as_const(ids))
                m_pointerPool->release(taken);
            return;
        }
        ids.append(id);
    }
    for (qsizetype k = 0; k < points.size(); ++k)
        m_touchCallback(ids[k], kMappingTouchPress, points[k].x(), points[k].y());
    m_multiTouchPointerIds.insert(item.id, ids);
    m_multiTouchPositions.insert(item.id, points);
    m_heldItems.append(item);
    for (const QPointF &p : std::as_const(points))
        m_executor->emitFeedback(MappingFeedbackTap, p.x(), p.y(), p.x(), p.y());
}

void KeyboardButtonMapper::releaseMultiTouch(const QString &itemId)
{
    const auto ids = m_multiTouchPointerIds.constFind(itemId);
    if (ids == m_multiTouchPointerIds.cend())
        return;
    const QList<QPointF> points = m_multiTouchPositions.value(itemId);
    for (qsizetype k = ids->size() - 1; k >= 0; --k) {
        if (k >= points.size())
            continue;
        m_touchCallback(ids->at(k), kMappingTouchRelease, points[k].x(), points[k].y());
        m_pointerPool->release(ids->at(k));
    }
    m_multiTouchPointerIds.remove(itemId);
    m_multiTouchPositions.remove(itemId);
    removeItem(m_heldItems, itemId);
}

void KeyboardButtonMapper::startSwipeMapping(const MappingItem &item, const TouchOrigin &origin)
{
    const SwipeActionData swipe = item.data.swipe();
    const ButtonMappingExecutor::StartedSwipe started = m_executor->startSwipeMapping(
        item.id, origin, swipe, [this, item](const QString &) { onSwipeFinished(item); });
    if (started.pointerId == 0)
        return;
    m_heldItems.append(item);
    if (swipe.releaseMode == kSwipeHoldDrag)
        m_heldPointerIds.insert(item.id, started.pointerId);
    KV_DEBUG(logDevice) << "Keyboard swipe mapping start"
                        << "keyDisplay" << item.keyDisplay << "pointerId" << started.pointerId << "releaseMode"
                        << swipe.releaseMode << "holdUntilKeyRelease"
                        << (swipe.releaseMode == kSwipeHoldDrag) << "startX" << started.start.x() << "startY"
                        << started.start.y() << "endX" << started.end.x() << "endY" << started.end.y()
                        << "heldItems" << m_heldItems.size() << "heldPointers" << m_heldPointerIds.size();
}

void KeyboardButtonMapper::onSwipeFinished(const MappingItem &item)
{
    removeItem(m_heldItems, item.id);
    const auto pending = m_pendingSwipeRestarts.constFind(item.id);
    if (pending == m_pendingSwipeRestarts.cend())
        return;
    const TouchOrigin origin = *pending;
    m_pendingSwipeRestarts.erase(pending);
    QTimer::singleShot(0, this, [this, item, origin] { startSwipeMapping(item, origin); });
}

QPointF KeyboardButtonMapper::liftPoint(const MappingItem &item, const QSize &size) const
{
    return m_executor->heldLiftPoint(item.id, item.type, item.data, size, m_heldTouchPositions);
}

void KeyboardButtonMapper::releaseItem(const MappingItem &item)
{
    if (item.type == MIT_MOUSE_DIRECTED_SWIPE) {
        m_castMapper->releaseCast(item);
        return;
    }
    const QSize size = readSize(m_showSizeCallback);
    if (isKeyboardStick(item.type)) {
        releaseKeyboardStickKey(item);
        return;
    }
    if (item.type == MIT_MULTI_TOUCH_TAP) {
        releaseMultiTouch(item.id);
        return;
    }
    if (item.type == MIT_CYCLE_TOUCH) {
        m_cycleTouchPressed.remove(item.id);
        return;
    }
    const bool heldTouch = item.type == MIT_TOUCH && item.data.touch().count == 1;
    const bool holdDrag = swipeReleaseMode(item) == kSwipeHoldDrag;
    if (!heldTouch && !holdDrag)
        return;
    const auto held = m_heldPointerIds.constFind(item.id);
    if (held == m_heldPointerIds.cend())
        return;
    const quint64 id = *held;
    const QPointF lift = liftPoint(item, size);
    m_touchCallback(id, kMappingTouchRelease, lift.x(), lift.y());
    m_pointerPool->release(id);
    m_executor->cancelSwipe(item.id);
    forgetHeld(item.id);
}

void KeyboardButtonMapper::forgetHeld(const QString &itemId)
{
    m_heldPointerIds.remove(itemId);
    m_heldTouchPositions.remove(itemId);
    m_pendingSwipeRestarts.remove(itemId);
    removeItem(m_heldItems, itemId);
}

bool KeyboardButtonMapper::isHeld(const QString &itemId) const
{
    return std::any_of(m_heldItems.cbegin(), m_heldItems.cend(),
                       [&itemId](const MappingItem &item) { return item.id == itemId; });
}

bool KeyboardButtonMapper::releaseKey(int key)
{
    const auto entry = m_pressedItemsByKey.constFind(key);
    if (entry == m_pressedItemsByKey.cend())
        return false;
    const QList<MappingItem> items = *entry;
    m_pressedItemsByKey.erase(entry);
    for (const MappingItem &item : items) {
        observe(item, kKeyRelease, key, 0, false);
        releaseItem(item);
    }
    return true;
}

void KeyboardButtonMapper::releaseAllHeld()
{
    if (m_heldPointerIds.isEmpty() && m_multiTouchPointerIds.isEmpty() && m_heldItems.isEmpty()
        && !m_castMapper->hasActiveCasts() && m_keyboardStickGroups.isEmpty() && m_pressedItemsByKey.isEmpty())
        return;
    const QSize size = readSize(m_showSizeCallback);
    for (auto it = m_heldPointerIds.cbegin(); it != m_heldPointerIds.cend(); ++it) {
        const auto item = std::find_if(m_heldItems.cbegin(), m_heldItems.cend(),
                                       [&it](const MappingItem &held) { return held.id == it.key(); });
        if (item != m_heldItems.cend()) {
            const QPointF lift = liftPoint(*item, size);
            m_touchCallback(it.value(), kMappingTouchRelease, lift.x(), lift.y());
            // A lifted hold-drag finger must not be moved by its remaining steps.
            m_executor->cancelSwipe(item->id);
        }
        m_pointerPool->release(it.value());
    }
    const QStringList multiTouchItems = m_multiTouchPointerIds.keys();
    for (const QString &id : multiTouchItems)
        releaseMultiTouch(id);
    releaseAllKeyboardStickGroups();
    m_castMapper->releaseAll();

    m_heldPointerIds.clear();
    m_heldTouchPositions.clear();
    m_multiTouchPointerIds.clear();
    m_multiTouchPositions.clear();
    m_pendingSwipeRestarts.clear();
    m_cycleTouchPressed.clear();
    m_pressedItemsByKey.clear();
    m_heldItems.clear();
}

void KeyboardButtonMapper::updateSystemCursorPos(const QPointF &ratio)
{
    m_castMapper->updateSystemCursor(ratio);
}

void KeyboardButtonMapper::updateAppCursorPos(const QPointF &ratio)
{
    m_castMapper->updateKorvanCursor(ratio);
}
