// The picture a phone shows, against the server stand-in: screenshots and
// their busy flag when the session goes first, the decoder's frame stamps
// across frames and restarts, asynchronous snapshots across a restart, and
// readers on many threads (the decoder's own among them) while the session
// restarts.

#include "device/control/Controller.h"
#include "device/scrcpy/ServerParams.h"
#include "device/session/Device.h"
#include "support/KorvanGuiTestMain.h"
#include "support/SlowMachine.h"
#include "support/fake_scrcpy_server/FakeScrcpyPhone.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtTest/QSignalSpy>

#include <atomic>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

constexpr char kSerial[] = "R58M30FRAME";
const int kWaitMs = KorvanTest::scaledMs(10000);

struct Phone
{
    FakeAdb adb;
    FakeScrcpyPhone phone;
    Device device{nullptr, nullptr, kSerial};

    explicit Phone(const QJsonObject &behaviour = {})
        : phone(adb, kSerial, behaviour)
    {
        adb.on({"-s", kSerial, "shell", "pm", "list", "packages"}, "package:com.a.app\n");
    }
    bool connect()
    {
        device.startScrcpySession();
        return QTest::qWaitFor([this] { return device.controller() != nullptr; }, kWaitMs);
    }
    bool firstFrame()
    {
        return QTest::qWaitFor([this] { return device.latestFrameSnapshot().stamp >= 1; }, kWaitMs);
    }
};

// The pointer's UHID messages (id 4) the phone received.
QList<QByteArray> uhid(const FakeScrcpyPhone &phone)
{
    QList<QByteArray> out;
    for (const QJsonObject &message : phone.controlMessages()) {
        const QByteArray bytes = QByteArray::fromHex(message.value("hex").toString().toLatin1());
        const int type = message.value("type").toInt();
        if (type >= 12 && type <= 14 && bytes.mid(1, 2) == QByteArray::fromHex("0004"))
            out << bytes;
    }
    return out;
}

// The X and Y logical maxima of a pointer's UhidCreate.
QSize maxima(const QByteArray &create)
{
    const QByteArray descriptor = create.mid(24);
    auto at = [&descriptor](int offset) {
        return int(quint8(descriptor.at(offset))) | int(quint8(descriptor.at(offset + 1))) << 8;
    };
    if (descriptor.size() != 60 || create.at(0) != 12)
        return {};
    return {at(37), at(50)};
}

bool completionMessage(const QSignalSpy &messages, const QSignalSpy &actions)
{
    for (const QList<QVariant> &m : messages) {
        if (m.at(0).toString() == "Screenshot Failed")
            return true;
    }
    return !actions.isEmpty();
}

} // namespace

