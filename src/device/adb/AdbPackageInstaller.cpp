#include "device/adb/AdbPackageInstaller.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/adb/AdbPhoneOperations.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <algorithm>

namespace {

constexpr char kInstallFailedPrefix[] = "INSTALL_FAILED_";
constexpr char kUnzipProgram[] = "unzip";

// Removes links and anything that does not resolve inside root from an
// unpacked archive, so that no later step reads or sends a file outside it.
void dropUnsafeEntries(const QString &root)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList unsafe;
    while (it.hasNext()) {
        const QFileInfo entry(it.nextFileInfo());
        if (entry.isSymLink()) {
            unsafe.append(entry.absoluteFilePath());
            continue;
        }
        const QString canonical = entry.canonicalFilePath();
        if (canonical.isEmpty() || !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
            unsafe.append(entry.absoluteFilePath());
    }
    for (const QString &path : unsafe) {
        qCWarning(logDevice) << "Skipping unsafe archive entry:" << QDir(root).relativeFilePath(path);
        QFile::remove(path);
    }
}

QStringList collectApks(const QString &root)
{
    QStringList apks;
    QDirIterator it(root, {QStringLiteral("*.apk")}, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.nextFileInfo());
        if (entry.fileName().startsWith(QLatin1Char('.')))
            continue;
        // Hidden folders are not walked; a file below one is not collected either.
        const QString relative = QDir(root).relativeFilePath(entry.absoluteFilePath());
        if (relative.contains(QLatin1String("/.")))
            continue;
        apks.append(entry.absoluteFilePath());
    }
    return apks;
}

QString removeFolderCommand(const QString &phoneFolder)
{
    return QStringLiteral("rm -rf %1").arg(adbShellQuote(phoneFolder));
}

QString archiveBaseName(const QString &archivePath)
{
    return QFileInfo(archivePath).fileName().section(QLatin1Char('.'), 0, 0);
}

// pm's install session, step by step over the shell, for phones whose adb
// cannot install several APKs at once.
QString sessionInstallFallback(const QString &serial, const QString &archivePath, const QStringList &apks,
                               const QString &multiReply)
{
    adbDebugReply("adb install-multiple failed, trying session fallback:", multiReply);
    const QString staging = QString::fromLatin1(kXapkStagingFolder).arg(archiveBaseName(archivePath));
    const QString quotedStaging = adbShellQuote(staging);
    if (!adbShell(serial, QStringLiteral("rm -rf %1 && mkdir -p %1").arg(quotedStaging)))
        return installFailureMessage(multiReply);
    const auto removeStaging = [&] { adbShell(serial, removeFolderCommand(staging)); };

    qint64 totalSize = 0;
    QStringList phonePaths;
    for (const QString &apk : apks) {
        const QFileInfo info(apk);
        totalSize += info.size();
        const QString phonePath = staging + QLatin1Char('/') + info.fileName();
        phonePaths.append(phonePath);
        if (!adbPushFile(serial, apk, phonePath)) {
            removeStaging();
            return installFailureMessage(multiReply);
        }
    }

    const QString createReply =
        runAdbCommand({QStringLiteral("-s"), serial, QStringLiteral("shell"), QStringLiteral("pm"),
                       QStringLiteral("install-create"), QStringLiteral("-r"), QStringLiteral("-S"),
                       QString::number(totalSize)});
    if (adbOutputLooksFailed(createReply)) {
        adbDebugReply("pm install-create failed:", createReply);
        removeStaging();
        return chooseInstallFailureMessage(multiReply, createReply);
    }
    static const QRegularExpression digits(QStringLiteral("(\\d+)"));
    const QRegularExpressionMatch sessionMatch = digits.match(createReply);
    if (!sessionMatch.hasMatch()) {
        adbDebugReply("Failed to parse install session id:", createReply);
        removeStaging();
        return QStringLiteral("Failed to parse install session id");
    }
    const QString sessionId = sessionMatch.captured(1);
    const auto abandon = [&] { adbShell(serial, QStringLiteral("pm install-abandon %1").arg(sessionId)); };

    for (qsizetype i = 0; i < apks.size(); ++i) {
        const QFileInfo info(apks.at(i));
        const QString write = QStringLiteral("pm install-write -S %1 %2 %3 %4")
                                  .arg(QString::number(info.size()), sessionId, adbShellQuote(info.fileName()),
                                       adbShellQuote(phonePaths.at(i)));
        if (!adbShell(serial, write)) {
            abandon();
            removeStaging();
            return chooseInstallFailureMessage(multiReply, QString());
        }
    }

    const QString commitReply = runAdbCommand({QStringLiteral("-s"), serial, QStringLiteral("shell"),
                                               QStringLiteral("pm"), QStringLiteral("install-commit"), sessionId});
    if (adbOutputLooksFailed(commitReply)) {
        abandon();
        removeStaging();
        return chooseInstallFailureMessage(multiReply, commitReply);
    }
    removeStaging();
    return {};
}

