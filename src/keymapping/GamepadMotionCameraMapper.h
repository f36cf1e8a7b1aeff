#pragma once

#include "keymapping/GamepadMotionSample.h"
#include "keymapping/KeyMappingCallbacks.h"
#include "keymapping/MappingItem.h"

#include <QtCore/QPointF>
#include <QtCore/QSize>

#include <array>
#include <functional>

class KeyMappingProfile;
class TouchPointerPool;

// Turns a game controller's gyroscope into a camera drag on one phone: one
// finger held on the camera area around the mapping's centre and dragged by
// the turn rate, handed over to a fresh finger at the centre at the area's
// edge and every 300 ms. Keeps no timers: everything happens per sample.
// Main thread only.
class GamepadMotionCameraMapper
{
public:
    using FeedbackCallback = std::function<void(double centerX, double centerY, double currentX,
                                                double currentY, bool active)>;

    GamepadMotionCameraMapper(MappingTouchCallback touchCallback, TouchPointerPool *pointerPool,
                              MappingViewSizeCallback showSizeCallback,
                              std::function<bool()> stickCameraActiveCallback,
                              std::function<bool(int button)> buttonHeldCallback, FeedbackCallback feedbackCallback,
                              std::function<bool(int axis)> axisHeldCallback,
                              std::function<qint64()> clockCallback = {});

    // False when the sample has nothing to act on (no profile or no camera
    // mapping); true when it was taken, moving or lifting the finger.
    bool handleMotionMapping(KeyMappingProfile *profile, const GamepadMotionSample &sample);
    void releasePointer();
    void ensurePointer(const GamepadMappingItem &item, const QSize &size);
    // False when the pool had no id: the old finger stays as it is.
    bool handoffPointer(const GamepadMappingItem &item, const QSize &size, const QPointF &anchor,
                        const char *reason);

    bool isTouchDown() const { return m_touchDown; }
    quint64 pointerId() const { return m_pointerId; }

private:
    enum LogKind { LogPaused, LogNoMapping, LogWaiting, LogInvalidSize, LogDeadzone, LogMove, LogKindCount };

    qint64 now() const;
    // The short lines of the sample handling: one per 250 ms per kind.
    bool shortLineDue(LogKind kind);
    void sendFeedback(const QPointF &centerRatio, const QSize &size) const;

    MappingTouchCallback m_touchCallback;
    TouchPointerPool *m_pointerPool;
    MappingViewSizeCallback m_showSizeCallback;
    std::function<bool()> m_stickCameraActiveCallback;
    std::function<bool(int)> m_buttonHeldCallback;
    std::function<bool(int)> m_axisHeldCallback;
    FeedbackCallback m_feedbackCallback;
    std::function<qint64()> m_clockCallback;
    bool m_touchDown = false;
    qint64 m_lastHandoffMs = 0;
    qint64 m_lastSampleTimestamp = 0;
    quint64 m_pointerId = 0;
    QPointF m_position;
    std::array<qint64, LogKindCount> m_lastShortLineMs{};
    std::array<bool, LogKindCount> m_shortLineWritten{};
};
