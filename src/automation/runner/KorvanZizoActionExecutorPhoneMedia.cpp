// The device commands of the Zizo action executor: screenshots and
// recordings on the computer, screenshots and screen recordings stored on the
// phone through its shell, and the phone's system keys.

#include "automation/runner/KorvanZizoActionExecutor.h"
#include "automation/runner/KorvanZizoActionExecutorInternal.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/nodeservices/KorvanZizoActionFailure.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/control/Controller.h"
#include "device/session/Device.h"
#include "device/session/LocalActionExecutor.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>

#include <array>
#include <optional>

namespace KorvanZizo {

namespace {

constexpr int kPhoneShellTimeoutMs = 30000;
// The Device's own home, back and task-list actions come from this origin.
constexpr qint32 kLocalActionOrigin = 8;

const QString kScreenshotFolder = QStringLiteral("/sdcard/Pictures/Screenshots");
const QString kRecordingFolder = QStringLiteral("/sdcard/Movies/ScreenRecordings");
const QString kRecordingStateFile = kRecordingFolder + QStringLiteral("/.korvan_screenrecord.state");
const QString kRecordingPidFile = kRecordingFolder + QStringLiteral("/.korvan_screenrecord.pid");

bool runPhoneShell(const QString &serial, const QString &shellCommand, QString *output)
{
    const QString reply =
        runAdbCommand({QStringLiteral("-s"), serial, QStringLiteral("shell"), shellCommand}, kPhoneShellTimeoutMs);
    if (output)
        *output = reply;
    return !isAdbError(reply);
}

QString phoneShellOutput(const QString &serial, const QString &shellCommand)
{
    QString output;
    runPhoneShell(serial, shellCommand, &output);
    return output;
}

// The path may come from phone storage (the recording's state file), so it
// is quoted: it stays one word and nothing in it is run.
bool scanPhoneMediaFile(const QString &serial, const QString &phonePath, QString *output)
{
    return runPhoneShell(serial,
                         QStringLiteral("am broadcast -a android.intent.action.MEDIA_SCANNER_SCAN_FILE -d %1")
                             .arg(adbShellQuote(QStringLiteral("file://") + phonePath)),
                         output);
}

QString phoneMediaFileName(const QString &extension)
{
    return QStringLiteral("Korvan_%1.%2")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")), extension);
}

QJsonObject phoneDeviceFileObject(const QString &path, const QString &displayName, const QString &mimeType,
                                  const QString &mediaType, const QString &directory, std::optional<bool> scanned)
{
    QJsonObject file{{QStringLiteral("path"), path},
                     {QStringLiteral("displayName"), displayName},
                     {QStringLiteral("mimeType"), mimeType},
                     {QStringLiteral("mediaType"), mediaType},
                     {QStringLiteral("directory"), directory}};
    if (scanned)
        file.insert(QStringLiteral("mediaScanned"), *scanned);
    return file;
}

// LocalActionExecutor's kinds of the six system key words; 0 for any other word.
int localActionKindForCommand(const QString &command)
{
    static const std::array<std::pair<const char *, int>, 6> kinds{{{"home", 1},
                                                                    {"back", 2},
                                                                    {"task", 3},
                                                                    {"volumeUp", 8},
                                                                    {"volumeDown", 9},
                                                                    {"sleep", 10}}};
    const QString word = command.trimmed();
    for (const auto &[name, kind] : kinds) {
        if (word == QLatin1String(name))
            return kind;
    }
    return 0;
}

KorvanZizoActionResult commandDone(const QString &word, const QElapsedTimer &timer)
{
    KorvanZizoActionResult result;
    result.success = true;
    result.elapsedMs = timer.elapsed();
    result.output.insert(QStringLiteral("command"), word);
    return result;
}

KorvanZizoActionResult screenshotToPhone(const QString &serial, const QString &word, const QElapsedTimer &timer)
{
    const QString name = phoneMediaFileName(QStringLiteral("png"));
    const QString path = kScreenshotFolder + QLatin1Char('/') + name;
    KV_DEBUG(logDevice) << "KorvanZizoActionExecutor::screenshotToPhone begin" << "serial" << serial << "path" << path;
    QString output;
    if (!runPhoneShell(serial, QStringLiteral("mkdir -p %1 && screencap -p %2").arg(kScreenshotFolder, path),
                       &output)) {
        KV_DEBUG(logDevice) << "KorvanZizoActionExecutor::screenshotToPhone failed" << "path" << path << "output"
                            << output;
        return actionFailure(output);
    }
    QString scanOutput;
    const bool scanned = scanPhoneMediaFile(serial, path, &scanOutput);
    KV_DEBUG(logDevice) << "KorvanZizoActionExecutor::screenshotToPhone end" << "path" << path << "mediaScanned"
                        << (scanned ? "true" : "false");
    KorvanZizoActionResult result = commandDone(word, timer);
    result.output.insert(QStringLiteral("deviceFile"),
                         phoneDeviceFileObject(path, name, QStringLiteral("image/png"), QStringLiteral("image"),
                                               kScreenshotFolder, scanned));
    result.output.insert(QStringLiteral("output"), output);
    result.output.insert(QStringLiteral("scanOutput"), scanOutput);
    return result;
}

KorvanZizoActionResult startRecordingToPhone(const QString &serial, const QString &word, const QElapsedTimer &timer)
{
    const QString name = phoneMediaFileName(QStringLiteral("mp4"));
    const QString recordingId = name.left(name.lastIndexOf(QLatin1Char('.')));
    const QString path = kRecordingFolder + QLatin1Char('/') + name;
    const QString state = QStringLiteral("%1|%2|%3").arg(recordingId, path, name);
    // The recorder runs in the background, detached from the shell's input
    // and output; the shell records its process id and returns at once.
    const QString command = QStringLiteral("mkdir -p %1 && echo \"%2\" > %3 && (screenrecord %4 >/dev/null 2>&1 "
                                           "< /dev/null & echo $! > %5)")
                                .arg(kRecordingFolder, state, kRecordingStateFile, path, kRecordingPidFile);
    KV_DEBUG(logDevice) << "KorvanZizoActionExecutor::startRecordingToPhone begin" << "serial" << serial
                        << "recordingId" << recordingId << "path" << path;
    QString output;
    if (!runPhoneShell(serial, command, &output)) {
        KV_DEBUG(logDevice) << "KorvanZizoActionExecutor::startRecordingToPhone failed" << "recordingId"
                            << recordingId << "output" << output;
        return actionFailure(output);
    }
    KV_DEBUG(logDevice) << "KorvanZizoActionExecutor::startRecordingToPhone end" << "recordingId" << recordingId
                        << "path" << path;
    KorvanZizoActionResult result = commandDone(word, timer);
    result.output.insert(QStringLiteral("recordingId"), recordingId);
    result.output.insert(QStringLiteral("deviceFile"),
                         phoneDeviceFileObject(path, name, QStringLiteral("video/mp4"), QStringLiteral("video"),
                                               kRecordingFolder, std::nullopt));
    result.output.insert(QStringLiteral("output"), output);
    return result;
}

KorvanZizoActionResult stopRecordingToPhone(const QString &serial, const QString &word, const QElapsedTimer &timer)
{
    const QString stateOutput = phoneShellOutput(serial, QStringLiteral("cat %1").arg(kRecordingStateFile));
    if (isAdbError(stateOutput) || stateOutput.trimmed().isEmpty()) {
        KV_DEBUG(logDevice) << "KorvanZizoActionExecutor::stopRecordingToPhone missingState" << "stateOutput"
                            << stateOutput;
        return actionFailure(QStringLiteral("No active phone recording state found: %1").arg(stateOutput));
    }
    const QString stateText = stateOutput.trimmed();
    const QStringList parts = stateText.split(QLatin1Char('|'));
    if (parts.size() < 3) {
        KV_DEBUG(logDevice) << "KorvanZizoActionExecutor::stopRecordingToPhone invalidState" << "stateOutput"
                            << stateText;
        return actionFailure(QStringLiteral("Invalid phone recording state: %1").arg(stateText));
    }
    const QString &recordingId = parts.at(0);
    const QString &path = parts.at(1);
    const QString &name = parts.at(2);
    // The recorder finishes its file on the interrupt signal. A pid file that
    // does not hold a plain process number ("-1" would reach every process of
    // the shell user, "0" the shell's own group) counts as empty.
    const QString stop = QStringLiteral("pid=$(cat %1 2>/dev/null); case \"$pid\" in ''|0*|*[!0-9]*) exit 1;; "
                                        "esac; kill -2 \"$pid\"; sleep 1; rm -f %1")
                             .arg(kRecordingPidFile);
    KV_DEBUG(logDevice) << "KorvanZizoActionExecutor::stopRecordingToPhone begin" << "serial" << serial
                        << "recordingId" << recordingId << "path" << path;
    QString output;
    if (!runPhoneShell(serial, stop, &output)) {
        KV_DEBUG(logDevice) << "KorvanZizoActionExecutor::stopRecordingToPhone failed" << "recordingId"
                            << recordingId << "output" << output;
        return actionFailure(output);
    }
    QString scanOutput;
    const bool scanned = scanPhoneMediaFile(serial, path, &scanOutput);
    runPhoneShell(serial, QStringLiteral("rm -f %1").arg(kRecordingStateFile), nullptr);
    KV_DEBUG(logDevice) << "KorvanZizoActionExecutor::stopRecordingToPhone end" << "recordingId" << recordingId
                        << "path" << path << "mediaScanned" << (scanned ? "true" : "false");
    KorvanZizoActionResult result = commandDone(word, timer);
    result.output.insert(QStringLiteral("recordingId"), recordingId);
    result.output.insert(QStringLiteral("deviceFile"),
                         phoneDeviceFileObject(path, name, QStringLiteral("video/mp4"), QStringLiteral("video"),
                                               kRecordingFolder, scanned));
    result.output.insert(QStringLiteral("output"), output);
    result.output.insert(QStringLiteral("scanOutput"), scanOutput);
    return result;
}

} // namespace

KorvanZizoActionResult KorvanZizoActionExecutor::controllerCommand(const QString &command) const
{
    const DeviceFacts facts = readDevice(false);
    if (!facts.present)
        return actionFailure(kDeviceNull);
    const QString word = command.trimmed();
    QElapsedTimer timer;
    timer.start();

    using DeviceCall = void (Device::*)();
    const std::array<std::pair<const char *, DeviceCall>, 3> desktopCommands{{{"screenshot", &Device::takeScreenshot},
                                                                              {"startRecord", &Device::startRecord},
                                                                              {"stopRecord", &Device::stopRecord}}};
    for (const auto &[name, call] : desktopCommands) {
        if (word != QLatin1String(name))
            continue;
        runOnObjectThread(m_deviceContext, [&] {
            if (Device *device = m_device.data())
                (device->*call)();
        });
        return commandDone(word, timer);
    }

    using PhoneCommand = KorvanZizoActionResult (*)(const QString &, const QString &, const QElapsedTimer &);
    const std::array<std::pair<const char *, PhoneCommand>, 3> phoneCommands{
        {{"screenshotToPhone", &screenshotToPhone},
         {"startRecordingToPhone", &startRecordingToPhone},
         {"stopRecordingToPhone", &stopRecordingToPhone}}};
    for (const auto &[name, run] : phoneCommands) {
        if (word != QLatin1String(name))
            continue;
        if (facts.serial.isEmpty())
            return actionFailure(kSerialEmpty);
        return run(facts.serial, word, timer);
    }

    if (!facts.hasController)
        return actionFailure(kControllerNull);
    const int kind = localActionKindForCommand(word);
    if (kind == 0)
        return actionFailure(QStringLiteral("Unsupported controller command: %1").arg(command));
    const QPointer<Controller> guard = facts.controller;
    runOnObjectThread(m_deviceContext, [&] {
        if (!guard)
            return;
        LocalActionExecutor forwarder;
        forwarder.execute(guard.data(), LocalAction{kLocalActionOrigin, kind});
    });
    return commandDone(word, timer);
}

} // namespace KorvanZizo
