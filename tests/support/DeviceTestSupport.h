#pragma once

#include "support/LogCapture.h"
#include "support/SlowMachine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QThreadPool>

// What the phone tests share: the phone's serial, the time limit, adb output
// fixtures of real phones, and the log lines they look for.
namespace DeviceTest {

inline constexpr char kSerial[] = "R58M30ABCDE";
inline const int kWaitMs = KorvanTest::scaledMs(10000);

#ifdef KORVAN_DEVICE_FIXTURES
inline QString fixture(const QString &name)
{
    QFile file(QStringLiteral(KORVAN_DEVICE_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}
#endif

inline int logLinesWith(const KorvanTest::LogCapture &log, const QString &text)
{
    return int(log.lines().filter(text).size());
}

// Lets the pool jobs and deferred deletions of a test end before the next.
inline void settleDeviceWork()
{
    QThreadPool::globalInstance()->waitForDone(kWaitMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace DeviceTest
