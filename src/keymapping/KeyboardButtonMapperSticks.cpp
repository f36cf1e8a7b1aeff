// The keyboard sticks of KeyboardButtonMapper: direction keys of types 17 to
// 19 that together work one on-screen joystick.

#include "keymapping/ButtonMappingExecutor.h"
#include "keymapping/KeyboardButtonMapper.h"
#include "keymapping/MappingFeedbackKind.h"
#include "keymapping/StickCenterOffset.h"
#include "keymapping/TouchPointerPool.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kStickStepMs = 16;
// Share of the remaining way a moving stick's finger covers per step.
constexpr double kStickGlide = 0.72;
// Closer than this (pixels) the finger snaps onto the target.
constexpr double kStickSnap = 0.5;

QSize readSize(const MappingViewSizeCallback &callback)
{
    return callback ? callback() : QSize(-1, -1);
}

bool hasSize(const QSize &size)
{
    return size.width() >= 1 && size.height() >= 1;
}

double ratioOf(double pixels, int side)
{
    return std::clamp(pixels / side, 0.0, 1.0);
}

void dropTimer(QMap<QString, QTimer *> &timers, const QString &groupKey)
{
    if (QTimer *timer = timers.take(groupKey)) {
        timer->stop();
        timer->deleteLater();
    }
}

void dropAllTimers(QMap<QString, QTimer *> &timers)
{
    for (QTimer *timer : std::as_const(timers)) {
        timer->stop();
        timer->deleteLater();
    }
    timers.clear();
}

} // namespace

QString KeyboardButtonMapper::keyboardStickGroupKey(const MappingItem &item)
{
    const KeyboardStickActionData stick = item.data.keyboardStick();
    return QStringLiteral("%1:%2:%3:%4:%5")
        .arg(item.type)
        .arg(std::lround(stick.centerX * 10000))
        .arg(std::lround(stick.centerY * 10000))
        .arg(std::lround(stick.radius * 10000))
        .arg(stick.holdDelayMs);
}

void KeyboardButtonMapper::pressKeyboardStickKey(const MappingItem &item, bool autoRepeat)
{
    if (autoRepeat)
        return;
    const QString groupKey = keyboardStickGroupKey(item);
    KeyboardStickGroup &group = m_keyboardStickGroups[groupKey];
    if (std::any_of(group.pressedItems.cbegin(), group.pressedItems.cend(),
                    [&item](const MappingItem &p) { return p.id == item.id; }))
        return;
    if (group.pressedItems.isEmpty())
        group.origin = m_pointerPool->mappingOrigin(item);
    group.pressedItems.append(item);
    updateKeyboardStickGroup(groupKey);
}

void KeyboardButtonMapper::releaseKeyboardStickKey(const MappingItem &item)
{
    const QString groupKey = keyboardStickGroupKey(item);
    const auto group = m_keyboardStickGroups.find(groupKey);
    if (group == m_keyboardStickGroups.end())
        return;
    group->pressedItems.removeIf([&item](const MappingItem &p) { return p.id == item.id; });
    updateKeyboardStickGroup(groupKey);
}

void KeyboardButtonMapper::emitStickFeedback(const QString &groupKey, const QPointF &center, const QSize &size,
                                             bool active)
{
    if (hasSize(size))
        Q_EMIT keyboardStickFeedbackChanged(groupKey, ratioOf(center.x(), size.width()),
                                            ratioOf(center.y(), size.height()), active);
}

QTimer *KeyboardButtonMapper::startStickTimer(QMap<QString, QTimer *> &timers, const QString &groupKey,
                                              int intervalMs, bool repeating,
                                              void (KeyboardButtonMapper::*action)(const QString &))
{
    auto *timer = new QTimer(this);
    timer->setSingleShot(!repeating);
    if (repeating)
        timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, groupKey, action] { (this->*action)(groupKey); });
    timers.insert(groupKey, timer);
    timer->start(intervalMs);
    return timer;
}

