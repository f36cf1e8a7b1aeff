// The local action executor against a mirrored phone stand-in: what reaches
// the phone's control socket (or its adb) for every local action kind and
// for the desktop records, and that a phone without a control connection
// takes nothing.

#include "device/control/Controller.h"
#include "device/session/Device.h"
#include "device/session/InputRouter.h"
#include "device/session/LocalActionExecutor.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/MappingItem.h"
#include "support/PhoneSession.h"
#include "support/KorvanGuiTestMain.h"

#include <QtCore/QEvent>
#include <QtCore/QScopeGuard>
#include <QtTest/QSignalSpy>

#include <memory>

namespace {

using namespace DeviceTest;

constexpr qint32 kMarkerKeycode = 999;

QByteArray bytesOf(const QJsonObject &message)
{
    return QByteArray::fromHex(message.value("hex").toString().toLatin1());
}

quint32 u32At(const QByteArray &b, int at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

bool isMarker(const QJsonObject &message)
{
    const QByteArray b = bytesOf(message);
    return message.value("type").toInt() == 0 && b.size() >= 6 && u32At(b, 2) == kMarkerKeycode;
}

// One line per message the phone got: "key <action> <code>" for keys,
// "touch <action> b<action button>" for touches (runs of moves collapsed to
// one line), with `swipes` "swipe <direction>" for a whole one-finger
// down, moves and up, and the message name for the rest.
QStringList summary(const QList<QJsonObject> &messages, bool swipes = false)
{
    QStringList lines;
    QPoint swipeStart;
    for (const QJsonObject &m : messages) {
        if (isMarker(m))
            continue;
        const QByteArray b = bytesOf(m);
        const int type = m.value("type").toInt();
        if (type == 0 && b.size() >= 6) {
            lines << QStringLiteral("key %1 %2").arg(int(b.at(1))).arg(u32At(b, 2));
        } else if (type == 2 && b.size() >= 32) {
            const int action = b.at(1);
            const QPoint at(int(u32At(b, 10)), int(u32At(b, 14)));
            QString line = QStringLiteral("touch %1 b%2").arg(action).arg(u32At(b, 24));
            if (action == 2 && !lines.isEmpty() && lines.last() == line)
                continue;
            if (action == 0)
                swipeStart = at;
            if (swipes && action == 1 && lines.size() >= 2 && lines.last().startsWith("touch 2 ")
                && lines.at(lines.size() - 2).startsWith("touch 0 ")) {
                const QPoint d = at - swipeStart;
                lines.removeLast();
                lines.removeLast();
                line = std::abs(d.y()) > std::abs(d.x()) ? (d.y() < 0 ? "swipe up" : "swipe down")
                                                         : (d.x() < 0 ? "swipe left" : "swipe right");
            }
            lines << line;
        } else if (type == 3) {
            lines << QStringLiteral("scroll");
        } else if (type == 1) {
            lines << QStringLiteral("text ") + m.value("text").toString();
        } else {
            lines << m.value("name").toString();
        }
    }
    return lines;
}

// Where each touch of the messages landed, as a fraction of the screen the
// phone reported with it.
QList<QPointF> touchPoints(const QList<QJsonObject> &messages)
{
    QList<QPointF> points;
    for (const QJsonObject &m : messages) {
        const QByteArray b = bytesOf(m);
        if (m.value("type").toInt() != 2 || b.size() < 32)
            continue;
        const int width = (quint8(b.at(18)) << 8) | quint8(b.at(19));
        const int height = (quint8(b.at(20)) << 8) | quint8(b.at(21));
        if (width > 0 && height > 0)
            points << QPointF(double(u32At(b, 10)) / width, double(u32At(b, 14)) / height);
    }
    return points;
}

MouseMappingItem mouseTouchMapping(int button, double x, double y)
{
    MouseMappingItem item;
    item.id = createMappingId();
    item.button = button;
    item.type = MIT_TOUCH;
    item.data.setTouch({x, y, 1, 30});
    return item;
}

} // namespace

class TestLocalActionExecutor : public QObject
{
    Q_OBJECT

    std::unique_ptr<PhoneSession> m_session;
    LocalActionExecutor m_executor;
    qsizetype m_seen = 0;

    Controller *controller() const { return m_session->device.controller(); }

