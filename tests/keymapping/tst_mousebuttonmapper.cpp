#include "keymapping/MappingFeedbackKind.h"
#include "RuntimeTestSupport.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>

namespace {

constexpr int kSwipeOnce = 0;
constexpr int kHoldDrag = 1;

struct Phone : RecordingOwner
{
    Phone() { viewSize = {1080, 2400}; }
    bool wheel(int button, QPointF position, double magnitude, QSize view = {1080, 2400})
    {
        return handler->handleMouseWheelMapping(button, position, view, magnitude);
    }
};

QPointF at(const RecordedTouch &t)
{
    return {t.x, t.y};
}

bool near(const QPointF &a, const QPointF &b)
{
    return qAbs(a.x() - b.x()) < 1e-3 && qAbs(a.y() - b.y()) < 1e-3;
}

std::function<void(MappingItemData &)> wheelSwipe(double distance, int duration)
{
    return [=](MappingItemData &d) { d.setSwipe({0, 0, 0, 0, distance, duration, 0}); };
}

} // namespace

class TestMouseButtonMapper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { switchJitterOff(); }

    void heldTouchLiftsWhereItWentDown()
    {
        Phone phone;
        const MouseMappingItem right = phone.addMouse(MouseButtonRight, MIT_TOUCH, touchAt(0.5, 0.5));
        QSignalSpy feedback(phone.handler.get(), &KeyMappingHandler::mappingFeedbackTriggered);
        QVERIFY(phone.mousePress(MouseButtonRight));
        QVERIFY(phone.mousePress(MouseButtonRight)); // held: nothing more
        phone.viewSize = {540, 1200};
        QVERIFY(phone.mouseRelease(MouseButtonRight));
        QCOMPARE(phone.touches.size(), 2);
        QCOMPARE(phone.touches[0].type, kPress);
        QCOMPARE(at(phone.touches[0]), QPointF(540, 1200));
        QCOMPARE(phone.touches[1].type, kRelease);
        QCOMPARE(phone.touches[1].pointerId, phone.touches[0].pointerId);
        QCOMPARE(at(phone.touches[1]), QPointF(540, 1200));
        QCOMPARE(phone.touches[0].origin, (TouchOrigin{TouchOriginKind::Mapping, right.id, 0}));
        QCOMPARE(feedback.size(), 1);
        QCOMPARE(feedback[0][0].toInt(), int(MappingFeedbackTap));
        QCOMPARE(feedback[0][1].toDouble(), 0.5);
        QCOMPARE(feedback[0][2].toDouble(), 0.5);
        QVERIFY(phone.handler->touchPointerPool()->inUse.isEmpty());
        // The button's release after the lift sends nothing and is consumed.
        QVERIFY(phone.mouseRelease(MouseButtonRight));
        QCOMPARE(phone.touches.size(), 2);
    }

    void releaseMouseComesBeforeAHeldTouchOnly_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("announced");
        QTest::newRow("held touch") << 1 << true;
        QTest::newRow("tap series") << 2 << false;
    }

    void releaseMouseComesBeforeAHeldTouchOnly()
    {
        QFETCH(int, count);
        QFETCH(bool, announced);
        Phone phone;
        MouseMappingItem item = mouseItem(MouseButtonLeft, MIT_TOUCH);
        item.data.setTouch({0.5, 0.5, count, 30});
        item.releaseMouse = true;
        phone.layer().mouseMappings.append(item);
        int touchesAtSignal = -1;
        QObject::connect(phone.handler.get(), &KeyMappingHandler::mouseReleaseTriggered,
                         [&](bool fromBinding, const QString &key) {
                             QVERIFY(fromBinding);
                             QCOMPARE(key, QStringLiteral("mouse:1"));
                             touchesAtSignal = int(phone.touches.size());
                         });
        QVERIFY(phone.mousePress(MouseButtonLeft));
        QCOMPARE(touchesAtSignal, announced ? 0 : -1);
        QCOMPARE(phone.touchesOfType(kPress).size(), 1);
    }

    void lookUpAcrossLayersAndMouseLookRelease()
    {
        Phone phone;
        addLayers(*phone.profile, 3);
        phone.addMouse(MouseButtonMiddle, MIT_SWITCH_LAYER, {}, 0);
        phone.addMouse(MouseButtonForward, MIT_TOUCH, touchAt(0.5, 0.5), 0);
        MouseMappingItem look = mouseItem(MouseMove, MIT_MOUSE_LOOK);
        MouseLookActionData lookData = look.data.mouseLook();
        lookData.releaseInputType = 0;
        lookData.releaseButton = MouseButtonBack;
        look.data.setMouseLook(lookData);
        phone.layer(2).mouseMappings.append(look);
        phone.profile->cycleActiveLayer();
        phone.profile->cycleActiveLayer();
        QCOMPARE(phone.profile->activeLayerIndex(), 2);

        QSignalSpy released(phone.handler.get(), &KeyMappingHandler::mouseReleaseTriggered);
        QVERIFY(phone.mousePress(MouseButtonBack));
        QCOMPARE(released.size(), 1);
        QCOMPARE(released[0][0].toBool(), true);
        QCOMPARE(released[0][1].toString(), QStringLiteral("mouse:4"));
        QVERIFY(!phone.mouseRelease(MouseButtonBack));

        // A touch of layer 0 does not act from layer 2; its layer switch does.
        QVERIFY(!phone.mousePress(MouseButtonForward));
        QVERIFY(phone.mousePress(MouseButtonMiddle));
        QCOMPARE(phone.profile->activeLayerIndex(), 0);
        QVERIFY(phone.touches.isEmpty());
    }

    void swipeDurationsInBothModes_data()
    {
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("releaseMode");
        QTest::addColumn<int>("moves");
        QTest::newRow("200 once") << 200 << kSwipeOnce << 12;
        QTest::newRow("20 once") << 20 << kSwipeOnce << 1;
        QTest::newRow("0 once") << 0 << kSwipeOnce << 0;
        QTest::newRow("200 hold") << 200 << kHoldDrag << 12;
        QTest::newRow("20 hold") << 20 << kHoldDrag << 1;
        QTest::newRow("0 hold") << 0 << kHoldDrag << 1;
    }

    void swipeDurationsInBothModes()
    {
        QFETCH(int, duration);
        QFETCH(int, releaseMode);
        QFETCH(int, moves);
        Phone phone;
        phone.addMouse(MouseButtonLeft, MIT_SWIPE, swipeFrom({0.5, 0.9}, {0.5, 0.1}, duration, releaseMode));
        QSignalSpy feedback(phone.handler.get(), &KeyMappingHandler::mappingFeedbackTriggered);
        QVERIFY(phone.mousePress(MouseButtonLeft));
        QCOMPARE(at(phone.touches.constFirst()), QPointF(540, 2160));
        QCOMPARE(feedback.size(), 1);
        QCOMPARE(feedback[0][0].toInt(), int(MappingFeedbackSwipe));
        QTRY_COMPARE_WITH_TIMEOUT(phone.touchesOfType(kMove).size(), moves, 2000 * timeFactor());
        if (releaseMode == kSwipeOnce) {
            QTRY_COMPARE_WITH_TIMEOUT(phone.touchesOfType(kRelease).size(), 1, 2000 * timeFactor());
            const RecordedTouch up = phone.touches.last();
            QCOMPARE(at(up), QPointF(540, 240));
            QVERIFY(up.ms >= duration - kSlackMs);
            QVERIFY(phone.mouseRelease(MouseButtonLeft));
        } else {
            QTest::qWait(duration + 30);
            QVERIFY(phone.touchesOfType(kRelease).isEmpty());
            QVERIFY(near(at(phone.touches.last()), QPointF(540, 240)));
            QVERIFY(phone.mouseRelease(MouseButtonLeft));
            QCOMPARE(phone.touches.last().type, kRelease);
            QCOMPARE(at(phone.touches.last()), QPointF(540, 240));
        }
        QCOMPARE(phone.touchesOfType(kMove).size(), moves);
        QVERIFY(phone.handler->touchPointerPool()->inUse.isEmpty());
    }

    void swipeOncePressedDuringItsRunRunsOnceMore()
    {
        Phone phone;
        phone.addMouse(MouseButtonLeft, MIT_SWIPE, swipeFrom({0.5, 0.9}, {0.5, 0.1}, 200, kSwipeOnce));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(phone.mousePress(MouseButtonLeft));
            QVERIFY(phone.mouseRelease(MouseButtonLeft));
        }
        QTRY_COMPARE_WITH_TIMEOUT(phone.touchesOfType(kRelease).size(), 2, 3000 * timeFactor());
        QTest::qWait(250);
        const QList<RecordedTouch> downs = phone.touchesOfType(kPress);
        QCOMPARE(downs.size(), 2);
        QVERIFY(downs[1].ms >= phone.touchesOfType(kRelease)[0].ms);
        QCOMPARE(phone.touchesOfType(kMove).size(), 24);
    }

    void holdDragReleasedEarlyLiftsWhereItGot()
    {
        Phone phone;
        phone.addMouse(MouseButtonLeft, MIT_SWIPE, swipeFrom({0.5, 0.9}, {0.5, 0.1}, 640, kHoldDrag));
        QVERIFY(phone.mousePress(MouseButtonLeft));
        QTRY_VERIFY_WITH_TIMEOUT(phone.touchesOfType(kMove).size() >= 3, 2000 * timeFactor());
        QVERIFY(phone.mouseRelease(MouseButtonLeft));
        const RecordedTouch up = phone.touches.last();
        QCOMPARE(up.type, kRelease);
        QVERIFY(near(at(up), at(phone.touches[phone.touches.size() - 2])));
        QVERIFY(up.y > 240);
        QTest::qWait(80);
        QCOMPARE(phone.touches.last().type, kRelease);
    }

    void wheelSwipeStartsUnderThePointer_data()
    {
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QPointF>("position");
        QTest::newRow("view at show size") << QSize(1080, 2400) << QPointF(300, 1000);
        QTest::newRow("half-size view") << QSize(540, 1200) << QPointF(150, 500);
    }

    void wheelSwipeStartsUnderThePointer()
    {
        QFETCH(QSize, view);
        QFETCH(QPointF, position);
        Phone phone;
        phone.addMouse(MouseWheelDown, MIT_MOUSE_WHEEL_SWIPE, wheelSwipe(0.18, 200));
        QVERIFY(phone.wheel(MouseWheelDown, position, 120, view));
        QVERIFY(phone.wheel(MouseWheelDown, position, 120, view)); // dropped while it runs
        QTRY_COMPARE_WITH_TIMEOUT(phone.touchesOfType(kRelease).size(), 1, 2000 * timeFactor());
        QCOMPARE(phone.touchesOfType(kPress).size(), 1);
        QCOMPARE(at(phone.touches.constFirst()), QPointF(300, 1000));
        const QList<RecordedTouch> moves = phone.touchesOfType(kMove);
        QCOMPARE(moves.size(), 12);
        QVERIFY(near(at(moves.last()), QPointF(300, 568)));
        QVERIFY(near(at(phone.touches.last()), QPointF(300, 568)));
        QVERIFY(phone.handler->touchPointerPool()->inUse.isEmpty());
        // No mapping for the other direction: the wheel scrolls the phone.
        QVERIFY(!phone.wheel(MouseWheelUp, position, 120, view));
    }

    void wheelAsAButtonCountsNotches_data()
    {
        QTest::addColumn<QList<int>>("steps"); // signed: up positive, down negative
        QTest::addColumn<int>("presses");
        QTest::newRow("60 + 60") << QList<int>{-60, -60} << 1;
        QTest::newRow("100 up, 100 down") << QList<int>{100, -100} << 0;
        QTest::newRow("240 at once") << QList<int>{-240} << 1;
        QTest::newRow("second notch during the hold") << QList<int>{-120, -120} << 1;
    }

    void wheelAsAButtonCountsNotches()
    {
        QFETCH(QList<int>, steps);
        QFETCH(int, presses);
        Phone phone;
        phone.addMouse(MouseWheelDown, MIT_TOUCH, touchAt(0.5, 0.5));
        phone.addMouse(MouseWheelUp, MIT_TOUCH, touchAt(0.25, 0.25));
        for (int step : std::as_const(steps)) {
            const int button = step > 0 ? MouseWheelUp : MouseWheelDown;
            QVERIFY(phone.wheel(button, {10, 10}, qAbs(step)));
        }
        QCOMPARE(phone.touchesOfType(kPress).size(), presses);
        // Each press lifts 50 to 150 ms later.
        QTRY_COMPARE_WITH_TIMEOUT(phone.touchesOfType(kRelease).size(), presses, 1000 * timeFactor());
        for (int k = 0; k < presses; ++k) {
            const qint64 held = phone.touchesOfType(kRelease)[k].ms - phone.touchesOfType(kPress)[k].ms;
            QVERIFY2(held >= 50 * 95 / 100 - 1 && held <= 150 + kLateSlackMs * timeFactor(), qPrintable(QString::number(held)));
        }
        QVERIFY(phone.handler->touchPointerPool()->inUse.isEmpty());
    }

    void tapSeriesRunsOnOnePointerWhateverTheButtonDoes()
    {
        Phone phone;
        phone.addMouse(MouseButtonLeft, MIT_TOUCH, touchAt(0.5, 0.5, 3, 30));
        QVERIFY(phone.mousePress(MouseButtonLeft));
        QVERIFY(phone.mouseRelease(MouseButtonLeft));
        QTRY_COMPARE_WITH_TIMEOUT(phone.touchesOfType(kRelease).size(), 3, 3000 * timeFactor());
        QCOMPARE(phone.touches.size(), 6);
        for (int k = 0; k < 6; ++k) {
            QCOMPARE(phone.touches[k].type, k % 2 == 0 ? kPress : kRelease);
            QCOMPARE(phone.touches[k].pointerId, phone.touches[0].pointerId);
        }
        QVERIFY(phone.touches[2].ms - phone.touches[1].ms >= 30 * 95 / 100 - 1);
        QVERIFY(phone.handler->touchPointerPool()->inUse.isEmpty());
    }

    void macroZizoLayerAndLegacyRelease()
    {
        Phone phone;
        MouseMappingItem macro = mouseItem(MouseButtonLeft, MIT_PLAY_MACRO);
        macro.macroProfileId = QStringLiteral("m1");
        macro.macroProfileName = QStringLiteral("Loot");
        macro.data.setMacro({1});
        phone.layer().mouseMappings.append(macro);
        MouseMappingItem zizo = mouseItem(MouseButtonRight, MIT_RUN_ZIZO_PROFILE);
        zizo.zizoProfileId = QStringLiteral("z1");
        zizo.zizoProfileName = QStringLiteral("Farm");
        phone.layer().mouseMappings.append(zizo);
        phone.addMouse(MouseButtonMiddle, MIT_MOUSE_RELEASE);
        phone.cursor = {0.25, 0.75};
        QSignalSpy feedback(phone.handler.get(), &KeyMappingHandler::mappingFeedbackTriggered);
        QSignalSpy released(phone.handler.get(), &KeyMappingHandler::mouseReleaseTriggered);

        QVERIFY(phone.mousePress(MouseButtonLeft));
        QCOMPARE(phone.macros.size(), 1);
        QCOMPARE(phone.macros[0].id, QStringLiteral("m1"));
        QVERIFY(!phone.macros[0].startOnly);
        QVERIFY(phone.macros[0].atCursor);
        QCOMPARE(phone.macros[0].x, 0.25);
        QCOMPARE(phone.macros[0].y, 0.75);
        // The macro mark is drawn where the cursor is.
        QCOMPARE(feedback[0][0].toInt(), int(MappingFeedbackMacro));
        QCOMPARE(feedback[0][1].toDouble(), 0.25);
        QCOMPARE(feedback[0][2].toDouble(), 0.75);

        QVERIFY(phone.mousePress(MouseButtonRight));
        QCOMPARE(phone.zizos.size(), 1);
        QCOMPARE(phone.zizos[0].id, QStringLiteral("z1"));
        QVERIFY(!phone.zizos[0].startOnly);

        QVERIFY(phone.mousePress(MouseButtonMiddle));
        QCOMPARE(released.size(), 1);
        QCOMPARE(released[0][0].toBool(), false);
        QVERIFY(released[0][1].toString().isEmpty());
        QVERIFY(phone.touches.isEmpty());
    }

    void fullPoolRefusesTheGesture()
    {
        Phone phone;
        phone.addMouse(MouseButtonLeft, MIT_TOUCH, touchAt(0.5, 0.5));
        phone.addMouse(MouseButtonRight, MIT_SWIPE, swipeFrom({0.5, 0.9}, {0.5, 0.1}, 0, kHoldDrag));
        phone.fillPointerPool();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Touch pointer pool full, gesture not sent:"));
        QVERIFY(phone.mousePress(MouseButtonLeft));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Touch pointer pool full, gesture not sent:"));
        QVERIFY(phone.mousePress(MouseButtonRight));
        QVERIFY(phone.mouseRelease(MouseButtonLeft));
        QVERIFY(phone.mouseRelease(MouseButtonRight));
        QVERIFY(phone.touches.isEmpty());
        QCOMPARE(phone.handler->touchPointerPool()->inUse.size(), 10);
    }

    void releaseAllSurvivesAProfileReload()
    {
        Phone phone;
        phone.addMouse(MouseButtonLeft, MIT_SWIPE, swipeFrom({0.5, 0.5}, {0.5, 0.1}, 320, kHoldDrag));
        phone.addMouse(MouseButtonRight, MIT_TOUCH, touchAt(0.25, 0.25));
        phone.addMouse(MouseButtonMiddle, MIT_SWIPE, swipeFrom({0.1, 0.9}, {0.9, 0.9}, 160, kSwipeOnce));
        phone.addMouse(MouseWheelDown, MIT_TOUCH, touchAt(0.75, 0.75));
        QVERIFY(phone.mousePress(MouseButtonLeft));
        QVERIFY(phone.mousePress(MouseButtonRight));
        QVERIFY(phone.mousePress(MouseButtonMiddle));
        QVERIFY(phone.wheel(MouseWheelDown, {10, 10}, 120));

        // The lists reallocate, then the profile goes and a new one comes.
        phone.layer().mouseMappings.removeFirst();
        phone.layer().mouseMappings.squeeze();
        phone.profile = std::make_unique<KeyMappingProfile>(QStringLiteral("Reloaded"));
        addLayers(*phone.profile, 1);
        phone.handler->releaseAllHeldMappings(false);

        // Held fingers lift at once; the running Swipe Once ends on its own.
        QCOMPARE(phone.touchesOfType(kRelease).size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(phone.touchesOfType(kRelease).size(), 4, 2000 * timeFactor());
        QTest::qWait(200);
        QCOMPARE(phone.touchesOfType(kRelease).size(), 4);
        QCOMPARE(phone.touchesOfType(kPress).size(), 4);
        QVERIFY(phone.handler->touchPointerPool()->inUse.isEmpty());
        QVERIFY(!phone.mouseRelease(MouseButtonLeft));
    }
};

KORVAN_TEST_MAIN(TestMouseButtonMapper)
#include "tst_mousebuttonmapper.moc"