void KeyboardButtonMapper::endKeyboardStickGroup(const QString &groupKey)
{
    const KeyboardStickGroup group = m_keyboardStickGroups.take(groupKey);
    emitStickFeedback(groupKey, group.center, readSize(m_showSizeCallback), false);
    if (group.pointerDown) {
        m_touchCallback(group.pointerId, kMappingTouchRelease, group.currentPosition.x(),
                        group.currentPosition.y());
        m_pointerPool->release(group.pointerId);
    }
    dropTimer(m_holdTimers, groupKey);
    dropTimer(m_moveTimers, groupKey);
    dropTimer(m_clickTimers, groupKey);
}

void KeyboardButtonMapper::updateKeyboardStickGroup(const QString &groupKey)
{
    const auto found = m_keyboardStickGroups.find(groupKey);
    if (found == m_keyboardStickGroups.end())
        return;
    KeyboardStickGroup &group = *found;
    if (group.pressedItems.isEmpty()) {
        endKeyboardStickGroup(groupKey);
        return;
    }
    const MappingItem &reference = group.pressedItems.first();
    const int type = reference.type;
    const KeyboardStickActionData stick = reference.data.keyboardStick();
    const QSize size = readSize(m_showSizeCallback);
    if (!hasSize(size))
        return;

    const double radius = stick.radius * size.height();
    const QPointF baseCenter(stick.centerX * size.width(), stick.centerY * size.height());
    if (!group.pointerDown && type != MIT_KEYBOARD_STICK_CLICK_TO_MOVE)
        group.centerOffset = randomStickCenterOffset(keymapInputJitterSettings(), baseCenter, size, radius);
    group.center = baseCenter + group.centerOffset;
    emitStickFeedback(groupKey, group.center, size, true);

    QPointF direction(0, 0);
    for (const MappingItem &item : std::as_const(group.pressedItems)) {
        const KeyboardStickActionData d = item.data.keyboardStick();
        direction += QPointF(d.directionX, d.directionY);
    }
    const double length = std::hypot(direction.x(), direction.y());
    if (length > 0.001)
        direction /= length;
    // The height scales both axes: the reach is a circle in pixels.
    group.target = group.center + direction * radius;

    if (type == MIT_KEYBOARD_STICK_MOVE) {
        if (!group.pointerDown) {
            const quint64 id = acquireGesturePointer(m_pointerPool, group.origin, "keyboard stick");
            if (id == 0)
                return;
            group.pointerId = id;
            group.pointerDown = true;
            group.currentPosition = group.center;
            m_touchCallback(id, kMappingTouchPress, group.center.x(), group.center.y());
        }
        // The next step moves the finger.
        if (!m_moveTimers.contains(groupKey))
            startStickTimer(m_moveTimers, groupKey, kStickStepMs, true,
                            &KeyboardButtonMapper::stepKeyboardStickMove);
        return;
    }
    if (type == MIT_KEYBOARD_STICK_HOLD_THEN_DRAG) {
        if (!group.pointerDown) {
            group.dragActive = false;
            const quint64 id = acquireGesturePointer(m_pointerPool, group.origin, "keyboard stick");
            if (id == 0)
                return;
            group.pointerId = id;
            group.pointerDown = true;
            group.currentPosition = group.center;
            m_touchCallback(id, kMappingTouchPress, group.center.x(), group.center.y());
            KV_DEBUG(logDevice) << "Keyboard hold-then-drag pointer down at center"
                                << "groupKey" << groupKey << "pointerId" << id << "center" << group.center
                                << "holdDelayMs" << stick.holdDelayMs;
        }
        if (!group.dragActive && !m_holdTimers.contains(groupKey))
            startStickTimer(m_holdTimers, groupKey, stick.holdDelayMs, false,
                            &KeyboardButtonMapper::activateKeyboardStickDrag);
        if (group.dragActive) {
            group.currentPosition = group.target;
            m_touchCallback(group.pointerId, kMappingTouchMove, group.target.x(), group.target.y());
            KV_DEBUG(logDevice) << "Keyboard hold-then-drag direction update"
                                << "groupKey" << groupKey << "pointerId" << group.pointerId << "target"
                                << group.target;
        }
        return;
    }
    if (!m_clickTimers.contains(groupKey)) {
        tapKeyboardStickTarget(groupKey);
        startStickTimer(m_clickTimers, groupKey, stick.clickIntervalMs, true,
                        &KeyboardButtonMapper::tapKeyboardStickTarget);
        KV_DEBUG(logDevice) << "Keyboard click-to-move started"
                            << "groupKey" << groupKey << "clickIntervalMs" << stick.clickIntervalMs;
    }
}

