#pragma once

#include "keymapping/KeyMappingCallbacks.h"
#include "keymapping/MappingItem.h"
#include "keymapping/TouchOrigin.h"

#include <QtCore/QHash>
#include <QtCore/QPointF>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

class GamepadStickMapper;
class QTimer;
class TouchPointerPool;

// One stick value handed to the behaviour of its mapping.
struct GamepadStickSample
{
    GamepadMappingItem item;
    int stickSource = 0;
    float x = 0;
    float y = 0;
    // Pixels: the centre (anchor or mapping centre, plus the jitter offset).
    double centerX = 0;
    double centerY = 0;
    double radiusPx = 0;
    double magnitude = 0;
    double threshold = 0;
    qint64 timestampMs = 0;
};

// The stick mapper's per-mapping tables, keyed by mapping id. items holds a
// copy of every mapping that has an entry anywhere else, so that a tick never
// reaches into a profile list that an edit may have reallocated.
struct GamepadStickTables
{
    QHash<QString, GamepadMappingItem> items;
    QHash<QString, quint64> pointerIds;
    QHash<QString, TouchOrigin> touchOrigins;
    QHash<QString, QPointF> jitterOffsets;
    QHash<QString, QPointF> pressPositions;
    QHash<QString, QPointF> targetPositions;
    QHash<QString, QPointF> touchPositions;
    QHash<QString, qint64> lastMoveTimes;
    QHash<QString, qint64> releaseSince;
    QHash<QString, qint64> holdStartTimes;
    QHash<QString, QPointF> initialDirections;
    QHash<QString, qint64> lastTapTimes;
    QSet<QString> activeMappings;
    QSet<QString> tickingMappings;
};

// What a behaviour may use of the mapper during one call.
struct GamepadStickBehaviorContext
{
    const MappingTouchCallback &touch;
    const MappingViewSizeCallback &showSize;
    TouchPointerPool *pointerPool;
    GamepadStickMapper *mapper;
    GamepadStickTables &tables;
    QPointF *filteredSticks; // two entries
    QTimer *behaviorTimer;
    QTimer *cameraTimer;
    qint64 &lastCameraTickMs;
    qint64 now;

    QPointF stickVector(int stickSource) const;
    double lookSpeedMultiplier(int stickSource) const;
    // Ratios: the stick's anchor or the mapping's centre.
    QPointF centerRatio(const GamepadMappingItem &item) const;
    QPointF jitterOffset(const QString &mappingId) const;
    void releaseTouch(const GamepadMappingItem &item, const QPointF &point) const;
    void emitFeedback(const GamepadMappingItem &item, const QPointF &center, const QPointF &current,
                      double radiusPx, bool active) const;
    // A new finger for the mapping under its recorded origin; 0 when the
    // pool is full (warned once per use of the stick).
    quint64 acquire(const QString &mappingId) const;
    void ensureBehaviorTimer() const;
    // Centre in pixels (plus jitter) and radius in pixels of a mapping in a tick.
    QPointF centerPx(const GamepadMappingItem &item, const QSize &size) const;
    static double radiusPx(const GamepadMappingItem &item, const QSize &size);
};

// What a kind of stick mapping does with the stick: the mapper hands it the
// deflected samples of its mappings and calls it on every tick of its two
// timers. Behaviours keep their per-mapping state in the mapper's tables.
class IGamepadStickBehavior
{
public:
    virtual ~IGamepadStickBehavior() = default;
    // Mapping type minus 11 for types 12 to 15, 0 for every other type.
    virtual int kind() const = 0;
    // True when the mapper puts the finger down before handing a sample over.
    virtual bool drivesEveryTick() const = 0;
    virtual bool handleStickInput(GamepadStickBehaviorContext &context, const GamepadStickSample &sample) = 0;
    // True asks for the timer to keep running.
    virtual bool handleTimerTick(GamepadStickBehaviorContext &context, bool cameraTick) = 0;
};

namespace stickmath {

inline bool fuzzyEqual(double a, double b)
{
    if (a == 0 || b == 0)
        return std::abs(a - b) <= 1e-12;
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

inline bool fuzzyEqual(const QPointF &a, const QPointF &b)
{
    return fuzzyEqual(a.x(), b.x()) && fuzzyEqual(a.y(), b.y());
}

inline double length(const QPointF &v)
{
    return std::hypot(v.x(), v.y());
}

// The screen offset of distance along a stick vector of the given length;
// stick Y grows upwards, screen Y downwards.
inline QPointF screenOffset(const QPointF &stick, double stickLength, double distance)
{
    if (stickLength <= 0)
        return {0, 0};
    return {stick.x() / stickLength * distance, -stick.y() / stickLength * distance};
}

inline double normalizedMagnitude(double magnitude, double threshold)
{
    if (threshold >= 1)
        return 0;
    return std::clamp((magnitude - threshold) / (1 - threshold), 0.0, 1.0);
}

// One smoothing move from current towards target: the remaining way shrinks
// to 28 % per 4 ms since the last move; fixedFactor applies without one.
inline QPointF smoothStep(const QPointF &current, const QPointF &target, qint64 lastMoveMs, qint64 now,
                          double fixedFactor)
{
    double factor = fixedFactor;
    if (lastMoveMs >= 1) {
        const double dt = double(std::clamp<qint64>(now - lastMoveMs, 1, 16));
        factor = 1 - std::pow(0.28, dt / 4);
    }
    QPointF next = current + (target - current) * factor;
    if (length(next - target) <= 0.2)
        next = target;
    return next;
}

} // namespace stickmath
