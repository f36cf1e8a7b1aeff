#include "keymapping/ControlObservation.h"
#include "keymapping/MappingFeedbackKind.h"
#include "RuntimeTestSupport.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>

namespace {

constexpr int kShift = 0x02000000;
constexpr int kControl = 0x04000000;

constexpr int kSwipeOnce = 0;
constexpr int kHoldDrag = 1;

// The owner at the size of a common phone screen.
struct Phone : RecordingOwner
{
    Phone() { viewSize = {1080, 2400}; }
};

QPointF at(const RecordedTouch &t)
{
    return {t.x, t.y};
}

bool near(const QPointF &a, const QPointF &b)
{
    return qAbs(a.x() - b.x()) < 1e-3 && qAbs(a.y() - b.y()) < 1e-3;
}

} // namespace

class TestKeyboardButtonMapper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { switchJitterOff(); }

    void heldTouchSwallowsAutorepeatAndLiftsWhereItWentDown()
    {
        Phone phone;
        const MappingItem a = phone.addKey(Qt::Key_A, MIT_TOUCH, touchAt(0.5, 0.5));
        QVERIFY(phone.press(Qt::Key_A));
        for (int i = 0; i < 3; ++i)
            QVERIFY(phone.press(Qt::Key_A, true));
        phone.viewSize = {540, 1200}; // the lift does not move with the view
        QVERIFY(phone.release(Qt::Key_A));
        QCOMPARE(phone.touches.size(), 2);
        QCOMPARE(phone.touches[0].pointerId, 1u);
        QCOMPARE(phone.touches[0].type, kPress);
        QCOMPARE(at(phone.touches[0]), QPointF(540, 1200));
        QCOMPARE(phone.touches[1].type, kRelease);
        QCOMPARE(at(phone.touches[1]), QPointF(540, 1200));
        for (const RecordedTouch &t : std::as_const(phone.touches))
            QCOMPARE(t.origin, mappingOrigin(a));
    }

    void capsLockIsConsumedWithoutObservation()
    {
        Phone phone;
        phone.addKey(Qt::Key_CapsLock, MIT_TOUCH, touchAt(0.5, 0.5));
        QSignalSpy observed(phone.handler.get(), &KeyMappingHandler::inputObserved);
        QVERIFY(phone.press(Qt::Key_CapsLock));
        QVERIFY(phone.release(Qt::Key_CapsLock));
        QVERIFY(observed.isEmpty());
        QVERIFY(phone.touches.isEmpty());
    }

    void modifiedKeyFallsBackToTheUnmodifiedMapping()
    {
        Phone phone;
        phone.addKey(Qt::Key_W, MIT_TOUCH, touchAt(0.5, 0.5));
        phone.addKey(Qt::Key_Shift, MIT_TOUCH, touchAt(0.1, 0.1));
        QVERIFY(phone.press(Qt::Key_W, false, kShift));
        QCOMPARE(phone.touches.size(), 1);
        // A modifier key never falls back: Shift held with Control is not Shift.
        QVERIFY(!phone.press(Qt::Key_Shift, false, kControl | kShift));
        QCOMPARE(phone.touches.size(), 1);
    }

    void layerZeroSwitchWorksFromEveryLayer()
    {
        Phone phone;
        addLayers(*phone.profile, 3);
        phone.addKey(Qt::Key_Tab, MIT_SWITCH_LAYER, {}, 0);
        phone.addKey(Qt::Key_A, MIT_TOUCH, touchAt(0.5, 0.5), 0);
        phone.profile->cycleActiveLayer();
        phone.profile->cycleActiveLayer();
        QCOMPARE(phone.profile->activeLayerIndex(), 2);
        QVERIFY(!phone.press(Qt::Key_A));
        QVERIFY(phone.press(Qt::Key_Tab));
        QCOMPARE(phone.profile->activeLayerIndex(), 0);
        QVERIFY(phone.release(Qt::Key_Tab));
        QVERIFY(phone.touches.isEmpty());
    }

    void pressMadeBeforeALayerCycleIsLiftedAfterIt()
    {
        Phone phone;
        addLayers(*phone.profile, 2);
        const MappingItem a = phone.addKey(Qt::Key_A, MIT_TOUCH, touchAt(0.25, 0.25), 0);
        phone.addKey(Qt::Key_A, MIT_TOUCH, touchAt(0.75, 0.75), 1);
        phone.addKey(Qt::Key_Tab, MIT_SWITCH_LAYER, {}, 0);
        QVERIFY(phone.press(Qt::Key_A));
        QVERIFY(phone.press(Qt::Key_Tab));
        QCOMPARE(phone.profile->activeLayerIndex(), 1);
        QVERIFY(phone.release(Qt::Key_A));
        QCOMPARE(phone.touches.size(), 2);
        QCOMPARE(phone.touches[1].type, kRelease);
        QCOMPARE(phone.touches[1].pointerId, phone.touches[0].pointerId);
        QCOMPARE(at(phone.touches[1]), QPointF(270, 600));
        QCOMPARE(phone.touches[1].origin.mappingId, a.id);
    }

    void swipeOncePressedDuringItsRunRunsExactlyOnceMore()
    {
        Phone phone;
        const MappingItem s = phone.addKey(Qt::Key_S, MIT_SWIPE, swipeFrom({0.5, 0.9}, {0.5, 0.1}, 160, kSwipeOnce));
        QVERIFY(phone.press(Qt::Key_S));
        QVERIFY(phone.release(Qt::Key_S));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(phone.press(Qt::Key_S));
            QVERIFY(phone.release(Qt::Key_S));
        }
        QTRY_VERIFY_WITH_TIMEOUT(phone.touchesOfType(kRelease).size() == 2, 3000 * timeFactor());
        QTest::qWait(250);
        const QList<RecordedTouch> downs = phone.touchesOfType(kPress);
        const QList<RecordedTouch> ups = phone.touchesOfType(kRelease);
        QCOMPARE(downs.size(), 2);
        QCOMPARE(ups.size(), 2);
        // The second run begins after the first lifted, each with ten moves.
        QVERIFY(downs[1].ms >= ups[0].ms);
        QCOMPARE(phone.touchesOfType(kMove).size(), 20);
        QCOMPARE(at(downs[0]), QPointF(540, 2160));
        QCOMPARE(at(ups[1]), QPointF(540, 240));
        for (const RecordedTouch &t : std::as_const(phone.touches))
            QCOMPARE(t.origin, mappingOrigin(s));
        QVERIFY(phone.handler->touchPointerPool()->inUse.isEmpty());
    }

    void holdDragStaysDownUntilTheKeyIsReleased()
    {
        Phone phone;
        phone.addKey(Qt::Key_D, MIT_SWIPE, swipeFrom({0.5, 0.5}, {0.9, 0.5}, 160, kHoldDrag));
        QVERIFY(phone.press(Qt::Key_D));
        QTRY_VERIFY_WITH_TIMEOUT(phone.touchesOfType(kMove).size() == 10, 3000 * timeFactor());
        QTest::qWait(50);
        QVERIFY(phone.touchesOfType(kRelease).isEmpty());
        phone.viewSize = {540, 1200};
        QVERIFY(phone.release(Qt::Key_D));
        // Past its end the lift uses the end point at the view of the moment.
        QCOMPARE(at(phone.touchesOfType(kRelease).constFirst()), QPointF(486, 600));

        // Released early: lifted where the finger is, no move after it.
        Phone early;
        early.addKey(Qt::Key_D, MIT_SWIPE, swipeFrom({0.5, 0.5}, {0.9, 0.5}, 640, kHoldDrag));
        QVERIFY(early.press(Qt::Key_D));
        QTRY_VERIFY_WITH_TIMEOUT(early.touchesOfType(kMove).size() >= 2, 3000 * timeFactor());
        QVERIFY(early.release(Qt::Key_D));
        const RecordedTouch lift = early.touches.last();
        QCOMPARE(lift.type, kRelease);
        QVERIFY(near(at(lift), at(early.touches[early.touches.size() - 2])));
        QTest::qWait(120);
        QCOMPARE(early.touches.last().type, kRelease);
    }

    void multiClickTapsOnOnePointer()
    {
        Phone phone;
        phone.addKey(Qt::Key_M, MIT_TOUCH, touchAt(0.5, 0.5, 3, 30));
        QVERIFY(phone.press(Qt::Key_M));
        QVERIFY(phone.release(Qt::Key_M)); // changes nothing
        QTRY_VERIFY_WITH_TIMEOUT(phone.touchesOfType(kRelease).size() == 3, 3000 * timeFactor());
        const QList<RecordedTouch> &t = phone.touches;
        QCOMPARE(t.size(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(t[i].type, i % 2 == 0 ? kPress : kRelease);
            QCOMPARE(t[i].pointerId, 1u);
            QCOMPARE(at(t[i]), QPointF(540, 1200));
        }
        for (int i = 0; i < 3; ++i) {
            const qint64 hold = t[2 * i + 1].ms - t[2 * i].ms;
            QVERIFY2(hold >= 49 && hold <= 150 + kLateSlackMs * timeFactor(), qPrintable(QString::number(hold)));
        }
        for (int i = 1; i < 3; ++i) {
            const qint64 gap = t[2 * i].ms - t[2 * i - 1].ms;
            QVERIFY2(gap >= 29 && gap <= 30 + kLateSlackMs * timeFactor(), qPrintable(QString::number(gap)));
        }
        QVERIFY(phone.handler->touchPointerPool()->inUse.isEmpty());
    }

    void multiClickWithoutPressesGivesItsIdBack()
    {
        Phone phone;
        phone.addKey(Qt::Key_M, MIT_TOUCH, touchAt(0.5, 0.5, 0, 30));
        QVERIFY(phone.press(Qt::Key_M));
        QVERIFY(phone.release(Qt::Key_M));
        QTest::qWait(30);
        QVERIFY(phone.touches.isEmpty());
        QVERIFY(phone.handler->touchPointerPool()->inUse.isEmpty());
    }

    void multiTouchTapHoldsItsFingersUntilTheKeyIsReleased()
    {
        Phone phone;
        phone.addKey(Qt::Key_T, MIT_MULTI_TOUCH_TAP, multiPoints(3));
        QVERIFY(phone.press(Qt::Key_T));
        QCOMPARE(phone.touches.size(), 3);
        QTest::qWait(150);
        QCOMPARE(phone.touches.size(), 3);
        QVERIFY(phone.release(Qt::Key_T));
        QCOMPARE(phone.touches.size(), 6);
        const QList<quint64> order{phone.touches[3].pointerId, phone.touches[4].pointerId,
                                   phone.touches[5].pointerId};
        QCOMPARE(order, (QList<quint64>{3, 2, 1}));
        QCOMPARE(at(phone.touches[3]), QPointF(324, 720));

        Phone blind;
        blind.viewSize = {0, 0};
        blind.addKey(Qt::Key_T, MIT_MULTI_TOUCH_TAP, multiPoints(3));
        QVERIFY(blind.press(Qt::Key_T));
        QVERIFY(blind.release(Qt::Key_T));
        QVERIFY(blind.touches.isEmpty());
    }

    void cycleTouchTapsTheNextPointPerPress()
    {
        Phone phone;
        phone.addKey(Qt::Key_C, MIT_CYCLE_TOUCH, multiPoints(2, 5));
        QVERIFY(phone.press(Qt::Key_C));
        QVERIFY(phone.press(Qt::Key_C, true));
        QVERIFY(phone.release(Qt::Key_C));
        QVERIFY(phone.press(Qt::Key_C));
        QVERIFY(phone.release(Qt::Key_C));
        QTRY_VERIFY_WITH_TIMEOUT(phone.touchesOfType(kRelease).size() == 2, 3000 * timeFactor());
        const QList<RecordedTouch> downs = phone.touchesOfType(kPress);
        QCOMPARE(downs.size(), 2);
        QVERIFY(near(at(downs[0]), QPointF(108, 240)));
        QVERIFY(near(at(downs[1]), QPointF(216, 480)));
    }

    void macroAndZizoRequests()
    {
        Phone phone;
        MappingItem cursorMacro = keyItem(Qt::Key_1, MIT_PLAY_MACRO);
        cursorMacro.macroProfileId = QStringLiteral("macro-1");
        cursorMacro.macroProfileName = QStringLiteral("Loot");
        cursorMacro.data.setMacro({1});
        MappingItem plainMacro = cursorMacro;
        plainMacro.id = createMappingId();
        plainMacro.keyCode = Qt::Key_2;
        plainMacro.data.setMacro({0});
        MappingItem zizo = keyItem(Qt::Key_3, MIT_RUN_ZIZO_PROFILE);
        zizo.zizoProfileId = QStringLiteral("zizo-1");
        zizo.zizoProfileName = QStringLiteral("Farm");
        phone.layer().mappings = {cursorMacro, plainMacro, zizo};
        phone.cursor = {0.25, 0.75};
        QSignalSpy feedback(phone.handler.get(), &KeyMappingHandler::mappingFeedbackTriggered);

        QVERIFY(phone.press(Qt::Key_1));
        QVERIFY(phone.press(Qt::Key_2));
        QVERIFY(phone.press(Qt::Key_3));
        QVERIFY(phone.press(Qt::Key_3, true));
        QCOMPARE(phone.macros.size(), 2);
        const MacroRequest &atCursor = phone.macros[0];
        QCOMPARE(atCursor.id, QStringLiteral("macro-1"));
        QCOMPARE(atCursor.name, QStringLiteral("Loot"));
        QVERIFY(!atCursor.startOnly);
        QVERIFY(atCursor.atCursor);
        QCOMPARE(QPointF(atCursor.x, atCursor.y), QPointF(0.25, 0.75));
        QVERIFY(!phone.macros[1].atCursor);
        QCOMPARE(QPointF(phone.macros[1].x, phone.macros[1].y), QPointF(0, 0));
        // The mark of a macro played at the cursor stands at the cursor.
        QCOMPARE(feedback[0], (QVariantList{int(MappingFeedbackMacro), 0.25, 0.75, 0.25, 0.75}));
        QCOMPARE(feedback[1], (QVariantList{int(MappingFeedbackMacro), 0.0, 0.0, 0.0, 0.0}));
        QCOMPARE(phone.zizos.size(), 1);
        QCOMPARE(phone.zizos[0].id, QStringLiteral("zizo-1"));
        QCOMPARE(phone.zizos[0].name, QStringLiteral("Farm"));
        QVERIFY(!phone.zizos[0].startOnly);
        QVERIFY(phone.touches.isEmpty());
    }

    void typesWithoutKeyboardActionAreObservedAndConsumed()
    {
        Phone phone;
        phone.addKey(Qt::Key_K, MIT_STICK_CAMERA);
        phone.addKey(Qt::Key_L, MIT_STICK_ANCHOR);
        QSignalSpy observed(phone.handler.get(), &KeyMappingHandler::inputObserved);
        for (int key : {int(Qt::Key_K), int(Qt::Key_L)}) {
            QVERIFY(phone.press(key));
            QVERIFY(phone.release(key));
        }
        QCOMPARE(observed.size(), 4);
        QVERIFY(phone.touches.isEmpty());
    }

    void releaseAllHeldLiftsEverythingOnce()
    {
        Phone phone;
        QSignalSpy observed(phone.handler.get(), &KeyMappingHandler::inputObserved);
        phone.handler->releaseAllHeldMappings(false);
        QVERIFY(phone.touches.isEmpty());

        phone.addKey(Qt::Key_A, MIT_TOUCH, touchAt(0.5, 0.5));
        phone.addKey(Qt::Key_T, MIT_MULTI_TOUCH_TAP, multiPoints(2));
        phone.addKey(Qt::Key_D, MIT_SWIPE, swipeFrom({0.5, 0.5}, {0.9, 0.5}, 640, kHoldDrag));
        phone.press(Qt::Key_A);
        phone.press(Qt::Key_T);
        phone.press(Qt::Key_D);
        QCOMPARE(phone.handler->touchPointerPool()->inUse.size(), 4);
        phone.handler->releaseAllHeldMappings(false);
        QCOMPARE(phone.touchesOfType(kRelease).size(), 4);
        QVERIFY(phone.handler->touchPointerPool()->inUse.isEmpty());
        const qsizetype sent = phone.touches.size();
        QTest::qWait(60);
        for (int key : {int(Qt::Key_A), int(Qt::Key_T), int(Qt::Key_D)})
            phone.release(key);
        QCOMPARE(phone.touches.size(), sent);
    }

    void elevenHeldKeysNeverShareAPointer()
    {
        Phone phone;
        QList<int> keys;
        for (int i = 0; i < 11; ++i) {
            keys.append(Qt::Key_A + i);
            phone.addKey(keys.last(), MIT_TOUCH, touchAt(0.05 * (i + 1), 0.5));
        }
        for (int i = 0; i < 10; ++i)
            QVERIFY(phone.press(keys[i]));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Touch pointer pool full, gesture not sent:"));
        QVERIFY(phone.press(keys[10]));
        QCOMPARE(phone.touches.size(), 10);
        QVERIFY(phone.release(keys[10]));
        QCOMPARE(phone.touches.size(), 10);
        for (const RecordedTouch &t : std::as_const(phone.touches))
            QVERIFY(t.pointerId != 0);
    }

    void heldMappingOutlivesItsRemovalAndAProfileReload()
    {
        Phone phone;
        phone.addKey(Qt::Key_D, MIT_SWIPE, swipeFrom({0.5, 0.5}, {0.5, 0.1}, 320, kHoldDrag));
        phone.addKey(Qt::Key_S, MIT_SWIPE, swipeFrom({0.1, 0.9}, {0.9, 0.9}, 160, kSwipeOnce));
        phone.addKey(Qt::Key_A, MIT_TOUCH, touchAt(0.25, 0.25));
        QVERIFY(phone.press(Qt::Key_D));
        QVERIFY(phone.press(Qt::Key_S));
        QVERIFY(phone.press(Qt::Key_S)); // queues one more run
        QVERIFY(phone.press(Qt::Key_A));

        // The lists reallocate, then the profile goes and a new one comes.
        phone.layer().mappings.removeFirst();
        phone.layer().mappings.squeeze();
        phone.profile = std::make_unique<KeyMappingProfile>(QStringLiteral("Reloaded"));
        addLayers(*phone.profile, 1);

        QTRY_VERIFY_WITH_TIMEOUT(phone.touchesOfType(kRelease).size() == 2, 3000 * timeFactor());
        QVERIFY(phone.release(Qt::Key_D));
        phone.release(Qt::Key_A);
        QTest::qWait(50);
        const QList<RecordedTouch> ups = phone.touchesOfType(kRelease);
        QCOMPARE(ups.size(), 4);
        QCOMPARE(phone.touchesOfType(kPress).size(), 4);
        QVERIFY(phone.handler->touchPointerPool()->inUse.isEmpty());
    }
};

KORVAN_TEST_MAIN(TestKeyboardButtonMapper)
#include "tst_keyboardbuttonmapper.moc"
