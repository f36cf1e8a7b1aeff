#include "keymapping/MappingFeedbackKind.h"
#include "keymapping/MouseDirectedSwipeMapper.h"
#include "RuntimeTestSupport.h"
#include "support/KorvanTestMain.h"

#include <QtTest/QSignalSpy>

namespace {

const QSize kShow{1080, 2400};

// A skill button at (0.5, 0.8) with radius 0.12 (288 pixels at 2400), aimed
// from the middle, with the reader's default calibration circle.
MappingItemData castData(int castMode, int aimSource = MouseDirectedAimSystemCursor,
                         const QVariantMap &extra = {})
{
    QVariantMap map{{QStringLiteral("centerX"), 0.5},   {QStringLiteral("centerY"), 0.8},
                    {QStringLiteral("radius"), 0.12},   {QStringLiteral("aimOriginX"), 0.5},
                    {QStringLiteral("aimOriginY"), 0.5}, {QStringLiteral("castMode"), castMode},
                    {QStringLiteral("aimSource"), aimSource}};
    map.insert(extra);
    return MappingItemData::fromVariantMap(MIT_MOUSE_DIRECTED_SWIPE, map);
}

bool near(const QPointF &a, const QPointF &b)
{
    return qAbs(a.x() - b.x()) < 1e-6 && qAbs(a.y() - b.y()) < 1e-6;
}

} // namespace

