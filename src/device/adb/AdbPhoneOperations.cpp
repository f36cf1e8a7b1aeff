#include "device/adb/AdbPhoneOperations.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/adb/AdbCommandRunner.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <algorithm>

namespace {

QStringList forPhone(const QString &serial, const QStringList &arguments)
{
    return QStringList{QStringLiteral("-s"), serial} + arguments;
}

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 128; });
}

// True when the push reply reports a failure; the paths adb echoes do not count.
bool pushFailed(const QString &reply, const QString &localPath, const QString &phonePath)
{
    return adbReplyHasError(reply, {localPath, phonePath});
}

// The failure text for a blank serial or package name, else an empty string.
QString appArgumentsError(const QString &serial, const QString &package)
{
    if (serial.isEmpty())
        return QStringLiteral("[error] adb serial is empty");
    if (package.isEmpty())
        return QStringLiteral("[error] app package name is empty");
    return {};
}

} // namespace

QString adbLaunchApp(const QString &serial, const QString &packageName)
{
    const QString trimmedSerial = serial.trimmed();
    const QString package = packageName.trimmed();
    if (const QString error = appArgumentsError(trimmedSerial, package); !error.isEmpty())
        return error;
    const QString reply = runAdbCommand(forPhone(
        trimmedSerial, {QStringLiteral("shell"), QStringLiteral("monkey"), QStringLiteral("-p"), adbShellQuote(package),
                        QStringLiteral("-c"), QStringLiteral("android.intent.category.LAUNCHER"), QStringLiteral("1")}));
    if (!adbOutputLooksFailed(reply, {package})
        && !reply.contains(QLatin1String("No activities found"), Qt::CaseInsensitive)
        && !reply.contains(QLatin1String("monkey aborted"), Qt::CaseInsensitive))
        return reply;
    return QStringLiteral("[error] failed to open app %1: %2").arg(package, reply);
}

QString adbForceStopApp(const QString &serial, const QString &packageName)
{
    const QString trimmedSerial = serial.trimmed();
    const QString package = packageName.trimmed();
    if (const QString error = appArgumentsError(trimmedSerial, package); !error.isEmpty())
        return error;
    const QString reply = runAdbCommand(forPhone(
        trimmedSerial, {QStringLiteral("shell"), QStringLiteral("am"), QStringLiteral("force-stop"), adbShellQuote(package)}));
    if (adbOutputLooksFailed(reply, {package}))
        return QStringLiteral("[error] failed to force stop app %1: %2").arg(package, reply);
    return reply;
}

QStringList adbListPackages(const QString &serial)
{
    if (serial.trimmed().isEmpty())
        return {};
    const QString reply = runAdbCommand(
        forPhone(serial, {QStringLiteral("shell"), QStringLiteral("pm"), QStringLiteral("list"), QStringLiteral("packages")}));
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
    QStringList packages;
    for (const QString &rawLine : reply.split(lineBreaks, Qt::SkipEmptyParts)) {
        const QString line = rawLine.trimmed();
        if (!line.startsWith(QLatin1String("package:")))
            continue;
        const QString name = line.mid(8).trimmed();
        if (!name.isEmpty() && !packages.contains(name))
            packages.append(name);
    }
    std::sort(packages.begin(), packages.end());
    if (!packages.isEmpty()) {
        KV_DEBUG(logDevice) << "adb list packages" << "serial" << serial << "count" << packages.size();
        return packages;
    }
    if (adbOutputLooksFailed(reply))
        adbDebugReply("adb list packages failed:", reply);
    return packages;
}