    // Messages the phone got since the last call, once the marker sent now
    // has arrived behind them.
    QList<QJsonObject> drain()
    {
        ControlMsg marker(ControlMsgType::InjectKeycode);
        marker.setInjectKeycode(0, kMarkerKeycode, 0, 0);
        controller()->send(marker);
        QList<QJsonObject> fresh;
        const bool arrived = QTest::qWaitFor(
            [&] {
                const QList<QJsonObject> all = m_session->phone.controlMessages();
                fresh = all.mid(m_seen);
                return std::any_of(fresh.cbegin(), fresh.cend(), isMarker);
            },
            kWaitMs);
        if (!arrived)
            return {QJsonObject{{"name", "marker never arrived"}}};
        m_seen += fresh.size();
        return fresh;
    }
    // Waits for the phone to have got exactly these lines (some actions run
    // over time), then for nothing more behind them.
    bool receives(const QStringList &expected, bool swipes = false)
    {
        QStringList got;
        (void)QTest::qWaitFor(
            [&] {
                got = summary(m_session->phone.controlMessages().mid(m_seen), swipes);
                return got == expected;
            },
            kWaitMs);
        got = summary(drain(), swipes);
        if (got != expected)
            qWarning() << "got" << got << "expected" << expected;
        return got == expected;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_session = std::make_unique<PhoneSession>();
        QVERIFY(m_session->mirror());
        m_session->device.setShowSize(QSize(108, 240));
        drain();
    }
    void cleanupTestCase()
    {
        m_session->device.stopScrcpySession();
        settleDeviceWork();
        m_session.reset();
    }

