// Screenshots and screen recordings stored on the phone, made by the Zizo
// action executor through the fake adb's phone shell: the command lines adb
// received, what the phone's tools were asked, the files in the phone's
// storage and the recording's state and process files.

#include "automation/runner/KorvanZizoActionExecutor.h"
#include "device/session/Device.h"
#include "support/DeviceTestSupport.h"
#include "support/KorvanGuiTestMain.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>

using namespace KorvanZizo;
using namespace DeviceTest;

namespace {

const QString kStateFile = QStringLiteral("/sdcard/Movies/ScreenRecordings/.korvan_screenrecord.state");
const QString kPidFile = QStringLiteral("/sdcard/Movies/ScreenRecordings/.korvan_screenrecord.pid");
const QString kScanPrefix = QStringLiteral("am broadcast -a android.intent.action.MEDIA_SCANNER_SCAN_FILE -d ");

struct MediaPhone
{
    FakeAdb adb;
    Device device{nullptr, nullptr, kSerial};
    KorvanZizoActionExecutor executor{&device, QString(), nullptr};

    explicit MediaPhone(const QJsonObject &extra = {})
    {
        QJsonObject phone{{"serial", kSerial},
                          {"phoneShell", true},
                          {"behaviour", QJsonObject{{"picture", "solid"}, {"yuv", QJsonArray{81, 90, 240}}}}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            phone.insert(it.key(), it.value());
        adb.setPhone(phone);
    }

    KorvanZizoActionResult run(const QString &command)
    {
        KorvanZizoActionRequest request;
        request.kind = 11;
        request.command = command;
        auto future = QtConcurrent::run([this, request] { return executor.execute(request); });
        if (!QTest::qWaitFor([&] { return future.isFinished(); }, kWaitMs * 2))
            qFatal("phone command did not finish");
        return future.result();
    }
    QString file(const QString &phonePath) const { return adb.phoneFile(kSerial, phonePath); }
    QByteArray read(const QString &phonePath) const { return adb.readPhoneFile(kSerial, phonePath); }
    bool write(const QString &phonePath, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(file(phonePath)).absolutePath());
        QFile f(file(phonePath));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    // The shell lines adb was given for the phone, in order.
    QStringList shellLines() const
    {
        QStringList lines;
        for (const QStringList &call : adb.calls()) {
            if (call.size() == 4 && call.at(0) == "-s" && call.at(2) == "shell" && !call.at(3).startsWith("pm "))
                lines << call.at(3);
        }
        return lines;
    }
    QList<QStringList> toolCalls(const QString &tool) const
    {
        QList<QStringList> calls;
        for (const QStringList &call : adb.phoneShellCalls(kSerial)) {
            if (call.value(0) == tool)
                calls << call.mid(1);
        }
        return calls;
    }
    bool recorderRunning() const { return !QDir(adb.phoneStateDir(kSerial) + "/processes").isEmpty(); }
};

QRegularExpressionMatch matchWhole(const QString &pattern, const QString &text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text);
}

} // namespace

