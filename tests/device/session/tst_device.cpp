// A phone's session against the fake adb and the phone-side server stand-in:
// start, decoded frames, a touch reaching the phone, clipboard messages from
// the phone, stop, restart, stops at every point of the start, the server's
// end in the middle of a session, and many start/stop cycles.

#include "device/control/Controller.h"
#include "device/record/MediaRecorder.h"
#include "device/scrcpy/ScrcpyServer.h"
#include "device/scrcpy/ServerParams.h"
#include "device/session/Device.h"
#include "support/PhoneSession.h"
#include "app/KorvanLogging.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace {

using namespace DeviceTest;

} // namespace

class TestDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { settleDeviceWork(); }

    // The whole road: frames of the right size, a touch at the stand-in's
    // control socket, clipboard text and acknowledgements from the phone,
    // stop and restart.
    void sessionMirrorsControlsAndRestarts_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::newRow("video only") << false;
        QTest::newRow("with audio") << true;
    }
    void sessionMirrorsControlsAndRestarts()
    {
        QFETCH(bool, audio);
        PhoneSession session;
        auto &[adb, phone, device, watcher] = session;
        device.serverParamsSmallView()->setAudio(audio);
        QSignalSpy running(&device, &Device::runningChanged);
        QSignalSpy controllerChanged(&device, &Device::controllerChanged);
        QSignalSpy sizeChanged(&device, &Device::frameSizeChanged);
        QSignalSpy clearFrame(&device, &Device::clearVideoFrameRequested);
        QSignalSpy clipboard(&device, &Device::deviceClipboardTextReceived);
        QSignalSpy acks(&device, &Device::clipboardAckReceived);

        QCOMPARE(device.latestFrameSnapshot().stamp, 0);
        device.startScrcpySession();
        QVERIFY(device.running());
        QCOMPARE(running.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(watcher.frames >= 3, kWaitMs);
        QCOMPARE(watcher.lastSize, kGridFrame);
        QVERIFY(watcher.lumaVaries);
        QCOMPARE(device.frameSize(), kGridFrame);
        QCOMPARE(sizeChanged.size(), 1);

        const DeviceMirrorFrameSnapshot snapshot = device.latestFrameSnapshot();
        QVERIFY(snapshot.stamp >= 1);
        QCOMPARE(snapshot.image.size(), kGridFrame);
        QCOMPARE(snapshot.image.format(), QImage::Format_RGB888);
        AVFrame *clone = device.cloneLatestDecodedFrame();
        QVERIFY(clone);
        QCOMPARE(QSize(clone->width, clone->height), kGridFrame);
        av_frame_free(&clone);

        const QJsonObject options = phone.events("started").last().value("options").toObject();
        QCOMPARE(options.value("audio").toString(), audio ? "true" : "false");
        QCOMPARE(options.value("clipboard_autosync").toString(), "false");
        QCOMPARE(options.value("scid").toString(), device.serverParamsSmallView()->scidHex());

        // A press and release in the middle of a 240 x 560 view land in the
        // middle of the 120 x 280 frame.
        QTRY_VERIFY_WITH_TIMEOUT(device.controller(), kWaitMs);
        QCOMPARE(controllerChanged.size(), 1);
        device.setShowSize(QSize(240, 560));
        device.controller()->handleMouseEventWithSize(2, 120, 280, 1, 1, 240, 560);
        device.controller()->handleMouseEventWithSize(3, 120, 280, 1, 0, 240, 560);
        QTRY_COMPARE_WITH_TIMEOUT(phoneTouches(phone).size(), 2, kWaitMs);
        const QList<PhoneTouch> touches = phoneTouches(phone);
        QCOMPARE(touches.at(0).action, 0);
        QCOMPARE(touches.at(1).action, 1);
        QCOMPARE(touches.at(0).pointer, touches.at(1).pointer);
        for (const PhoneTouch &touch : touches) {
            QCOMPARE(QPoint(touch.x, touch.y), QPoint(60, 140));
            QCOMPARE(QSize(touch.width, touch.height), kGridFrame);
        }

        phone.sendClipboardText("copied on the phone");
        QTRY_COMPARE_WITH_TIMEOUT(clipboard.size(), 1, kWaitMs);
        QCOMPARE(clipboard.first().first().toString(), "copied on the phone");
        QVERIFY(device.deviceClipboardCacheValid());
        QCOMPARE(device.deviceClipboardCache(), "copied on the phone");
        QCOMPARE(QGuiApplication::clipboard()->text(), "copied on the phone");
        phone.sendClipboardAck(77);
        QTRY_COMPARE_WITH_TIMEOUT(acks.size(), 1, kWaitMs);
        QCOMPARE(acks.first().first().toULongLong(), 77u);

        const QPointer<Controller> oldController = device.controller();
        const qint64 firstSessionStamp = device.latestFrameSnapshot().stamp;
        device.stopScrcpySession();
        QVERIFY(!device.running());
        QCOMPARE(running.size(), 2);
        QCOMPARE(clearFrame.size(), 1);
        QVERIFY(!device.controller());
        QCOMPARE(controllerChanged.size(), 2);
        QCOMPARE(device.latestFrameSnapshot().stamp, 0);
        QVERIFY(!device.cloneLatestDecodedFrame());
        QTRY_VERIFY(!oldController);
        QTRY_VERIFY_WITH_TIMEOUT(!phone.events("terminated").isEmpty() || !phone.events("exit").isEmpty(), kWaitMs);
        QTRY_VERIFY(phone.openReverses().isEmpty());

        // A restart after the stop: the delayed start mirrors again, and the
        // frame count of the new decoder starts again from 1.
        const int framesBefore = watcher.frames;
        device.restartScrcpySession();
        QVERIFY(!device.running());
        QTRY_VERIFY_WITH_TIMEOUT(device.running(), KorvanTest::scaledMs(3000));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.frames > framesBefore, kWaitMs);
        const qint64 restartedStamp = device.latestFrameSnapshot().stamp;
        QVERIFY(restartedStamp >= 1);
        QVERIFY2(restartedStamp < firstSessionStamp, "the stamp counts this session's frames only");
        QTRY_VERIFY_WITH_TIMEOUT(device.controller(), kWaitMs);
        QCOMPARE(phone.events("started").size(), 2);
        // Sessions of the same set use the same socket name.
        QCOMPARE(phone.events("started").at(1).value("options").toObject().value("scid"), options.value("scid"));
        device.stopScrcpySession();
        QVERIFY(!device.running());

        QCOMPARE(device.installedPackages(), (QStringList{"com.a.app", "com.b.app"}));
    }

    // Stops at each point of the start: while the run is prepared, once the
    // server was launched, and after the video arrived but before control.
    // Nothing is left behind and the next start works.
    void stopDuringStartup_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("preparing") << "preparing";
        QTest::newRow("launched") << "launched";
        QTest::newRow("video connected") << "video";
    }
    void stopDuringStartup()
    {
        QFETCH(QString, when);
        PhoneSession session;
        auto &[adb, phone, device, watcher] = session;

        device.startScrcpySession();
        QPointer<ScrcpyServer> launcher = device.scrcpyServer();
        QVERIFY(launcher);
        if (when == "launched") {
            QSignalSpy startup(launcher.data(), &ScrcpyServer::startupFinished);
            QVERIFY(startup.wait(kWaitMs));
            QCOMPARE(startup.first().first().toBool(), true);
        } else if (when == "video") {
            // Stopped from inside the launcher's own video signal, once the
            // pipeline stands and before the control connection is taken.
            bool controlNotYetTaken = false;
            connect(launcher.data(), &ScrcpyServer::videoSocketConnected, &device, [&] {
                controlNotYetTaken = !device.controller();
                device.stopScrcpySession();
            });
            QTRY_VERIFY_WITH_TIMEOUT(!device.running(), kWaitMs);
            QVERIFY(controlNotYetTaken);
        }
        device.stopScrcpySession();
        QVERIFY(!device.running());
        QTRY_VERIFY(!launcher);
        QVERIFY(!device.controller());
        QCOMPARE(device.latestFrameSnapshot().stamp, 0);
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        QTRY_VERIFY(phone.openReverses().isEmpty());

        QVERIFY(session.mirror());
        QCOMPARE(watcher.lastSize, kGridFrame);
        device.stopScrcpySession();
    }

    // The server ending in the middle of a session (a crash, or the server
    // closing its connections): the session goes idle, its pipeline and
    // Controller go, a pending capture error is shown, and a new start works.
    void serverEndsMidSession_data()
    {
        QTest::addColumn<QJsonObject>("command");
        QTest::addColumn<QString>("message");
        QTest::newRow("crash") << QJsonObject{{"exit", 139}} << QString();
        QTest::newRow("server error shown at once")
            << QJsonObject{{"exit", 1}, {"output", QJsonArray{"[server] ERROR: Something broke", "[server] ERROR: more"}}}
            << "Something broke";
    }
    void serverEndsMidSession()
    {
        QFETCH(QJsonObject, command);
        QFETCH(QString, message);
        PhoneSession session;
        auto &[adb, phone, device, watcher] = session;
        QSignalSpy messages(&device, &Device::deviceMessage);
        QSignalSpy clearFrame(&device, &Device::clearVideoFrameRequested);

        QVERIFY(session.mirror());
        const QPointer<Controller> controller = device.controller();
        phone.send(command);
        QTRY_VERIFY_WITH_TIMEOUT(!device.running(), kWaitMs);
        QVERIFY(!device.controller());
        QCOMPARE(clearFrame.size(), 1);
        QCOMPARE(device.latestFrameSnapshot().stamp, 0);
        QTRY_VERIFY(!controller);
        if (message.isEmpty()) {
            QCOMPARE(messages.size(), 0);
        } else {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.first().at(0).toString(), message);
            QCOMPARE(messages.first().at(1).toString(), "error");
            QCOMPARE(messages.first().at(2).toInt(), Device::kErrorTimeoutMs);
        }

        const int framesBefore = watcher.frames;
        device.startScrcpySession();
        QTRY_VERIFY_WITH_TIMEOUT(watcher.frames > framesBefore && device.controller(), kWaitMs);
        // The device goes while it mirrors: its destruction ends the session.
    }

    // A capture error is shown only when the server ends without a picture
    // after it; a server error is shown once, and later output is ignored.
    void serverErrorsShown()
    {
        FakeAdb adb;
        Device device(nullptr, nullptr, kSerial);
        QSignalSpy messages(&device, &Device::deviceMessage);
        const QByteArray captureError = "[server] INFO: x\n[server] ERROR: Capture/encoding error: encoder died\n";

        device.handleServerOutput(captureError);
        device.handleServerStopped(1, QProcess::NormalExit);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().at(0).toString(), "Capture/encoding error: encoder died");
        QCOMPARE(messages.first().at(1).toString(), "error");

        device.handleServerOutput(captureError);
        AVFrame *frame = av_frame_alloc();
        frame->width = 16;
        frame->height = 16;
        frame->format = AV_PIX_FMT_YUV420P;
        QCOMPARE(av_frame_get_buffer(frame, 0), 0);
        device.handleDecodedVideoFrame(frame);
        device.handleServerStopped(1, QProcess::NormalExit);
        QCOMPARE(messages.size(), 1);

        device.handleServerOutput("[server] ERROR: first\n[server] ERROR: second\n");
        device.handleServerOutput("[server] ERROR: later\n");
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.last().at(0).toString(), "first");
        device.handleServerStopped(1, QProcess::NormalExit);
        QCOMPARE(messages.size(), 2);
    }

    // One connection dropping in the middle of a session: its part of the
    // pipeline goes at once (the Controller with the control connection,
    // everything with the video connection) while the run itself goes on
    // until the server ends, which the stand-in does when it loses a stream.
    void connectionLost_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("control") << "control";
        QTest::newRow("video") << "video";
    }
    void connectionLost()
    {
        QFETCH(QString, which);
        PhoneSession session;
        auto &[adb, phone, device, watcher] = session;
        QSignalSpy lost(&device, &Device::controlChannelDisconnected);
        QVERIFY(session.mirror());
        const QPointer<Controller> controller = device.controller();
        ScrcpyServer *launcher = device.scrcpyServer();
        QTcpSocket *socket = which == "control" ? launcher->controlSocket() : launcher->videoSocket();
        socket->abort();
        QVERIFY(device.running());
        QVERIFY(!device.controller());
        QCOMPARE(lost.size(), which == "control" ? 1 : 0);
        QCOMPARE(device.latestFrameSnapshot().stamp == 0, which == "video");
        QTRY_VERIFY(!controller);
        QTRY_VERIFY_WITH_TIMEOUT(!device.running(), kWaitMs);
        QCOMPARE(device.latestFrameSnapshot().stamp, 0);
    }

    // Many sessions in a row, stopped at varying points, with no crash and
    // (under the address sanitizer) no leak; the last one still mirrors.
    void manyStartStopCycles()
    {
        PhoneSession session;
        auto &[adb, phone, device, watcher] = session;
        QElapsedTimer clock;
        clock.start();
        for (int cycle = 0; cycle < 100; ++cycle) {
            device.startScrcpySession();
            QVERIFY(device.running());
            if (cycle % 50 == 49) {
                const int before = watcher.frames;
                QTRY_VERIFY_WITH_TIMEOUT(watcher.frames > before && device.controller(), kWaitMs);
            } else if (cycle % 10 == 9) {
                QSignalSpy startup(device.scrcpyServer(), &ScrcpyServer::startupFinished);
                QVERIFY(startup.wait(kWaitMs));
            } else if (cycle % 2 == 1) {
                QCoreApplication::processEvents();
            }
            device.stopScrcpySession();
            QVERIFY(!device.running());
            QVERIFY(!device.controller());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        qInfo() << "100 start/stop cycles took" << clock.elapsed() << "ms";
        const int before = watcher.frames;
        device.startScrcpySession();
        QTRY_VERIFY_WITH_TIMEOUT(watcher.frames > before, kWaitMs);
        device.stopScrcpySession();
        QTRY_VERIFY(phone.openReverses().isEmpty());
    }

    // The picture reaches callers on other threads and later: a snapshot
    // delivered on the context's thread, never one of a session that ended
    // meanwhile; screenshots with their busy flag.
    void snapshotsAndScreenshots()
    {
        PhoneSession session;
        auto &[adb, phone, device, watcher] = session;
        QSignalSpy messages(&device, &Device::deviceMessage);
        device.takeScreenshot();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().at(0).toString(), "Not Connected");
        QVERIFY(!device.isScreenShotting());

        QObject context;
        QList<DeviceMirrorFrameSnapshot> delivered;
        auto keep = [&delivered](const DeviceMirrorFrameSnapshot &snapshot) { delivered << snapshot; };
        requestDeviceFrameSnapshot(nullptr, &context, keep);
        QTRY_COMPARE(delivered.size(), 1);
        QCOMPARE(delivered.last().stamp, 0);

        QVERIFY(session.mirror());
        // From a worker thread, through the blocking hand-over.
        // The main thread's events keep running while it waits; the join, which
        // the thread sanitizer sees (QThread's wait ends inside QtCore), comes
        // once the worker is done.
        DeviceMirrorFrameSnapshot fromWorker;
        std::atomic<bool> workerDone{false};
        std::thread worker([&] {
            fromWorker = device.latestFrameSnapshot();
            workerDone.store(true, std::memory_order_release);
        });
        QTRY_VERIFY(workerDone.load(std::memory_order_acquire));
        worker.join();
        QVERIFY(fromWorker.stamp >= 1);
        QCOMPARE(fromWorker.image.size(), kGridFrame);

        device.requestFrameSnapshot(&context, keep);
        QTRY_COMPARE(delivered.size(), 2);
        QVERIFY(delivered.last().stamp >= 1);
        QCOMPARE(delivered.last().image.size(), kGridFrame);

        // The session stops before the delivery: an empty snapshot.
        device.requestFrameSnapshot(&context, keep);
        device.stopScrcpySession();
        QTest::qWait(100);
        QVERIFY(delivered.size() == 2 || (delivered.size() == 3 && delivered.last().stamp == 0));

        // A context gone before the delivery: no call at all.
        QVERIFY(session.mirror());
        const qsizetype before = delivered.size();
        auto *shortLived = new QObject;
        device.requestFrameSnapshot(shortLived, keep);
        delete shortLived;
        QTest::qWait(100);
        QCOMPARE(delivered.size(), before);

        QSignalSpy busy(&device, &Device::isScreenShottingChanged);
        QSignalSpy action(&device, &Device::deviceActionMessage);
        device.takeScreenshot();
        QVERIFY(device.isScreenShotting());
        device.takeScreenshot();
        QTRY_VERIFY_WITH_TIMEOUT(!device.isScreenShotting(), kWaitMs);
        QCOMPARE(busy.size(), 2);
        QCOMPARE(action.size(), 1);
        QCOMPARE(action.first().at(0).toString(), "Screenshot Saved");
        const QString folder = action.first().at(4).toString();
        QCOMPARE(QDir(folder).entryList({"*.jpg"}, QDir::Files).size(), 1);
        device.stopScrcpySession();
    }

    // A recording started and stopped through the phone: the readers feed
    // its recorder, and the file FFmpeg reads back holds the phone's video.
    void recordsThroughTheRecorder()
    {
        PhoneSession session;
        auto &[adb, phone, device, watcher] = session;
        QVERIFY(device.videoRecorder());
        device.startRecord();
        QVERIFY(!device.videoRecorder()->isRecording());

        QVERIFY(session.mirror());
        QSignalSpy recording(device.videoRecorder(), &MediaRecorder::isRecordingChanged);
        device.startRecord();
        QTRY_VERIFY_WITH_TIMEOUT(device.videoRecorder()->isRecording(), kWaitMs);
        const int framesAtStart = watcher.frames;
        QVERIFY(QTest::qWaitFor([&] { return watcher.frames >= framesAtStart + 20; }, kWaitMs));
        device.stopRecord();
        // Announced once when the file opens and once when it is complete.
        QTRY_VERIFY_WITH_TIMEOUT(recording.size() >= 2, kWaitMs);
        QVERIFY(!device.videoRecorder()->isRecording());
        const QString file = device.videoRecorder()->lastOutputPath();
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));

        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                                "stream=codec_name,nb_read_packets", "-of", "csv=p=0", file});
        QVERIFY(probe.waitForFinished(kWaitMs));
        const QList<QByteArray> fields = probe.readAllStandardOutput().trimmed().split(',');
        QCOMPARE(fields.value(0), QByteArray("h264"));
        QVERIFY(fields.value(1).toInt() > 0);
        device.stopScrcpySession();
    }

    // A phone destroyed while it records finishes the file first.
    void destroyedWhileRecording()
    {
        auto session = std::make_unique<PhoneSession>();
        QVERIFY(session->mirror());
        session->device.startRecord();
        QTRY_VERIFY_WITH_TIMEOUT(session->device.videoRecorder()->isRecording(), kWaitMs);
        QPointer<MediaRecorder> recorder = session->device.videoRecorder();
        session.reset();
        QVERIFY(recorder.isNull());
    }

    // Which parameter set a session uses: the big view's own set and socket
    // name, with the grid's audio choice; a big-view switch restarts even
    // with the value already set, and a stop does not cancel the pending
    // start of a restart.
    void parameterSetsAndViewSwitch()
    {
        PhoneSession session;
        auto &[adb, phone, device, watcher] = session;
        QCOMPARE(device.serverParamsBigView()->maxSize(), 720);
        QCOMPARE(device.serverParamsBigView()->maxFps(), 30);
        QCOMPARE(device.serverParamsBigView()->bitRate(), 4000000);
        QCOMPARE(device.providerServerParamsBigView()->maxSize(), 720);
        QCOMPARE(device.serverParamsSmallView()->maxSize(), 280);

        device.serverParamsSmallView()->setAudio(true);
        device.serverParamsBigView()->setAudio(false);
        QSignalSpy bigView(&device, &Device::isBigViewChanged);
        device.setIsBigViewNoRestart(true);
        QCOMPARE(bigView.size(), 1);
        QVERIFY(!device.running());
        QCOMPARE(device.currentServerParams(), device.serverParamsBigView());
        // Viewers without settings of their own leave the view sets in use.
        device.setProviderSettingsActive(true);
        QCOMPARE(device.sessionServerParams(), device.serverParamsBigView());

        device.startScrcpySession();
        QTRY_COMPARE_WITH_TIMEOUT(phone.events("started").size(), 1, kWaitMs);
        const QJsonObject big = phone.events("started").last().value("options").toObject();
        QCOMPARE(big.value("scid").toString(), device.serverParamsBigView()->scidHex());
        QCOMPARE(big.value("max_size").toString(), "720");
        QCOMPARE(big.value("audio").toString(), "true");
        QCOMPARE(device.serverParamsBigView()->socketName(), "scrcpy_" + device.serverParamsBigView()->scidHex());
        QVERIFY(device.serverParamsSmallView()->socketName().isEmpty());

        // The same value again still restarts, about a second later.
        QElapsedTimer clock;
        clock.start();
        device.setIsBigView(true);
        QCOMPARE(bigView.size(), 2);
        QVERIFY(!device.running());
        device.stopScrcpySession();
        QTRY_VERIFY_WITH_TIMEOUT(device.running(), KorvanTest::scaledMs(3000));
        QVERIFY(clock.elapsed() >= Device::kRestartDelayMs - 50);
        QTRY_COMPARE_WITH_TIMEOUT(phone.events("started").size(), 2, kWaitMs);
        QCOMPARE(phone.events("started").last().value("options").toObject().value("scid"), big.value("scid"));
        device.stopScrcpySession();

        // Back to the grid: its own set, socket name and audio.
        device.setIsBigView(false);
        QTRY_COMPARE_WITH_TIMEOUT(phone.events("started").size(), 3, kWaitMs);
        const QJsonObject grid = phone.events("started").last().value("options").toObject();
        QCOMPARE(grid.value("scid").toString(), device.serverParamsSmallView()->scidHex());
        QCOMPARE(grid.value("max_size").toString(), "280");
        device.stopScrcpySession();
    }

    // The provider sets follow the view sets until a viewer's settings apply.
    void providerSetsFollowViewSets()
    {
        FakeAdb adb;
        Device device(nullptr, nullptr, kSerial);
        device.serverParamsSmallView()->setMaxSize(540);
        device.serverParamsSmallView()->setKeyframeInterval(5);
        device.serverParamsSmallView()->setGamepadUhidEnabled(true);
        device.serverParamsBigView()->setBitRate(8000000);
        QSignalSpy audioChanged(device.providerServerParamsSmallView(), &ServerParams::audioChanged);
        device.syncProviderServerParams();
        QCOMPARE(device.providerServerParamsSmallView()->maxSize(), 540);
        QCOMPARE(device.providerServerParamsSmallView()->keyframeInterval(), 5);
        QVERIFY(device.providerServerParamsSmallView()->gamepadUhidEnabled());
        QCOMPARE(device.providerServerParamsBigView()->bitRate(), 8000000);
        QCOMPARE(audioChanged.size(), 0);
        device.setProviderSettingsActive(true);
        device.stopProviderStream();
        QVERIFY(!device.providerSettingsActive());
    }

    // Frames handed over without a session: a frame of no size changes
    // nothing; a frame in another pixel format comes out as an RGB image;
    // the size signal fires once per change from either source.
    void frameHandOver()
    {
        FakeAdb adb;
        Device device(nullptr, nullptr, kSerial);
        QSignalSpy sizeChanged(&device, &Device::frameSizeChanged);
        QSignalSpy images(&device, &Device::frameReady);
        int yuvFrames = 0;
        connect(&device, &Device::yuvFrameReady, this, [&yuvFrames] { ++yuvFrames; });

        device.handleDecodedVideoFrame(nullptr);
        AVFrame *empty = av_frame_alloc();
        device.handleDecodedVideoFrame(empty);
        QCOMPARE(sizeChanged.size(), 0);
        QCOMPARE(device.frameSize(), QSize(0, 0));

        AVFrame *rgb = av_frame_alloc();
        rgb->width = 64;
        rgb->height = 48;
        rgb->format = AV_PIX_FMT_BGR0;
        QCOMPARE(av_frame_get_buffer(rgb, 0), 0);
        for (int row = 0; row < 48; ++row)
            memset(rgb->data[0] + row * rgb->linesize[0], row * 5, size_t(64 * 4));
        device.handleDecodedVideoFrame(rgb);
        QCOMPARE(yuvFrames, 0);
        QCOMPARE(images.size(), 1);
        const QImage image = images.first().first().value<QImage>();
        QCOMPARE(image.size(), QSize(64, 48));
        QCOMPARE(image.format(), QImage::Format_RGB888);
        QVERIFY(qAbs(qGray(image.pixel(10, 40)) - 200) <= 2);
        QCOMPARE(sizeChanged.size(), 1);

        AVFrame *yuv = av_frame_alloc();
        yuv->width = 64;
        yuv->height = 48;
        yuv->format = AV_PIX_FMT_YUV420P;
        QCOMPARE(av_frame_get_buffer(yuv, 0), 0);
        device.handleDecodedVideoFrame(yuv);
        QCOMPARE(yuvFrames, 1);
        QCOMPARE(sizeChanged.size(), 1);

        device.setFrameSize(QSize(64, 48));
        QCOMPARE(sizeChanged.size(), 1);
        device.setFrameSize(QSize(32, 24));
        QCOMPARE(sizeChanged.size(), 2);
    }

    // The control-channel handlers without a control connection.
    void controlHandlersWithoutConnection()
    {
        FakeAdb adb;
        Device device(nullptr, nullptr, kSerial);
        QSignalSpy controllerChanged(&device, &Device::controllerChanged);
        QSignalSpy lost(&device, &Device::controlChannelDisconnected);
        QTest::ignoreMessage(QtWarningMsg, "Device::handleControlSocketConnected - control socket missing");
        device.handleControlSocketConnected();
        QVERIFY(!device.controller());
        device.handleControlSocketDisconnected();
        QCOMPARE(lost.size(), 1);
        device.setController(nullptr);
        QCOMPARE(controllerChanged.size(), 0);

        auto *controller = new Controller(&device);
        device.setController(controller);
        QCOMPARE(controllerChanged.size(), 1);
        device.setController(controller);
        QCOMPARE(controllerChanged.size(), 1);
        device.handleControlSocketDisconnected();
        QCOMPARE(controllerChanged.size(), 2);
        QVERIFY(!device.controller());
        const QPointer<Controller> guard(controller);
        QTRY_VERIFY(!guard);
    }

    // A start the launcher cannot make (no phone answers) leaves the device
    // idle with a warning, and the phone leaves its group (without a group,
    // only its session stops).
    void failedStartGoesIdle()
    {
        FakeAdb adb;
        Device device(nullptr, nullptr, "no-such-phone");
        KorvanLogging::setDiagnosticsEnabled(true);
        KorvanTest::LogCapture log;
        QSignalSpy running(&device, &Device::runningChanged);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("push failed"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Device::startScrcpySession failed to start scrcpy server for"));
        device.startScrcpySession();
        QTRY_COMPARE_WITH_TIMEOUT(running.size(), 2, kWaitMs);
        QVERIFY(!device.running());
        QCOMPARE(logLinesWith(log, "stopScrcpySession serial="), 1);
        KorvanLogging::setDiagnosticsEnabled(false);
    }

    // The package list is re-read in the background; an unchanged list is
    // stored without a change signal, and a blank serial reads nothing.
    void installedPackages()
    {
        FakeAdb adb;
        addPackageList(adb);
        Device device(nullptr, nullptr, kSerial);
        QSignalSpy changed(&device, &Device::installedPackagesChanged);
        QTRY_VERIFY_WITH_TIMEOUT(device.installedPackagesLoaded(), kWaitMs);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(device.installedPackages(), (QStringList{"com.a.app", "com.b.app"}));
        adb.clearCalls();
        device.refreshInstalledPackages();
        device.refreshInstalledPackages();
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        QTRY_COMPARE(adb.calls().size(), 1);
        QTest::qWait(50);
        QCOMPARE(changed.size(), 1);

        Device blank(nullptr, nullptr, "  ");
        QTest::qWait(50);
        QVERIFY(!blank.installedPackagesLoaded());
    }
};

KORVAN_GUI_TEST_MAIN(TestDevice)
#include "tst_device.moc"
