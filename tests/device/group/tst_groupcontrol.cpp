// Group control: what the host phone's Controller sends reaches every other
// phone of the group through the group, touches scaled to each phone's
// frame. Followers here are real Controllers writing to the phone's end of a
// control socket, and, end to end, stand-in phones mirroring through the
// fake adb.

#include "GroupTestSupport.h"

#include "app/AppConfig.h"
#include "support/KorvanGuiTestMain.h"
#include "support/fake_scrcpy_server/FakeScrcpyPhone.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace GroupTest;

namespace {

QList<WireTouch> standInTouches(const FakeScrcpyPhone &phone)
{
    QList<WireTouch> touches;
    for (const QJsonObject &message : phone.controlMessages()) {
        if (message.value("type").toInt() == 2)
            touches << decodeTouch(QByteArray::fromHex(message.value("hex").toString().toLatin1()));
    }
    return touches;
}

QList<QByteArray> standInMessages(const FakeScrcpyPhone &phone, int type)
{
    QList<QByteArray> messages;
    for (const QJsonObject &message : phone.controlMessages()) {
        if (message.value("type").toInt() == type)
            messages << QByteArray::fromHex(message.value("hex").toString().toLatin1());
    }
    return messages;
}

// The host sends through its own Controller, as local input does.
bool hostSends(DeviceGroup &group, const ControlMsg &message)
{
    return group.hostDevice()->controller()->sendControlMessage(message, false, false);
}

} // namespace

class TestGroupControl : public QObject
{
    Q_OBJECT

    FakeAdb m_adb;
    struct Pair
    {
        PeerPhone host;
        PeerPhone follower;
        DeviceGroup group;
    };
    std::unique_ptr<Pair> m_pair;

private Q_SLOTS:
    void initTestCase()
    {
        m_adb.fallback(QString());
        AppConfig *config = AppConfig::instance();
        config->setGroupControlBaseDelayMs(0);
        config->setGroupControlCoordinateJitterEnabled(false);
    }
    void cleanup() { settle(); }
    void cleanupTestCase()
    {
        m_pair.reset();
        settle();
    }

    void touchScaledToEachFollower_data()
    {
        QTest::addColumn<QSize>("hostFrame");
        QTest::addColumn<QSize>("followerFrame");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QPoint>("expected");
        QTest::addColumn<QSize>("expectedScreen");
        QTest::newRow("1080x2400 to 720x1600") << QSize(1080, 2400) << QSize(720, 1600) << QPoint(540, 1200)
                                               << QPoint(360, 800) << QSize(720, 1600);
        QTest::newRow("1.333 rounds down") << QSize(1080, 2400) << QSize(1440, 3200) << QPoint(1, 1) << QPoint(1, 1)
                                           << QSize(1440, 3200);
        QTest::newRow("2.667 rounds up") << QSize(1080, 2400) << QSize(1440, 3200) << QPoint(2, 2) << QPoint(3, 3)
                                         << QSize(1440, 3200);
        QTest::newRow("follower without a frame") << QSize(1080, 2400) << QSize(0, 0) << QPoint(540, 1200)
                                                  << QPoint(540, 1200) << QSize(1080, 2400);
        QTest::newRow("host without a frame") << QSize(0, 0) << QSize(720, 1600) << QPoint(540, 1200)
                                              << QPoint(540, 1200) << QSize(1080, 2400);
    }
    // One host and one follower serve every row; each row gives them its
    // frame sizes.
    void touchScaledToEachFollower()
    {
        QFETCH(QSize, hostFrame);
        QFETCH(QSize, followerFrame);
        QFETCH(QPoint, at);
        if (!m_pair) {
            m_pair = std::make_unique<Pair>();
            QVERIFY(m_pair->host.join(m_pair->group, "H", {}));
            QVERIFY(m_pair->follower.join(m_pair->group, "F", {}));
            m_pair->group.startGroupControl();
        }
        DeviceGroup &group = m_pair->group;
        QCOMPARE(group.hostDevice(), m_pair->host.device.data());
        m_pair->host.device->setFrameSize(hostFrame);
        m_pair->follower.device->setFrameSize(followerFrame);
        const qsizetype before = m_pair->follower.peer.messages().size();

        QVERIFY(hostSends(group, touchAt(AndroidMotionAction::Down, at, {1080, 2400})));
        QVERIFY(m_pair->follower.peer.waitForMessages(before + 1, kWaitMs));
        const WireTouch touch = m_pair->follower.touches().constLast();
        QCOMPARE(touch.action, AndroidMotionAction::Down);
        QCOMPARE(touch.pointerId, quint64(7));
        QTEST(QPoint(touch.x, touch.y), "expected");
        QTEST(QSize(touch.width, touch.height), "expectedScreen");
        QVERIFY(m_pair->host.peer.waitForMessages(before + 1, kWaitMs));
        QCOMPARE(m_pair->host.touches().size(), before + 1);
    }