bool hasSuffixIgnoringCase(const QString &path, const char *suffix)
{
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

} // namespace

QString adbInstallApk(const QString &serial, const QString &packagePath)
{
    if (hasSuffixIgnoringCase(packagePath, "xapk"))
        return adbInstallXapk(serial, packagePath);
    const QString reply =
        runAdbCommand({QStringLiteral("-s"), serial, QStringLiteral("install"), QStringLiteral("-r"), packagePath});
    if (adbOutputLooksFailed(reply, {packagePath})) {
        adbDebugReply("adb install apk failed:", reply);
        return installFailureMessage(reply);
    }
    return {};
}

QString adbInstallXapk(const QString &serial, const QString &archivePath)
{
    QTemporaryDir unpacked;
    if (!unpacked.isValid()) {
        KV_DEBUG(logDevice) << "Failed to create temp dir for xapk:" << archivePath;
        return QStringLiteral("Failed to create temp dir");
    }
    // Entries that would land outside the folder are left in the archive;
    // links are removed once unpacked.
    const QString listReply = runToolCommand(QLatin1String(kUnzipProgram), {QStringLiteral("-Z1"), archivePath},
                                             adbTimeLimits().transferMs);
    // The listing is the archive's entry names, which may hold any word, so
    // only the runner's own failure mark counts here.
    if (adbReplyIsRunnerFailure(listReply)) {
        adbDebugReply("Failed to unzip xapk:", listReply);
        return installFailureMessage(listReply);
    }
    QStringList unzipArguments{QStringLiteral("-o"), QStringLiteral("-q"), archivePath, QStringLiteral("-d"),
                               unpacked.path()};
    const QStringList unsafe = unsafeArchiveEntries(listReply.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    if (!unsafe.isEmpty()) {
        qCWarning(logDevice) << "Skipping archive entries outside the unpack folder:" << unsafe;
        unzipArguments << QStringLiteral("-x") << unsafe;
    }
    const QString unzipReply = runToolCommand(QLatin1String(kUnzipProgram), unzipArguments, adbTimeLimits().transferMs);
    if (adbOutputLooksFailed(unzipReply, {archivePath, unpacked.path()})) {
        adbDebugReply("Failed to unzip xapk:", unzipReply);
        return installFailureMessage(unzipReply);
    }
    dropUnsafeEntries(unpacked.path());

    QStringList apks = collectApks(unpacked.path());
    if (apks.isEmpty()) {
        KV_DEBUG(logDevice) << "No APK files found inside xapk:" << archivePath;
        return QStringLiteral("No APK files found");
    }
    std::sort(apks.begin(), apks.end(), [](const QString &a, const QString &b) {
        return apkInstallOrderLess(QFileInfo(a).fileName(), QFileInfo(b).fileName());
    });
    if (apks.size() == 1)
        return adbInstallApk(serial, apks.constFirst());

    QStringList arguments{QStringLiteral("-s"), serial, QStringLiteral("install-multiple"), QStringLiteral("-r")};
    arguments += apks;
    const QString multiReply = runAdbCommand(arguments);
    if (adbOutputLooksFailed(multiReply, apks)) {
        const QString failure = sessionInstallFallback(serial, archivePath, apks, multiReply);
        if (!failure.isEmpty())
            return failure;
    }

    const QString obbFolder = unpacked.filePath(QLatin1String(kObbFolder));
    if (QFileInfo(obbFolder).isDir() && !adbPushObbFiles(serial, unpacked.path(), obbFolder)) {
        KV_DEBUG(logDevice) << "Failed to push OBB files for xapk:" << archivePath;
        return QStringLiteral("Failed to push OBB files");
    }
    return {};
}

QString installFailureMessage(const QString &reply)
{
    if (reply.contains(QLatin1String("not enough space"), Qt::CaseInsensitive))
        return QStringLiteral("INSTALL_FAILED_INSUFFICIENT_STORAGE");
    static const QRegularExpression codePattern(QStringLiteral("(INSTALL_FAILED_[A-Z0-9_]+)"));
    QRegularExpressionMatch match = codePattern.match(reply);
    if (match.hasMatch())
        return match.captured(1);
    static const QRegularExpression bracketPattern(QStringLiteral("Failure\\s*\\[(.+?)\\]"));
    match = bracketPattern.match(reply);
    if (match.hasMatch())
        return match.captured(1).trimmed();
    for (const QString &line : reply.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(QLatin1String("[error]"), Qt::CaseInsensitive)
            || trimmed.contains(QLatin1String("Failure"), Qt::CaseInsensitive)
            || trimmed.contains(QLatin1String("Error"), Qt::CaseInsensitive))
            return trimmed;
    }
    return reply.trimmed();
}

