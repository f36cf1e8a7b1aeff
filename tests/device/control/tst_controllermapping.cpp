// Mouse look and the key-mapping hooks of a Controller with its own
// key-mapping handler, checked at the phone's end of the control socket.

#include "app/AppConfig.h"
#include "keymapping/KeyMappingHandler.h"
#include "keymapping/KeyMappingProfile.h"
#include "support/ControlLink.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"
#include "support/SlowMachine.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QSignalSpy>

namespace {

QList<WireTouch> wireTouches(const ControlSocketPeer &peer)
{
    QList<WireTouch> out;
    for (const ControlSocketPeer::Message &m : peer.messages())
        out.append(decodeTouch(m.bytes));
    return out;
}

QPoint at(const WireTouch &t)
{
    return {t.x, t.y};
}

// A 1000 x 500 view over a frame of the same size, so view pixels are frame pixels.
void lookView(ControlLink &link)
{
    link.frameSize = QSize(1000, 500);
    link.showSize = QSize(1000, 500);
}

} // namespace

class TestControllerMapping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppConfig::instance()->setKeymapCoordinateJitterEnabled(false);
        AppConfig::instance()->setKeymapDelayJitterEnabled(false);
    }

    void firstDeltaPressesAtTheAnchorAndMoves()
    {
        ControlLink link;
        QVERIFY(link.open());
        lookView(link);
        Controller &c = *link.controller;
        QSignalSpy feedback(&c, &Controller::mouseLookFeedbackChanged);
        c.handleMouseLookDeltaWithSize(0.005, -0.004, 1000, 500, 0.74, 0.5, 1);
        QVERIFY(!c.mouseLookActive());
        c.handleMouseLookDeltaWithSize(10, 0, 1000, 500, 0.74, 0.5, 1);
        QVERIFY(link.peer.waitForMessages(2));
        const QList<WireTouch> wire = wireTouches(link.peer);
        QCOMPARE(wire.at(0).action, AndroidMotionAction::Down);
        QCOMPARE(at(wire.at(0)), QPoint(740, 250));
        QCOMPARE(wire.at(1).action, AndroidMotionAction::Move);
        QCOMPARE(at(wire.at(1)), QPoint(750, 250));
        QCOMPARE(feedback.count(), 1);
        QCOMPARE(feedback.at(0), (QList<QVariant>{0.74, 0.5, 0.75, 0.5, true}));

        c.releaseMouseLookPointer();
        QVERIFY(link.peer.waitForMessages(3));
        QCOMPARE(wireTouches(link.peer).at(2).action, AndroidMotionAction::Up);
        QCOMPARE(feedback.last(), (QList<QVariant>{0.0, 0.0, 0.0, 0.0, false}));
        c.releaseMouseLookPointer(); // idle: nothing
        QCOMPARE(feedback.count(), 2);
        QVERIFY(c.touchPointerPool()->inUse.isEmpty());
    }

    void leavingTheBoxReanchors()
    {
        ControlLink link;
        QVERIFY(link.open());
        lookView(link);
        KeyMappingProfile profile;
        profile.layerList().append(KeyMappingLayer{});
        link.owner.profile = &profile;
        Controller &c = *link.controller;
        QSignalSpy sent(&c, &Controller::messageSent);
        c.handleMouseLookDeltaWithSize(300, 0, 1000, 500, 0.74, 0.5, 1);
        QVERIFY(link.peer.waitForMessages(5));
        const QList<WireTouch> wire = wireTouches(link.peer);
        QCOMPARE(wire.size(), 5);
        QCOMPARE(at(wire.at(0)), QPoint(740, 250));
        QCOMPARE(wire.at(1).action, AndroidMotionAction::Move);
        QCOMPARE(at(wire.at(1)), QPoint(952, 250));
        // The new finger is down before the old one lifts.
        QCOMPARE(wire.at(2).action, AndroidMotionAction::Down);
        QCOMPARE(at(wire.at(2)), QPoint(740, 250));
        QVERIFY(wire.at(2).pointerId != wire.at(0).pointerId);
        QCOMPARE(wire.at(3).action, AndroidMotionAction::Up);
        QCOMPARE(wire.at(3).pointerId, wire.at(0).pointerId);
        QCOMPARE(at(wire.at(3)), QPoint(952, 250));
        QCOMPARE(at(wire.at(4)), QPoint(828, 250));
        QCOMPARE(wire.at(4).pointerId, wire.at(2).pointerId);
        // With a profile every touch is a mapping touch.
        for (const auto &args : sent)
            QCOMPARE(args.at(0).value<ControlMsg>().touchOrigin.kind, TouchOriginKind::Mapping);
        QCOMPARE(c.touchPointerPool()->inUse.size(), 1);
    }

    void sensitivityIsClamped()
    {
        ControlLink link;
        QVERIFY(link.open());
        lookView(link);
        Controller &c = *link.controller;
        c.handleMouseLookDeltaWithSize(5, 0, 1000, 500, 0.74, 0.5, 50);
        QVERIFY(link.peer.waitForMessages(2));
        QCOMPARE(at(wireTouches(link.peer).at(1)), QPoint(840, 250));
        c.handleMouseLookDeltaWithSize(0, 1000, 1000, 500, 0.74, 0.5, 0);
        QVERIFY(link.peer.waitForMessages(3));
        QCOMPARE(at(wireTouches(link.peer).at(2)), QPoint(840, 260));
    }

    void hugeDeltaEndsAtTheAnchor()
    {
        ControlLink link;
        QVERIFY(link.open());
        lookView(link);
        Controller &c = *link.controller;
        QSignalSpy sent(&c, &Controller::messageSent);
        c.handleMouseLookDeltaWithSize(1e6, 0, 1000, 500, 0.74, 0.5, 1);
        QCOMPARE(sent.count(), 2 + 16 * 3);
        const ControlMsg last = sent.last().at(0).value<ControlMsg>();
        QCOMPARE(last.action, AndroidMotionAction::Move);
        QCOMPARE(last.position.topLeft(), QPoint(740, 250));
        QCOMPARE(c.touchPointerPool()->inUse.size(), 1);
    }

    void everyMoveReachesThePhone()
    {
        ControlLink link;
        QVERIFY(link.open());
        lookView(link);
        Controller &c = *link.controller;
        for (int i = 0; i < 100; ++i)
            c.handleMouseLookDeltaWithSize(1, 0, 1000, 500, 0.5, 0.5, 1);
        QVERIFY(link.peer.waitForMessages(101));
        const QList<WireTouch> wire = wireTouches(link.peer);
        QCOMPARE(wire.size(), 101);
        for (int i = 1; i <= 100; ++i)
            QCOMPARE(wire.at(i).x, 500 + i);
    }

    void hooksObserveAndAnnounce()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        QSignalSpy observed(&c, &Controller::inputObserved);
        QSignalSpy manual(&c, &Controller::manualControlStarted);

        QVERIFY(!c.handleKeyMapping(6, Qt::Key_B, 0, QString(), true));
        QCOMPARE(manual.count(), 0);
        QCOMPARE(observed.count(), 1);
        ControlObservation key = observed.at(0).at(0).value<ControlObservation>();
        QCOMPARE(key.kind, ControlObservationKind::Key);
        QVERIFY(key.repeat);
        QVERIFY(!c.handleKeyMapping(6, Qt::Key_B, 0, QString()));
        QCOMPARE(manual.count(), 1);

        c.handleGamepadAxisMapping(1, 0.15f);
        QCOMPARE(manual.count(), 1);
        c.handleGamepadAxisMapping(1, 0.151f);
        c.handleGamepadAxisMapping(1, -0.2f);
        QCOMPARE(manual.count(), 3);
        QCOMPARE(observed.last().at(0).value<ControlObservation>().value, double(-0.2f));

        c.handleGamepadButtonMapping(1, 4); // button up
        QCOMPARE(manual.count(), 3);
        c.handleMouseButtonMapping(1, true);
        QCOMPARE(manual.count(), 4);
        QCOMPARE(observed.last().at(0).value<ControlObservation>().phase, 2);

        const qsizetype before = observed.count();
        QVERIFY(!c.handleMouseWheelMapping(0, 10, 10, 540, 1170));
        QVERIFY(!c.handleMouseWheelMapping(-240, 10, 10, 540, 1170));
        c.handleGamepadMotionMapping(0, 1, 2, 3, 4);
        QCOMPARE(observed.count(), before);
        QCOMPARE(manual.count(), 4);
    }

    void mappedKeyIsConsumedAsAMappingTouch()
    {
        ControlLink link;
        QVERIFY(link.open());
        KeyMappingProfile profile;
        profile.layerList().append(KeyMappingLayer{});
        MappingItem item;
        item.id = createMappingId();
        item.keyCode = Qt::Key_A;
        item.type = MIT_TOUCH;
        item.data.setTouch({0.5, 0.5, 1, 30});
        profile.layerList()[0].mappings.append(item);
        link.owner.profile = &profile;
        link.owner.recording = true;
        Controller &c = *link.controller;
        QSignalSpy sent(&c, &Controller::messageSent);
        QVERIFY(c.handleKeyMapping(6, Qt::Key_A, 0, QString(), false));
        QVERIFY(c.handleKeyMapping(7, Qt::Key_A, 0, QString(), false));
        QCOMPARE(sent.count(), 2);
        const ControlMsg down = sent.at(0).at(0).value<ControlMsg>();
        QCOMPARE(down.touchOrigin.kind, TouchOriginKind::Mapping);
        QCOMPARE(down.touchOrigin.mappingId, item.id);
        QCOMPARE(down.position.topLeft(), QPoint(540, 1170));
        // A running recording keeps the mapped touches as ratios of the view.
        QCOMPARE(link.owner.recorded.size(), 2);
        QCOMPARE(link.owner.recorded.at(0).source, QStringLiteral("mappedTouch"));
        QCOMPARE(link.owner.recorded.at(0).xRatio, 0.5);
    }

    // A wheel step goes through the phone's profile as the wheel's mapping
    // button: down is button 7, so a mapped tap is pressed and released there;
    // the unmapped direction is left for the phone to scroll.
    void wheelStepsReachTheirMapping()
    {
        ControlLink link;
        QVERIFY(link.open());
        KeyMappingProfile profile;
        profile.layerList().append(KeyMappingLayer{});
        MouseMappingItem item;
        item.id = createMappingId();
        item.button = MouseWheelDown;
        item.type = MIT_TOUCH;
        item.data.setTouch({0.25, 0.5, 1, 30});
        profile.layerList()[0].mouseMappings.append(item);
        link.owner.profile = &profile;
        Controller &c = *link.controller;
        QSignalSpy sent(&c, &Controller::messageSent);

        QVERIFY(!c.handleMouseWheelMapping(120, 10, 10, 540, 1170));
        QVERIFY(c.handleMouseWheelMapping(-240, 10, 10, 540, 1170));
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 2, KorvanTest::scaledMs(2000));
        const ControlMsg down = sent.at(0).at(0).value<ControlMsg>();
        QCOMPARE(down.touchOrigin.kind, TouchOriginKind::Mapping);
        QCOMPARE(down.touchOrigin.mappingId, item.id);
        QCOMPARE(down.position.topLeft(), QPoint(270, 1170));
        QCOMPARE(sent.at(1).at(0).value<ControlMsg>().touchOrigin.mappingId, item.id);
    }

    void motionLinesAreThrottledForAllPhones()
    {
        ControlLink links[3];
        for (ControlLink &link : links)
            QVERIFY(link.open());
        KorvanTest::LogCapture log;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1000) {
            for (ControlLink &link : links)
                link.controller->handleGamepadMotionMapping(0, 0.1f, 0.2f, 0.3f, clock.elapsed());
            QTest::qWait(10);
        }
        const qint64 spent = clock.elapsed();
        const qsizetype routes = log.lines().filter("GamepadMotionController route").size();
        const qsizetype results = log.lines().filter("GamepadMotionController result").size();
        QVERIFY2(routes >= 3 && routes <= spent / 250 + 1, qPrintable(QString::number(routes)));
        QCOMPARE(results, routes);
    }

    void releaseAllKeepsAPlayingMacro()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        QSignalSpy sent(&c, &Controller::messageSent);
        link.owner.macroPlaying = true;
        c.handleMacroTrackMouseEventWithSize(0, 2, 1, 1, 10, 10, 540, 1170);
        c.handleMouseEventWithSize(2, 50, 50, 1, 1, 540, 1170);
        c.beginPinchGestureWithSize(100, 100, 200, 300, 1, 1, 540, 1170);
        const quint64 trackId = sent.at(0).at(0).value<ControlMsg>().pointerId;
        QCOMPARE(sent.count(), 4);
        c.releaseAllHeldMappings();
        // The natural mouse and both pinch fingers lift; the track stays down.
        QCOMPARE(sent.count(), 7);
        for (int i = 4; i < 7; ++i) {
            const ControlMsg up = sent.at(i).at(0).value<ControlMsg>();
            QCOMPARE(up.action, AndroidMotionAction::Up);
            QVERIFY(up.pointerId != trackId);
        }
        QCOMPARE(c.touchPointerPool()->inUse, QSet<quint64>{trackId});

        link.owner.macroPlaying = false;
        c.releaseAllHeldMappings();
        QCOMPARE(sent.count(), 8);
        QCOMPARE(sent.last().at(0).value<ControlMsg>().pointerId, trackId);
        QVERIFY(c.touchPointerPool()->inUse.isEmpty());
    }

    void releaseAllCanKeepMouseLook()
    {
        ControlLink link;
        QVERIFY(link.open());
        lookView(link);
        KeyMappingProfile profile;
        profile.layerList().append(KeyMappingLayer{});
        link.owner.profile = &profile;
        Controller &c = *link.controller;
        QSignalSpy feedback(&c, &Controller::mouseLookFeedbackChanged);
        c.handleMouseLookDeltaWithSize(10, 0, 1000, 500, 0.74, 0.5, 1);
        c.releaseAllHeldMappingsPreservingMouseLook();
        QVERIFY(c.touchPointerPool()->inUse.isEmpty());
        QVERIFY(c.mouseLookActive());
        QCOMPARE(feedback.count(), 1);
        // The pool was reset, yet the finger's touches keep the mouse look's origin.
        QSignalSpy sent(&c, &Controller::messageSent);
        c.handleMouseLookDeltaWithSize(10, 0, 1000, 500, 0.74, 0.5, 1);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).value<ControlMsg>().touchOrigin.kind, TouchOriginKind::Mapping);
        c.releaseAllHeldMappings();
        QVERIFY(!c.mouseLookActive());
        QCOMPARE(sent.count(), 2);
        QCOMPARE(sent.last().at(0).value<ControlMsg>().action, AndroidMotionAction::Up);
    }
};

KORVAN_TEST_MAIN(TestControllerMapping)
#include "tst_controllermapping.moc"
