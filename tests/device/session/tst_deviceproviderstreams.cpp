// Provider streams of a phone for viewers of a shared group, with the
// recording engine in place of the sharing layer's: the viewers' stream
// settings in the provider launch parameters, the phone's packets and sound
// fed to every engine of a real session on the phone stand-in, and the
// key-frame requests with their timing.

#include "DeviceControlLink.h"

#include "device/control/ControlMsg.h"
#include "device/scrcpy/ServerParams.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"
#include "support/PhoneSession.h"
#include "support/RecordingProviderEngine.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonObject>
#include <QtCore/QThreadPool>
#include <QtTest/QSignalSpy>

using namespace DeviceTest;

namespace {

// maxSize, maxFps, bitRate, keyframeInterval, audio, gamepad UHID.
using Params = std::tuple<int, int, int, int, bool, bool>;

Params paramsOf(const ServerParams *params)
{
    return {params->maxSize(), params->maxFps(), params->bitRate(), params->keyframeInterval(), params->audio(),
            params->gamepadUhidEnabled()};
}

void giveOwnSets(Device &device)
{
    device.serverParamsSmallView()->setMaxSize(540);
    device.serverParamsSmallView()->setMaxFps(60);
    device.serverParamsSmallView()->setBitRate(2000000);
    device.serverParamsSmallView()->setKeyframeInterval(5);
    device.serverParamsSmallView()->setAudio(true);
    device.serverParamsBigView()->setMaxSize(1280);
    device.serverParamsBigView()->setAudio(true);
    device.syncProviderServerParams();
}

ProviderSignalingClient *signaling()
{
    return RecordingProviderEngine::signalingToken();
}

RecordingProviderEngine *engineAt(int index)
{
    const auto engines = RecordingProviderEngine::engines();
    return index < engines.size() ? engines.at(index).data() : nullptr;
}

// ResetVideo messages a phone received.
int resetsAt(const FakeScrcpyPhone &phone)
{
    int count = 0;
    for (const QJsonObject &message : phone.controlMessages())
        count += message.value("type").toInt() == int(ControlMsgType::ResetVideo);
    return count;
}

} // namespace

