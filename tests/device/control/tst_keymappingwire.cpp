#include "app/AppConfig.h"
#include "support/KorvanTestMain.h"
#include "support/MappedControlLink.h"

#include <QtCore/QRegularExpression>

using MappedPhone = MappedControlLink;

class TestKeyMappingWire : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppConfig::instance()->setKeymapCoordinateJitterEnabled(false);
        AppConfig::instance()->setKeymapDelayJitterEnabled(false);
    }

    void mappedPressArrivesAsItsTouchBytes()
    {
        MappedPhone phone;
        QVERIFY(phone.link.open());
        phone.mapTouch(Qt::Key_A, 0.5, 0.5);
        QVERIFY(phone.handler->handleKeyMapping(6, Qt::Key_A, 0, QString(), false));
        QVERIFY(phone.link.peer.waitForMessages(1));
        QCOMPARE(phone.link.peer.messages().constFirst().bytes.toHex(' '),
                 QByteArray("02 00 00 00 00 00 00 00 00 01 00 00 02 1c 00 00 04 92 04 38 09 24 ff ff "
                            "00 00 00 00 00 00 00 00"));
        QVERIFY(phone.handler->handleKeyMapping(7, Qt::Key_A, 0, QString(), false));
        QVERIFY(phone.link.peer.waitForMessages(2));
        const WireTouch up = decodeTouch(phone.link.peer.messages().at(1).bytes);
        QCOMPARE(up.action, AndroidMotionAction::Up);
        QCOMPARE(up.pointerId, 1u);
        QCOMPARE(QPoint(up.x, up.y), QPoint(540, 1170));
        QVERIFY(phone.link.peer.garbage().isEmpty());
    }

    void mappedGamepadButtonArrivesAsItsTouchBytes()
    {
        // Through the Controller's own hook, handler and touch builder.
        ControlLink link;
        link.frameSize = {1080, 2340};
        link.showSize = {1080, 2400};
        QVERIFY(link.open());
        KeyMappingProfile profile;
        profile.layerList().append(KeyMappingLayer{});
        GamepadMappingItem item;
        item.id = createMappingId();
        item.button = 0;
        item.type = MIT_TOUCH;
        item.data.setTouch({0.5, 0.5, 1, 30});
        profile.layerList()[0].gamepadMappings.append(item);
        link.owner.profile = &profile;
        QVERIFY(link.controller->handleGamepadButtonMapping(0, 0));
        QVERIFY(link.peer.waitForMessages(1));
        QCOMPARE(link.peer.messages().constFirst().bytes.toHex(' '),
                 QByteArray("02 00 00 00 00 00 00 00 00 01 00 00 02 1c 00 00 04 92 04 38 09 24 ff ff "
                            "00 00 00 00 00 00 00 00"));
        QVERIFY(link.controller->handleGamepadButtonMapping(1, 0));
        QVERIFY(link.peer.waitForMessages(2));
        const WireTouch up = decodeTouch(link.peer.messages().at(1).bytes);
        QCOMPARE(up.action, AndroidMotionAction::Up);
        QCOMPARE(up.pointerId, 1u);
        QCOMPARE(QPoint(up.x, up.y), QPoint(540, 1170));
        QVERIFY(link.peer.garbage().isEmpty());
    }

    void eleventhHeldKeySendsNothing()
    {
        MappedPhone phone;
        QVERIFY(phone.link.open());
        for (int i = 0; i < 11; ++i)
            phone.mapTouch(Qt::Key_A + i, 0.05 * (i + 1), 0.5);
        for (int i = 0; i < 10; ++i)
            QVERIFY(phone.handler->handleKeyMapping(6, Qt::Key_A + i, 0, QString(), false));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Touch pointer pool full, gesture not sent:"));
        QVERIFY(phone.handler->handleKeyMapping(6, Qt::Key_A + 10, 0, QString(), false));
        QVERIFY(phone.handler->handleKeyMapping(7, Qt::Key_A + 10, 0, QString(), false));
        // Lifting one finger lets the next press through on its id.
        QVERIFY(phone.handler->handleKeyMapping(7, Qt::Key_A + 3, 0, QString(), false));
        QVERIFY(phone.handler->handleKeyMapping(6, Qt::Key_A + 10, 0, QString(), false));
        QVERIFY(phone.link.peer.waitForMessages(12));
        QTest::qWait(50);
        const QList<ControlSocketPeer::Message> messages = phone.link.peer.messages();
        QCOMPARE(messages.size(), 12);
        for (const ControlSocketPeer::Message &m : messages)
            QVERIFY(decodeTouch(m.bytes).pointerId != 0);
        const WireTouch last = decodeTouch(messages.last().bytes);
        QCOMPARE(last.action, AndroidMotionAction::Down);
        QCOMPARE(last.pointerId, 4u);
        QCOMPARE(last.x, qint32(0.55 * 1080));
    }
};

KORVAN_TEST_MAIN(TestKeyMappingWire)
#include "tst_keymappingwire.moc"