class TestDeviceFrames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Stamps: 0 before the first frame, 1 after it, the same while the
    // screen sends nothing new, and 1 again in the next session.
    void stampsCountTheSessionsFrames()
    {
        Phone p({{"firstFrameDelayMs", 1500}, {"videoFrames", 1}});
        QVERIFY(p.connect());
        QCOMPARE(p.device.latestFrameSnapshot().stamp, 0);
        QVERIFY(p.device.latestFrameSnapshot().image.isNull());

        // Before the first frame the decoder has nothing to save.
        QSignalSpy messages(&p.device, &Device::deviceMessage);
        QSignalSpy busy(&p.device, &Device::isScreenShottingChanged);
        p.device.takeScreenshot();
        QTRY_COMPARE_WITH_TIMEOUT(busy.size(), 2, kWaitMs);
        QVERIFY(!p.device.isScreenShotting());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0), (QList<QVariant>{"Screenshot Failed", "error", 5000}));

        QVERIFY(p.firstFrame());
        QCOMPARE(p.device.latestFrameSnapshot().stamp, 1);
        QTest::qWait(KorvanTest::scaledMs(200));
        const DeviceMirrorFrameSnapshot still = p.device.latestFrameSnapshot();
        QCOMPARE(still.stamp, 1);
        QVERIFY(!still.image.isNull());

        p.phone.setBehaviour({{"videoFrames", 1}});
        p.device.stopScrcpySession();
        QCOMPARE(p.device.latestFrameSnapshot().stamp, 0);
        QVERIFY(p.connect());
        QVERIFY(p.firstFrame());
        QCOMPARE(p.device.latestFrameSnapshot().stamp, 1);
        p.device.stopScrcpySession();
    }

    // The session stops with a screenshot outstanding: the flag clears at
    // once, and the late completion changes it no more.
    void stoppedSessionClearsTheBusyFlag()
    {
        Phone p;
        QVERIFY(p.connect());
        QVERIFY(p.firstFrame());
        QSignalSpy busy(&p.device, &Device::isScreenShottingChanged);
        QSignalSpy messages(&p.device, &Device::deviceMessage);
        QSignalSpy actions(&p.device, &Device::deviceActionMessage);
        p.device.takeScreenshot();
        QVERIFY(p.device.isScreenShotting());
        p.device.stopScrcpySession();
        QVERIFY(!p.device.isScreenShotting());
        QCOMPARE(busy.size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(completionMessage(messages, actions), kWaitMs);
        QCoreApplication::processEvents();
        QCOMPARE(busy.size(), 2);
        QVERIFY(!p.device.isScreenShotting());

        // The next session's screenshot runs its normal course.
        QVERIFY(p.connect());
        QVERIFY(p.firstFrame());
        p.device.takeScreenshot();
        p.device.takeScreenshot(); // dropped while busy
        QVERIFY(p.device.isScreenShotting());
        QTRY_VERIFY_WITH_TIMEOUT(!p.device.isScreenShotting(), kWaitMs);
        QCOMPARE(busy.size(), 4);
        QTest::qWait(KorvanTest::scaledMs(100));
        QCOMPARE(actions.size(), 2);
        p.device.stopScrcpySession();
    }

    // A snapshot asked for while the session restarts is empty or never
    // delivered, never a frame of the new session; a stopped session's
    // request is empty.
    void asyncSnapshotAcrossARestart()
    {
        Phone p;
        QVERIFY(p.connect());
        QVERIFY(p.firstFrame());
        QObject context;
        QList<DeviceMirrorFrameSnapshot> delivered;
        p.device.requestFrameSnapshot(&context, [&](const DeviceMirrorFrameSnapshot &s) { delivered << s; });
        p.device.stopScrcpySession();
        p.device.startScrcpySession();
        QVERIFY(p.connect());
        QVERIFY(p.firstFrame());
        QCoreApplication::processEvents();
        QVERIFY(delivered.size() <= 1);
        if (!delivered.isEmpty()) {
            QCOMPARE(delivered.first().stamp, 0);
            QVERIFY(delivered.first().image.isNull());
        }
        p.device.stopScrcpySession();
        p.device.requestFrameSnapshot(&context, [&](const DeviceMirrorFrameSnapshot &s) { delivered << s; });
        QTRY_VERIFY_WITH_TIMEOUT(!delivered.isEmpty() && delivered.last().stamp == 0, kWaitMs);
    }

    // The phone pointer in the phone's own pixels: the stream is a scaled
    // picture of the 1080 x 2400 screen; turning the phone replaces the
    // pointer device with the maxima swapped.
    void phonePointerFollowsRotation()
    {
        Phone p;
        p.adb.on({"-s", kSerial, "shell", "wm", "size"}, "Physical size: 1080x2400\n");
        p.device.refreshDeviceInfo();
        QTRY_COMPARE_WITH_TIMEOUT(p.device.deviceInfo().screen_size, QSize(1080, 2400), kWaitMs);
        p.device.serverParamsSmallView()->setMaxSize(800);
        QVERIFY(p.connect());
        QVERIFY(p.firstFrame());
        QTRY_COMPARE_WITH_TIMEOUT(p.device.frameSize(), QSize(360, 800), kWaitMs);

        p.device.controller()->showPhoneCursor(0.5, 0.5);
        QTRY_COMPARE_WITH_TIMEOUT(uhid(p.phone).size(), 2, kWaitMs);
        QCOMPARE(maxima(uhid(p.phone).at(0)), QSize(8639, 19199));

        p.phone.send({{"rotate", true}});
        QTRY_COMPARE_WITH_TIMEOUT(p.device.frameSize(), QSize(800, 360), kWaitMs);
        p.device.controller()->showPhoneCursor(0.5, 0.5);
        QTRY_COMPARE_WITH_TIMEOUT(uhid(p.phone).size(), 5, kWaitMs);
        const QList<QByteArray> wire = uhid(p.phone);
        QCOMPARE(wire.at(2), QByteArray::fromHex("0e0004"));
        QCOMPARE(maxima(wire.at(3)), QSize(19199, 8639));
        QCOMPARE(wire.at(4), QByteArray::fromHex("0d00040005028025e010"));
        p.device.stopScrcpySession();
    }

    // Eight pool threads and the decoder thread itself read the picture
    // while the session restarts: every read returns, none deadlocks.
    void readersOnManyThreadsAcrossRestarts()
    {
        Phone p;
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        QList<QFuture<void>> readers;
        for (int i = 0; i < 8; ++i) {
            readers << QtConcurrent::run(&pool, [&p, &stop, &reads, i] {
                while (!stop.load()) {
                    if (i % 2) {
                        AVFrame *frame = p.device.cloneLatestDecodedFrame();
                        av_frame_free(&frame);
                    } else {
                        (void)p.device.latestFrameSnapshot();
                    }
                    ++reads;
                }
            });
        }
        std::atomic<int> decoderThreadReads{0};
        for (int session = 0; session < 3; ++session) {
            QVERIFY(p.connect());
            QVERIFY(p.firstFrame());
            // A read on the decoder's own thread answers directly.
            auto *decoderThread = p.device.findChild<QThread *>(QStringLiteral("VideoDecodeThread-%1").arg(kSerial));
            QVERIFY(decoderThread);
            QMetaObject::invokeMethod(QAbstractEventDispatcher::instance(decoderThread), [&p, &decoderThreadReads] {
                if (p.device.latestFrameSnapshot().stamp >= 1)
                    ++decoderThreadReads;
            }, Qt::QueuedConnection);
            QTRY_COMPARE_WITH_TIMEOUT(decoderThreadReads.load(), session + 1, kWaitMs);
            p.device.stopScrcpySession();
        }
        stop = true;
        for (QFuture<void> &reader : readers)
            reader.waitForFinished();
        QVERIFY(reads.load() > 0);
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceFrames)
#include "tst_deviceframes.moc"