class TestDeviceProviderStreams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { RecordingProviderEngine::install(); }
    void cleanup()
    {
        RecordingProviderEngine::uninstall();
        settleDeviceWork();
    }

    // What one viewer's connection settings do to the provider sets.
    void connectionSettings_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<bool>("active");
        QTest::addColumn<Params>("small");
        QTest::addColumn<Params>("big");
        const Params ownSmall{540, 60, 2000000, 5, true, false};
        const Params ownBig{1280, Device::kBigViewMaxFps, Device::kBigViewBitRate, 10, true, false};
        auto with = [](Params p, int index, int value) {
            switch (index) {
            case 0: std::get<0>(p) = value; break;
            case 3: std::get<3>(p) = value; break;
            }
            return p;
        };
        auto audioOff = [](Params p) {
            std::get<4>(p) = false;
            return p;
        };
        QTest::newRow("empty") << QJsonObject{} << false << ownSmall << ownBig;
        QTest::newRow("unknown keys only") << QJsonObject{{"type", "x"}, {"isBigView", true}} << false << ownSmall
                                           << ownBig;
        QTest::newRow("fractional size is not given") << QJsonObject{{"maxSize", 10.5}} << false << ownSmall
                                                      << ownBig;
        QTest::newRow("maxSize alone") << QJsonObject{{"maxSize", 1024}} << true << with(ownSmall, 0, 1024)
                                       << ownBig;
        QTest::newRow("key-frame interval 7") << QJsonObject{{"keyframeInterval", 7}} << true
                                              << with(ownSmall, 3, 30) << with(ownBig, 3, 30);
        QTest::newRow("audio as text") << QJsonObject{{"enableAudio", "yes"}} << true << audioOff(ownSmall)
                                       << audioOff(ownBig);
        QTest::newRow("big view") << QJsonObject{{"maxSizeBigView", 1920}, {"maxFPSBigView", 24}, {"bitRateBigView", 0}}
                                  << true << ownSmall << Params{1920, 24, 0, 10, true, false};
        QTest::newRow("gamepad") << QJsonObject{{"gamepadUhidEnabled", true}} << true
                                 << Params{540, 60, 2000000, 5, true, true}
                                 << Params{1280, Device::kBigViewMaxFps, Device::kBigViewBitRate, 10, true, true};
    }
    void connectionSettings()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(bool, active);
        QFETCH(Params, small);
        QFETCH(Params, big);
        FakeAdb adb;
        adb.fallback(QString());
        Device device(nullptr, nullptr, kSerial);
        device.serverParamsBigView()->setKeyframeInterval(10);
        giveOwnSets(device);
        const Params ownSmall = paramsOf(device.serverParamsSmallView());
        const Params ownBig = paramsOf(device.serverParamsBigView());

        device.startProviderStream(signaling(), "viewer", settings, true);
        QCOMPARE(device.providerSettingsActive(), active);
        QCOMPARE(paramsOf(device.providerServerParamsSmallView()), small);
        QCOMPARE(paramsOf(device.providerServerParamsBigView()), big);
        // The phone's own sets never change.
        QCOMPARE(paramsOf(device.serverParamsSmallView()), ownSmall);
        QCOMPARE(paramsOf(device.serverParamsBigView()), ownBig);
        // A session started now uses the provider sets only with settings.
        QCOMPARE(device.sessionServerParams() == device.providerServerParamsSmallView(), active);

        device.stopProviderStream("viewer");
        QVERIFY(!device.providerSettingsActive());
        QCOMPARE(paramsOf(device.providerServerParamsSmallView()), ownSmall);
    }

    // Several viewers: the settings applied last hold for all; the last one
    // leaving resets them.
    void viewersShareTheProviderSets()
    {
        FakeAdb adb;
        adb.fallback(QString());
        Device device(nullptr, nullptr, kSerial);
        giveOwnSets(device);
        const Params ownSmall = paramsOf(device.serverParamsSmallView());

        device.startProviderStream(signaling(), "A", {{"maxSize", 1024}}, true);
        QVERIFY(device.providerSettingsActive());
        device.startProviderStream(signaling(), "B", {}, true);
        QVERIFY(!device.providerSettingsActive());
        QCOMPARE(paramsOf(device.providerServerParamsSmallView()), ownSmall);

        device.startProviderStream(signaling(), "B", {{"maxSize", 800}}, false);
        device.stopProviderStream("A");
        QVERIFY(device.providerSettingsActive());
        QCOMPARE(device.providerServerParamsSmallView()->maxSize(), 800);
        device.stopProviderStream("B");
        QVERIFY(!device.providerSettingsActive());
        QCOMPARE(paramsOf(device.providerServerParamsSmallView()), ownSmall);
        QCOMPARE(device.providerSessionCount(), 0);
    }

    // An engine is set up in order; the same peer again replaces its
    // session, and the old engine is stopped and deleted.
    void sessionsAndEngines()
    {
        FakeAdb adb;
        adb.fallback(QString());
        Device device(nullptr, nullptr, kSerial);
        device.startProviderStream(signaling(), "peer-1", {}, true);
        QPointer<RecordingProviderEngine> first = engineAt(0);
        QVERIFY(first);
        QCOMPARE(first->parent(), &device);
        QCOMPARE(first->calls(), (QStringList{"setRole 0", QStringLiteral("setDeviceSerial ") + kSerial,
                                              "setExpectedPeer peer-1", "setProviderSignaling", "start"}));
        QCOMPARE(first->signaling(), signaling());

        device.startProviderStream(signaling(), "peer-1", {{"maxSize", 1024}}, false);
        QCOMPARE(device.providerSessionCount(), 1);
        QVERIFY(first);
        QCOMPARE(first->calls().last(), QStringLiteral("stop"));
        QTRY_VERIFY_WITH_TIMEOUT(!first, kWaitMs);
        QVERIFY(engineAt(1));
        QCOMPARE(device.providerSession("peer-1")->engine.data(), engineAt(1));
        QVERIFY(!device.providerSession("peer-1")->viewerMayControl);
        QVERIFY(device.providerSettingsActive());

        // Ending all stops every engine.
        device.startProviderStream(signaling(), "peer-2", {}, true);
        QPointer<RecordingProviderEngine> second = engineAt(1);
        QPointer<RecordingProviderEngine> third = engineAt(2);
        device.stopProviderStream();
        QCOMPARE(device.providerSessionCount(), 0);
        QCOMPARE(second->calls().last(), QStringLiteral("stop"));
        QCOMPARE(third->calls().last(), QStringLiteral("stop"));
        QTRY_VERIFY_WITH_TIMEOUT(!second && !third, kWaitMs);
        // Stopping an unknown peer changes nothing.
        device.stopProviderStream("nobody");
    }

    void invalidRequests()
    {
        FakeAdb adb;
        adb.fallback(QString());
        Device device(nullptr, nullptr, kSerial);
        KorvanTest::LogCapture log;
        device.startProviderStream(nullptr, "peer", {{"maxSize", 1024}}, true);
        device.startProviderStream(signaling(), QString(), {{"maxSize", 1024}}, true);
        QCOMPARE(logLinesWith(log, "[Device] startProviderStream invalid params"), 2);
        QCOMPARE(device.providerSessionCount(), 0);
        QVERIFY(!device.providerSettingsActive());
        QVERIFY(RecordingProviderEngine::engines().isEmpty());

        // A key-frame request from an engine whose session is gone only logs.
        device.startProviderStream(signaling(), "gone", {}, true);
        QPointer<RecordingProviderEngine> engine = engineAt(0);
        device.stopProviderStream("gone");
        engine->raiseKeyFrameNeeded();
        QTRY_COMPARE_WITH_TIMEOUT(logLinesWith(log, "[Device] keyFrameNeeded before session registered"), 1, kWaitMs);
    }

    // The wait flags: a configuration packet keeps a wait, a key frame ends
    // every viewer's wait, also of one that did not ask.
    void keyFrameWaits()
    {
        FakeAdb adb;
        adb.fallback(QString());
        Device device(nullptr, nullptr, kSerial);
        device.startProviderStream(signaling(), "A", {}, true);
        device.startProviderStream(signaling(), "B", {}, true);
        engineAt(0)->raiseKeyFrameNeeded();
        QTRY_VERIFY_WITH_TIMEOUT(device.providerSession("A")->keyFrameNeeded, kWaitMs);
        QCOMPARE(device.providerSession("A")->keyFrameRequests, 1);
        QVERIFY(!device.providerSession("B")->keyFrameNeeded);

        device.pushEncodedVideoToProviders("config", true, false, 0);
        QVERIFY(device.providerSession("A")->keyFrameNeeded);
        device.pushEncodedVideoToProviders("key", false, true, 40);
        QVERIFY(!device.providerSession("A")->keyFrameNeeded);
        QCOMPARE(device.providerSession("A")->keyFrameRequests, 0);
        for (int index : {0, 1}) {
            const auto packets = engineAt(index)->packets();
            QCOMPARE(packets.size(), 2);
            QCOMPARE(packets.at(0).bytes, QByteArray("config"));
            QVERIFY(packets.at(0).isConfig && !packets.at(0).isKeyFrame);
            QCOMPARE(packets.at(1).bytes, QByteArray("key"));
            QVERIFY(!packets.at(1).isConfig && packets.at(1).isKeyFrame);
            QCOMPARE(packets.at(1).pts, 40);
            // The bytes are shared, not copied per viewer.
            QVERIFY(packets.at(1).bytes.constData() == engineAt(1 - index)->packets().at(1).bytes.constData());
        }
    }

    // With the control socket down the requests are counted; a new
    // Controller runs one request at once for each viewer still waiting.
    void requestsWithoutController()
    {
        FakeAdb adb;
        adb.fallback(QString());
        Device device(nullptr, nullptr, kSerial);
        device.startProviderStream(signaling(), "A", {}, true);
        device.startProviderStream(signaling(), "B", {}, true);
        device.startProviderStream(signaling(), "C", {}, true);
        engineAt(0)->raiseKeyFrameNeeded();
        engineAt(1)->raiseKeyFrameNeeded();
        QTRY_COMPARE_WITH_TIMEOUT(device.providerSession("A")->keyFrameRequests, 8, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(device.providerSession("B")->keyFrameRequests, 8, kWaitMs);
        QTest::qWait(KorvanTest::scaledMs(900));
        QCOMPARE(device.providerSession("A")->keyFrameRequests, 8);

        DeviceControlLink link(device);
        QVERIFY(link.open());
        QTRY_COMPARE_WITH_TIMEOUT(link.peer.messages().size(), 2, kWaitMs);
        for (const ControlSocketPeer::Message &message : link.peer.messages())
            QCOMPARE(message.bytes, QByteArray(1, char(ControlMsgType::ResetVideo)));
        QCOMPARE(device.providerSession("A")->keyFrameRequests, 9);
        QCOMPARE(device.providerSession("C")->keyFrameRequests, 0);
    }

    // A real session: every packet reaches every engine in order with its
    // flags, and decoded sound follows as PCM.
    void feedingFromARealSession()
    {
        PhoneSession session;
        Device &device = session.device;
        device.serverParamsSmallView()->setAudio(true);
        device.startProviderStream(signaling(), "A", {}, true);
        device.startProviderStream(signaling(), "B", {}, false);
        QVERIFY(session.mirror());
        QTRY_VERIFY_WITH_TIMEOUT(engineAt(0)->packets().size() >= 30 && !engineAt(1)->pcm().isEmpty(), kWaitMs);
        device.stopScrcpySession();

        const auto a = engineAt(0)->packets();
        const auto b = engineAt(1)->packets();
        QCOMPARE(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            QCOMPARE(a.at(i).bytes, b.at(i).bytes);
            QCOMPARE(a.at(i).isConfig, b.at(i).isConfig);
            QCOMPARE(a.at(i).isKeyFrame, b.at(i).isKeyFrame);
            QCOMPARE(a.at(i).pts, b.at(i).pts);
        }
        // The encoder starts with its parameter sets, then a key frame, and
        // stamps frames in rising order; H.264 in Annex B form.
        QVERIFY(a.at(0).isConfig && !a.at(0).isKeyFrame);
        QVERIFY(a.at(1).isKeyFrame && !a.at(1).isConfig);
        for (qsizetype i = 2; i < a.size(); ++i) {
            QVERIFY(!a.at(i).isConfig);
            QVERIFY(a.at(i).pts > a.at(i - 1).pts);
        }
        QVERIFY(a.at(0).bytes.startsWith(QByteArray("\0\0\0\1", 4)));
        QVERIFY(!engineAt(0)->pcm().isEmpty());
        QVERIFY(!engineAt(0)->pcm().first().isEmpty());
    }

    // A phone whose encoder ignores resets gets exactly 8, 700 ms apart.
    void eightResetsWhenNoKeyFrameComes()
    {
        PhoneSession session;
        session.phone.setBehaviour({{"ignoreResetVideo", true}, {"videoFrames", 2}});
        Device &device = session.device;
        QVERIFY(session.mirror());
        device.startProviderStream(signaling(), "A", {}, true);
        QList<qint64> times;
        QElapsedTimer clock;
        clock.start();
        connect(device.controller(), &Controller::messageSent, this, [&](const ControlMsg &message) {
            if (message.type() == ControlMsgType::ResetVideo)
                times << clock.elapsed();
        });
        engineAt(0)->raiseKeyFrameNeeded();
        QTRY_COMPARE_WITH_TIMEOUT(device.providerSession("A")->keyFrameRequests, 8, KorvanTest::scaledMs(20000));
        QTest::qWait(KorvanTest::scaledMs(1000));
        QCOMPARE(device.providerSession("A")->keyFrameRequests, 8);
        QCOMPARE(times.size(), 8);
        QTRY_COMPARE_WITH_TIMEOUT(resetsAt(session.phone), 8, kWaitMs);
        for (qsizetype i = 1; i < times.size(); ++i)
            QVERIFY2(times.at(i) - times.at(i - 1) >= 690, qPrintable(QString::number(times.at(i) - times.at(i - 1))));
        QVERIFY(times.last() - times.first() >= 4890);
        QVERIFY(device.providerSession("A")->keyFrameNeeded);
        device.stopScrcpySession();
    }

    // A phone that answers the reset ends the wait with its key frame.
    void theKeyFrameEndsTheChain()
    {
        PhoneSession session;
        Device &device = session.device;
        QVERIFY(session.mirror());
        device.startProviderStream(signaling(), "A", {}, true);
        int resets = 0;
        connect(device.controller(), &Controller::messageSent, this, [&resets](const ControlMsg &message) {
            resets += message.type() == ControlMsgType::ResetVideo;
        });
        engineAt(0)->raiseKeyFrameNeeded();
        QTRY_VERIFY_WITH_TIMEOUT(resets >= 1 && !device.providerSession("A")->keyFrameNeeded, kWaitMs);
        const int sent = resets;
        QTest::qWait(KorvanTest::scaledMs(1500));
        QCOMPARE(resets, sent);
        QVERIFY(sent < 8);
        QTRY_VERIFY_WITH_TIMEOUT(!session.phone.events("videoReset").isEmpty(), kWaitMs);
        device.stopScrcpySession();
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceProviderStreams)
#include "tst_deviceproviderstreams.moc"
