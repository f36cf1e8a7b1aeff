// The launcher against the fake adb and the phone stand-in: the tests play
// the part of the session that owns the launcher.

#include "app/AppConfig.h"
#include "app/DeviceSettings.h"
#include "device/scrcpy/ScrcpyServer.h"
#include "device/scrcpy/ServerParams.h"
#include "support/ChildScenario.h"
#include "support/KorvanTestMain.h"
#include "support/SlowMachine.h"
#include "support/fake_scrcpy_server/FakeScrcpyPhone.h"
#include "support/fake_scrcpy_server/FakeScrcpyWire.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>

#include <memory>

using Calls = QList<QStringList>;

namespace {

constexpr char kSerial[] = "R58M30ABCDE";
constexpr char kJar[] = "/data/local/tmp/scrcpy-server-v3.3.4.jar";

void prepareParams(ServerParams &params, const QString &serial = QLatin1String(kSerial))
{
    params.clipboardAutosync = false;
    params.setDeviceSerial(serial);
    params.setSocketName("scrcpy_" + params.scidHex());
}

QStringList serverCommand(const ServerParams &params, const QStringList &options)
{
    return QStringList{"-s", params.deviceSerial(), "shell", QString("CLASSPATH=") + kJar, "app_process", "/",
                       "com.genymobile.scrcpy.Server", "3.3.4"}
           + options;
}

// Every tunnel opened in the call log is removed later in it.
bool everyReverseRemoved(const Calls &calls)
{
    QStringList open;
    for (const QStringList &call : calls) {
        if (call.value(2) != "reverse")
            continue;
        if (call.value(3) == "--remove")
            open.removeAll(call.value(4));
        else
            open << call.value(3);
    }
    return open.isEmpty();
}

qsizetype indexOfCall(const Calls &calls, const QStringList &prefix)
{
    for (qsizetype i = 0; i < calls.size(); ++i) {
        if (calls.at(i).mid(0, prefix.size()) == prefix)
            return i;
    }
    return -1;
}

// A reader of the phone's device messages as the session layer installs one:
// clipboard text and acknowledgements.
class TestDeviceMessageReader : public QObject
{
    Q_OBJECT
public:
    TestDeviceMessageReader(QObject *parent, QTcpSocket *socket) : QObject(parent), m_socket(socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, &TestDeviceMessageReader::read);
    }
Q_SIGNALS:
    void clipboardTextReceived(QString text);
    void clipboardAckReceived(quint64 sequence);

private:
    void read()
    {
        m_buffer += m_socket->readAll();
        for (;;) {
            const auto *p = reinterpret_cast<const unsigned char *>(m_buffer.constData());
            if (m_buffer.size() >= 9 && p[0] == FakeScrcpyWire::ClipboardAck) {
                Q_EMIT clipboardAckReceived(FakeScrcpyWire::readU64(p + 1));
                m_buffer.remove(0, 9);
            } else if (m_buffer.size() >= 5 && p[0] == FakeScrcpyWire::ClipboardText
                       && m_buffer.size() >= 5 + qsizetype(FakeScrcpyWire::readU32(p + 1))) {
                const qsizetype n = FakeScrcpyWire::readU32(p + 1);
                Q_EMIT clipboardTextReceived(QString::fromUtf8(m_buffer.mid(5, n)));
                m_buffer.remove(0, 5 + n);
            } else {
                return;
            }
        }
    }
    QTcpSocket *m_socket;
    QByteArray m_buffer;
};

// The part of a phone's session that owns the launcher: starts it, restarts
// it without codec options after their crash, confirms the fallback on the
// first video frame, and stops it.
class Owner : public QObject
{
    Q_OBJECT
public:
    explicit Owner(const QString &serial) : m_params(this) { m_serial = serial; }

    ServerParams m_params;
    QString m_serial;
    QPointer<ScrcpyServer> launcher;
    bool pendingFallback = false;
    bool probing = false;
    QString recordedFingerprint, recordedEncoder, recordedVersion;
    QByteArray video;
    bool frameSeen = false;
    int launches = 0;
    QList<int> exitCodes;

    void start()
    {
        if (launcher)
            return;
        prepareParams(m_params, m_serial);
        probing = pendingFallback;
        pendingFallback = false;
        launcher = new ScrcpyServer(this, &m_params, probing);
        ++launches;
        video.clear();
        frameSeen = false;
        connect(launcher, &ScrcpyServer::stopped, this, &Owner::handleStopped);
        connect(launcher, &ScrcpyServer::videoSocketConnected, this, [this] {
            QTcpSocket *socket = launcher->videoSocket();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                video += socket->readAll();
                readVideo();
            });
        });
        launcher->startScrcpyServer();
    }
    void stop()
    {
        pendingFallback = probing = false;
        if (!launcher)
            return;
        launcher->stopScrcpyServer();
        delete launcher;
    }

