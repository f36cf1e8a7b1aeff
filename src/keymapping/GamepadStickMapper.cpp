#include "keymapping/GamepadStickMapper.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "keymapping/AppCursorState.h"
#include "keymapping/GamepadClickToMoveBehavior.h"
#include "keymapping/GamepadCursorBehavior.h"
#include "keymapping/GamepadHoldThenDragBehavior.h"
#include "keymapping/GamepadLookDragBehavior.h"
#include "keymapping/GamepadMoveStickBehavior.h"
#include "keymapping/InputJitter.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/StickCenterOffset.h"
#include "keymapping/TouchPointerPool.h"

#include <QtCore/QTimer>

namespace {

constexpr int kTickMs = 4;
// A camera stick resting this long is lifted by the next sample.
constexpr qint64 kCameraSampleRestMs = 80;
constexpr int kCursorClickMs = 30;

bool validSize(const QSize &size)
{
    return size.width() >= 1 && size.height() >= 1;
}

int behaviorKind(int type)
{
    return type >= MIT_STICK_CAMERA && type <= MIT_STICK_CURSOR_MODE ? type - MIT_STICK_MOVE : 0;
}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

const char *boolText(bool v)
{
    return v ? "true" : "false";
}

} // namespace

// Context operations: thin forwards to the mapper.
QPointF GamepadStickBehaviorContext::stickVector(int stickSource) const
{
    return mapper->stickVector(stickSource);
}

double GamepadStickBehaviorContext::lookSpeedMultiplier(int stickSource) const
{
    return mapper->lookSpeedMultiplier(stickSource);
}

QPointF GamepadStickBehaviorContext::centerRatio(const GamepadMappingItem &item) const
{
    return mapper->centerRatio(item);
}

QPointF GamepadStickBehaviorContext::jitterOffset(const QString &mappingId) const
{
    return tables.jitterOffsets.value(mappingId);
}

void GamepadStickBehaviorContext::releaseTouch(const GamepadMappingItem &item, const QPointF &point) const
{
    mapper->releaseStickTouch(item, point);
}

void GamepadStickBehaviorContext::emitFeedback(const GamepadMappingItem &item, const QPointF &center,
                                               const QPointF &current, double radius, bool active) const
{
    mapper->emitStickFeedback(item, active, center, current, radius);
}

quint64 GamepadStickBehaviorContext::acquire(const QString &mappingId) const
{
    return mapper->acquireFor(mappingId, tables.touchOrigins.value(mappingId));
}

void GamepadStickBehaviorContext::ensureBehaviorTimer() const
{
    if (!behaviorTimer->isActive())
        behaviorTimer->start();
}

QPointF GamepadStickBehaviorContext::centerPx(const GamepadMappingItem &item, const QSize &size) const
{
    const QPointF ratio = centerRatio(item);
    return QPointF(ratio.x() * size.width(), ratio.y() * size.height()) + jitterOffset(item.id);
}

double GamepadStickBehaviorContext::radiusPx(const GamepadMappingItem &item, const QSize &size)
{
    return item.data.stickParams().radius * std::min(size.width(), size.height());
}

GamepadStickMapper::GamepadStickMapper(MappingTouchCallback touch, TouchPointerPool *pointerPool,
                                       MappingViewSizeCallback showSize, AppCursorState *appCursor,
                                       QObject *parent)
    : QObject(parent)
    , m_touch(std::move(touch))
    , m_pointerPool(pointerPool)
    , m_showSize(std::move(showSize))
    , m_appCursor(appCursor)
    , m_behaviorTimer(new QTimer(this))
    , m_cameraTimer(new QTimer(this))
{
    m_behaviors.push_back(std::make_unique<GamepadMoveStickBehavior>());
    m_behaviors.push_back(std::make_unique<GamepadLookDragBehavior>());
    m_behaviors.push_back(std::make_unique<GamepadHoldThenDragBehavior>());
    m_behaviors.push_back(std::make_unique<GamepadClickToMoveBehavior>());
    m_behaviors.push_back(std::make_unique<GamepadCursorBehavior>());
    m_elapsed.start();
    for (QTimer *timer : {m_behaviorTimer, m_cameraTimer}) {
        timer->setInterval(kTickMs);
        timer->setTimerType(Qt::PreciseTimer);
    }
    // With a clock of the owner's, the owner drives the ticks.
    connect(m_behaviorTimer, &QTimer::timeout, this, [this] {
        if (!m_clock)
            onBehaviorTimer();
    });
    connect(m_cameraTimer, &QTimer::timeout, this, [this] {
        if (!m_clock)
            onCameraTimer();
    });
}