void KeyboardButtonMapper::stepKeyboardStickMove(const QString &groupKey)
{
    const auto found = m_keyboardStickGroups.find(groupKey);
    if (found == m_keyboardStickGroups.end()) {
        dropTimer(m_moveTimers, groupKey);
        return;
    }
    KeyboardStickGroup &group = *found;
    if (!group.pointerDown || group.pressedItems.isEmpty())
        return;
    QPointF next = group.currentPosition + (group.target - group.currentPosition) * kStickGlide;
    if (std::hypot(next.x() - group.target.x(), next.y() - group.target.y()) <= kStickSnap)
        next = group.target;
    // QPointF compares fuzzily: a finger at rest is no change.
    const bool changed = next != group.currentPosition;
    group.currentPosition = next;
    m_touchCallback(group.pointerId, kMappingTouchMove, next.x(), next.y());
    if (changed)
        m_executor->emitFeedback(MappingFeedbackSwipe, group.center.x(), group.center.y(), next.x(), next.y());
}

void KeyboardButtonMapper::activateKeyboardStickDrag(const QString &groupKey)
{
    const auto found = m_keyboardStickGroups.find(groupKey);
    if (found == m_keyboardStickGroups.end() || !found->pointerDown)
        return;
    KeyboardStickGroup &group = *found;
    // The fired timer stays until the group ends: one hold per use.
    group.dragActive = true;
    group.currentPosition = group.target;
    m_touchCallback(group.pointerId, kMappingTouchMove, group.target.x(), group.target.y());
    KV_DEBUG(logDevice) << "Keyboard hold-then-drag activated, dragging to target"
                        << "groupKey" << groupKey << "pointerId" << group.pointerId << "target" << group.target;
}

void KeyboardButtonMapper::tapKeyboardStickTarget(const QString &groupKey)
{
    const auto found = m_keyboardStickGroups.constFind(groupKey);
    if (found == m_keyboardStickGroups.cend() || found->pressedItems.isEmpty())
        return;
    const QPointF tap = found->target;
    const TouchOrigin origin = found->origin;
    const quint64 id = acquireGesturePointer(m_pointerPool, origin, "keyboard stick tap");
    if (id == 0)
        return;
    m_touchCallback(id, kMappingTouchPress, tap.x(), tap.y());
    const int hold = randomTapHoldMs();
    KV_DEBUG(logDevice) << "Keyboard click-to-move tap"
                        << "groupKey" << groupKey << "tapPos" << tap << "pressDurationMs" << hold;
    // Each tap lifts on its own, even after the stick has ended.
    QTimer::singleShot(hold, this, [this, id, tap, origin] {
        m_executor->sendTagged(id, kMappingTouchRelease, tap, origin);
        m_pointerPool->release(id);
    });
}

void KeyboardButtonMapper::releaseAllKeyboardStickGroups()
{
    const QSize size = readSize(m_showSizeCallback);
    for (auto it = m_keyboardStickGroups.cbegin(); it != m_keyboardStickGroups.cend(); ++it) {
        emitStickFeedback(it.key(), it->center, size, false);
        if (it->pointerDown) {
            m_touchCallback(it->pointerId, kMappingTouchRelease, it->currentPosition.x(),
                            it->currentPosition.y());
            m_pointerPool->release(it->pointerId);
        }
    }
    dropAllTimers(m_holdTimers);
    dropAllTimers(m_moveTimers);
    dropAllTimers(m_clickTimers);
    m_keyboardStickGroups.clear();
}