Q_SIGNALS:
    void frameDecoded();
    void ended();

private:
    // A video packet that is not configuration stands for the first decoded frame.
    void readVideo()
    {
        using namespace FakeScrcpyWire;
        if (frameSeen || video.size() < qsizetype(kVideoHeaderSize + kPacketHeaderSize))
            return;
        qsizetype offset = kVideoHeaderSize;
        while (video.size() - offset >= qsizetype(kPacketHeaderSize)) {
            const auto *p = reinterpret_cast<const unsigned char *>(video.constData() + offset);
            const quint64 flags = readU64(p);
            const qsizetype length = readU32(p + 8);
            if (!(flags & kPacketFlagConfig)) {
                frameSeen = true;
                handleFrame();
                return;
            }
            offset += kPacketHeaderSize + length;
        }
    }
    void handleFrame()
    {
        launcher->markVideoFrameDecoded();
        if (probing && !launcher->videoCodecOptionsApplied()) {
            const bool same = (recordedFingerprint.isEmpty() || recordedFingerprint == launcher->buildFingerprint())
                              && (recordedVersion.isEmpty() || recordedVersion == launcher->serverVersion());
            if (same) {
                const QString encoder = launcher->videoEncoder().isEmpty() ? recordedEncoder : launcher->videoEncoder();
                DeviceSettings::instance()->saveScrcpyVideoCodecOptionsIncompatibility(
                    m_serial, launcher->buildFingerprint(), encoder, launcher->serverVersion());
            }
            probing = false;
        }
        Q_EMIT frameDecoded();
    }
    void handleStopped(int exitCode, QProcess::ExitStatus status)
    {
        exitCodes << exitCode;
        if (launcher && !probing && launcher->isVideoCodecOptionsCrash(exitCode, status)) {
            recordedFingerprint = launcher->buildFingerprint();
            recordedEncoder = launcher->videoEncoder();
            recordedVersion = launcher->serverVersion();
            pendingFallback = true;
            launcher->deleteLater();
            launcher = nullptr;
            QTimer::singleShot(250, this, [this] {
                if (!launcher && pendingFallback)
                    start();
            });
            return;
        }
        probing = false;
        if (launcher)
            launcher->deleteLater();
        launcher = nullptr;
        Q_EMIT ended();
    }
};

struct Run
{
    ServerParams params;
    std::unique_ptr<ScrcpyServer> launcher;
    std::unique_ptr<QSignalSpy> startup;

    explicit Run(bool fallbackProbe = false)
    {
        prepareParams(params);
        launcher = std::make_unique<ScrcpyServer>(nullptr, &params, fallbackProbe);
        startup = std::make_unique<QSignalSpy>(launcher.get(), &ScrcpyServer::startupFinished);
    }
    bool started() { return !startup->isEmpty() || startup->wait(KorvanTest::scaledMs(10000)); }
    bool startupResult() const { return !startup->isEmpty() && startup->first().first().toBool(); }
};

} // namespace

// Runs where the adb of the program tree stops being executable once the
// tunnel is open, so the server's adb child cannot start.
KORVAN_SCENARIO(adbCannotStart)
{
    ServerParams params;
    prepareParams(params);
    ScrcpyServer launcher(nullptr, &params, false);
    QSignalSpy startup(&launcher, &ScrcpyServer::startupFinished);
    QSignalSpy stopped(&launcher, &ScrcpyServer::stopped);
    launcher.startScrcpyServer();
    if (!startup.wait(KorvanTest::scaledMs(10000)))
        return 10;
    QThreadPool::globalInstance()->waitForDone(KorvanTest::scaledMs(10000));
    QCoreApplication::processEvents();
    if (startup.size() != 1 || startup.first().first().toBool())
        return 11;
    return stopped.isEmpty() ? 0 : 12;
}

class TestScrcpyServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        DeviceSettings::instance()->clearScrcpyVideoCodecOptionsCompatibility(kSerial);
        ScrcpyServer::setDeviceMessageReceiverFactory({});
    }
    void cleanup() { QThreadPool::globalInstance()->waitForDone(KorvanTest::scaledMs(10000)); }

    void arguments_data()
    {
        QTest::addColumn<int>("maxSize");
        QTest::addColumn<int>("maxFps");
        QTest::addColumn<int>("bitRate");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("gamepad");
        QTest::addColumn<bool>("codecOptions");
        QTest::addColumn<QStringList>("options");
        const QString scid = "scid=001a2b3c";
        QTest::newRow("defaults") << 280 << 0 << 2000000 << false << false << true
                                  << QStringList{"video_bit_rate=2000000", "audio_codec=opus", "log_level=verbose",
                                                 "max_size=280", "stay_awake=true", scid,
                                                 "video_codec_options=i-frame-interval=60", "control=true",
                                                 "clipboard_autosync=false", "video=true", "audio=false"};
        QTest::newRow("everything") << 1080 << 60 << 0 << true << true << true
                                    << QStringList{"video_bit_rate=0", "audio_codec=opus", "log_level=verbose",
                                                   "max_size=1080", "max_fps=60", "stay_awake=true", scid,
                                                   "video_codec_options=i-frame-interval=60", "control=true",
                                                   "clipboard_autosync=false", "video=true", "audio=true",
                                                   "gamepad=uhid"};
        QTest::newRow("no limits, device defaults")
            << -5 << 0 << 4000000 << false << false << false
            << QStringList{"video_bit_rate=4000000", "audio_codec=opus", "log_level=verbose", "stay_awake=true", scid,
                           "control=true", "clipboard_autosync=false", "video=true", "audio=false"};
    }
    void arguments()
    {
        QFETCH(int, maxSize);
        QFETCH(int, maxFps);
        QFETCH(int, bitRate);
        QFETCH(bool, audio);
        QFETCH(bool, gamepad);
        QFETCH(bool, codecOptions);
        QFETCH(QStringList, options);
        ServerParams params;
        prepareParams(params);
        params.scid = 0x1a2b3c;
        params.setMaxSize(maxSize);
        params.setMaxFps(maxFps);
        params.setBitRate(bitRate);
        params.setAudio(audio);
        params.setGamepadUhidEnabled(gamepad);
        params.setKeyframeInterval(60);
        QCOMPARE(scrcpyServerArguments(params, codecOptions), serverCommand(params, options));
        params.scid = 0x7fffffff;
        QVERIFY(scrcpyServerArguments(params, codecOptions).contains("scid=7fffffff"));
    }

    // The exact adb command lines of a start and a stop, and the streams that
    // reach each socket from the phone.
    void startAndStopWithExactCommands_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::newRow("audio off") << false;
        QTest::newRow("audio on") << true;
    }
    void startAndStopWithExactCommands()
    {
        QFETCH(bool, audio);
        FakeAdb adb;
        FakeScrcpyPhone phone(adb, kSerial, {{"clipboard", "on the phone"}, {"extraConnections", 1}});
        ScrcpyServer::setDeviceMessageReceiverFactory(
            [](QObject *parent, QTcpSocket *socket) { return new TestDeviceMessageReader(parent, socket); });
        Run run;
        run.params.setAudio(audio);
        QSignalSpy video(run.launcher.get(), &ScrcpyServer::videoSocketConnected);
        QSignalSpy audioConnected(run.launcher.get(), &ScrcpyServer::audioSocketConnected);
        QSignalSpy control(run.launcher.get(), &ScrcpyServer::controlSocketConnected);
        QSignalSpy clipboard(run.launcher.get(), &ScrcpyServer::deviceClipboardTextReceived);
        QSignalSpy acks(run.launcher.get(), &ScrcpyServer::clipboardAckReceived);
        QSignalSpy output(run.launcher.get(), &ScrcpyServer::output);
        run.launcher->startScrcpyServer();
        QVERIFY(run.params.tcpPort != 0);
        QVERIFY(run.started());
        QVERIFY(run.startupResult());
        QTRY_VERIFY_WITH_TIMEOUT(!control.isEmpty(), KorvanTest::scaledMs(10000));
        QCOMPARE(video.size(), 1);
        QCOMPARE(audioConnected.size(), audio ? 1 : 0);

        const QString port = QString::number(run.params.tcpPort);
        const QString socketName = "scrcpy_" + run.params.scidHex();
        QStringList options{"video_bit_rate=2000000", "audio_codec=opus", "log_level=verbose", "max_size=280",
                            "stay_awake=true", "scid=" + run.params.scidHex(), "video_codec_options=i-frame-interval=30",
                            "control=true", "clipboard_autosync=false", "video=true",
                            audio ? "audio=true" : "audio=false"};
        QCOMPARE(adb.calls(), (Calls{{"-s", kSerial, "shell", "getprop", "ro.build.fingerprint"},
                                     {"-s", kSerial, "push", AppConfig::scrcpyServerPath(), kJar},
                                     {"-s", kSerial, "reverse", "localabstract:" + socketName, "tcp:" + port},
                                     serverCommand(run.params, options)}));
        QCOMPARE(phone.openReverses(), QStringList{socketName});

        // Each socket carries its own stream: the video header, the audio
        // codec, and device messages on the control connection.
        QTcpSocket *videoSocket = run.launcher->videoSocket();
        QTRY_VERIFY_WITH_TIMEOUT(videoSocket->bytesAvailable() >= 76, KorvanTest::scaledMs(5000));
        QCOMPARE(videoSocket->peek(76).mid(64, 4), QByteArray("h264"));
        if (audio) {
            QTRY_VERIFY_WITH_TIMEOUT(run.launcher->audioSocket()->bytesAvailable() >= 4, KorvanTest::scaledMs(5000));
            QCOMPARE(run.launcher->audioSocket()->peek(4), QByteArray("opus"));
        } else {
            QVERIFY(!run.launcher->audioSocket());
        }
        const QByteArray getClipboard("\x08\x00", 2);
        const QByteArray setClipboard("\x09\x00\x00\x00\x00\x00\x00\x00\x2a\x00\x00\x00\x00\x01x", 15);
        run.launcher->controlSocket()->write(getClipboard + setClipboard);
        QTRY_COMPARE_WITH_TIMEOUT(clipboard.size(), 1, KorvanTest::scaledMs(5000));
        QCOMPARE(clipboard.first().first().toString(), "on the phone");
        QTRY_COMPARE_WITH_TIMEOUT(acks.size(), 1, KorvanTest::scaledMs(5000));
        QCOMPARE(acks.first().first().toULongLong(), 42u);
        phone.sendClipboardText("sent by the phone");
        QTRY_COMPARE_WITH_TIMEOUT(clipboard.size(), 2, KorvanTest::scaledMs(5000));
        QCOMPARE(clipboard.last().first().toString(), "sent by the phone");

        // A connection beyond the expected ones is not kept.
        QTRY_COMPARE_WITH_TIMEOUT(phone.events("extraConnection").size(), 1, KorvanTest::scaledMs(5000));
        const QJsonObject extra = phone.events("extraConnection").first();
        QVERIFY(extra.value("refused").toBool() || extra.value("closedByPeer").toBool());

        QTRY_VERIFY_WITH_TIMEOUT(!output.isEmpty(), KorvanTest::scaledMs(5000));
        QTRY_COMPARE_WITH_TIMEOUT(run.launcher->videoEncoder(), "c2.korvan.avc.encoder", KorvanTest::scaledMs(5000));

        adb.clearCalls();
        QSignalSpy stopped(run.launcher.get(), &ScrcpyServer::stopped);
        run.launcher->stopScrcpyServer();
        QCOMPARE(adb.calls(), (Calls{{"-s", kSerial, "shell", "pkill", "-f", "com.genymobile.scrcpy.Server"},
                                     {"-s", kSerial, "reverse", "--remove", "localabstract:" + socketName}}));
        QVERIFY(phone.openReverses().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!phone.events("terminated").isEmpty() || !phone.events("exit").isEmpty(),
                                 KorvanTest::scaledMs(5000));
        QVERIFY(!run.launcher->videoSocket());
        QVERIFY(!run.launcher->controlSocket());
        QCOMPARE(stopped.size(), 0); // the owner is tearing down; nothing is reported back into that
    }

    // Roles go by arrival order alone; connections beyond the enabled streams
    // are refused.
    void socketRolesByArrivalOrder_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("control");
        QTest::addColumn<QString>("roles"); // per connection: v, a, c, or - for refused
        QTest::newRow("all three") << true << true << true << "vac-";
        QTest::newRow("audio off") << true << false << true << "vc-";
        QTest::newRow("video off") << false << true << true << "ac-";
        QTest::newRow("control only") << false << false << true << "c-";
    }
    void socketRolesByArrivalOrder()
    {
        QFETCH(bool, video);
        QFETCH(bool, audio);
        QFETCH(bool, control);
        QFETCH(QString, roles);
        FakeAdb adb;
        FakeScrcpyPhone phone(adb, kSerial);
        phone.setDelays({{"push", 300}}); // the test's connections come first
        Run run;
        run.params.video = video;
        run.params.control = control;
        run.params.setAudio(audio);
        run.launcher->startScrcpyServer();

        QList<std::shared_ptr<QTcpSocket>> clients;
        for (qsizetype i = 0; i < roles.size(); ++i) {
            auto client = std::make_shared<QTcpSocket>();
            client->connectToHost(QHostAddress::LocalHost, run.params.tcpPort);
            QVERIFY(client->waitForConnected(KorvanTest::scaledMs(5000)));
            client->write(QByteArray(1, char('0' + i)));
            QVERIFY(client->waitForBytesWritten(KorvanTest::scaledMs(5000)));
            clients << client;
        }
        for (qsizetype i = 0; i < roles.size(); ++i) {
            const QChar role = roles.at(i);
            if (role == '-') {
                QTRY_COMPARE_WITH_TIMEOUT(clients.at(i)->state(), QAbstractSocket::UnconnectedState,
                                          KorvanTest::scaledMs(5000));
                continue;
            }
            const auto assignedSocket = [&run, role] {
                return role == 'v' ? run.launcher->videoSocket()
                       : role == 'a' ? run.launcher->audioSocket()
                                     : run.launcher->controlSocket();
            };
            QTRY_VERIFY_WITH_TIMEOUT(assignedSocket(), KorvanTest::scaledMs(5000));
            QTcpSocket *assigned = assignedSocket();
            QTRY_COMPARE_WITH_TIMEOUT(assigned->bytesAvailable(), qint64(1), KorvanTest::scaledMs(5000));
            QCOMPARE(assigned->peek(1), QByteArray(1, char('0' + i)));
        }
        QVERIFY(!video || run.launcher->videoSocket());
        QVERIFY(video || !run.launcher->videoSocket());
        QVERIFY(audio || !run.launcher->audioSocket());
        // A later connection does not reach the session either.
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, run.params.tcpPort);
        QVERIFY(!late.waitForConnected(2000));
        QVERIFY(run.started());
        run.launcher->stopScrcpyServer();
        QVERIFY(everyReverseRemoved(adb.calls()));
    }

    // A stray connection that reaches the port while the run prepares takes
    // the video role once; the server's own connections then go on to the
    // roles still free instead of being handed the video role again.
    void strayConnectionDuringPreparationTakesVideoOnce()
    {
        FakeAdb adb;
        FakeScrcpyPhone phone(adb, kSerial);
        phone.setDelays({{"push", 300}});
        Run run;
        run.params.setAudio(false);
        QSignalSpy video(run.launcher.get(), &ScrcpyServer::videoSocketConnected);
        QSignalSpy control(run.launcher.get(), &ScrcpyServer::controlSocketConnected);
        run.launcher->startScrcpyServer();

        QTcpSocket stray;
        stray.connectToHost(QHostAddress::LocalHost, run.params.tcpPort);
        QVERIFY(stray.waitForConnected(KorvanTest::scaledMs(5000)));
        stray.write("s");
        QVERIFY(stray.waitForBytesWritten(KorvanTest::scaledMs(5000)));
        QTRY_VERIFY_WITH_TIMEOUT(run.launcher->videoSocket(), KorvanTest::scaledMs(5000));
        QCOMPARE(video.size(), 1);
        QVERIFY(run.started());
        QVERIFY(run.startupResult());

        // The server's first connection is the only other one taken (the
        // server then ends, its control connection refused).
        QTRY_COMPARE_WITH_TIMEOUT(control.size(), 1, KorvanTest::scaledMs(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!phone.events("started").isEmpty(), KorvanTest::scaledMs(5000));
        QCOMPARE(video.size(), 1);
        QTcpSocket *videoSocket = run.launcher->videoSocket();
        QVERIFY(videoSocket);
        QTRY_COMPARE_WITH_TIMEOUT(videoSocket->bytesAvailable(), qint64(1), KorvanTest::scaledMs(5000));
        QCOMPARE(videoSocket->peek(1), QByteArray("s"));
        run.launcher->stopScrcpyServer();
    }

    // A launcher that never ran still ends a server and a tunnel that an
    // earlier run on the phone left behind.
    void stopWithoutARunClearsWhatAnEarlierRunLeft()
    {
        FakeAdb adb;
        FakeScrcpyPhone phone(adb, kSerial);
        ServerParams params;
        prepareParams(params);
        {
            ScrcpyServer earlier(nullptr, &params, false);
            QSignalSpy control(&earlier, &ScrcpyServer::controlSocketConnected);
            earlier.startScrcpyServer();
            QVERIFY(control.wait(KorvanTest::scaledMs(10000)));
        } // deleted without a stop
        const QString socketName = "scrcpy_" + params.scidHex();
        QCOMPARE(phone.openReverses(), QStringList{socketName});

        adb.clearCalls();
        ScrcpyServer launcher(nullptr, &params, false);
        launcher.stopScrcpyServer();
        QCOMPARE(adb.calls(), (Calls{{"-s", kSerial, "shell", "pkill", "-f", "com.genymobile.scrcpy.Server"},
                                     {"-s", kSerial, "reverse", "--remove", "localabstract:" + socketName}}));
        QVERIFY(phone.openReverses().isEmpty());

        // Without launch parameters there is no phone to address.
        adb.clearCalls();
        ScrcpyServer unaddressed(nullptr, nullptr, false);
        unaddressed.stopScrcpyServer();
        QVERIFY(adb.calls().isEmpty());
    }

    // A phone whose encoder crashes on the codec options: the owner restarts
    // without them, confirms on the first frame, and the cache keeps the
    // answer for later starts until the phone's encoder changes.
    void codecOptionsCrashThenFallback()
    {
        FakeAdb adb;
        FakeScrcpyPhone phone(adb, kSerial, {{"crashOnCodecOptions", true}, {"videoEncoder", "OMX.vendor.avc"},
                                             {"defaultVideoEncoder", "c2.android.avc.encoder"}});
        Owner owner(kSerial);
        QSignalSpy frames(&owner, &Owner::frameDecoded);
        owner.start();
        QVERIFY(frames.wait(KorvanTest::scaledMs(15000)));
        QCOMPARE(owner.launches, 2);
        QCOMPARE(owner.exitCodes, QList<int>{134});
        QCOMPARE(owner.recordedEncoder, "OMX.vendor.avc");
        QCOMPARE(owner.recordedFingerprint, FakeScrcpyPhone::kDefaultFingerprint);
        QVERIFY(!owner.launcher->videoCodecOptionsApplied());

        const QList<QJsonObject> starts = phone.events("started");
        QCOMPARE(starts.size(), 2);
        QVERIFY(starts.at(0).value("options").toObject().contains("video_codec_options"));
        QVERIFY(!starts.at(1).value("options").toObject().contains("video_codec_options"));

        QString encoder;
        QVERIFY(DeviceSettings::instance()->findScrcpyVideoCodecOptionsCompatibility(
            kSerial, FakeScrcpyPhone::kDefaultFingerprint, "3.3.4", &encoder));
        QCOMPARE(encoder, "c2.android.avc.encoder");
        QFile file(DeviceSettings::nicknameFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject entry = QJsonDocument::fromJson(file.readAll())
                                      .object()
                                      .value("scrcpy_video_codec_options_compatibility")
                                      .toObject()
                                      .value(kSerial)
                                      .toObject();
        QCOMPARE(entry, (QJsonObject{{"buildFingerprint", FakeScrcpyPhone::kDefaultFingerprint},
                                     {"videoEncoder", "c2.android.avc.encoder"},
                                     {"scrcpyVersion", "3.3.4"}}));
        owner.stop();

        // The next start uses the cache: no options, no crash, first frame.
        frames.clear();
        owner.start();
        QVERIFY(frames.wait(KorvanTest::scaledMs(15000)));
        QCOMPARE(owner.launches, 3);
        QVERIFY(!owner.launcher->videoCodecOptionsApplied());
        QCOMPARE(phone.events("started").size(), 3);
        QVERIFY(!phone.events("started").last().value("options").toObject().contains("video_codec_options"));
        QTRY_COMPARE_WITH_TIMEOUT(owner.launcher->videoEncoder(), "c2.android.avc.encoder", KorvanTest::scaledMs(5000));
        QVERIFY(DeviceSettings::instance()->findScrcpyVideoCodecOptionsCompatibility(
            kSerial, FakeScrcpyPhone::kDefaultFingerprint, "3.3.4", nullptr));
        owner.stop();

        // After a system update the entry no longer matches: options again.
        phone.setFingerprint("korvan/fake_phone/fake:15/AP3A.241005.015/2:user/release-keys");
        phone.setBehaviour({{"videoEncoder", "OMX.vendor.avc"}});
        frames.clear();
        owner.start();
        QVERIFY(frames.wait(KorvanTest::scaledMs(15000)));
        QVERIFY(owner.launcher->videoCodecOptionsApplied());
        owner.stop();
        QVERIFY(everyReverseRemoved(adb.calls()));
        QVERIFY(phone.openReverses().isEmpty());
    }

    // A cached start whose phone now reports another encoder drops the entry once.
    void changedEncoderInvalidatesTheCache()
    {
        FakeAdb adb;
        FakeScrcpyPhone phone(adb, kSerial, {{"defaultVideoEncoder", "c2.new.encoder"}});
        DeviceSettings::instance()->saveScrcpyVideoCodecOptionsIncompatibility(
            kSerial, FakeScrcpyPhone::kDefaultFingerprint, "c2.old.encoder", "3.3.4");
        Run run;
        run.launcher->startScrcpyServer();
        QVERIFY(run.started() && run.startupResult());
        QVERIFY(!run.launcher->videoCodecOptionsApplied());
        QTRY_COMPARE_WITH_TIMEOUT(run.launcher->videoEncoder(), "c2.new.encoder", KorvanTest::scaledMs(10000));
        QVERIFY(!DeviceSettings::instance()->findScrcpyVideoCodecOptionsCompatibility(
            kSerial, FakeScrcpyPhone::kDefaultFingerprint, "3.3.4", nullptr));
        run.launcher->stopScrcpyServer();
    }

    // Stopping (or deleting) the launcher while it prepares launches nothing
    // and leaves no tunnel behind, wherever the preparation was.
    void stopDuringPreparation_data()
    {
        QTest::addColumn<QString>("slowStep");
        QTest::addColumn<bool>("destroy");
        for (const char *step : {"getprop", "push", "reverse"}) {
            QTest::addRow("stop during %s", step) << QString(step) << false;
            QTest::addRow("delete during %s", step) << QString(step) << true;
        }
    }
    void stopDuringPreparation()
    {
        QFETCH(QString, slowStep);
        QFETCH(bool, destroy);
        FakeAdb adb;
        FakeScrcpyPhone phone(adb, kSerial);
        phone.setDelays({{slowStep, 400}});
        Run run;
        run.launcher->startScrcpyServer();
        // Let the preparation reach the slow step.
        QTRY_VERIFY_WITH_TIMEOUT(
            indexOfCall(adb.calls(), {"-s", kSerial, slowStep == "getprop" ? "shell" : slowStep}) >= 0,
            KorvanTest::scaledMs(5000));
        if (destroy)
            run.launcher.reset();
        else
            run.launcher->stopScrcpyServer();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(KorvanTest::scaledMs(10000)));
        QCoreApplication::processEvents();

        const Calls calls = adb.calls();
        QCOMPARE(indexOfCall(calls, {"-s", kSerial, "shell", "CLASSPATH=" + QString(kJar)}), -1);
        QCOMPARE(indexOfCall(calls, {"-s", kSerial, "shell", "pkill"}), -1);
        QStringList log;
        for (const QStringList &call : calls)
            log << call.join(' ');
        QVERIFY2(everyReverseRemoved(calls), qPrintable(log.join('\n')));
        QVERIFY(phone.openReverses().isEmpty());
        QVERIFY(run.startup->isEmpty());
        QVERIFY(phone.events("started").isEmpty());
    }

    void startupFailures_data()
    {
        QTest::addColumn<QStringList>("failingCall");
        QTest::addColumn<bool>("reverseTried");
        QTest::newRow("push fails") << QStringList{"-s", kSerial, "push"} << false;
        QTest::newRow("tunnel fails") << QStringList{"-s", kSerial, "reverse"} << true;
    }
    void startupFailures()
    {
        QFETCH(QStringList, failingCall);
        QFETCH(bool, reverseTried);
        FakeAdb adb;
        FakeScrcpyPhone phone(adb, kSerial);
        adb.on(failingCall, "", 1, "adb: error: device offline");
        Run run;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(reverseTried ? "reverse failed" : "push failed"));
        run.launcher->startScrcpyServer();
        QVERIFY(run.started());
        QVERIFY(!run.startupResult());
        const Calls calls = adb.calls();
        QCOMPARE(indexOfCall(calls, {"-s", kSerial, "reverse"}) >= 0, reverseTried);
        QCOMPARE(indexOfCall(calls, {"-s", kSerial, "shell", "CLASSPATH=" + QString(kJar)}), -1);
    }

    // A launcher serves one run: another start while preparing does nothing,
    // one after it fails.
    void oneRunPerLauncher()
    {
        FakeAdb adb;
        FakeScrcpyPhone phone(adb, kSerial);
        Run run;
        run.launcher->startScrcpyServer();
        run.launcher->startScrcpyServer();
        QVERIFY(run.started());
        QCOMPARE(run.startup->size(), 1);
        QVERIFY(run.startupResult());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("listen failed"));
        run.launcher->startScrcpyServer();
        QCOMPARE(run.startup->size(), 2);
        QCOMPARE(run.startup->last().first().toBool(), false);
        QTRY_COMPARE_WITH_TIMEOUT(phone.events("started").size(), 1, KorvanTest::scaledMs(5000));
        run.launcher->stopScrcpyServer();
    }

    // The server ending by itself is reported with its exit code.
    void serverEndIsReported()
    {
        FakeAdb adb;
        FakeScrcpyPhone phone(adb, kSerial);
        Run run;
        QSignalSpy control(run.launcher.get(), &ScrcpyServer::controlSocketConnected);
        QSignalSpy stopped(run.launcher.get(), &ScrcpyServer::stopped);
        QSignalSpy output(run.launcher.get(), &ScrcpyServer::output);
        run.launcher->startScrcpyServer();
        QVERIFY(control.wait(KorvanTest::scaledMs(10000)));
        phone.exitServer(3, {"[server] ERROR: Capture/encoding error: encoder died"});
        QVERIFY(stopped.wait(KorvanTest::scaledMs(10000)));
        QCOMPARE(stopped.first().at(0).toInt(), 3);
        QCOMPARE(stopped.first().at(1).value<QProcess::ExitStatus>(), QProcess::NormalExit);
        QVERIFY(!run.launcher->isVideoCodecOptionsCrash(3, QProcess::NormalExit));
        QByteArray all;
        for (const QList<QVariant> &chunk : output)
            all += chunk.first().toByteArray();
        QVERIFY(all.contains("[server] ERROR: Capture/encoding error: encoder died\n"));
        run.launcher->stopScrcpyServer();
    }

    // An owner that stops again from the stop's own disconnection signals,
    // and deletes the launcher when the server ends, is neither re-entered
    // nor made to delete twice.
    void stopIsNotReentered()
    {
        FakeAdb adb;
        FakeScrcpyPhone phone(adb, kSerial);
        QObject owner;
        ServerParams params;
        prepareParams(params);
        QPointer<ScrcpyServer> launcher = new ScrcpyServer(&owner, &params, false);
        QSignalSpy control(launcher.data(), &ScrcpyServer::controlSocketConnected);
        launcher->startScrcpyServer();
        QVERIFY(control.wait(KorvanTest::scaledMs(10000)));

        int deletions = 0;
        int disconnections = 0;
        connect(launcher.data(), &ScrcpyServer::destroyed, &owner, [&] { ++deletions; });
        const auto stopAgain = [&] {
            ++disconnections;
            if (launcher)
                launcher->stopScrcpyServer();
        };
        connect(launcher.data(), &ScrcpyServer::videoSocketDisconnected, &owner, stopAgain);
        connect(launcher.data(), &ScrcpyServer::controlSocketDisconnected, &owner, stopAgain);
        connect(launcher.data(), &ScrcpyServer::stopped, &owner, [&] { delete launcher.data(); });
        launcher->stopScrcpyServer();
        QCOMPARE(disconnections, 2);
        QVERIFY(launcher);
        delete launcher.data();
        QCOMPARE(deletions, 1);
        QVERIFY(phone.openReverses().isEmpty());
    }

    void adbThatCannotStartFailsTheStartup()
    {
        // A program tree of its own, whose adb answers the preparation and
        // then loses its execute permission.
        QTemporaryDir tree;
        QVERIFY(QDir().mkpath(tree.filePath("bin/third_party/adb/linux")));
        QVERIFY(QDir().mkpath(tree.filePath("Resources/third_party")));
        const QString program = tree.filePath("bin/tst_scrcpyserver");
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QFile archive(tree.filePath("Resources/third_party/scrcpy-server-v3.3.4"));
        QVERIFY(archive.open(QIODevice::WriteOnly));
        archive.write("archive");
        archive.close();
        QFile script(tree.filePath("bin/third_party/adb/linux/adb"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "echo \"$*\" >> \"$0.log\"\n"
                     "case \"$3\" in\n"
                     "  shell) echo fake/fingerprint ;;\n"
                     "  push) echo '1 file pushed' ;;\n"
                     "  reverse) [ \"$4\" = --remove ] || chmod a-x \"$0\" ;;\n"
                     "esac\n"
                     "exit 0\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_FORCE_STDERR_LOGGING", "1");
        child.setProcessEnvironment(environment);
        child.start(program, {"--korvan-scenario", "adbCannotStart"});
        QVERIFY(child.waitForFinished(KorvanTest::scaledMs(30000)));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(child.readAllStandardError().contains("adb start failed"));
        QFile log(script.fileName() + ".log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll().count("reverse localabstract:"), 1);
    }
};

KORVAN_TEST_MAIN(TestScrcpyServer)
#include "tst_scrcpyserver.moc"
