#include "keymapping/GamepadMotionCameraMapper.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/TouchPointerPool.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMutex>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kEdgeMarginPx = 48;
constexpr qint64 kHandoffIntervalMs = 300;
constexpr qint64 kShortLineGapMs = 250;
constexpr double kFrameMs = 16;
constexpr qint64 kMaxScaledGapMs = 48;
// The editor's stick defaults, which a gyro camera reads as its own.
constexpr double kStickDefaultDeadzone = 0.15;
constexpr double kStickDefaultSensitivity = 1.0;
constexpr double kGyroDeadzone = 0.005;
constexpr double kGyroSensitivity = 8.0;
constexpr double kDragShare = -0.02;

const char *boolText(bool v)
{
    return v ? "true" : "false";
}

// Clamped to 0..1; not above 0 or not a number counts as 0.
double centerRatio(double v)
{
    return v > 0 ? std::min(v, 1.0) : 0.0;
}

struct MotionCameraArea
{
    QPointF center;
    bool hasXBounds = false;
    bool hasYBounds = false;
    double minX = 0;
    double maxX = 0;
    double minY = 0;
    double maxY = 0;

    QPointF clamp(const QPointF &p) const
    {
        return {std::clamp(p.x(), minX, maxX), std::clamp(p.y(), minY, maxY)};
    }
};

MotionCameraArea motionCameraArea(const GamepadStickParams &p, const QSize &size)
{
    const double w = size.width();
    const double h = size.height();
    MotionCameraArea area;
    area.center = QPointF(centerRatio(p.centerX) * w, centerRatio(p.centerY) * h);
    const double halfX = std::min(w - kEdgeMarginPx - area.center.x(), area.center.x() - kEdgeMarginPx);
    const double halfY = std::min(h - kEdgeMarginPx - area.center.y(), area.center.y() - kEdgeMarginPx);
    area.hasXBounds = halfX > 0;
    area.hasYBounds = halfY > 0;
    area.minX = area.hasXBounds ? area.center.x() - halfX : 0;
    area.maxX = area.hasXBounds ? area.center.x() + halfX : w;
    area.minY = area.hasYBounds ? area.center.y() - halfY : 0;
    area.maxY = area.hasYBounds ? area.center.y() + halfY : h;
    return area;
}

qint64 processClock()
{
    static QMutex mutex;
    static QElapsedTimer timer;
    const QMutexLocker lock(&mutex);
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

bool isDefault(double v, double stickDefault)
{
    return std::abs(v - stickDefault) <= 0.0001;
}

} // namespace

GamepadMotionCameraMapper::GamepadMotionCameraMapper(MappingTouchCallback touchCallback,
                                                     TouchPointerPool *pointerPool,
                                                     MappingViewSizeCallback showSizeCallback,
                                                     std::function<bool()> stickCameraActiveCallback,
                                                     std::function<bool(int)> buttonHeldCallback,
                                                     FeedbackCallback feedbackCallback,
                                                     std::function<bool(int)> axisHeldCallback,
                                                     std::function<qint64()> clockCallback)
    : m_touchCallback(std::move(touchCallback))
    , m_pointerPool(pointerPool)
    , m_showSizeCallback(std::move(showSizeCallback))
    , m_stickCameraActiveCallback(std::move(stickCameraActiveCallback))
    , m_buttonHeldCallback(std::move(buttonHeldCallback))
    , m_axisHeldCallback(std::move(axisHeldCallback))
    , m_feedbackCallback(std::move(feedbackCallback))
    , m_clockCallback(std::move(clockCallback))
{
}

qint64 GamepadMotionCameraMapper::now() const
{
    return m_clockCallback ? m_clockCallback() : processClock();
}

bool GamepadMotionCameraMapper::shortLineDue(LogKind kind)
{
    const qint64 t = now();
    if (m_shortLineWritten[kind] && t - m_lastShortLineMs[kind] < kShortLineGapMs)
        return false;
    m_shortLineWritten[kind] = true;
    m_lastShortLineMs[kind] = t;
    return true;
}

