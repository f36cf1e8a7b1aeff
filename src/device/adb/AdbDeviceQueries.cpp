#include "device/adb/AdbDeviceQueries.h"

#include "device/adb/AdbCommandRunner.h"

#include <QtCore/QRegularExpression>

#include <stdexcept>

namespace {

constexpr char kListHeader[] = "List of devices attached";
// Service suffix of a phone found by mDNS for wireless debugging; its serial
// has no colon, yet it is a network device.
constexpr char kMdnsTlsConnectService[] = "._adb-tls-connect._tcp";
constexpr char kMdnsAdbService[] = "._adb._tcp";

const QRegularExpression &lineBreak()
{
    static const QRegularExpression pattern(QStringLiteral("\r?\n"));
    return pattern;
}

const QRegularExpression &whiteSpace()
{
    static const QRegularExpression pattern(QStringLiteral("\\s+"));
    return pattern;
}

// Connection states adb prints in the second column of a device line.
bool isDeviceState(const QString &state)
{
    static const QStringList states{
        QStringLiteral("device"),     QStringLiteral("offline"),   QStringLiteral("unauthorized"),
        QStringLiteral("authorizing"), QStringLiteral("recovery"), QStringLiteral("sideload"),
        QStringLiteral("bootloader"), QStringLiteral("rescue"),    QStringLiteral("host"),
        QStringLiteral("connecting"), QStringLiteral("unknown"),   QStringLiteral("detached"),
        QStringLiteral("no"),
    };
    return states.contains(state);
}

QStringList shellCommand(const QString &serial, const QStringList &command)
{
    return QStringList{QStringLiteral("-s"), serial, QStringLiteral("shell")} + command;
}

bool readInt32(const QString &text, qint32 *value)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (ok)
        *value = number;
    return ok;
}

} // namespace

QString adbDeviceListMessages(const QString &reply)
{
    QStringList messages;
    for (const QString &line : reply.split(lineBreak(), Qt::SkipEmptyParts)) {
        const QStringList tokens = line.trimmed().split(whiteSpace(), Qt::SkipEmptyParts);
        if (tokens.size() >= 2 && isDeviceState(tokens.at(1)))
            continue;
        messages.append(line);
    }
    return messages.join(QLatin1Char('\n'));
}

ADBDeviceLists adbQueryDevices()
{
    const QString reply = runAdbCommand({QStringLiteral("devices"), QStringLiteral("-l")},
                                        adbTimeLimits().deviceListMs);
    if (adbReplyHasError(adbDeviceListMessages(reply)))
        throw std::runtime_error(reply.toUtf8().toStdString());
    return parseAdbDeviceList(reply);
}

QList<ADBDeviceInfo> adbOnlineDevices()
{
    return adbQueryDevices().available;
}

ADBDeviceLists parseAdbDeviceList(const QString &reply)
{
    ADBDeviceLists lists;
    const QStringList lines = reply.split(lineBreak(), Qt::SkipEmptyParts);
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String(kListHeader)))
            continue;
        const QStringList tokens = line.split(whiteSpace(), Qt::SkipEmptyParts);
        if (tokens.size() < 2)
            continue;
        const QString &state = tokens.at(1);
        if (state == QLatin1String("device"))
            lists.available.append(parseAdbDeviceLine(tokens));
        else if (state == QLatin1String("offline"))
            lists.offline.append(parseAdbDeviceLine(tokens));
        else if (state == QLatin1String("unauthorized") || state == QLatin1String("authorizing"))
            lists.unauthorized.append(parseAdbDeviceLine(tokens));
    }
    return lists;
}

ADBDeviceInfo parseAdbDeviceLine(const QStringList &tokens)
{
    ADBDeviceInfo info;
    if (tokens.isEmpty())
        return info;
    info.adb_serial = tokens.at(0);
    info.is_usb_connection = true;
    if (info.adb_serial.contains(QLatin1Char(':')) && info.adb_serial.contains(QLatin1Char('.')))
        info.is_usb_connection = false;
    if (info.adb_serial.contains(QLatin1String(kMdnsTlsConnectService))
        || info.adb_serial.contains(QLatin1String(kMdnsAdbService)))
        info.is_usb_connection = false;

    for (qsizetype i = 2; i < tokens.size(); ++i) {
        const QString &token = tokens.at(i);
        if (token.startsWith(QLatin1String("usb:"))) {
            info.is_usb_connection = true;
        } else if (token.contains(QLatin1Char('-')) && token.contains(QLatin1Char('.')) && token.at(0).isDigit()
                   && token.at(0).unicode() < 128) {
            info.is_usb_connection = true;
        } else if (token.startsWith(QLatin1String("product:"))) {
            info.product = token.mid(8);
        } else if (token.startsWith(QLatin1String("model:"))) {
            info.model = token.mid(6);
        } else if (token.startsWith(QLatin1String("transport_id:"))) {
            if (!readInt32(token.mid(13), &info.transport_id))
                info.transport_id = -1;
        }
    }
    return info;
}

