#include "automation/KorvanZizoMonotonicClock.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

namespace KorvanZizo {

namespace {

class SystemClock final : public KorvanZizoMonotonicClock
{
public:
    SystemClock() { m_timer.start(); }
    qint64 nowMs() const override { return m_timer.elapsed(); }
    void sleepMs(qint64 ms) const override
    {
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
    }

private:
    QElapsedTimer m_timer;
};

} // namespace

std::shared_ptr<const KorvanZizoMonotonicClock> KorvanZizoMonotonicClock::system()
{
    static const std::shared_ptr<const KorvanZizoMonotonicClock> clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace KorvanZizo