void GamepadMotionCameraMapper::sendFeedback(const QPointF &ratio, const QSize &size) const
{
    if (!m_feedbackCallback)
        return;
    m_feedbackCallback(std::clamp(ratio.x(), 0.0, 1.0), std::clamp(ratio.y(), 0.0, 1.0),
                       std::clamp(m_position.x() / size.width(), 0.0, 1.0),
                       std::clamp(m_position.y() / size.height(), 0.0, 1.0), true);
}

bool GamepadMotionCameraMapper::handleMotionMapping(KeyMappingProfile *profile, const GamepadMotionSample &sample)
{
    const double yaw = sample.yawRate;
    const double pitch = sample.pitchRate;
    if (!profile || !m_pointerPool || !m_touchCallback || !m_showSizeCallback) {
        KV_DEBUG(logGamepad) << "GamepadMotionCameraMapper::handleMotionMapping invalid dependencies"
                             << "hasProfile" << boolText(profile) << "hasPool" << boolText(m_pointerPool)
                             << "hasTouchFn" << boolText(bool(m_touchCallback)) << "hasShowSizeFn"
                             << boolText(bool(m_showSizeCallback)) << "source" << sample.source << "yawRate"
                             << sample.yawRate << "pitchRate" << sample.pitchRate << "rollRate" << sample.rollRate;
        return false;
    }
    const GamepadMappingItem *found = profile->findActiveGamepadMotionMapping(sample.source);
    if (!found || !found->enabled || found->inputType != GamepadInputMotion || found->type != MIT_STICK_CAMERA) {
        KV_DEBUG(logGamepad) << "GamepadMotionCameraMapper::handleMotionMapping no mapping"
                             << "source" << sample.source << "hasItem" << boolText(found) << "itemEnabled"
                             << boolText(found && found->enabled) << "itemInputType"
                             << (found ? found->inputType : -1) << "itemType" << (found ? found->type : -1)
                             << "yawRate" << sample.yawRate << "pitchRate" << sample.pitchRate << "rollRate"
                             << sample.rollRate;
        if (shortLineDue(LogNoMapping))
            qWarning().noquote() << "GamepadMotionCamera no-mapping" << "source" << sample.source << "hasItem"
                                 << boolText(found) << "itemEnabled" << boolText(found && found->enabled)
                                 << "itemInputType" << (found ? found->inputType : -1) << "itemType"
                                 << (found ? found->type : -1) << "yaw" << yaw << "pitch" << pitch;
        return false;
    }
    // Nothing of the profile is kept past this call.
    const GamepadMappingItem item = *found;
    found = nullptr;
    const GamepadStickParams params = item.data.stickParams();

    const qint64 dt = m_lastSampleTimestamp > 0 ? sample.timestamp - m_lastSampleTimestamp : 0;
    m_lastSampleTimestamp = sample.timestamp;
    const double scale = dt >= 1 && dt <= kMaxScaledGapMs ? double(dt) / kFrameMs : 1.0;

    if (m_stickCameraActiveCallback && m_stickCameraActiveCallback()) {
        KV_DEBUG(logGamepad) << "GamepadMotionCameraMapper::handleMotionMapping stick camera active"
                             << "source" << sample.source << "yawRate" << sample.yawRate << "pitchRate"
                             << sample.pitchRate << "rollRate" << sample.rollRate;
        if (shortLineDue(LogPaused))
            qInfo().noquote() << "GamepadMotionCamera paused-stick-camera-active" << "source" << sample.source
                              << "yaw" << yaw << "pitch" << pitch;
        releasePointer();
        return true;
    }

    bool activated = true;
    if (params.activationInputType == 1 && params.activationAxisValue >= 0)
        activated = m_axisHeldCallback && m_axisHeldCallback(params.activationAxisValue);
    else if (params.activationButton >= 0)
        activated = m_buttonHeldCallback && m_buttonHeldCallback(params.activationButton);
    if (!activated) {
        KV_DEBUG(logGamepad) << "GamepadMotionCameraMapper::handleMotionMapping waiting activation input"
                             << "source" << sample.source << "activationInputType" << params.activationInputType
                             << "activationButton" << params.activationButton << "activationAxisValue"
                             << params.activationAxisValue << "yawRate" << sample.yawRate << "pitchRate"
                             << sample.pitchRate << "rollRate" << sample.rollRate;
        if (shortLineDue(LogWaiting))
            qInfo().noquote() << "GamepadMotionCamera waiting-activation" << "source" << sample.source
                              << "activationInputType" << params.activationInputType << "activationButton"
                              << params.activationButton << "activationAxisValue" << params.activationAxisValue
                              << "yaw" << yaw << "pitch" << pitch;
        releasePointer();
        return true;
    }

    const QSize size = m_showSizeCallback();
    if (size.width() < 1 || size.height() < 1) {
        KV_DEBUG(logGamepad) << "GamepadMotionCameraMapper::handleMotionMapping invalid show size"
                             << "source" << sample.source << "showSize" << size << "yawRate" << sample.yawRate
                             << "pitchRate" << sample.pitchRate << "rollRate" << sample.rollRate;
        if (shortLineDue(LogInvalidSize))
            qWarning().noquote() << "GamepadMotionCamera invalid-show-size" << "source" << sample.source
                                 << "showSize" << size << "yaw" << yaw << "pitch" << pitch;
        releasePointer();
        return true;
    }

    const double magnitude = std::hypot(yaw, pitch);
    const bool defaultDeadzone = isDefault(params.deadzone, kStickDefaultDeadzone);
    const double deadzone = defaultDeadzone ? kGyroDeadzone : std::clamp(params.deadzone, 0.0, 0.95);
    if (magnitude <= deadzone) {
        KV_DEBUG(logGamepad) << "GamepadMotionCameraMapper::handleMotionMapping deadzone"
                             << "source" << sample.source << "magnitude" << magnitude << "deadzone" << deadzone
                             << "yawRate" << sample.yawRate << "pitchRate" << sample.pitchRate << "rollRate"
                             << sample.rollRate;
        if (shortLineDue(LogDeadzone))
            qInfo().noquote() << "GamepadMotionCamera deadzone" << "source" << sample.source << "magnitude"
                              << magnitude << "deadzone" << deadzone << "yaw" << yaw << "pitch" << pitch;
        releasePointer();
        return true;
    }

    ensurePointer(item, size);
    const MotionCameraArea area = motionCameraArea(params, size);
    const double sensitivity = defaultDeadzone && isDefault(params.sensitivity, kStickDefaultSensitivity)
                                   ? kGyroSensitivity
                                   : std::max(params.sensitivity, 0.01);
    const double factor = sensitivity * std::min(size.width(), size.height()) * kDragShare * scale;
    const QPointF delta(yaw * factor, pitch * factor);
    QPointF target = m_position + delta;

    const bool beyondX = area.hasXBounds && (target.x() < area.minX || target.x() > area.maxX);
    const bool beyondY = area.hasYBounds && (target.y() < area.minY || target.y() > area.maxY);
    if (beyondX || beyondY) {
        const QPointF edge = area.clamp(target);
        m_position = edge;
        m_touchCallback(m_pointerId, kMappingTouchMove, edge.x(), edge.y());
        // Refused by a full pool, the finger stays at the edge and the
        // movement beyond it is dropped: continuing it from the centre would
        // drag the held finger back across the area and whip the camera.
        target = handoffPointer(item, size, area.center, "edge") ? area.center + (target - edge) : edge;
    }
    m_position = area.clamp(target);

    KV_DEBUG(logGamepad) << "GamepadMotionCameraMapper::handleMotionMapping touch move"
                         << "source" << sample.source << "pointerId" << m_pointerId << "magnitude" << magnitude
                         << "deadzone" << deadzone << "sensitivity" << sensitivity << "yawRate" << sample.yawRate
                         << "pitchRate" << sample.pitchRate << "rollRate" << sample.rollRate << "delta" << delta
                         << "position" << m_position << "showSize" << size;
    if (shortLineDue(LogMove))
        qInfo().noquote() << "GamepadMotionCamera touch-move" << "source" << sample.source << "pointerId"
                          << m_pointerId << "magnitude" << magnitude << "deadzone" << deadzone << "sensitivity"
                          << sensitivity << "yaw" << yaw << "pitch" << pitch << "delta" << delta << "position"
                          << m_position << "showSize" << size;
    m_touchCallback(m_pointerId, kMappingTouchMove, m_position.x(), m_position.y());

    if (now() - m_lastHandoffMs >= kHandoffIntervalMs)
        handoffPointer(item, size, area.center, "interval");
    sendFeedback(QPointF(params.centerX, params.centerY), size);
    return true;
}