    // Keys, text and scrolls are copied unchanged, the scroll position too.
    void otherMessagesReachFollowersUnchanged()
    {
        PeerPhone host;
        PeerPhone first;
        PeerPhone second;
        DeviceGroup group;
        QVERIFY(host.join(group, "H", {1080, 2400}));
        QVERIFY(first.join(group, "F1", {720, 1600}));
        QVERIFY(second.join(group, "F2", {540, 1200}));
        group.startGroupControl();

        ControlMsg key(ControlMsgType::InjectKeycode);
        key.setInjectKeycode(0, 3, 0, 0);
        ControlMsg text(ControlMsgType::InjectText);
        text.setInjectText("farm");
        ControlMsg scroll(ControlMsgType::InjectScrollEvent);
        scroll.setScrollEvent(QRect(540, 1200, 1080, 2400), 0.0f, -1.0f, 0);
        const QList<QByteArray> sent{key.serialize(), text.serialize(), scroll.serialize()};
        for (const ControlMsg &message : {key, text, scroll})
            QVERIFY(hostSends(group, message));

        for (PeerPhone *follower : {&first, &second}) {
            QVERIFY(follower->peer.waitForMessages(3, kWaitMs));
            QCOMPARE(follower->bytes(), sent);
        }
    }

    // Only the host's messages are replayed; a group of one sends nothing,
    // and after a reorder the new row 0 is the one replayed.
    void onlyTheHostIsReplayed()
    {
        PeerPhone alone;
        PeerPhone outsider;
        DeviceGroup single;
        DeviceGroup other;
        QVERIFY(alone.join(single, "S", {1080, 2400}));
        QVERIFY(outsider.join(other, "O", {1080, 2400}));
        single.startGroupControl();
        QVERIFY(hostSends(single, touchAt(AndroidMotionAction::Down, {10, 10}, {1080, 2400})));
        QVERIFY(alone.peer.waitForMessages(1, kWaitMs));

        PeerPhone a;
        PeerPhone b;
        PeerPhone c;
        DeviceGroup group;
        QVERIFY(a.join(group, "A", {1080, 2400}));
        QVERIFY(b.join(group, "B", {1080, 2400}));
        QVERIFY(c.join(group, "C", {1080, 2400}));
        group.startGroupControl();
        QVERIFY(group.moveDevice(2, 0));
        QCOMPARE(group.hostDevice(), c.device.data());
        QVERIFY(c.device->isHostDevice());
        QVERIFY(!a.device->isHostDevice());

        // A follower's own input stays its own.
        QVERIFY(a.device->controller()->sendControlMessage(touchAt(AndroidMotionAction::Down, {5, 5}, {1080, 2400}),
                                                           false, false));
        QVERIFY(hostSends(group, touchAt(AndroidMotionAction::Down, {20, 20}, {1080, 2400})));
        QVERIFY(a.peer.waitForMessages(2, kWaitMs));
        QVERIFY(b.peer.waitForMessages(1, kWaitMs));
        QVERIFY(c.peer.waitForMessages(1, kWaitMs));
        QCOMPARE(b.touches().size(), 1);
        QCOMPARE(b.touches().at(0).x, 20);
        QCOMPARE(c.touches().size(), 1);
        QCOMPARE(c.touches().at(0).x, 20);

        // Every peer has seen all it will: a last message of the host of
        // `group` reaching b means anything misrouted would be there too.
        QVERIFY(hostSends(group, touchAt(AndroidMotionAction::Up, {20, 20}, {1080, 2400})));
        QVERIFY(b.peer.waitForMessages(2, kWaitMs));
        QCOMPARE(alone.peer.messages().size(), 1);
        QCOMPARE(outsider.peer.messages().size(), 0);
        QVERIFY(a.peer.waitForMessages(3, kWaitMs));
        QCOMPARE(a.touches().size(), 3);
        QCOMPARE(b.touches().size(), 2);
        for (const WireTouch &touch : b.touches())
            QCOMPARE(touch.x, 20);
    }