GamepadStickMapper::~GamepadStickMapper() = default;

qint64 GamepadStickMapper::now() const
{
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

bool GamepadStickMapper::behaviorTimerActive() const
{
    return m_behaviorTimer->isActive();
}

bool GamepadStickMapper::cameraTimerActive() const
{
    return m_cameraTimer->isActive();
}

GamepadStickBehaviorContext GamepadStickMapper::createBehaviorContext()
{
    return {m_touch,           m_showSize,      m_pointerPool,      this, m_tables, m_filteredSticks,
            m_behaviorTimer,   m_cameraTimer,   m_lastCameraTickMs, now()};
}

QPointF GamepadStickMapper::stickVector(int stickSource) const
{
    if (stickSource == 0)
        return {m_stickAxes[0], m_stickAxes[1]};
    if (stickSource == 1)
        return {m_stickAxes[2], m_stickAxes[3]};
    return {0, 0};
}

QPointF GamepadStickMapper::centerRatio(const GamepadMappingItem &item) const
{
    const auto anchor = m_stickAnchors.constFind(item.stick);
    if (anchor != m_stickAnchors.cend())
        return *anchor;
    const GamepadStickParams p = item.data.stickParams();
    return {p.centerX, p.centerY};
}

quint64 GamepadStickMapper::acquireFor(const QString &mappingId, const TouchOrigin &origin)
{
    const quint64 id = m_pointerPool->acquire(origin);
    // A stick retries at every sample: one warning per use of the stick.
    if (id == 0 && !m_refusedMappings.contains(mappingId)) {
        m_refusedMappings.insert(mappingId);
        qWarning().noquote() << "Touch pointer pool full, gesture not sent: stick mappingId" << mappingId;
    }
    return id;
}

const GamepadMappingItem *GamepadStickMapper::chooseMapping(KeyMappingProfile *profile, int stickSource) const
{
    const GamepadMappingItem *cursor = profile->findActiveGamepadStickMapping(stickSource, true);
    bool preferCursor = false;
    if (cursor && cursor->type == MIT_STICK_CURSOR_MODE)
        preferCursor = cursor->data.stickParams().cursorToggleButton < 0 || m_cursorModeSticks.contains(stickSource);
    return preferCursor ? cursor : profile->findActiveGamepadStickMapping(stickSource, false);
}

bool GamepadStickMapper::handleStickAxis(KeyMappingProfile *profile, int axis, int inputOrigin, float value)
{
    if (!profile || axis < 0 || axis > 3)
        return false;
    m_stickAxes[axis] = value;
    m_axisFresh[axis] = true;
    const int stick = axis / 2;
    return processStickSample(profile, stick, inputOrigin, m_stickAxes[stick * 2], m_stickAxes[stick * 2 + 1]);
}

void GamepadStickMapper::clearFresh(int stickSource)
{
    const int first = stickSource == 0 ? 0 : 2;
    m_axisFresh[first] = false;
    m_axisFresh[first + 1] = false;
}

bool GamepadStickMapper::processStickSample(KeyMappingProfile *profile, int stickSource, int inputOrigin, float x,
                                            float y)
{
    if (!profile)
        return false;
    const GamepadMappingItem *found = chooseMapping(profile, stickSource);
    if (!found)
        return false;
    const QSize size = m_showSize ? m_showSize() : QSize(-1, -1);
    if (!validSize(size))
        return false;
    // Nothing of the profile is kept past this call but this copy.
    const GamepadMappingItem item = *found;
    found = nullptr;
    const QString &id = item.id;
    const GamepadStickParams params = item.data.stickParams();
    const bool active = m_tables.activeMappings.contains(id);
    const double magnitude = std::hypot(double(x), double(y));
    const bool camera = item.type == MIT_STICK_CAMERA;
    const bool cursor = item.type == MIT_STICK_CURSOR_MODE;
    const double threshold = camera ? std::clamp(params.deadzone, 0.0, 0.95) : 0.01;
    const QPointF ratio = centerRatio(item);
    const QPointF center(ratio.x() * size.width(), ratio.y() * size.height());
    const double radiusPx = params.radius * std::min(size.width(), size.height());
    const qint64 t = now();

    IGamepadStickBehavior *behavior = nullptr;
    const int kind = behaviorKind(item.type);
    for (const auto &b : m_behaviors) {
        if (b->kind() == kind) {
            behavior = b.get();
            break;
        }
    }
    if (!behavior)
        return false;
    const int firstAxis = stickSource == 0 ? 0 : 2;

    if (!active) {
        // A stale half of the stick must not start a gesture.
        if (behavior->drivesEveryTick()
            && ((m_stickAxes[firstAxis] != 0 && !m_axisFresh[firstAxis])
                || (m_stickAxes[firstAxis + 1] != 0 && !m_axisFresh[firstAxis + 1])))
            return false;
        if (magnitude <= threshold) {
            clearFresh(stickSource);
            m_tables.touchOrigins.remove(id);
            if (item.type == MIT_STICK_HOLD_THEN_DRAG) {
                m_tables.holdStartTimes.remove(id);
                m_tables.initialDirections.remove(id);
                m_tables.jitterOffsets.remove(id);
            }
            m_tables.tickingMappings.remove(id);
            m_filteredSticks[stickSource == 0 ? 0 : 1] = QPointF();
            m_refusedMappings.remove(id);
            return false;
        }
    } else if (magnitude <= threshold) {
        if (camera) {
            const qint64 since = m_tables.releaseSince.value(id, -1);
            if (since < 0) {
                m_tables.releaseSince.insert(id, t);
                return true;
            }
            if (t - since < kCameraSampleRestMs)
                return true;
        } else if (cursor) {
            // The cursor stays where it is, shown.
            m_tables.tickingMappings.remove(id);
            return true;
        }
        const QPointF at = m_tables.touchPositions.value(id, center + m_tables.jitterOffsets.value(id));
        releaseStickTouch(item, at);
        stopIdleTimers();
        m_filteredSticks[stickSource == 0 ? 0 : 1] = QPointF();
        return true;
    }

    m_tables.items.insert(id, item);
    if (camera)
        m_tables.releaseSince.remove(id);
    if (!m_tables.touchOrigins.contains(id))
        m_tables.touchOrigins.insert(id, m_pointerPool->mappingOrigin(item));
    if (behavior->drivesEveryTick()) {
        if (ensureStickTouch(item, camera, inputOrigin, center, radiusPx) == 0)
            return true;
    } else if (item.type == MIT_STICK_HOLD_THEN_DRAG && !m_tables.holdStartTimes.contains(id)) {
        m_tables.jitterOffsets.insert(id, inputOrigin == kLiveInput ? randomStickCenterOffset(
                                                                          keymapInputJitterSettings(), center,
                                                                          size, radiusPx)
                                                                    : QPointF());
    }
    const QPointF jittered = center + m_tables.jitterOffsets.value(id);
    const GamepadStickSample sample{item,     stickSource, x,         y, jittered.x(), jittered.y(), radiusPx,
                                    magnitude, threshold,  t};
    GamepadStickBehaviorContext context = createBehaviorContext();
    return behavior->handleStickInput(context, sample);
}

quint64 GamepadStickMapper::ensureStickTouch(const GamepadMappingItem &item, bool camera, int inputOrigin,
                                             const QPointF &center, double radiusPx)
{
    const QString &id = item.id;
    const auto held = m_tables.pointerIds.constFind(id);
    if (held != m_tables.pointerIds.cend())
        return *held;
    const quint64 pointerId = acquireFor(id, m_tables.touchOrigins.value(id));
    if (pointerId == 0)
        return 0;
    const QSize size = m_showSize();
    // Replayed input never adds jitter: a replay must land where it was recorded.
    const QPointF jitter = inputOrigin == kLiveInput
                               ? randomStickCenterOffset(keymapInputJitterSettings(), center, size, radiusPx)
                               : QPointF();
    const QPointF down = center + jitter;
    m_tables.pointerIds.insert(id, pointerId);
    m_tables.jitterOffsets.insert(id, jitter);
    m_tables.pressPositions.insert(id, down);
    m_tables.lastMoveTimes.insert(id, 0);
    m_tables.activeMappings.insert(id);
    if (camera && !m_cameraTimer->isActive()) {
        m_lastCameraTickMs = 0;
        m_cameraTimer->start();
    }
    m_touch(pointerId, kMappingTouchPress, down.x(), down.y());
    emitStickFeedback(item, true, down, down, radiusPx);
    return pointerId;
}

void GamepadStickMapper::forgetMapping(const QString &mappingId)
{
    m_tables.items.remove(mappingId);
    m_tables.pointerIds.remove(mappingId);
    m_tables.touchOrigins.remove(mappingId);
    m_tables.jitterOffsets.remove(mappingId);
    m_tables.pressPositions.remove(mappingId);
    m_tables.targetPositions.remove(mappingId);
    m_tables.touchPositions.remove(mappingId);
    m_tables.lastMoveTimes.remove(mappingId);
    m_tables.releaseSince.remove(mappingId);
    m_tables.holdStartTimes.remove(mappingId);
    m_tables.initialDirections.remove(mappingId);
    m_tables.lastTapTimes.remove(mappingId);
    m_tables.activeMappings.remove(mappingId);
    m_tables.tickingMappings.remove(mappingId);
    m_refusedMappings.remove(mappingId);
}

void GamepadStickMapper::releaseStickTouch(const GamepadMappingItem &itemRef, const QPointF &point)
{
    // The reference may point into the tables this clears.
    const GamepadMappingItem item = itemRef;
    const auto held = m_tables.pointerIds.constFind(item.id);
    if (held != m_tables.pointerIds.cend()) {
        const quint64 pointerId = *held;
        if (!stickmath::fuzzyEqual(m_tables.touchPositions.value(item.id, point), point))
            m_touch(pointerId, kMappingTouchMove, point.x(), point.y());
        m_touch(pointerId, kMappingTouchRelease, point.x(), point.y());
        m_pointerPool->release(pointerId);
    }
    forgetMapping(item.id);
    clearFresh(item.stick == 0 ? 0 : 1);
    emitStickFeedback(item, false, point, point, 0);
}

void GamepadStickMapper::emitStickFeedback(const GamepadMappingItem &item, bool active, const QPointF &center,
                                           const QPointF &current, double radiusPx)
{
    const QSize size = m_showSize ? m_showSize() : QSize(-1, -1);
    if (!validSize(size))
        return;
    const double w = size.width();
    const double h = size.height();
    const double shortSide = std::min(w, h);
    const double radiusRatio = std::max(0.0, shortSide > 0 ? radiusPx / shortSide : 0.0);
    if (item.type == MIT_STICK_CAMERA)
        Q_EMIT lookStickSpeedModeChanged(item.stick, !stickmath::fuzzyEqual(lookSpeedMultiplier(item.stick), 1.0));
    Q_EMIT stickFeedbackChanged(item.stick, clamp01(center.x() / w), clamp01(center.y() / h),
                                clamp01(current.x() / w), clamp01(current.y() / h), radiusRatio, active);
    if (item.type == MIT_STICK_CURSOR_MODE && m_appCursor) {
        m_appCursor->position = QPointF(clamp01(current.x() / w), clamp01(current.y() / h));
        m_appCursor->hasPosition = true;
        m_appCursor->visible = active;
        if (m_appCursor->onChanged)
            m_appCursor->onChanged(m_appCursor->position, m_appCursor->visible);
    }
}

void GamepadStickMapper::stopIdleTimers()
{
    if (!hasActiveCameraMapping())
        m_cameraTimer->stop();
    if (m_tables.tickingMappings.isEmpty())
        m_behaviorTimer->stop();
}

void GamepadStickMapper::onBehaviorTimer()
{
    GamepadStickBehaviorContext context = createBehaviorContext();
    bool keepRunning = false;
    for (const auto &behavior : m_behaviors)
        keepRunning = behavior->handleTimerTick(context, false) || keepRunning;
    if (!keepRunning)
        m_behaviorTimer->stop();
}

void GamepadStickMapper::onCameraTimer()
{
    if (m_tables.activeMappings.isEmpty()) {
        m_cameraTimer->stop();
        m_lastCameraTickMs = 0;
        return;
    }
    GamepadStickBehaviorContext context = createBehaviorContext();
    bool keepRunning = false;
    for (const auto &behavior : m_behaviors)
        keepRunning = behavior->handleTimerTick(context, true) || keepRunning;
    if (!keepRunning)
        m_cameraTimer->stop();
}

bool GamepadStickMapper::isCursorModeActive(KeyMappingProfile *profile, int stickSource) const
{
    if (!profile)
        return false;
    const GamepadMappingItem *item = profile->findActiveGamepadStickMapping(stickSource, true);
    return item && item->type == MIT_STICK_CURSOR_MODE
           && (item->data.stickParams().cursorToggleButton < 0 || m_cursorModeSticks.contains(stickSource));
}

bool GamepadStickMapper::redispatch(KeyMappingProfile *profile, int stickSource)
{
    const int first = stickSource == 0 ? 0 : 2;
    if (m_stickAxes[first] == 0 && m_stickAxes[first + 1] == 0)
        return false;
    m_axisFresh[first] = true;
    m_axisFresh[first + 1] = true;
    return processStickSample(profile, stickSource, kLiveInput, m_stickAxes[first], m_stickAxes[first + 1]);
}

bool GamepadStickMapper::toggleCursorMode(KeyMappingProfile *profile, int stickSource)
{
    if (!profile)
        return false;
    const GamepadMappingItem *cursor = profile->findActiveGamepadStickMapping(stickSource, true);
    if (!cursor || cursor->type != MIT_STICK_CURSOR_MODE || cursor->data.stickParams().cursorToggleButton < 0)
        return false;
    bool result = false;
    if (m_cursorModeSticks.contains(stickSource)) {
        deactivateStickMapping(profile, stickSource);
        m_cursorModeSticks.remove(stickSource);
    } else {
        deactivateStickMapping(profile, stickSource);
        m_cursorModeSticks.insert(stickSource);
        activateCursorMapping(profile, stickSource);
        result = true;
    }
    // The newly chosen mapping takes over a stick being held.
    redispatch(profile, stickSource);
    KV_DEBUG(logGamepad) << "GamepadStickMapper::toggleCursorMode"
                         << "stickSource" << stickSource << "active" << boolText(result);
    return result;
}

void GamepadStickMapper::deactivateStickMapping(KeyMappingProfile *profile, int stickSource)
{
    const GamepadMappingItem *found = chooseMapping(profile, stickSource);
    if (!found || !m_tables.activeMappings.contains(found->id))
        return;
    const GamepadMappingItem item = *found;
    const QSize size = m_showSize();
    const QPointF ratio = centerRatio(item);
    const QPointF fallback(ratio.x() * size.width(), ratio.y() * size.height());
    releaseStickTouch(item, m_tables.touchPositions.value(item.id, fallback));
    stopIdleTimers();
}

void GamepadStickMapper::activateCursorMapping(KeyMappingProfile *profile, int stickSource)
{
    const GamepadMappingItem *found = profile->findActiveGamepadStickMapping(stickSource, true);
    const QSize size = m_showSize();
    if (!found || found->type != MIT_STICK_CURSOR_MODE || !validSize(size))
        return;
    const GamepadMappingItem item = *found;
    const GamepadStickParams p = item.data.stickParams();
    const QPointF center(p.centerX * size.width(), p.centerY * size.height());
    QPointF cursor = center;
    if (m_appCursor && m_appCursor->hasPosition)
        cursor = QPointF(m_appCursor->position.x() * size.width(), m_appCursor->position.y() * size.height());
    m_tables.items.insert(item.id, item);
    m_tables.touchPositions.insert(item.id, cursor);
    m_tables.activeMappings.insert(item.id);
    emitStickFeedback(item, true, center, cursor, 0);
}

QPointF GamepadStickMapper::currentCursorPosition() const
{
    const QSize size = m_showSize ? m_showSize() : QSize(-1, -1);
    if (m_appCursor && m_appCursor->hasPosition) {
        const QPointF pos(m_appCursor->position.x() * size.width(), m_appCursor->position.y() * size.height());
        KV_DEBUG(logGamepad) << "GamepadStickMapper::currentCursorPosition"
                             << "source" << "cachedCursor" << "cursorPos" << pos;
        return pos;
    }
    QPointF ratio(0.5, 0.5);
    const char *source = "defaultCenter";
    for (const QString &id : m_tables.activeMappings) {
        const auto item = m_tables.items.constFind(id);
        if (item == m_tables.items.cend() || item->type != MIT_STICK_CURSOR_MODE)
            continue;
        const auto pos = m_tables.touchPositions.constFind(id);
        if (pos != m_tables.touchPositions.cend()) {
            KV_DEBUG(logGamepad) << "GamepadStickMapper::currentCursorPosition"
                                 << "source" << "activeSwipePosition" << "cursorPos" << *pos;
            return *pos;
        }
        ratio = centerRatio(*item);
        source = "activeFallbackCenter";
        break;
    }
    const QPointF pos(ratio.x() * size.width(), ratio.y() * size.height());
    KV_DEBUG(logGamepad) << "GamepadStickMapper::currentCursorPosition"
                         << "source" << source << "fallbackCenterRatio" << ratio << "cursorPos" << pos;
    return pos;
}

bool GamepadStickMapper::triggerCursorClick(const GamepadMappingItem &item)
{
    const QSize size = m_showSize ? m_showSize() : QSize(-1, -1);
    if (!validSize(size)) {
        KV_DEBUG(logGamepad) << "GamepadStickMapper::triggerCursorClick invalid showSize"
                             << "showSize" << size;
        return false;
    }
    if (!m_appCursor || !m_appCursor->hasPosition) {
        KV_DEBUG(logGamepad) << "GamepadStickMapper::triggerCursorClick missing cached cursor"
                             << "hasActiveMappings" << boolText(!m_tables.activeMappings.isEmpty());
        return false;
    }
    const QPointF pos = currentCursorPosition();
    KV_DEBUG(logGamepad) << "GamepadStickMapper::triggerCursorClick"
                         << "cursorPos" << pos;
    const quint64 pointerId = acquireFor(item.id, m_pointerPool->mappingOrigin(item));
    if (pointerId == 0)
        return false;
    m_refusedMappings.remove(item.id);
    m_touch(pointerId, kMappingTouchPress, pos.x(), pos.y());
    const TouchOrigin origin = m_pointerPool->origin(pointerId);
    QTimer::singleShot(kCursorClickMs, Qt::PreciseTimer, this, [this, pointerId, pos, origin] {
        const TouchOriginCacheOverride tag(m_pointerPool, pointerId, origin);
        m_touch(pointerId, kMappingTouchRelease, pos.x(), pos.y());
        m_pointerPool->release(pointerId);
    });
    return true;
}

bool GamepadStickMapper::toggleLookStickSpeedMode(int stickSource)
{
    const bool high = stickmath::fuzzyEqual(lookSpeedMultiplier(stickSource), 1.0);
    const double multiplier = high ? 2.0 : 1.0;
    m_lookSpeedMultipliers.insert(stickSource, multiplier);
    KV_DEBUG(logGamepad) << "GamepadStickMapper::toggleLookStickSpeedMode"
                         << "targetStickSource" << stickSource << "multiplier" << multiplier << "highSpeedMode"
                         << boolText(high);
    Q_EMIT lookStickSpeedModeChanged(stickSource, high);
    return high;
}

void GamepadStickMapper::setStickAnchorPosition(int stickSource, double xRatio, double yRatio)
{
    const QPointF anchor(clamp01(xRatio), clamp01(yRatio));
    m_stickAnchors.insert(stickSource, anchor);
    KV_DEBUG(logGamepad) << "GamepadStickMapper::setStickAnchorPosition"
                         << "targetStickSource" << stickSource << "anchorPosition" << anchor;
    Q_EMIT stickAnchorStateChanged(stickSource, true, anchor.x(), anchor.y());
}

void GamepadStickMapper::clearStickAnchorPosition(int stickSource)
{
    m_stickAnchors.remove(stickSource);
    KV_DEBUG(logGamepad) << "GamepadStickMapper::clearStickAnchorPosition"
                         << "targetStickSource" << stickSource;
    Q_EMIT stickAnchorStateChanged(stickSource, false, 0, 0);
}

void GamepadStickMapper::releaseAllStickTouches(bool clearAxisValues)
{
    const QSize size = m_showSize ? m_showSize() : QSize(-1, -1);
    for (auto it = m_tables.pointerIds.cbegin(); it != m_tables.pointerIds.cend(); ++it) {
        const auto item = m_tables.items.constFind(it.key());
        if (item != m_tables.items.cend()) {
            QPointF at;
            if (m_tables.touchPositions.contains(it.key()))
                at = m_tables.touchPositions.value(it.key());
            else if (m_tables.pressPositions.contains(it.key()))
                at = m_tables.pressPositions.value(it.key());
            else {
                const QPointF ratio = centerRatio(*item);
                at = QPointF(ratio.x() * size.width(), ratio.y() * size.height());
            }
            m_touch(it.value(), kMappingTouchRelease, at.x(), at.y());
        }
        m_pointerPool->release(it.value());
    }
    // Cursor positions survive; the cursor is hidden.
    QHash<QString, QPointF> cursorPositions;
    QHash<QString, GamepadMappingItem> cursorItems;
    for (auto it = m_tables.touchPositions.cbegin(); it != m_tables.touchPositions.cend(); ++it) {
        const auto item = m_tables.items.constFind(it.key());
        if (item != m_tables.items.cend() && item->type == MIT_STICK_CURSOR_MODE) {
            cursorPositions.insert(it.key(), it.value());
            cursorItems.insert(it.key(), *item);
        }
    }
    for (const QString &id : std::as_const(m_tables.activeMappings)) {
        const auto item = m_tables.items.constFind(id);
        if (item != m_tables.items.cend() && item->type == MIT_STICK_CURSOR_MODE && m_appCursor
            && m_appCursor->hasPosition) {
            m_appCursor->visible = false;
            if (m_appCursor->onChanged)
                m_appCursor->onChanged(m_appCursor->position, false);
        }
    }
    m_tables = GamepadStickTables();
    m_tables.touchPositions = cursorPositions;
    m_tables.items = cursorItems;
    m_refusedMappings.clear();
    if (clearAxisValues)
        std::fill(std::begin(m_stickAxes), std::end(m_stickAxes), 0.0f);
    m_filteredSticks[0] = QPointF();
    m_filteredSticks[1] = QPointF();
    m_stickAnchors.clear();
    m_cursorModeSticks.clear();
    m_behaviorTimer->stop();
    m_cameraTimer->stop();
    m_lastCameraTickMs = 0;
}

void GamepadStickMapper::redispatchHeldSticks(KeyMappingProfile *profile)
{
    redispatch(profile, 0);
    redispatch(profile, 1);
}

bool GamepadStickMapper::hasActiveCameraMapping() const
{
    for (const QString &id : m_tables.activeMappings) {
        const auto item = m_tables.items.constFind(id);
        if (item != m_tables.items.cend() && item->type == MIT_STICK_CAMERA)
            return true;
    }
    return false;
}
