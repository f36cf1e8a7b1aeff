#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QtTypes>

// Lets a frequent log line through at most once per interval. Monotonic, so
// that a wall-clock step back cannot silence the line. Not thread-safe: one
// thread owns each throttle.
class LogThrottle
{
public:
    explicit LogThrottle(qint64 intervalMs = 250)
        : m_intervalMs(intervalMs)
    {
    }

    // True when the line may be written now; the interval then starts again.
    bool due()
    {
        if (m_clock.isValid() && m_clock.elapsed() < m_intervalMs)
            return false;
        m_clock.start();
        return true;
    }

private:
    QElapsedTimer m_clock;
    qint64 m_intervalMs;
};
