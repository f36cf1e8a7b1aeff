#pragma once

#include "device/adb/AdbCommandRunner.h"

#include <QtCore/QByteArray>
#include <QtNetwork/QTcpServer>

namespace AdbTest {

// A loopback port nothing listens on at the moment of the call.
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Shortened adb time limits for one test; the product's come back after it.
struct LimitsGuard
{
    explicit LimitsGuard(const AdbTimeLimits &limits) { setAdbTimeLimits(limits); }
    ~LimitsGuard() { setAdbTimeLimits(AdbTimeLimits{}); }
    LimitsGuard(const LimitsGuard &) = delete;
    LimitsGuard &operator=(const LimitsGuard &) = delete;
};

// An environment variable set for one test and removed after it.
struct EnvironmentGuard
{
    EnvironmentGuard(const QByteArray &name, const QByteArray &value) : m_name(name) { qputenv(name, value); }
    ~EnvironmentGuard() { qunsetenv(m_name); }
    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;
    QByteArray m_name;
};

} // namespace AdbTest
