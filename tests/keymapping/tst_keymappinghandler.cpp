#include "keymapping/ControlObservation.h"
#include "RuntimeTestSupport.h"
#include "support/KorvanTestMain.h"

#include <QtTest/QSignalSpy>

#include <cmath>

namespace {

constexpr int kShift = 0x02000000;
constexpr int kControl = 0x04000000;

// A Mouse Look mapping whose speed toggle and release are keyboard keys.
MouseMappingItem mouseLook(int toggleKey, int toggleModifiers, int releaseKey, int releaseModifiers)
{
    MouseMappingItem item = mouseItem(MouseMove, MIT_MOUSE_LOOK);
    MouseLookActionData look = item.data.mouseLook();
    look.speedToggleInputType = 1;
    look.speedToggleKeyCode = toggleKey;
    look.speedToggleKeyModifiers = toggleModifiers;
    look.releaseInputType = 1;
    look.releaseKeyCode = releaseKey;
    look.releaseKeyModifiers = releaseModifiers;
    item.data.setMouseLook(look);
    return item;
}

} // namespace

class TestKeyMappingHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { switchJitterOff(); }

    void mappedKeyBecomesATouchThroughTheOwner()
    {
        RecordingOwner owner;
        const MappingItem a = owner.addKey(Qt::Key_A, MIT_TOUCH, touchAt(0.5, 0.25));
        QVERIFY(owner.press(Qt::Key_A));
        QCOMPARE(owner.touches.size(), 1);
        const RecordedTouch down = owner.touches[0];
        QCOMPARE(down.pointerId, 1u);
        QCOMPARE(down.type, kPress);
        QCOMPARE(QPointF(down.x, down.y), QPointF(500, 500));
        QCOMPARE(down.origin, mappingOrigin(a));
        QCOMPARE(owner.records.size(), 1);
        QCOMPARE(owner.records[0].track, KeyMappingHandler::kButtonTrack);
        QCOMPARE(QPointF(owner.records[0].x, owner.records[0].y), QPointF(500, 500));
        QCOMPARE(owner.records[0].type, kPress);

        QVERIFY(owner.release(Qt::Key_A));
        QCOMPARE(owner.touches.size(), 2);
        QCOMPARE(owner.touches[1].pointerId, 1u);
        QCOMPARE(owner.touches[1].type, kRelease);
        QCOMPARE(QPointF(owner.touches[1].x, owner.touches[1].y), QPointF(500, 500));
        QCOMPARE(owner.touches[1].origin, mappingOrigin(a));
        QCOMPARE(owner.records.size(), 2);
        QVERIFY(owner.handler->touchPointerPool()->inUse.isEmpty());
    }

    void withoutProfileNothingIsConsumed()
    {
        RecordingOwner owner;
        owner.addKey(Qt::Key_A, MIT_TOUCH, touchAt(0.5, 0.5));
        owner.profileAvailable = false;
        QSignalSpy observed(owner.handler.get(), &KeyMappingHandler::inputObserved);
        QVERIFY(!owner.press(Qt::Key_A));
        QVERIFY(!owner.release(Qt::Key_A));
        QVERIFY(!owner.press(Qt::Key_CapsLock));
        QVERIFY(!owner.handler->handleMouseButtonMapping(MouseButtonLeft, true));
        QVERIFY(!owner.handler->handleMouseWheelMapping(MouseWheelUp, {10, 10}, {100, 100}, 120));
        QVERIFY(owner.touches.isEmpty());
        QVERIFY(observed.isEmpty());
    }

    void mouseLookKeysAreSettledFirst_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<int>("toggles");
        QTest::addColumn<QString>("releaseBinding"); // empty: no release signal
        QTest::addColumn<bool>("consumed");

        // Shift pressed alone carries its own flag, which does not count.
        QTest::newRow("shift toggles speed") << int(Qt::Key_Shift) << kShift << false << 1 << QString() << true;
        QTest::newRow("shift with control does not") << int(Qt::Key_Shift) << (kShift | kControl) << false << 0
                                                     << QString() << false;
        QTest::newRow("release key, first press") << int(Qt::Key_F) << 0 << false << 0
                                                  << QStringLiteral("keyboard:70:0") << true;
        QTest::newRow("release key, autorepeat goes on") << int(Qt::Key_F) << 0 << true << 0 << QString() << false;
        QTest::newRow("second mapping's toggle") << int(Qt::Key_G) << 0 << false << 1 << QString() << true;
        QTest::newRow("first mapping decides") << int(Qt::Key_H) << 0 << false << 1 << QString() << true;
    }

    void mouseLookKeysAreSettledFirst()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, autoRepeat);
        QFETCH(int, toggles);
        QFETCH(QString, releaseBinding);
        QFETCH(bool, consumed);

        RecordingOwner owner;
        // In list order: a disabled one, then H toggles (and J releases), then
        // Shift toggles and F releases, then G toggles and H releases.
        MouseMappingItem disabled = mouseLook(Qt::Key_H, 0, Qt::Key_H, 0);
        disabled.enabled = false;
        owner.layer().mouseMappings = {disabled, mouseLook(Qt::Key_H, 0, Qt::Key_J, 0),
                                       mouseLook(Qt::Key_Shift, 0, Qt::Key_F, 0),
                                       mouseLook(Qt::Key_G, 0, Qt::Key_H, 0)};

        QSignalSpy toggled(owner.handler.get(), &KeyMappingHandler::mouseLookSpeedToggleTriggered);
        QSignalSpy released(owner.handler.get(), &KeyMappingHandler::mouseReleaseTriggered);
        QCOMPARE(owner.handler->handleKeyMapping(6, key, modifiers, QString(), autoRepeat), consumed);
        QCOMPARE(toggled.size(), toggles);
        if (releaseBinding.isEmpty()) {
            QCOMPARE(released.size(), 0);
        } else {
            QCOMPARE(released.size(), 1);
            QCOMPARE(released[0], (QVariantList{true, releaseBinding}));
        }
    }

    void mouseLookReleaseKeyFiresOnTheFirstPressOnly()
    {
        RecordingOwner owner;
        owner.layer().mouseMappings.append(mouseLook(Qt::Key_Shift, 0, Qt::Key_F, 0));
        const MappingItem f = owner.addKey(Qt::Key_F, MIT_TOUCH, touchAt(0.1, 0.1));
        QSignalSpy released(owner.handler.get(), &KeyMappingHandler::mouseReleaseTriggered);
        QVERIFY(owner.press(Qt::Key_F));
        QVERIFY(owner.press(Qt::Key_F, true));
        QVERIFY(owner.release(Qt::Key_F));
        QCOMPARE(released.size(), 1);
        QCOMPARE(released[0], (QVariantList{true, QStringLiteral("keyboard:70:0")}));
        // The press never reached the mapper; its autorepeat did, as a press.
        QCOMPARE(owner.touches.size(), 2);
        QCOMPARE(owner.touches[0].origin.mappingId, f.id);
    }

    void legacyMouseReleaseConsumesEveryEvent()
    {
        RecordingOwner owner;
        owner.addKey(Qt::Key_Q, MIT_MOUSE_RELEASE);
        QSignalSpy released(owner.handler.get(), &KeyMappingHandler::mouseReleaseTriggered);
        QVERIFY(owner.press(Qt::Key_Q));
        QVERIFY(owner.press(Qt::Key_Q, true));
        QVERIFY(owner.release(Qt::Key_Q));
        QCOMPARE(released.size(), 1);
        QCOMPARE(released[0], (QVariantList{false, QString()}));
        QVERIFY(owner.touches.isEmpty());
    }

    void touchWithReleaseMouseAnnouncesItsKey_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("signals");
        QTest::newRow("held touch") << 1 << 1;
        QTest::newRow("double click") << 2 << 0;
    }

    void touchWithReleaseMouseAnnouncesItsKey()
    {
        QFETCH(int, count);
        QFETCH(int, signals);
        RecordingOwner owner;
        MappingItem item = keyItem(Qt::Key_E, MIT_TOUCH, kShift);
        item.releaseMouse = true;
        item.data.setTouch({0.5, 0.5, count, 30});
        owner.layer().mappings.append(item);
        QSignalSpy released(owner.handler.get(), &KeyMappingHandler::mouseReleaseTriggered);
        QVERIFY(owner.press(Qt::Key_E, false, kShift));
        QCOMPARE(released.size(), signals);
        if (signals)
            QCOMPARE(released[0], (QVariantList{true, QStringLiteral("keyboard:%1:%2").arg(Qt::Key_E).arg(kShift)}));
        QCOMPARE(owner.touchesOfType(kPress).size(), 1);
    }

    void appCursorIsClampedAndAnnounced()
    {
        RecordingOwner owner;
        QSignalSpy moved(owner.handler.get(), &KeyMappingHandler::korvanCursorPositionChanged);
        QVERIFY(!owner.handler->appCursor().hasPosition);
        QCOMPARE(owner.handler->appCursor().position, QPointF(0.5, 0.5));
        QVERIFY(owner.handler->setKorvanCursorPosition({1.7, -0.2}, true));
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved[0], (QVariantList{1.0, 0.0, true}));
        QVERIFY(owner.handler->appCursor().hasPosition);
        QVERIFY(owner.handler->appCursor().visible);
        // Announced also when nothing changed; NaN reads as 0.
        QVERIFY(owner.handler->setKorvanCursorPosition({1.0, std::nan("")}, false));
        QCOMPARE(moved.size(), 2);
        QCOMPARE(moved[1], (QVariantList{1.0, 0.0, false}));
    }

    void keyboardObservationsAreRelayed()
    {
        RecordingOwner owner;
        const MappingItem a = owner.addKey(Qt::Key_A, MIT_TOUCH, touchAt(0.5, 0.5));
        QSignalSpy observed(owner.handler.get(), &KeyMappingHandler::inputObserved);
        QSignalSpy feedback(owner.handler.get(), &KeyMappingHandler::mappingFeedbackTriggered);
        owner.press(Qt::Key_A);
        owner.release(Qt::Key_A);
        QCOMPARE(observed.size(), 2);
        const auto first = observed[0][0].value<ControlObservation>();
        QCOMPARE(first, (ControlObservation{ControlObservationKind::KeyboardMapping, 6, Qt::Key_A, 0, false, 0,
                                            a.id, a.name}));
        QCOMPARE(observed[1][0].value<ControlObservation>().phase, 7);
        QCOMPARE(feedback.size(), 1);
    }

    void releaseAllHeldMappingsLiftsAndOptionallyEmptiesThePool()
    {
        for (const bool reset : {false, true}) {
            RecordingOwner owner;
            owner.addKey(Qt::Key_A, MIT_TOUCH, touchAt(0.5, 0.5));
            const quint64 own = owner.handler->acquirePointerId({TouchOriginKind::DirectPointer, QString(), -1});
            QCOMPARE(own, 1u);
            owner.press(Qt::Key_A);
            owner.handler->releaseAllHeldMappings(reset);
            QCOMPARE(owner.touchesOfType(kRelease).size(), 1);
            QCOMPARE(owner.handler->touchPointerPool()->inUse.contains(own), !reset);
            // The key's later release lifts nothing more.
            QVERIFY(owner.release(Qt::Key_A));
            QCOMPARE(owner.touchesOfType(kRelease).size(), 1);
            owner.handler->releasePointerId(own);
            QVERIFY(owner.handler->touchPointerPool()->inUse.isEmpty());
        }
    }
};

KORVAN_TEST_MAIN(TestKeyMappingHandler)
#include "tst_keymappinghandler.moc"
