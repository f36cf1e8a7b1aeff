// Touch input and gestures of a Controller whose pointer ids come from its
// own key-mapping handler, checked by the bytes and origins that reach the
// phone's end of the control socket.

#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "keymapping/KeyMappingHandler.h"
#include "keymapping/KeyMappingProfile.h"
#include "support/ControlLink.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QSignalSpy>

namespace {

// Every touch the Controller accepted, with the time it was accepted.
struct SentTouches
{
    struct Touch
    {
        ControlMsg msg;
        qint64 atMs = 0;
    };
    QList<Touch> touches;
    QElapsedTimer clock;
    QMetaObject::Connection watch;

    explicit SentTouches(Controller *controller)
    {
        clock.start();
        watch = QObject::connect(controller, &Controller::messageSent, controller, [this](const ControlMsg &msg) {
            touches.append({msg, clock.elapsed()});
        });
    }
    // A Controller that outlives the list still lifts its fingers.
    ~SentTouches() { QObject::disconnect(watch); }
    SentTouches(const SentTouches &) = delete;
    SentTouches &operator=(const SentTouches &) = delete;
    qsizetype count() const { return touches.size(); }
    const ControlMsg &at(qsizetype i) const { return touches.at(i).msg; }
    QPoint pointAt(qsizetype i) const { return touches.at(i).msg.position.topLeft(); }
};

const TouchOrigin kDirect{TouchOriginKind::DirectPointer, QString(), -1};

// A profile with one held touch mapping on each of the given keys.
void mapTouches(KeyMappingProfile &profile, int firstKey, int count)
{
    profile.layerList().append(KeyMappingLayer{});
    for (int i = 0; i < count; ++i) {
        MappingItem item;
        item.id = createMappingId();
        item.keyCode = firstKey + i;
        item.type = MIT_TOUCH;
        item.data.setTouch({0.05 * (i + 1), 0.5, 1, 30});
        profile.layerList()[0].mappings.append(item);
    }
}

} // namespace

class TestControllerInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppConfig::instance()->setKeymapCoordinateJitterEnabled(false);
        AppConfig::instance()->setKeymapDelayJitterEnabled(false);
        KorvanLogging::setDiagnosticsEnabled(true);
    }

    // The pool is the key-mapping handler's: ten held mapped keys leave the
    // desktop mouse id 0 without origin, and the Zizo executor a refusal.
    void desktopAndZizoTouchesShareTheMappingPool()
    {
        ControlLink link;
        QVERIFY(link.open());
        KeyMappingProfile profile;
        mapTouches(profile, Qt::Key_A, 10);
        link.owner.profile = &profile;
        Controller &c = *link.controller;
        QCOMPARE(c.touchPointerPool(), c.keyMappingHandler()->touchPointerPool());
        for (int i = 0; i < 10; ++i)
            QVERIFY(c.handleKeyMapping(6, Qt::Key_A + i, 0, QString(), false));
        QVERIFY(link.peer.waitForMessages(10));
        QCOMPARE(c.touchPointerPool()->inUse.size(), 10);

        SentTouches sent(&c);
        c.handleMouseEventWithSize(2, 100, 100, 1, 1, 540, 1170);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).pointerId, 0u);
        QCOMPARE(sent.at(0).touchOrigin, TouchOrigin{});
        c.handleMouseEventWithSize(3, 100, 100, 1, 0, 540, 1170);

        KorvanTest::LogCapture log;
        QVERIFY(!c.dispatchZizoTouch(2, 1, 1, 10, 10, 1080, 2340));
        QCOMPARE(sent.count(), 2);
        QCOMPARE(log.lines().filter("controller Zizo touch rejected before dispatch").size(), 1);

        // The phone's mapped touches carry their mapping.
        QVERIFY(c.handleKeyMapping(7, Qt::Key_A, 0, QString(), false));
        QCOMPARE(sent.at(2).touchOrigin.kind, TouchOriginKind::Mapping);
        QCOMPARE(sent.at(2).touchOrigin.mappingId, profile.layerList()[0].mappings[0].id);
    }

    void zizoTouchesFollowTheForcedKind()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        SentTouches sent(&c);
        {
            TouchOriginKindOverride token = c.overrideTouchOriginKind(int(TouchOriginKind::Zizo));
            // Frame pixels with the frame as view: one to one.
            QVERIFY(c.dispatchZizoTouch(2, 1, 1, 300, 600, 1080, 2340));
            QVERIFY(c.dispatchZizoTouch(3, 1, 0, 300, 600, 1080, 2340));
        }
        QCOMPARE(sent.at(0).touchOrigin, (TouchOrigin{TouchOriginKind::Zizo, QString(), -1}));
        QCOMPARE(sent.pointAt(0), QPoint(300, 600));
        QVERIFY(c.touchPointerPool()->inUse.isEmpty());
        QVERIFY(c.dispatchZizoTouch(2, 1, 1, 300, 600, 1080, 2340));
        QCOMPARE(sent.at(2).touchOrigin, kDirect);

        // A refused send lets the finger go.
        link.frameSize = QSize(0, 0);
        KorvanTest::LogCapture log;
        QVERIFY(!c.dispatchZizoTouch(5, 1, 1, 300, 600, 1080, 2340));
        QCOMPARE(log.lines().filter("ignored invalid size").size(), 1);
        QVERIFY(c.touchPointerPool()->inUse.isEmpty());
    }

    void showSizeVariantsUseThePhoneShowSize()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        SentTouches sent(&c);
        c.handleMouseEvent(2, 270, 585, 1, 1);
        c.handleMouseEvent(3, 270, 585, 1, 0);
        c.processMouseEvent(qulonglong(7), 2, 27.0, 58.5, 1, 1);
        QCOMPARE(sent.count(), 3);
        QCOMPARE(sent.pointAt(0), QPoint(540, 1170));
        QCOMPARE(sent.at(2).pointerId, 7u);
        QCOMPARE(sent.pointAt(2), QPoint(54, 117));
    }

    void wheelStepsAreScrollMessages()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        SentTouches sent(&c);
        c.sendScrollEventWithSize(0, 0, 0, 100, 100, 540, 1170);
        c.sendScrollEventWithSize(0, 0, 120, 100.3, 200.25, 540, 1170);
        c.sendScrollEventWithSize(0, 120, 0, 1, 1, 0.4, 1170);
        QVERIFY(link.peer.waitForMessages(1));
        QTest::qWait(30);
        const QList<ControlSocketPeer::Message> wire = link.peer.messages();
        QCOMPARE(wire.size(), 1);
        const QByteArray scroll = wire.at(0).bytes;
        QCOMPARE(scroll.size(), 21);
        QCOMPARE(quint8(scroll.at(0)), quint8(3));
        // One notch is 1/16 of the fixed-point range.
        QCOMPARE(scroll.mid(13, 2), QByteArray("\x00\x00", 2));
        QCOMPARE(scroll.mid(15, 2), QByteArray("\x08\x00", 2));
        // The wheel's point is rounded, not truncated.
        QCOMPARE(sent.pointAt(0), QPoint(201, 401));
    }

    void macroTracksHoldOneFingerEach()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        SentTouches sent(&c);
        c.handleMacroTrackMouseEventWithSize(7, 2, 1, 1, 10, 10, 540, 1170);
        // Track 7 is track 3: a new press there lifts the held finger first.
        c.handleMacroTrackMouseEventWithSize(3, 2, 1, 1, 20, 20, 540, 1170);
        c.handleMacroTrackMouseEventWithSize(0, 5, 1, 1, 20, 20, 540, 1170); // no finger on track 0
        QCOMPARE(sent.count(), 3);
        QCOMPARE(sent.at(0).action, AndroidMotionAction::Down);
        QCOMPARE(sent.at(0).touchOrigin.kind, TouchOriginKind::Macro);
        QCOMPARE(sent.at(1).action, AndroidMotionAction::Up);
        QCOMPARE(sent.at(1).pointerId, sent.at(0).pointerId);
        QCOMPARE(sent.pointAt(1), QPoint(20, 20));
        QCOMPARE(sent.at(2).action, AndroidMotionAction::Down);
        QVERIFY(sent.at(2).pointerId != sent.at(0).pointerId);
        QCOMPARE(c.touchPointerPool()->inUse.size(), 1);
        c.releaseMacroTrackPointers(true);
        QCOMPARE(sent.count(), 4);
        QCOMPARE(sent.at(3).action, AndroidMotionAction::Up);
        QVERIFY(c.touchPointerPool()->inUse.isEmpty());
    }

    void presetSwipeStepsAcrossTheScreen()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        SentTouches sent(&c);
        c.actionSwipeUp();
        QVERIFY(!c.performSwipe(Controller::swipePresetGesture(1))); // one at a time
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 16, 5000);
        QCOMPARE(sent.pointAt(0), QPoint(540, 1755));
        QCOMPARE(sent.at(0).action, AndroidMotionAction::Down);
        for (int k = 1; k <= 14; ++k) {
            QCOMPARE(sent.at(k).action, AndroidMotionAction::Move);
            QCOMPARE(sent.at(k).buttons, 1);
        }
        QCOMPARE(sent.at(15).action, AndroidMotionAction::Up);
        QCOMPARE(sent.pointAt(15), QPoint(540, 585));
        QCOMPARE(sent.pointAt(14), QPoint(540, 585));
        // Fourteen moves 14 ms apart: the last is about 196 ms after the press.
        QVERIFY2(sent.touches.at(14).atMs - sent.touches.at(0).atMs >= 180,
                 qPrintable(QString::number(sent.touches.at(14).atMs - sent.touches.at(0).atMs)));
        QVERIFY(c.touchPointerPool()->inUse.isEmpty());
        QVERIFY(c.performSwipe(Controller::swipePresetGesture(1)));
    }

    void gestureBuilders()
    {
        const SwipeGesture swipe = Controller::makeSwipeGesture({0.1, 0.2}, {0.3, 0.4}, 300);
        QCOMPARE(swipe.steps, 19);
        QCOMPARE(swipe.stepIntervalMs, 16);
        QCOMPARE(swipe.holdMs, 0);
        QCOMPARE(Controller::makeSwipeGesture({}, {}, 16).steps, 1);
        QCOMPARE(Controller::makeSwipeGesture({}, {}, 0).stepIntervalMs, 0);
        const SwipeGesture drag = Controller::makeDragGesture({}, {}, 500);
        QCOMPARE(drag.holdMs, 1000);
        QCOMPARE(drag.steps, 32);
        QCOMPARE(Controller::swipePresetGesture(9).endY, 0.0);
    }

    void instantSwipeAndDragRest()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        SentTouches sent(&c);
        QVERIFY(c.performSwipe(Controller::makeSwipeGesture({0.5, 0.5}, {0.5, 0.1}, 0)));
        QCOMPARE(sent.count(), 3); // press, the one move and the release, at once
        QCOMPARE(sent.pointAt(2), QPoint(540, 234));
        SwipeGesture bad = Controller::makeSwipeGesture({}, {}, 0);
        bad.steps = 0;
        QVERIFY(!c.performSwipe(bad));

        SwipeGesture drag = Controller::makeSwipeGesture({0.5, 0.5}, {0.5, 0.1}, 0);
        drag.holdMs = -5;
        QVERIFY(c.performDrag(drag));
        QCOMPARE(sent.count(), 4);
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 6, 5000);
        QVERIFY(sent.touches.at(4).atMs - sent.touches.at(3).atMs >= 990);
    }

    void releaseAllCutsASwipeShort()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        SentTouches sent(&c);
        c.actionSwipeRight();
        QTRY_VERIFY_WITH_TIMEOUT(sent.count() >= 3, 5000);
        c.releaseAllHeldMappings();
        const qsizetype afterRelease = sent.count();
        QCOMPARE(sent.at(afterRelease - 1).action, AndroidMotionAction::Up);
        QCOMPARE(sent.pointAt(afterRelease - 1), sent.pointAt(afterRelease - 2));
        QTest::qWait(250);
        QCOMPARE(sent.count(), afterRelease);
        QVERIFY(c.touchPointerPool()->inUse.isEmpty());
    }

    void deletedMidSwipeStillLifts()
    {
        ControlLink link;
        QVERIFY(link.open());
        SentTouches sent(link.controller.get());
        link.controller->actionSwipeDown();
        QTRY_VERIFY_WITH_TIMEOUT(sent.count() >= 2, 5000);
        link.controller.reset();
        QCOMPARE(sent.touches.last().msg.action, AndroidMotionAction::Up);
        QCOMPARE(sent.touches.last().msg.pointerId, sent.at(0).pointerId);
    }

    void longPressKeepsItsOriginThroughAPoolReset()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        SentTouches sent(&c);
        {
            TouchOriginKindOverride token = c.overrideTouchOriginKind(int(TouchOriginKind::Zizo));
            QVERIFY(c.performLongPress({0.5, 0.5}, 300));
        }
        QVERIFY(!c.performLongPress({0.5, 0.5}, 300));
        QVERIFY(!c.performSwipe(Controller::swipePresetGesture(0)));
        c.releaseAllHeldMappings(); // resets the pool; the press goes on
        QVERIFY(c.touchPointerPool()->inUse.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 2, 5000);
        QVERIFY(sent.touches.at(1).atMs - sent.touches.at(0).atMs >= 990);
        QCOMPARE(sent.at(1).action, AndroidMotionAction::Up);
        QCOMPARE(sent.at(1).buttons, 0);
        QCOMPARE(sent.at(1).touchOrigin, (TouchOrigin{TouchOriginKind::Zizo, QString(), -1}));
        QCOMPARE(sent.pointAt(1), QPoint(540, 1170));
    }

    void pinchMirrorsAroundItsCentre()
    {
        ControlLink link;
        QVERIFY(link.open());
        link.frameSize = QSize(400, 600);
        Controller &c = *link.controller;
        SentTouches sent(&c);
        c.updatePinchGestureWithSize(1, 1, 2, 2, 1, 1, 400, 600); // no pinch yet
        c.beginPinchGestureWithSize(100, 100, 200, 300, 1, 1, 400, 600);
        c.updatePinchGestureWithSize(-20, 650, 200, 300, 1, 1, 400, 600);
        QCOMPARE(sent.count(), 4);
        QCOMPARE(sent.pointAt(0), QPoint(100, 100));
        QCOMPARE(sent.pointAt(1), QPoint(300, 500));
        QCOMPARE(sent.at(0).touchOrigin, kDirect);
        QVERIFY(sent.at(0).pointerId != sent.at(1).pointerId);
        QCOMPARE(sent.pointAt(2), QPoint(0, 600));
        QCOMPARE(sent.pointAt(3), QPoint(400, 0));
        // A new begin lifts both fingers first.
        c.beginPinchGestureWithSize(200, 200, 200, 300, 1, 1, 400, 600);
        QCOMPARE(sent.at(4).action, AndroidMotionAction::Up);
        QCOMPARE(sent.at(5).action, AndroidMotionAction::Up);
        QCOMPARE(sent.at(6).action, AndroidMotionAction::Down);
        c.endPinchGestureWithSize(150, 300, 200, 300, 1, 0, 400, 600);
        QCOMPARE(sent.count(), 10);
        QCOMPARE(sent.pointAt(9), QPoint(250, 300));
        QVERIFY(c.touchPointerPool()->inUse.isEmpty());
    }
};

KORVAN_TEST_MAIN(TestControllerInput)
#include "tst_controllerinput.moc"