    // Stand-in phones 432 x 960 (host) and 288 x 640 mirror for real; a third
    // phone has a control connection but no frame yet. A press, a move and a
    // release on the host reach both, in order.
    void endToEndOnStandInPhones()
    {
        SharingDoubles doubles;
        FakeScrcpyPhone hostPhone(m_adb, "HOST01", {{"screenWidth", 432}, {"screenHeight", 960}});
        FakeScrcpyPhone followerPhone(m_adb, "FOLLOW02", {{"screenWidth", 288}, {"screenHeight", 640}});
        PeerPhone unframed;
        DeviceGroup group;
        QAbstractItemModelTester tester(&group);
        Device *host = addPhone(group, hostPhone.serial());
        Device *follower = addPhone(group, followerPhone.serial());
        QVERIFY(unframed.join(group, "UNFRAMED", {0, 0}));
        host->startScrcpySession();
        follower->startScrcpySession();
        QTRY_VERIFY_WITH_TIMEOUT(host->controller() && follower->controller(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(host->frameSize(), QSize(432, 960), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(follower->frameSize(), QSize(288, 640), kWaitMs);

        group.startGroupControl();
        QCOMPARE(group.hostDevice(), host);
        Controller *controller = host->controller();
        controller->handleMouseEventWithSize(2, 216, 480, 1, 1, 432, 960);
        controller->handleMouseEventWithSize(5, 220, 500, 1, 1, 432, 960);
        controller->handleMouseEventWithSize(3, 220, 500, 1, 0, 432, 960);
        for (qint32 action : {0, 1}) {
            ControlMsg home(ControlMsgType::InjectKeycode);
            home.setInjectKeycode(action, 3, 0, 0);
            QVERIFY(controller->sendControlMessage(home, false, false));
        }

        QTRY_COMPARE_WITH_TIMEOUT(standInTouches(followerPhone).size(), 3, kWaitMs);
        const QList<WireTouch> followed = standInTouches(followerPhone);
        QCOMPARE(followed.at(0).action, AndroidMotionAction::Down);
        QCOMPARE(followed.at(1).action, AndroidMotionAction::Move);
        QCOMPARE(followed.at(2).action, AndroidMotionAction::Up);
        QCOMPARE(QPoint(followed.at(0).x, followed.at(0).y), QPoint(144, 320));
        QCOMPARE(QPoint(followed.at(1).x, followed.at(1).y), QPoint(147, 333));
        for (const WireTouch &touch : followed) {
            QCOMPARE(QSize(touch.width, touch.height), QSize(288, 640));
            QCOMPARE(touch.pointerId, followed.at(0).pointerId);
        }

        QTRY_COMPARE_WITH_TIMEOUT(standInTouches(hostPhone).size(), 3, kWaitMs);
        QCOMPARE(QPoint(standInTouches(hostPhone).at(0).x, standInTouches(hostPhone).at(0).y), QPoint(216, 480));

        QVERIFY(unframed.peer.waitForMessages(5, kWaitMs));
        const QList<WireTouch> unscaled = unframed.touches();
        QCOMPARE(unscaled.size(), 3);
        QCOMPARE(QPoint(unscaled.at(0).x, unscaled.at(0).y), QPoint(216, 480));
        QCOMPARE(QSize(unscaled.at(0).width, unscaled.at(0).height), QSize(432, 960));

        // The home key's press and release, byte for byte as the host sent them.
        QTRY_COMPARE_WITH_TIMEOUT(standInMessages(followerPhone, 0).size(), 2, kWaitMs);
        QCOMPARE(standInMessages(followerPhone, 0), standInMessages(hostPhone, 0));

        // While the group is shared a mirroring phone refuses to leave it;
        // once sharing ends it stops and leaves.
        doubles.made.at(0)->setSharing(true);
        QSignalSpy messages(host, &Device::deviceMessage);
        host->removeFromDeviceGroup();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), "Sharing, cannot remove ");
        QCOMPARE(messages.at(0).at(1).toString(), "error");
        QCOMPARE(messages.at(0).at(2).toInt(), 3000);
        QVERIFY(host->running());
        QCOMPARE(group.deviceAt(0), host);

        doubles.made.at(0)->setSharing(false);
        const QPointer<Device> leaving(host);
        host->removeFromDeviceGroup();
        QVERIFY(!leaving || !leaving->running());
        QCOMPARE(rowSerials(group), (QStringList{"FOLLOW02", "UNFRAMED"}));
        QVERIFY(!group.groupControlMode());
        QTRY_VERIFY_WITH_TIMEOUT(!leaving, kWaitMs);
        follower->stopScrcpySession();
    }
};

KORVAN_GUI_TEST_MAIN(TestGroupControl)
#include "tst_groupcontrol.moc"