DeviceInfo adbQueryDeviceInfo(const QString &serial)
{
    DeviceInfo info;
    const auto getprop = [&serial](const char *property) {
        return runAdbCommand(shellCommand(serial, {QStringLiteral("getprop"), QLatin1String(property)}));
    };
    info.manufacturer = getprop("ro.product.manufacturer");
    info.model = getprop("ro.product.model");
    info.build_version = getprop("ro.build.version.release");
    info.hardward_serial = getprop("ro.serialno");
    info.build_fingerprint = getprop("ro.build.fingerprint");
    info.country_code = getprop("ro.csc.country_code");
    info.sales_code = getprop("ro.csc.sales_code");
    info.gsm_operator_alpha = getprop("gsm.operator.alpha");
    info.adb_tcp_port = getprop("service.adb.tcp.port");
    info.usb_config = getprop("sys.usb.config");
    info.ddr_size = getprop("ro.boot.ddr_size");
    info.screen_size = parseScreenSize(runAdbCommand(shellCommand(serial, {QStringLiteral("wm"), QStringLiteral("size")})));
    return info;
}

QSize parseScreenSize(const QString &reply)
{
    // A phone with an overridden size answers a second line ("Override
    // size: ..."); the physical size is the one read.
    QString text = reply;
    const QStringList lines = reply.split(lineBreak(), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("Physical size: "))) {
            text = line;
            break;
        }
    }
    text.remove(QStringLiteral("Physical size: "));
    const QStringList parts = text.trimmed().split(QLatin1Char('x'));
    // A reply without "x" has no height; the size then stays invalid in
    // height rather than inventing one.
    const int width = parts.value(0).toInt(nullptr, 10);
    const int height = parts.size() > 1 ? parts.at(1).toInt(nullptr, 10) : -1;
    return QSize(width, height);
}

ADBShellIdentity adbShellIdentity(const QString &serial)
{
    ADBShellIdentity identity;
    if (serial.trimmed().isEmpty()) {
        identity.error = QStringLiteral("Device serial is empty");
        return identity;
    }

    const QString uidReply = runAdbCommand(shellCommand(serial, {QStringLiteral("id"), QStringLiteral("-u")}));
    bool haveCaller = readInt32(uidReply.trimmed(), &identity.callerUid);
    if (!haveCaller || adbOutputLooksFailed(uidReply)) {
        haveCaller = false;
        identity.callerUid = -1;
        const QString idReply = runAdbCommand(shellCommand(serial, {QStringLiteral("id")}));
        static const QRegularExpression uidPattern(QStringLiteral("uid=(\\d+)"));
        const QRegularExpressionMatch match = uidPattern.match(idReply);
        if (match.hasMatch())
            haveCaller = readInt32(match.captured(1), &identity.callerUid);
        if (!haveCaller || adbOutputLooksFailed(idReply)) {
            identity.callerUid = haveCaller ? identity.callerUid : -1;
            identity.error = QStringLiteral("Unable to read the ADB shell UID: %1").arg(idReply);
            return identity;
        }
    }

    QString lastReply = runAdbCommand(shellCommand(
        serial, {QStringLiteral("pm"), QStringLiteral("list"), QStringLiteral("packages"), QStringLiteral("-U"),
                 QStringLiteral("com.android.shell")}));
    static const QRegularExpression packageUidPattern(QStringLiteral("uid:(\\d+)"));
    QRegularExpressionMatch match = packageUidPattern.match(lastReply);
    if (!match.hasMatch()) {
        lastReply = runAdbCommand(shellCommand(
            serial, {QStringLiteral("dumpsys"), QStringLiteral("package"), QStringLiteral("com.android.shell")}));
        static const QRegularExpression userIdPattern(QStringLiteral("userId=(\\d+)"));
        match = userIdPattern.match(lastReply);
    }
    const bool havePackage = match.hasMatch() && readInt32(match.captured(1), &identity.shellPackageUid);
    if (!havePackage || adbOutputLooksFailed(lastReply, {QStringLiteral("com.android.shell")})) {
        identity.error = QStringLiteral("Unable to read the com.android.shell UID: %1").arg(lastReply);
        return identity;
    }
    identity.probeSucceeded = true;
    return identity;
}

QString adbBuildFingerprint(const QString &serial)
{
    if (serial.trimmed().isEmpty())
        return {};
    const QString reply =
        runAdbCommand(shellCommand(serial, {QStringLiteral("getprop"), QStringLiteral("ro.build.fingerprint")})).trimmed();
    if (adbReplyIsRunnerFailure(reply, Qt::CaseInsensitive))
        return {};
    return reply;
}