bool adbPushFile(const QString &serial, const QString &localPath, const QString &phonePath)
{
    if (!QFileInfo::exists(localPath)) {
        KV_DEBUG(logDevice) << "Local file not found:" << localPath;
        return false;
    }
    const QString reply = runAdbCommand(forPhone(serial, {QStringLiteral("push"), localPath, phonePath}));
    if (!pushFailed(reply, localPath, phonePath))
        return true;
    adbDebugReply("adb push failed:", reply);
    if (localPath.isEmpty() || isAscii(localPath))
        return false;

    // adb on some systems cannot read a path with non-ASCII characters; send
    // an ASCII-named copy instead.
    QTemporaryDir staging;
    if (!staging.isValid()) {
        KV_DEBUG(logDevice) << "Failed to create temp dir for adb push staging:" << localPath;
        return false;
    }
    const QFileInfo local(localPath);
    const QString fileName = local.fileName();
    const qsizetype lastDot = fileName.lastIndexOf(QLatin1Char('.'));
    QString copyName = QLatin1String(kPushStagingBaseName);
    if (lastDot >= 0 && lastDot + 1 < fileName.size())
        copyName += QLatin1Char('.') + fileName.mid(lastDot + 1);
    const QString copyPath = staging.filePath(copyName);
    if (!QFile::copy(localPath, copyPath)) {
        KV_DEBUG(logDevice) << "Failed to stage local file for adb push:" << localPath;
        return false;
    }
    QString target = phonePath;
    if (target.endsWith(QLatin1Char('/')))
        target += fileName;
    const QString stagedReply = runAdbCommand(forPhone(serial, {QStringLiteral("push"), copyPath, target}));
    if (adbOutputLooksFailed(stagedReply, {copyPath, target})) {
        adbDebugReply("adb staged push failed:", stagedReply);
        return false;
    }
    return true;
}

bool adbPullFile(const QString &serial, const QString &phonePath, const QString &localPath)
{
    const QString reply = runAdbCommand(forPhone(serial, {QStringLiteral("pull"), phonePath, localPath}));
    if (adbReplyIsRunnerFailure(reply)) {
        adbDebugReply("pull failed:", reply);
        return false;
    }
    return true;
}

QList<RemoteFileInfo> adbListFiles(const QString &serial, const QString &phoneFolder)
{
    const QString reply = runAdbCommand(
        forPhone(serial, {QStringLiteral("shell"), QStringLiteral("ls"), QStringLiteral("-la"), adbShellQuote(phoneFolder)}));
    if (adbReplyIsRunnerFailure(reply)) {
        adbDebugReply("listFiles failed:", reply);
        return {};
    }
    return parseRemoteFileListing(reply);
}

QList<RemoteFileInfo> parseRemoteFileListing(const QString &reply)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    // Seven fields and the white space after them; the rest of the line is the name.
    static const QRegularExpression nameStart(QStringLiteral("^\\s*(?:\\S+\\s+){7}"));
    QList<RemoteFileInfo> entries;
    for (const QString &line : reply.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.trimmed().startsWith(QLatin1String("total")))
            continue;
        const QStringList tokens = line.split(whiteSpace, Qt::SkipEmptyParts);
        if (tokens.size() <= 4)
            continue;
        RemoteFileInfo entry;
        const QChar kind = tokens.at(0).at(0);
        if (kind == QLatin1Char('-')) {
            bool ok = false;
            entry.size = tokens.at(4).toLongLong(&ok, 10);
            if (!ok)
                entry.size = -1;
        } else if (kind == QLatin1Char('d')) {
            entry.isDir = true;
            entry.size = -1;
        } else {
            continue;
        }
        const QRegularExpressionMatch match = nameStart.match(line);
        if (match.hasMatch())
            entry.name = line.mid(match.capturedEnd()).trimmed();
        if (entry.name == QLatin1String(".") || entry.name == QLatin1String(".."))
            continue;
        if (tokens.size() > 6)
            entry.modified = tokens.at(5) + QLatin1Char(' ') + tokens.at(6);
        entries.append(entry);
    }
    return entries;
}

bool adbReboot(const QString &serial)
{
    const QString reply = runAdbCommand(forPhone(serial, {QStringLiteral("reboot")}));
    if (adbReplyHasError(reply)) {
        adbDebugReply("adb reboot failed:", reply);
        return false;
    }
    return true;
}