    void actionKindsReachThePhone_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("wire");
        QTest::newRow("1 home") << 1 << QStringList{"key 0 3", "key 1 3"};
        QTest::newRow("2 back") << 2 << QStringList{"key 0 4", "key 1 4"};
        QTest::newRow("3 task list") << 3 << QStringList{"key 0 187", "key 1 187"};
        QTest::newRow("4 swipe up") << 4 << QStringList{"swipe up"};
        QTest::newRow("5 swipe down") << 5 << QStringList{"swipe down"};
        QTest::newRow("6 swipe left") << 6 << QStringList{"swipe left"};
        QTest::newRow("7 swipe right") << 7 << QStringList{"swipe right"};
        QTest::newRow("8 volume up") << 8 << QStringList{"key 0 24", "key 1 24"};
        QTest::newRow("9 volume down") << 9 << QStringList{"key 0 25", "key 1 25"};
        QTest::newRow("10 sleep") << 10 << QStringList{"key 0 223", "key 1 223"};
        QTest::newRow("11 wake up") << 11 << QStringList{"key 0 224", "key 1 224"};
        QTest::newRow("14 rotate") << 14 << QStringList{"RotateDevice"};
        QTest::newRow("15 reset video") << 15 << QStringList{"ResetVideo"};
        QTest::newRow("0 nothing") << 0 << QStringList{};
        QTest::newRow("16 nothing") << 16 << QStringList{};
        QTest::newRow("-1 nothing") << -1 << QStringList{};
    }
    void actionKindsReachThePhone()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, wire);
        m_executor.execute(controller(), LocalAction{8, kind});
        QVERIFY(receives(wire, true));
    }

    // Reboot and shut down go through adb, not the control socket.
    void powerKindsRunAdb_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("tail");
        QTest::newRow("12 reboot") << 12 << QStringList{"reboot"};
        QTest::newRow("13 shut down") << 13 << QStringList{"shell", "reboot", "-p"};
    }
    void powerKindsRunAdb()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, tail);
        const QStringList call = QStringList{"-s", QString::fromLatin1(kSerial)} + tail;
        m_executor.execute(controller(), LocalAction{8, kind});
        QTRY_VERIFY_WITH_TIMEOUT(m_session->adb.calls().contains(call), kWaitMs);
        settleDeviceWork();
        QVERIFY(receives({}));
    }

    void nullControllerTakesNothing()
    {
        m_executor.execute(nullptr, LocalAction{8, 1});
        m_executor.handleKeyEvent(nullptr, LocalKeyEvent{0, Qt::Key_A, 0, false, 0, 1}, "a");
        m_executor.handleMouseButtonEvent(nullptr, LocalMouseButtonEvent{0, 1, 1, 10, 10, 0, 1}, 100, 200);
        m_executor.handleMouseMoveEvent(nullptr, LocalMouseMoveEvent{0, 1, 10, 10, 1}, 100, 200);
        QVERIFY(!m_executor.handleWheelEvent(nullptr, LocalWheelEvent{0, 0, 10, 10, 0, 120, 1}, 100, 200));
        m_executor.handleTextInput(nullptr, LocalTextInput{0, "abc", 1});
        m_executor.handlePinchEvent(nullptr, LocalPinchEvent{6, 0, 10, 10, 50, 50, 1, 1}, 100, 200);
        InputRouter router;
        QVERIFY(!router.handleWheelEvent(nullptr, LocalWheelEvent{0, 0, 10, 10, 0, 120, 1}, 100, 200));
        QVERIFY(receives({}));
    }

    void keyRecordsPressAndRelease()
    {
        m_executor.handleKeyEvent(controller(), LocalKeyEvent{0, Qt::Key_Return, 0, false, 0, 1}, "\r");
        m_executor.handleKeyEvent(controller(), LocalKeyEvent{0, Qt::Key_Return, 0, false, 1, 2}, "\r");
        QVERIFY(receives({"key 0 66", "key 1 66"}));
    }

    // Button 1 goes out as the primary button; a button the phone has no
    // flag for (7) is still offered to key mapping and goes out with flag 0;
    // released 2 is a move. Show width 0 skips the cursor ratio, and the
    // phone's touch path refuses the unsized event.
    void mouseButtonRecords()
    {
        QSignalSpy observed(controller(), &Controller::inputObserved);
        const double w = 108, h = 240;
        m_executor.handleMouseButtonEvent(controller(), LocalMouseButtonEvent{0, 1, 1, 54, 120, 0, 1}, w, h);
        m_executor.handleMouseButtonEvent(controller(), LocalMouseButtonEvent{0, 1, 1, 60, 130, 2, 2}, w, h);
        m_executor.handleMouseButtonEvent(controller(), LocalMouseButtonEvent{0, 1, 0, 60, 130, 1, 3}, w, h);
        QVERIFY(receives({"touch 0 b1", "touch 2 b1", "touch 1 b1"}));

        m_executor.handleMouseButtonEvent(controller(), LocalMouseButtonEvent{0, 7, 0, 54, 120, 0, 4}, w, h);
        m_executor.handleMouseButtonEvent(controller(), LocalMouseButtonEvent{0, 7, 0, 54, 120, 1, 5}, w, h);
        QVERIFY(receives({"touch 0 b0", "touch 1 b0"}));

        observed.clear();
        m_executor.handleMouseButtonEvent(controller(), LocalMouseButtonEvent{0, 1, 1, 54, 120, 0, 6}, 0, h);
        QCOMPARE(observed.size(), 1);
        const auto seen = observed.at(0).at(0).value<ControlObservation>();
        QCOMPARE(seen.code, 1);
        QVERIFY(receives({}));
    }

    void moveRecordsMoveAHeldFinger()
    {
        const double w = 108, h = 240;
        m_executor.handleMouseButtonEvent(controller(), LocalMouseButtonEvent{0, 1, 1, 10, 10, 0, 1}, w, h);
        m_executor.handleMouseMoveEvent(controller(), LocalMouseMoveEvent{0, 1, 20, 20, 2}, w, h);
        m_executor.handleMouseButtonEvent(controller(), LocalMouseButtonEvent{0, 1, 0, 20, 20, 1, 3}, w, h);
        // A move without a finger down sends nothing.
        m_executor.handleMouseMoveEvent(controller(), LocalMouseMoveEvent{0, 0, 30, 30, 4}, w, h);
        QVERIFY(receives({"touch 0 b1", "touch 2 b0", "touch 1 b1"}));
    }

    void wheelRecordsScroll()
    {
        QVERIFY(m_executor.handleWheelEvent(controller(), LocalWheelEvent{0, 0, 54, 120, 0, -120, 1}, 108, 240));
        // Nothing to scroll, yet a Controller was there.
        QVERIFY(m_executor.handleWheelEvent(controller(), LocalWheelEvent{0, 0, 54, 120, 0, 0, 2}, 108, 240));
        QVERIFY(receives({"scroll"}));
    }

    void textRecords()
    {
        m_executor.handleTextInput(controller(), LocalTextInput{0, QString(), 1});
        QVERIFY(receives({}));
        m_executor.handleTextInput(controller(), LocalTextInput{0, "hi", 2});
        const QStringList got = summary(drain());
        QVERIFY2(got == QStringList{"text hi"} || got.value(0) == QLatin1String("SetClipboard"),
                 qPrintable(got.join(", ")));
    }

    void pinchRecords()
    {
        m_executor.handlePinchEvent(controller(), LocalPinchEvent{6, 0, 40, 100, 54, 120, 1, 1}, 108, 0);
        QVERIFY(receives({}));
        m_executor.handlePinchEvent(controller(), LocalPinchEvent{6, 0, 40, 100, 54, 120, 1, 1}, 108, 240);
        m_executor.handlePinchEvent(controller(), LocalPinchEvent{6, 1, 30, 90, 54, 120, 1, 1}, 108, 240);
        m_executor.handlePinchEvent(controller(), LocalPinchEvent{6, 3, 30, 90, 54, 120, 1, 1}, 108, 240);
        m_executor.handlePinchEvent(controller(), LocalPinchEvent{6, 2, 30, 90, 54, 120, 1, 0}, 108, 240);
        const QStringList got = summary(drain());
        QVERIFY2(got.size() >= 4 && got.first().startsWith("touch 0") && got.last().startsWith("touch 1"),
                 qPrintable(got.join(", ")));
        QCOMPARE(got.filter(QRegularExpression("^touch 0")).size(), 2);
        QCOMPARE(got.filter(QRegularExpression("^touch 1")).size(), 2);
    }

    // A button and a wheel direction the phone's key mapping binds go to
    // their mapped points instead of the cursor: no click at the cursor and
    // no scroll; the unbound ones still reach the phone as themselves.
    void keyMappingTakesMappedButtonAndWheel()
    {
        KeyMappingProfile profile;
        profile.layerList().append(KeyMappingLayer{});
        profile.layerList()[0].mouseMappings.append(mouseTouchMapping(MouseButtonRight, 0.25, 0.5));
        profile.layerList()[0].mouseMappings.append(mouseTouchMapping(MouseWheelDown, 0.75, 0.5));
        m_session->device.setCurrentKeyMappingProfile(&profile);
        const auto unmap = qScopeGuard([this] { m_session->device.setCurrentKeyMappingProfile(nullptr); });
        const double w = 108, h = 240;

        m_executor.handleMouseButtonEvent(controller(), LocalMouseButtonEvent{0, 2, 2, 10, 20, 0, 1}, w, h);
        m_executor.handleMouseButtonEvent(controller(), LocalMouseButtonEvent{0, 2, 0, 10, 20, 1, 2}, w, h);
        QList<QJsonObject> got = drain();
        QList<QPointF> points = touchPoints(got);
        QVERIFY2(points.size() >= 2, qPrintable(summary(got).join(", ")));
        for (const QPointF &p : points)
            QVERIFY2(qAbs(p.x() - 0.25) < 0.01 && qAbs(p.y() - 0.5) < 0.01, qPrintable(QString::number(p.x())));
        QCOMPARE(summary(got).first(), QStringLiteral("touch 0 b0"));
        QCOMPARE(summary(got).last(), QStringLiteral("touch 1 b0"));

        QVERIFY(m_executor.handleWheelEvent(controller(), LocalWheelEvent{0, 0, 54, 120, 0, -120, 3}, w, h));
        got.clear();
        QVERIFY(QTest::qWaitFor(
            [&] {
                got += drain();
                return touchPoints(got).size() >= 2;
            },
            KorvanTest::scaledMs(5000)));
        QVERIFY(!summary(got).contains(QStringLiteral("scroll")));
        points = touchPoints(got);
        for (const QPointF &p : points)
            QVERIFY(qAbs(p.x() - 0.75) < 0.01 && qAbs(p.y() - 0.5) < 0.01);

        // Wheel up is not bound: the phone scrolls.
        QVERIFY(m_executor.handleWheelEvent(controller(), LocalWheelEvent{0, 0, 54, 120, 0, 120, 4}, w, h));
        QVERIFY(receives({"scroll"}));
    }

    // The router hands records on unchanged.
    void routerForwards()
    {
        InputRouter router;
        QVERIFY(router.executor());
        QCOMPARE(router.executor()->parent(), &router);
        router.execute(controller(), LocalAction{8, 2});
        router.handleKeyEvent(controller(), LocalKeyEvent{0, Qt::Key_Return, 0, false, 0, 1}, "\r");
        router.handleKeyEvent(controller(), LocalKeyEvent{0, Qt::Key_Return, 0, false, 1, 2}, "\r");
        QVERIFY(router.handleWheelEvent(controller(), LocalWheelEvent{0, 0, 54, 120, 0, 120, 3}, 108, 240));
        QVERIFY(receives({"key 0 4", "key 1 4", "key 0 66", "key 1 66", "scroll"}));
    }
};

KORVAN_GUI_TEST_MAIN(TestLocalActionExecutor)
#include "tst_localactionexecutor.moc"