void GamepadMotionCameraMapper::ensurePointer(const GamepadMappingItem &item, const QSize &size)
{
    if (m_touchDown)
        return;
    const GamepadStickParams params = item.data.stickParams();
    m_pointerId = m_pointerPool->acquireForMapping(item);
    m_position = QPointF(params.centerX * size.width(), params.centerY * size.height());
    KV_DEBUG(logGamepad) << "GamepadMotionCameraMapper::ensurePointer touch down"
                         << "pointerId" << m_pointerId << "position" << m_position << "showSize" << size;
    qInfo().noquote() << "GamepadMotionCamera touch-down" << "pointerId" << m_pointerId << "position" << m_position
                      << "showSize" << size;
    m_touchCallback(m_pointerId, kMappingTouchPress, m_position.x(), m_position.y());
    m_touchDown = true;
    m_lastHandoffMs = now();
    sendFeedback(QPointF(params.centerX, params.centerY), size);
}

bool GamepadMotionCameraMapper::handoffPointer(const GamepadMappingItem &item, const QSize &size,
                                               const QPointF &anchor, const char *reason)
{
    const quint64 newId = m_pointerPool->acquireForMapping(item);
    if (newId == 0) {
        qWarning().noquote() << "GamepadMotionCamera touch-handoff skipped pointer-pool-exhausted"
                             << "reason" << reason << "pointerId" << m_pointerId;
        return false;
    }
    const quint64 oldId = m_pointerId;
    const QPointF oldPosition = m_position;
    // The new finger goes down before the old one lifts: the game never sees
    // the camera area untouched.
    m_touchCallback(newId, kMappingTouchPress, anchor.x(), anchor.y());
    m_touchCallback(oldId, kMappingTouchRelease, oldPosition.x(), oldPosition.y());
    m_pointerPool->release(oldId);
    m_pointerId = newId;
    m_position = anchor;
    m_lastHandoffMs = now();
    KV_DEBUG(logGamepad) << "GamepadMotionCameraMapper::handoffPointer"
                         << "reason" << reason << "oldPointerId" << oldId << "oldPosition" << oldPosition
                         << "newPointerId" << newId << "anchor" << anchor << "showSize" << size;
    qInfo().noquote() << "GamepadMotionCamera touch-handoff" << "reason" << reason << "oldPointerId" << oldId
                      << "newPointerId" << newId << "oldPosition" << oldPosition << "anchor" << anchor;
    return true;
}

void GamepadMotionCameraMapper::releasePointer()
{
    if (!m_touchDown)
        return;
    m_touchCallback(m_pointerId, kMappingTouchRelease, m_position.x(), m_position.y());
    KV_DEBUG(logGamepad) << "GamepadMotionCameraMapper::releasePointer touch up"
                         << "pointerId" << m_pointerId << "position" << m_position;
    qInfo().noquote() << "GamepadMotionCamera touch-up" << "pointerId" << m_pointerId << "position" << m_position;
    if (m_feedbackCallback)
        m_feedbackCallback(0, 0, 0, 0, false);
    m_pointerPool->release(m_pointerId);
    m_touchDown = false;
    m_lastHandoffMs = 0;
    m_position = QPointF();
    m_pointerId = 0;
}
