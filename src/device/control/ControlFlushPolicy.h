#pragma once

#include <QtCore/QtTypes>

// When the control socket is flushed after a batch was written: at most every
// 4 ms while low-latency input flows, every 8 ms otherwise, and never later
// than that interval after a batch.
constexpr int kLowLatencyFlushIntervalMs = 4;
constexpr int kNormalFlushIntervalMs = 8;

struct ControlFlushDecision
{
    enum Action {
        FlushNow,     // stop the flush timer if it runs and flush at once
        StartTimer,   // start the idle flush timer with timerMs
        RestartTimer, // stop the running flush timer and start it with timerMs
        KeepTimer,    // leave the running flush timer as it is
    };
    Action action = FlushNow;
    int timerMs = 0;

    friend bool operator==(const ControlFlushDecision &, const ControlFlushDecision &) = default;
};

// elapsedSinceFlushMs: time since the last flush, negative when there was
// none; timerRemainingMs: the running timer's remaining time, negative when
// unknown.
ControlFlushDecision decideControlFlush(qint64 elapsedSinceFlushMs, bool timerActive,
                                        qint64 timerRemainingMs, bool lowLatency);
