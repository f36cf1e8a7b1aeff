#pragma once

#include <QtCore/QtGlobal>

#include <memory>

namespace KorvanZizo {

// The monotonic time source of a run: run-duration deadlines, node elapsed
// times and the pauses between nodes. Tests replace it to drive time.
class KorvanZizoMonotonicClock
{
public:
    virtual ~KorvanZizoMonotonicClock() = default;
    virtual qint64 nowMs() const = 0;
    virtual void sleepMs(qint64 ms) const = 0;

    // The steady clock of the process and a real thread sleep.
    static std::shared_ptr<const KorvanZizoMonotonicClock> system();
};

} // namespace KorvanZizo