class TestZizoPhoneMedia : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { settleDeviceWork(); }

    void screenshotToPhone()
    {
        MediaPhone phone;
        const KorvanZizoActionResult result = phone.run(QStringLiteral(" screenshotToPhone "));
        QVERIFY2(result.success, qPrintable(result.error));
        const QStringList lines = phone.shellLines();
        QCOMPARE(lines.size(), 2);
        const QRegularExpressionMatch shot = matchWhole(
            QStringLiteral("mkdir -p /sdcard/Pictures/Screenshots && screencap -p "
                           "(/sdcard/Pictures/Screenshots/(Korvan_\\d{8}_\\d{6}_\\d{3}\\.png))"),
            lines.at(0));
        QVERIFY2(shot.hasMatch(), qPrintable(lines.at(0)));
        const QString path = shot.captured(1);
        QCOMPARE(lines.at(1), kScanPrefix + "'file://" + path + "'");

        QCOMPARE(result.output.value("command"), QJsonValue("screenshotToPhone"));
        QCOMPARE(result.output.value("deviceFile").toObject(),
                 (QJsonObject{{"path", path},
                              {"displayName", shot.captured(2)},
                              {"mimeType", "image/png"},
                              {"mediaType", "image"},
                              {"directory", "/sdcard/Pictures/Screenshots"},
                              {"mediaScanned", true}}));
        QCOMPARE(result.output.value("output"), QJsonValue(""));
        QVERIFY2(result.output.value("scanOutput").toString().endsWith("Broadcast completed: result=0"),
                 qPrintable(result.output.value("scanOutput").toString()));
        QCOMPARE(phone.toolCalls("am"),
                 (QList<QStringList>{{"broadcast", "-a", "android.intent.action.MEDIA_SCANNER_SCAN_FILE", "-d",
                                      "file://" + path}}));

        // The phone's picture, as PNG.
        const QImage image(phone.file(path));
        QCOMPARE(image.size(), QSize(1080, 2400));
        const QColor colour = image.pixelColor(540, 1200);
        QVERIFY2(colour.red() > 200 && colour.green() < 100 && colour.blue() < 100, qPrintable(colour.name()));
    }

    // A phone that refuses the media scan still has its screenshot.
    void failedScanStillSucceeds()
    {
        MediaPhone phone({{"mediaScanFails", true}});
        const KorvanZizoActionResult result = phone.run(QStringLiteral("screenshotToPhone"));
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output.value("deviceFile").toObject().value("mediaScanned"), QJsonValue(false));
        QVERIFY(result.output.value("scanOutput").toString().startsWith("[error]"));
        QVERIFY(QFileInfo::exists(phone.file(result.output.value("deviceFile").toObject().value("path").toString())));
    }

    void screenshotWithoutSerial()
    {
        FakeAdb adb;
        Device device(nullptr, nullptr, QString());
        const KorvanZizoActionExecutor executor(&device, QString(), nullptr);
        for (const char *command : {"screenshotToPhone", "startRecordingToPhone", "stopRecordingToPhone"}) {
            KorvanZizoActionRequest request;
            request.kind = 11;
            request.command = QLatin1String(command);
            QCOMPARE(executor.execute(request).error, QStringLiteral("Device adb serial is empty"));
        }
    }

    // Start writes the state, the recorder runs until stop interrupts it;
    // stop finishes the file, announces it and clears the state.
    void recordingToPhone()
    {
        MediaPhone phone;
        const KorvanZizoActionResult started = phone.run(QStringLiteral("startRecordingToPhone"));
        QVERIFY2(started.success, qPrintable(started.error));
        const QString id = started.output.value("recordingId").toString();
        QVERIFY2(matchWhole("Korvan_\\d{8}_\\d{6}_\\d{3}", id).hasMatch(), qPrintable(id));
        const QString path = "/sdcard/Movies/ScreenRecordings/" + id + ".mp4";
        QCOMPARE(started.output.value("deviceFile").toObject(),
                 (QJsonObject{{"path", path},
                              {"displayName", id + ".mp4"},
                              {"mimeType", "video/mp4"},
                              {"mediaType", "video"},
                              {"directory", "/sdcard/Movies/ScreenRecordings"}}));
        QCOMPARE(phone.read(kStateFile).trimmed(), QString(id + "|" + path + "|" + id + ".mp4").toUtf8());
        QVERIFY(phone.toolCalls("am").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(phone.recorderRunning(), kWaitMs);
        QCOMPARE(phone.toolCalls("screenrecord"), (QList<QStringList>{{path}}));
        QVERIFY(!QFileInfo::exists(phone.file(path)));

        const KorvanZizoActionResult stopped = phone.run(QStringLiteral("stopRecordingToPhone"));
        QVERIFY2(stopped.success, qPrintable(stopped.error));
        QCOMPARE(stopped.output.value("recordingId"), QJsonValue(id));
        QCOMPARE(stopped.output.value("deviceFile").toObject().value("mediaScanned"), QJsonValue(true));
        QCOMPARE(stopped.output.value("deviceFile").toObject().value("path"), QJsonValue(path));
        QVERIFY(stopped.output.contains("scanOutput"));
        QVERIFY(!phone.recorderRunning());
        QVERIFY(QFile(phone.file(path)).size() > 0);
        QVERIFY(!QFileInfo::exists(phone.file(kStateFile)));
        QVERIFY(!QFileInfo::exists(phone.file(kPidFile)));
        QCOMPARE(phone.toolCalls("am").size(), 1);
        QCOMPARE(phone.toolCalls("kill").size(), 1);
        QCOMPARE(phone.toolCalls("kill").first().first(), QStringLiteral("-2"));
    }

    void stopWithoutState()
    {
        MediaPhone phone;
        const KorvanZizoActionResult result = phone.run(QStringLiteral("stopRecordingToPhone"));
        QVERIFY(!result.success);
        QVERIFY2(result.error.startsWith(
                     "No active phone recording state found: [error] adb command failed (exit code 1): "),
                 qPrintable(result.error));
        QVERIFY(result.error.contains(kStateFile));
        QVERIFY(result.output.isEmpty());
    }

    void stopWithStates_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QString>("error");
        QTest::newRow("two parts") << QByteArray("A|B\n") << "Invalid phone recording state: A|B";
        // adb's reply is trimmed: nothing is left of blanks.
        QTest::newRow("blank") << QByteArray("  \n") << "No active phone recording state found: ";
    }
    void stopWithStates()
    {
        QFETCH(QByteArray, state);
        QFETCH(QString, error);
        MediaPhone phone;
        QVERIFY(phone.write(kStateFile, state));
        const KorvanZizoActionResult result = phone.run(QStringLiteral("stopRecordingToPhone"));
        QCOMPARE(result.error, error);
    }

    // Further parts are ignored: id, path and name are the first three.
    void stopWithFourParts()
    {
        MediaPhone phone;
        QVERIFY(phone.run(QStringLiteral("startRecordingToPhone")).success);
        QTRY_VERIFY_WITH_TIMEOUT(phone.recorderRunning(), kWaitMs);
        QVERIFY(phone.write(kStateFile, "A|/sdcard/Movies/ScreenRecordings/B.mp4|C|D\n"));
        const KorvanZizoActionResult result = phone.run(QStringLiteral("stopRecordingToPhone"));
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output.value("recordingId"), QJsonValue("A"));
        const QJsonObject file = result.output.value("deviceFile").toObject();
        QCOMPARE(file.value("path"), QJsonValue("/sdcard/Movies/ScreenRecordings/B.mp4"));
        QCOMPARE(file.value("displayName"), QJsonValue("C"));
        QVERIFY(!phone.recorderRunning());
        QCOMPARE(phone.toolCalls("am").last().last(), QStringLiteral("file:///sdcard/Movies/ScreenRecordings/B.mp4"));
    }

    // A state path is quoted in the scan command: it is one word, never run.
    void statePathIsNotRun()
    {
        MediaPhone phone;
        QVERIFY(phone.run(QStringLiteral("startRecordingToPhone")).success);
        QTRY_VERIFY_WITH_TIMEOUT(phone.recorderRunning(), kWaitMs);
        QVERIFY(phone.write(kStateFile, "A|/sdcard/x.mp4; rm -f /sdcard/keep $(rm -f /sdcard/keep)|C\n"));
        QVERIFY(phone.write("/sdcard/keep", "precious"));
        const KorvanZizoActionResult result = phone.run(QStringLiteral("stopRecordingToPhone"));
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(phone.read("/sdcard/keep"), QByteArray("precious"));
        QCOMPARE(phone.toolCalls("am").last().last(),
                 QStringLiteral("file:///sdcard/x.mp4; rm -f /sdcard/keep $(rm -f /sdcard/keep)"));
        QVERIFY(!phone.toolCalls("rm").contains(QStringList{"-f", "/sdcard/keep"}));
    }

    // A pid that is not a plain process number stops nothing: "-1" would
    // interrupt every process of the shell user. The state stays for a
    // later stop.
    void stopWithoutAUsablePid_data()
    {
        QTest::addColumn<QByteArray>("pid");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("minus one") << QByteArray("-1\n");
        QTest::newRow("zero") << QByteArray("0\n");
        QTest::newRow("words") << QByteArray("12 34\n");
    }
    void stopWithoutAUsablePid()
    {
        QFETCH(QByteArray, pid);
        MediaPhone phone;
        QVERIFY(phone.run(QStringLiteral("startRecordingToPhone")).success);
        QTRY_VERIFY_WITH_TIMEOUT(phone.recorderRunning(), kWaitMs);
        const QByteArray realPid = phone.read(kPidFile);
        const QByteArray state = phone.read(kStateFile);
        QVERIFY(phone.write(kPidFile, pid));
        const KorvanZizoActionResult result = phone.run(QStringLiteral("stopRecordingToPhone"));
        QVERIFY(!result.success);
        QVERIFY2(result.error.startsWith("[error] adb command failed (exit code 1)"), qPrintable(result.error));
        QCOMPARE(phone.read(kStateFile), state);
        QVERIFY(phone.recorderRunning());
        QVERIFY(phone.toolCalls("kill").isEmpty());

        // With the recorder's own pid back, the stop goes through.
        QVERIFY(phone.write(kPidFile, realPid));
        QVERIFY(phone.run(QStringLiteral("stopRecordingToPhone")).success);
        QVERIFY(!phone.recorderRunning());
    }

    void desktopCommandsSucceedWithoutMirroring_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("screenshot") << "screenshot";
        QTest::newRow("startRecord") << " startRecord";
        QTest::newRow("stopRecord") << "stopRecord";
    }
    void desktopCommandsSucceedWithoutMirroring()
    {
        QFETCH(QString, command);
        MediaPhone phone;
        const KorvanZizoActionResult result = phone.run(command);
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output, (QJsonObject{{"command", command.trimmed()}}));
        QVERIFY(phone.shellLines().isEmpty());
    }
};

KORVAN_GUI_TEST_MAIN(TestZizoPhoneMedia)
#include "tst_zizophonemedia.moc"