bool adbPowerOff(const QString &serial)
{
    const QString emulator =
        runAdbCommand(forPhone(serial, {QStringLiteral("shell"), QStringLiteral("getprop"), QStringLiteral("ro.kernel.qemu")}));
    const QStringList command = emulator == QLatin1String("1")
                                    ? QStringList{QStringLiteral("emu"), QStringLiteral("kill")}
                                    : QStringList{QStringLiteral("shell"), QStringLiteral("reboot"), QStringLiteral("-p")};
    const QString reply = runAdbCommand(forPhone(serial, command));
    if (adbReplyHasError(reply)) {
        adbDebugReply("adb reboot -p failed:", reply);
        return false;
    }
    return true;
}

QString adbUnroot(const QString &serial)
{
    const QString trimmedSerial = serial.trimmed();
    if (trimmedSerial.isEmpty())
        return QStringLiteral("[error] Device serial is empty");
    return runAdbCommand(forPhone(trimmedSerial, {QStringLiteral("unroot")}));
}

bool adbSetWallpaper(const QString &serial, const QString &localImagePath)
{
    const QString phonePath = QLatin1String(kWallpaperPhonePath);
    if (!adbPushFile(serial, localImagePath, phonePath)) {
        KV_DEBUG(logDevice) << "Failed to push wallpaper to device";
        return false;
    }
    KV_DEBUG(logDevice) << "Wallpaper pushed to device:" << phonePath;
    const QString reply = runAdbCommand(forPhone(
        serial, {QStringLiteral("shell"), QStringLiteral("am"), QStringLiteral("start"), QStringLiteral("-a"),
                 QStringLiteral("android.intent.action.ATTACH_DATA"), QStringLiteral("-c"),
                 QStringLiteral("android.intent.category.DEFAULT"), QStringLiteral("-d"),
                 QStringLiteral("file://%1").arg(phonePath), QStringLiteral("-t"), QStringLiteral("image/*"),
                 QStringLiteral("--grant-read-uri-permission")}));
    adbDebugReply("Wallpaper setting output:", reply);
    KV_DEBUG(logDevice) << "Wallpaper setting attempts completed";
    return true;
}

bool adbReverse(const QString &serial, const QString &socketName, unsigned localPort)
{
    const QString reply = runAdbCommand(forPhone(serial, {QStringLiteral("reverse"),
                                                          QStringLiteral("localabstract:%1").arg(socketName),
                                                          QStringLiteral("tcp:%1").arg(localPort)}));
    if (adbReplyHasError(reply, {socketName})) {
        adbDebugReply("adb reverse failed:", reply);
        return false;
    }
    return true;
}

bool adbRemoveReverse(const QString &serial, const QString &socketName)
{
    const QString reply = runAdbCommand(forPhone(
        serial, {QStringLiteral("reverse"), QStringLiteral("--remove"), QStringLiteral("localabstract:%1").arg(socketName)}));
    if (adbReplyHasError(reply, {socketName})) {
        adbDebugReply("adb removeReverse failed:", reply);
        return false;
    }
    return true;
}

bool adbForward(const QString &serial, unsigned localPort, unsigned phonePort)
{
    const QString reply = runAdbCommand(forPhone(
        serial, {QStringLiteral("forward"), QStringLiteral("tcp:%1").arg(localPort), QStringLiteral("tcp:%1").arg(phonePort)}));
    if (adbReplyHasError(reply)) {
        adbDebugReply("adb forward failed:", reply);
        return false;
    }
    return true;
}

bool adbRemoveForward(const QString &serial, unsigned localPort)
{
    const QString reply = runAdbCommand(
        forPhone(serial, {QStringLiteral("forward"), QStringLiteral("--remove"), QStringLiteral("tcp:%1").arg(localPort)}));
    if (adbReplyHasError(reply)) {
        adbDebugReply("adb removeForward failed:", reply);
        return false;
    }
    return true;
}
