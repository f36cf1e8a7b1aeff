#include "device/adb/AdbServerControl.h"

#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/adb/AdbDeviceQueries.h"
#include "platform/ProcessTable.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>

namespace {

// Variables by which the user points adb at a server of their own.
constexpr const char *kCustomEndpointVariables[] = {
    "ADB_SERVER_SOCKET",
    "ANDROID_ADB_SERVER_ADDRESS",
    "ANDROID_ADB_SERVER_PORT",
};

constexpr int kExitPollMs = 50;

bool customEndpointConfigured()
{
    for (const char *name : kCustomEndpointVariables) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    return false;
}

QStringList forPhone(const QString &serial, const QStringList &arguments)
{
    return QStringList{QStringLiteral("-s"), serial} + arguments;
}

} // namespace

bool adbKillServer()
{
    const QString reply = runAdbCommand({QStringLiteral("kill-server")});
    if (adbReplyHasError(reply)) {
        adbDebugReply("adb kill-server failed:", reply);
        return false;
    }
    return true;
}

bool adbRestartServer(quint16 port)
{
    const QString adb = AppConfig::adbPath();
    const AdbTimeLimits limits = adbTimeLimits();

    const QString stopReply = runToolCommand(adb, {QStringLiteral("kill-server")}, limits.restartStopMs);
    if (adbOutputLooksFailed(stopReply)) {
        qCWarning(logDevice) << "ADB restart: graceful stop failed:" << stopReply;
        QString error;
        if (!adbClearUnresponsiveServer(adb, error, port)) {
            qCWarning(logDevice).noquote() << error;
            return false;
        }
        KV_DEBUG(logDevice) << "ADB restart: unresponsive server cleared";
    }

    const QString startReply = runToolCommand(adb, {QStringLiteral("start-server")}, limits.restartStartMs);
    if (adbOutputLooksFailed(startReply)) {
        qCWarning(logDevice) << "ADB restart: start failed:" << startReply;
        return false;
    }

    const QString listReply =
        runToolCommand(adb, {QStringLiteral("devices"), QStringLiteral("-l")}, limits.restartStartMs);
    if (!adbOutputLooksFailed(adbDeviceListMessages(listReply)) && listReply.contains(QLatin1String("List of devices attached"))) {
        KV_DEBUG(logDevice) << "ADB restart: device query succeeded";
        return true;
    }
    qCWarning(logDevice) << "ADB restart: device query did not recover";
    return false;
}

bool adbClearUnresponsiveServer(const QString &adbPath, QString &error, quint16 port)
{
    if (customEndpointConfigured()) {
        error = QStringLiteral("ADB recovery refused: custom server endpoint");
        return false;
    }
    const QString canonicalAdb = QFileInfo(adbPath).canonicalFilePath();
    if (canonicalAdb.isEmpty()) {
        error = QStringLiteral("ADB recovery refused: bundled ADB path is unavailable");
        return false;
    }

    const ProcessTable::ListenerLookup lookup = ProcessTable::listenersOnTcpPort(port);
    switch (lookup.status) {
    case ProcessTable::ListenerLookup::Unavailable:
        error = QStringLiteral("ADB recovery: process lookup unavailable");
        return false;
    case ProcessTable::ListenerLookup::Failed:
        error = QStringLiteral("ADB recovery: process lookup failed");
        return false;
    case ProcessTable::ListenerLookup::Ok:
        break;
    }
    if (lookup.processIds.size() > 1) {
        error = QStringLiteral("ADB recovery refused: ambiguous listener ownership");
        return false;
    }
    if (lookup.processIds.isEmpty())
        return true;

    const qint64 pid = lookup.processIds.constFirst();
    QString path;
    qint64 startTimeUs = 0;
    if (!readProcessIdentity(pid, &path, &startTimeUs) || path != canonicalAdb) {
        error = QStringLiteral("ADB recovery refused: listener executable does not match bundled ADB");
        return false;
    }

    const int noSuchProcess = ProcessTable::noSuchProcessError();
    int result = ProcessTable::sendSignal(pid, ProcessTable::Signal::Terminate);
    if (result != 0 && result != noSuchProcess) {
        error = QStringLiteral("ADB recovery: process termination failed (%1)").arg(result);
        return false;
    }
    const int exitWaitMs = adbTimeLimits().exitWaitMs;
    if (waitForProcessExit(pid, startTimeUs, exitWaitMs))
        return true;

    QString currentPath;
    qint64 currentStart = 0;
    if (!readProcessIdentity(pid, &currentPath, &currentStart) || currentStart != startTimeUs)
        return true;
    if (currentPath != canonicalAdb) {
        error = QStringLiteral("ADB recovery refused: listener identity changed before forced termination");
        return false;
    }

    result = ProcessTable::sendSignal(pid, ProcessTable::Signal::Kill);
    if (result != 0 && result != noSuchProcess) {
        error = QStringLiteral("ADB recovery: forced termination failed (%1)").arg(result);
        return false;
    }
    if (waitForProcessExit(pid, startTimeUs, exitWaitMs))
        return true;
    error = QStringLiteral("ADB recovery: process termination timed out");
    return false;
}