QString chooseInstallFailureMessage(const QString &first, const QString &second)
{
    const QString firstMessage = installFailureMessage(first);
    if (firstMessage.contains(QLatin1String(kInstallFailedPrefix)))
        return firstMessage;
    const QString secondMessage = installFailureMessage(second);
    if (!secondMessage.contains(QLatin1String(kInstallFailedPrefix)) && !firstMessage.isEmpty())
        return firstMessage;
    return secondMessage;
}

bool adbPushObbFiles(const QString &serial, const QString &root, const QString &folder)
{
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                                    QDir::NoSort);
    const QDir rootDir(root);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().startsWith(QLatin1Char('.')))
            continue;
        if (entry.isDir()) {
            if (!adbPushObbFiles(serial, root, entry.absoluteFilePath()))
                return false;
            continue;
        }
        const QString phonePath = QStringLiteral("/sdcard/%1").arg(rootDir.relativeFilePath(entry.absoluteFilePath()));
        const QString phoneFolder = phonePath.section(QLatin1Char('/'), 0, -2);
        if (!adbShell(serial, QStringLiteral("mkdir -p %1").arg(adbShellQuote(phoneFolder))))
            return false;
        if (!adbPushFile(serial, entry.absoluteFilePath(), phonePath))
            return false;
    }
    return true;
}

QStringList unsafeArchiveEntries(const QStringList &names)
{
    QStringList unsafe;
    for (const QString &name : names) {
        const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
        if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) || parts.contains(QLatin1String("..")))
            unsafe.append(name);
    }
    return unsafe;
}

bool apkInstallOrderLess(const QString &a, const QString &b)
{
    const QString lowerA = a.toLower();
    const QString lowerB = b.toLower();
    const bool baseA = lowerA.startsWith(QLatin1String("base"));
    const bool baseB = lowerB.startsWith(QLatin1String("base"));
    if (baseA != baseB)
        return baseA;
    return lowerA < lowerB;
}
