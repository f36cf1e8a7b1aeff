#include "keymapping/GamepadButtonMapper.h"

#include "keymapping/ButtonMappingExecutor.h"
#include "keymapping/ButtonMappingItems.h"
#include "keymapping/InputJitter.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/MappingFeedbackKind.h"
#include "keymapping/TouchPointerPool.h"

#include <QtCore/QTimer>

#include <algorithm>

namespace {

constexpr int kButtonPress = 0;
constexpr int kSwipeHoldDrag = 1;

bool isHoldDrag(const GamepadMappingItem &item)
{
    return item.type == MIT_SWIPE && item.data.swipe().releaseMode == kSwipeHoldDrag;
}

bool isHeldTouch(const GamepadMappingItem &item)
{
    return item.type == MIT_TOUCH && item.data.touch().count == 1;
}

// The mapping types a trigger performs.
bool isTriggerType(int type)
{
    return type == MIT_TOUCH || type == MIT_PLAY_MACRO || type == MIT_CYCLE_TOUCH || type == MIT_RUN_ZIZO_PROFILE;
}

} // namespace

GamepadButtonMapper::GamepadButtonMapper(MappingTouchCallback touchCallback,
                                         MappingViewSizeCallback showSizeCallback,
                                         TouchPointerPool *pointerPool,
                                         MappingPlayMacroCallback playMacroCallback,
                                         MappingRunZizoCallback runZizoCallback, QObject *parent)
    : QObject(parent)
    , m_touchCallback(std::move(touchCallback))
    , m_showSizeCallback(std::move(showSizeCallback))
    , m_pointerPool(pointerPool)
    , m_playMacroCallback(std::move(playMacroCallback))
    , m_runZizoCallback(std::move(runZizoCallback))
    , m_executor(new ButtonMappingExecutor(m_touchCallback, m_showSizeCallback, pointerPool, this))
{
    connect(m_executor, &ButtonMappingExecutor::feedbackTriggered, this,
            &GamepadButtonMapper::mappingFeedbackTriggered);
}

QSize GamepadButtonMapper::showSize() const
{
    return m_showSizeCallback ? m_showSizeCallback() : QSize(-1, -1);
}

const GamepadMappingItem *GamepadButtonMapper::heldItem(const QString &mappingId) const
{
    if (const GamepadMappingItem *item = findButtonItem(m_activeMappings, mappingId))
        return item;
    const auto axis = m_activeAxisMappings.constFind(mappingId);
    return axis != m_activeAxisMappings.cend() ? &*axis : nullptr;
}

bool GamepadButtonMapper::handleButtonMapping(KeyMappingProfile *profile, int action, int button)
{
    if (!profile)
        return false;
    const GamepadMappingItem *found = profile->findActiveGamepadButtonMapping(button);
    if (!found)
        return false;
    // Edits and reloads of the profile must not reach what outlives this call.
    const GamepadMappingItem item = *found;
    found = nullptr;

    if (action != kButtonPress) {
        // Swipe-Once swipes end by themselves; taps, macros, Zizo runs,
        // multi-finger taps and cycle touches ignore the release.
        if ((isHeldTouch(item) || isHoldDrag(item)) && m_heldPointerIds.contains(item.id))
            liftHeld(item.id, m_executor->heldLiftPoint(item.id, item.type, item.data, showSize(),
                                                        m_heldPositions));
        return true;
    }
    if (findButtonItem(m_activeMappings, item.id)) {
        // One more run of a Swipe-Once swipe when it ends, with the origin of
        // the latest press; a held item waits for its release.
        if (item.type == MIT_SWIPE && !isHoldDrag(item))
            m_pendingSwipeOrigins.insert(item.id, m_pointerPool->mappingOrigin(item));
        return true;
    }
    press(item);
    return true;
}

void GamepadButtonMapper::press(const GamepadMappingItem &item)
{
    switch (item.type) {
    case MIT_TOUCH:
        if (pressTouch(item))
            m_activeMappings.append(item);
        return;
    case MIT_SWIPE:
        startSwipeMapping(item, m_pointerPool->mappingOrigin(item));
        return;
    case MIT_PLAY_MACRO:
        // Not start-only: a second press stops the macro it started.
        m_playMacroCallback(item.macroProfileId, item.macroProfileName, false, false, 0, 0);
        m_executor->emitFeedback(MappingFeedbackMacro, 0, 0, 0, 0);
        return;
    case MIT_MULTI_TOUCH_TAP:
        m_executor->executeMultiTouchTap(item.data.multiPoint(), item.id, keymapInputJitterSettings());
        return;
    case MIT_CYCLE_TOUCH:
        stepCycleTouch(item);
        return;
    case MIT_RUN_ZIZO_PROFILE:
        m_runZizoCallback(item.zizoProfileId, item.zizoProfileName, false);
        return;
    default:
        // Stick anchors, layer switches and grid select belong to the handler:
        // consumed here with no effect.
        return;
    }
}