bool readProcessIdentity(qint64 pid, QString *path, qint64 *startTimeUs)
{
    ProcessTable::Identity identity;
    if (!ProcessTable::readIdentity(pid, &identity))
        return false;
    *path = identity.executablePath;
    *startTimeUs = identity.startTimeUs;
    return true;
}

bool waitForProcessExit(qint64 pid, qint64 startTimeUs, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QString path;
        qint64 currentStart = 0;
        if (!readProcessIdentity(pid, &path, &currentStart) || currentStart != startTimeUs)
            return true;
        QThread::msleep(kExitPollMs);
    }
    return false;
}

QString adbWifiIpAddress(const QString &serial)
{
    static const QRegularExpression inetPattern(QStringLiteral("inet\\s+(\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3})"));
    static const QRegularExpression ifconfigPattern(
        QStringLiteral("inet\\s+(?:addr:)?(\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3})"));
    static const QRegularExpression wholeAddress(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));

    const auto search = [](const QString &reply, const QRegularExpression &pattern) {
        const QRegularExpressionMatch match = pattern.match(reply);
        return match.hasMatch() ? match.captured(1).trimmed() : QString();
    };

    QString address = search(runAdbCommand(forPhone(serial, {QStringLiteral("shell"), QStringLiteral("ip addr show wlan0")})),
                             inetPattern);
    if (!address.isEmpty())
        return address;
    address = search(runAdbCommand(forPhone(serial, {QStringLiteral("shell"), QStringLiteral("ifconfig wlan0")})),
                     ifconfigPattern);
    if (!address.isEmpty())
        return address;
    const QString property = runAdbCommand(
        forPhone(serial, {QStringLiteral("shell"), QStringLiteral("getprop"), QStringLiteral("dhcp.wlan0.ipaddress")}))
                                 .trimmed();
    if (wholeAddress.match(property).hasMatch())
        return property;
    return search(runAdbCommand(forPhone(serial, {QStringLiteral("shell"), QStringLiteral("ip addr show eth0")})),
                  inetPattern);
}

bool adbTcpip(const QString &serial, unsigned port)
{
    const QString reply = runAdbCommand(forPhone(serial, {QStringLiteral("tcpip"), QString::number(port)}));
    adbDebugReply("adb tcpip output:", reply);
    if (adbReplyHasError(reply)) {
        adbDebugReply("adb tcpip failed:", reply);
        return false;
    }
    return true;
}

bool adbConnect(const QString &serial, const QString &host, unsigned port)
{
    const QString address = host + QLatin1Char(':') + QString::number(port);
    const QString reply = runAdbCommand(forPhone(serial, {QStringLiteral("connect"), address}));
    adbDebugReply("adb connect output:", reply);
    // adb words a failed connect in many ways ("failed to connect to",
    // "cannot connect to", "unable to connect to") and exits 0 for most of
    // them, so only its own success lines count. The address is removed before
    // the test, so a host name that reads like a reply word changes nothing.
    if (!adbReplyIsRunnerFailure(reply)) {
        const QStringList lines = QString(reply).remove(address).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith(QLatin1String("connected to"))
                || trimmed.startsWith(QLatin1String("already connected to")))
                return true;
        }
    }
    adbDebugReply("adb connect failed:", reply);
    return false;
}

bool adbDisconnect(const QString &serial)
{
    // "disconnect" is a server command: "-s" does not narrow it, and without
    // an address the server drops every network phone. Name this one.
    const QString reply = runAdbCommand({QStringLiteral("disconnect"), serial});
    if (adbReplyHasError(reply, {serial})) {
        adbDebugReply("adb disconnect failed:", reply);
        return false;
    }
    return true;
}

bool adbSetUsbConnection(const QString &serial)
{
    const QString reply = runAdbCommand(forPhone(serial, {QStringLiteral("usb")}));
    if (adbReplyHasError(reply)) {
        adbDebugReply("adb set_usb_connection failed:", reply);
        return false;
    }
    return true;
}
