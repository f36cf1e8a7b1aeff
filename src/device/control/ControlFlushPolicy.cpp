#include "device/control/ControlFlushPolicy.h"

ControlFlushDecision decideControlFlush(qint64 elapsedSinceFlushMs, bool timerActive,
                                        qint64 timerRemainingMs, bool lowLatency)
{
    const qint64 interval = lowLatency ? kLowLatencyFlushIntervalMs : kNormalFlushIntervalMs;
    if (elapsedSinceFlushMs < 0 || elapsedSinceFlushMs >= interval)
        return {ControlFlushDecision::FlushNow, 0};

    const int remaining = int(interval - elapsedSinceFlushMs);
    if (!timerActive)
        return {ControlFlushDecision::StartTimer, remaining};
    if (lowLatency && (timerRemainingMs < 0 || timerRemainingMs > remaining))
        return {ControlFlushDecision::RestartTimer, remaining};
    return {ControlFlushDecision::KeepTimer, 0};
}