bool GamepadButtonMapper::pressTouch(const GamepadMappingItem &item)
{
    QPointF point;
    const quint64 id = m_executor->pressTouchMapping(m_pointerPool->mappingOrigin(item), item.data.touch(), &point);
    if (id == 0)
        return false;
    m_heldPointerIds.insert(item.id, id);
    m_heldPositions.insert(item.id, point);
    return true;
}

void GamepadButtonMapper::stepCycleTouch(const GamepadMappingItem &item)
{
    const QString cycleKey = item.id.trimmed().isEmpty() ? item.sourceDisplay : item.id;
    m_executor->executeCycleTouch(item.data.multiPoint(), item.id, cycleKey, keymapInputJitterSettings());
}

bool GamepadButtonMapper::handleAxisMapping(KeyMappingProfile *profile, int axis, float value)
{
    if (!profile)
        return false;
    const GamepadMappingItem *found = profile->findActiveGamepadAxisMapping(axis);
    if (!found || !isTriggerType(found->type))
        return false;
    const GamepadMappingItem item = *found;
    found = nullptr;

    if (m_activeAxisMappings.contains(item.id)) {
        if (value <= kTriggerReleaseThreshold) {
            m_activeAxisMappings.remove(item.id);
            if (m_heldPointerIds.contains(item.id))
                liftHeld(item.id, m_heldPositions.value(item.id));
        }
        return true;
    }
    // Written so that a NaN value presses nothing.
    if (!(value >= kTriggerPressThreshold))
        return false;
    // Every trigger item fires once per crossing of the press threshold and
    // re-arms at the release threshold: a tap series or a cycle step started
    // again on every sample would take a finger each time and never lift it.
    m_activeAxisMappings.insert(item.id, item);
    switch (item.type) {
    case MIT_RUN_ZIZO_PROFILE:
        // Start only: a run already going is left alone.
        m_runZizoCallback(item.zizoProfileId, item.zizoProfileName, true);
        break;
    case MIT_PLAY_MACRO:
        m_playMacroCallback(item.macroProfileId, item.macroProfileName, true, false, 0, 0);
        m_executor->emitFeedback(MappingFeedbackMacro, 0, 0, 0, 0);
        break;
    case MIT_TOUCH:
        pressTouch(item);
        break;
    case MIT_CYCLE_TOUCH:
        stepCycleTouch(item);
        break;
    default:
        break;
    }
    return true;
}

void GamepadButtonMapper::startSwipeMapping(const GamepadMappingItem &item, const TouchOrigin &origin)
{
    const quint64 id =
        m_executor
            ->startSwipeMapping(item.id, origin, item.data.swipe(),
                                [this](const QString &mappingId) { onSwipeFinished(mappingId); })
            .pointerId;
    if (id == 0)
        return;
    m_activeMappings.append(item);
    if (isHoldDrag(item))
        m_heldPointerIds.insert(item.id, id);
}

void GamepadButtonMapper::onSwipeFinished(const QString &mappingId)
{
    if (const auto rerun = takeSwipeRerun(m_activeMappings, m_pendingSwipeOrigins, mappingId))
        QTimer::singleShot(0, this, [this, rerun = *rerun] { startSwipeMapping(rerun.first, rerun.second); });
}

void GamepadButtonMapper::liftHeld(const QString &mappingId, const QPointF &point)
{
    const quint64 id = m_heldPointerIds.value(mappingId);
    m_touchCallback(id, kMappingTouchRelease, point.x(), point.y());
    m_pointerPool->release(id);
    // A lifted hold-drag finger must not be moved by its remaining steps.
    m_executor->cancelSwipe(mappingId);
    m_heldPointerIds.remove(mappingId);
    m_heldPositions.remove(mappingId);
    m_pendingSwipeOrigins.remove(mappingId);
    m_activeMappings.removeIf([&mappingId](const GamepadMappingItem &a) { return a.id == mappingId; });
}

void GamepadButtonMapper::tapGridSelectCell(const GamepadMappingItem &item, const QPointF &centre)
{
    m_executor->executeTap(centre, item.id, keymapInputJitterSettings());
}

bool GamepadButtonMapper::scrollGridSelect(const GamepadMappingItem &item, const QPointF &start,
                                           const QPointF &end)
{
    return m_executor->startHeldDrag(start, end, item.data.gridSelect().scrollDurationMs, item.id);
}

void GamepadButtonMapper::releaseAllMappings()
{
    if (m_heldPointerIds.isEmpty() && m_activeMappings.isEmpty())
        return;
    const QSize size = showSize();
    for (auto it = m_heldPointerIds.cbegin(); it != m_heldPointerIds.cend(); ++it) {
        const GamepadMappingItem *item = heldItem(it.key());
        if (item && (isHeldTouch(*item) || isHoldDrag(*item))) {
            const QPointF lift = m_executor->heldLiftPoint(item->id, item->type, item->data, size, m_heldPositions);
            m_touchCallback(it.value(), kMappingTouchRelease, lift.x(), lift.y());
            m_executor->cancelSwipe(item->id);
        }
        m_pointerPool->release(it.value());
    }
    m_heldPointerIds.clear();
    m_heldPositions.clear();
    m_pendingSwipeOrigins.clear();
    m_activeMappings.clear();
    m_activeAxisMappings.clear();
}