class TestMouseDirectedSwipeMapper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { switchJitterOff(); }

    void targetFollowsTheCalibration_data()
    {
        QTest::addColumn<int>("castMode");
        QTest::addColumn<QVariantMap>("extra");
        QTest::addColumn<QPointF>("cursor");
        QTest::addColumn<QPointF>("target");

        const QVariantMap none;
        QTest::newRow("on the aim origin") << 0 << none << QPointF(0.5, 0.5) << QPointF(540, 1920);
        QTest::newRow("direction, right") << 0 << none << QPointF(0.75, 0.5) << QPointF(828, 1920);
        QTest::newRow("direction, slightly right") << 0 << none << QPointF(0.52, 0.5) << QPointF(828, 1920);
        QTest::newRow("direction, up") << 0 << none << QPointF(0.5, 0.2) << QPointF(540, 1632);
        QTest::newRow("position, quarter") << 1 << none << QPointF(0.75, 0.5) << QPointF(604.8, 1920);
        QTest::newRow("position, edge") << 1 << none << QPointF(1.0, 0.5) << QPointF(669.6, 1920);
        QTest::newRow("position, short up point")
            << 1 << QVariantMap{{QStringLiteral("castPointUpY"), -0.25}} << QPointF(0.5, 0.375)
            << QPointF(540, 1776);
        QTest::newRow("zero point acts as its direction")
            << 0 << QVariantMap{{QStringLiteral("castPointRightX"), 0.0}} << QPointF(0.75, 0.5)
            << QPointF(828, 1920);
        QTest::newRow("cursor clamped") << 0 << none << QPointF(1.3, 0.5) << QPointF(828, 1920);
    }

    void targetFollowsTheCalibration()
    {
        QFETCH(int, castMode);
        QFETCH(QVariantMap, extra);
        QFETCH(QPointF, cursor);
        QFETCH(QPointF, target);
        const QPointF got =
            MouseDirectedSwipeMapper::castTargetPoint(castData(castMode, 0, extra).mouseDirectedSwipe(), kShow, cursor);
        QVERIFY2(near(got, target), qPrintable(QStringLiteral("%1, %2").arg(got.x()).arg(got.y())));
        QCOMPARE(MouseDirectedSwipeMapper::castTargetPoint(castData(castMode).mouseDirectedSwipe(), {0, 0}, cursor),
                 QPointF(0, 0));
    }

    void heldCastFollowsTheSystemCursor()
    {
        RecordingOwner phone;
        phone.viewSize = kShow;
        MappingItem cast = keyItem(Qt::Key_Q, MIT_MOUSE_DIRECTED_SWIPE);
        cast.data = castData(MouseDirectedCastDirection);
        phone.layer().mappings.append(cast);
        QSignalSpy feedback(phone.handler.get(), &KeyMappingHandler::mappingFeedbackTriggered);

        phone.handler->updateSystemCursorPos({0.5, 0.5});
        QVERIFY(phone.press(Qt::Key_Q));
        QVERIFY(phone.press(Qt::Key_Q, true));
        QCOMPARE(phone.touches.size(), 1);
        QCOMPARE(phone.touches[0].type, kPress);
        QCOMPARE(QPointF(phone.touches[0].x, phone.touches[0].y), QPointF(540, 1920));
        QCOMPARE(phone.touches[0].origin, mappingOrigin(cast));
        QCOMPARE(feedback.size(), 1);
        QCOMPARE(feedback[0], (QVariantList{int(MappingFeedbackSwipe), 0.5, 0.8, 0.5, 0.8}));

        phone.handler->updateSystemCursorPos({0.75, 0.5});
        QCOMPARE(phone.touches.size(), 2);
        QCOMPARE(phone.touches[1].type, kMove);
        QVERIFY(near({phone.touches[1].x, phone.touches[1].y}, {828, 1920}));
        // A change of the target of a quarter pixel or less sends nothing but
        // still shows the mark.
        phone.handler->updateSystemCursorPos({0.76, 0.5});
        QCOMPARE(phone.touches.size(), 2);
        QCOMPARE(feedback.size(), 3);
        // The app cursor does not aim a system-cursor cast, but re-aims it.
        phone.handler->setKorvanCursorPosition({0.5, 0.1}, true);
        QCOMPARE(phone.touches.size(), 2);

        QVERIFY(phone.release(Qt::Key_Q));
        QCOMPARE(phone.touches.size(), 3);
        QCOMPARE(phone.touches[2].type, kRelease);
        QVERIFY(near({phone.touches[2].x, phone.touches[2].y}, {828, 1920}));
        QVERIFY(phone.handler->touchPointerPool()->inUse.isEmpty());
        QVERIFY(phone.release(Qt::Key_Q));
        QCOMPARE(phone.touches.size(), 3);
    }

    void appCursorCastsAimWithTheAppCursor()
    {
        RecordingOwner phone;
        phone.viewSize = kShow;
        MappingItem cast = keyItem(Qt::Key_Q, MIT_MOUSE_DIRECTED_SWIPE);
        cast.data = castData(MouseDirectedCastPosition, MouseDirectedAimAppCursor);
        phone.layer().mappings.append(cast);
        phone.handler->setKorvanCursorPosition({1.0, 0.5}, true);
        QVERIFY(phone.press(Qt::Key_Q));
        QCOMPARE(phone.touches.size(), 2);
        QVERIFY(near({phone.touches[1].x, phone.touches[1].y}, {669.6, 1920}));
        phone.handler->updateSystemCursorPos({0.5, 0.2});
        QCOMPARE(phone.touches.size(), 2);
        phone.handler->releaseAllHeldMappings(true);
        QCOMPARE(phone.touches.size(), 3);
        QCOMPARE(phone.touches[2].type, kRelease);
    }

    void castNeedsAViewAndAFreePointer()
    {
        RecordingOwner phone;
        phone.viewSize = {0, 0};
        MappingItem cast = keyItem(Qt::Key_Q, MIT_MOUSE_DIRECTED_SWIPE);
        cast.data = castData(MouseDirectedCastDirection);
        phone.layer().mappings.append(cast);
        QVERIFY(phone.press(Qt::Key_Q));
        QVERIFY(phone.release(Qt::Key_Q));
        QVERIFY(phone.touches.isEmpty());
        QVERIFY(phone.handler->touchPointerPool()->inUse.isEmpty());
    }
};

KORVAN_TEST_MAIN(TestMouseDirectedSwipeMapper)
#include "tst_mousedirectedswipemapper.moc"
