// A phone's view input adapter: the views' calls reaching the phone's control
// socket, the pointer-restore claim, keeping the cursor in a rectangle, and
// mouse look on an injected clock with a stand-in for the system's pointer.

#include "device/control/Controller.h"
#include "device/session/Device.h"
#include "device/session/DeviceControlLink.h"
#include "device/session/QtInputAdapter.h"
#include "keymapping/KeyMappingProfile.h"
#include "platform/SyntheticInput.h"
#include "support/KorvanGuiTestMain.h"
#include "support/SlowMachine.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>

#include <memory>

namespace {

const int kWaitMs = KorvanTest::scaledMs(5000);

// The system's pointer as the test drives it; detaching is refused unless
// the test allows it.
class StandInPointer : public SyntheticInput
{
public:
    bool canListen = true;
    bool listening = false;
    bool detachAccepted = false;
    QList<QPointF> warps;

    QString platformName() const override { return QStringLiteral("stand-in"); }
    bool ensureRawPointerListener() override { return canListen; }
    void setRawPointerListening(bool enabled) override { listening = enabled; }
    void warpCursor(const QPointF &global) override { warps << global; }
    bool setCursorDetached(bool detached) override { return detached && detachAccepted; }
};

// One phone with a control connection, its adapter on the test's clock and
// pointer, and the look finger's moves as the phone's Controller reports them.
struct LookPhone
{
    Device device{nullptr, nullptr, QStringLiteral("look-phone")};
    DeviceControlLink link{device};
    StandInPointer pointer;
    qint64 clock = 1'000'000;
    std::unique_ptr<QSignalSpy> feedback;

    bool open()
    {
        device.setFrameSize(QSize(1080, 2400));
        if (!link.open())
            return false;
        adapter()->setSyntheticInput(&pointer);
        adapter()->setClock([this] { return clock; });
        feedback = std::make_unique<QSignalSpy>(device.controller(), &Controller::mouseLookFeedbackChanged);
        return true;
    }
    QtInputAdapter *adapter() { return device.qtInputAdapter(); }
    // A 400 x 400 view at the origin, centred, sensitivity 1.
    bool start() { return adapter()->startMouseLookRelativeCapture(400, 400, 0.5, 0.5, 1, 0, 0, 400, 400); }
    void motion(double dx, double dy, QPointF at = {200, 200}) { Q_EMIT pointer.rawPointerMotion(dx, dy, at); }
    qsizetype moves() const
    {
        qsizetype n = 0;
        for (const auto &args : *feedback)
            n += args.at(4).toBool();
        return n;
    }
    bool lifted() const { return !feedback->isEmpty() && !feedback->last().at(4).toBool(); }
    // How far the finger is from where it went down, in view units.
    double offsetX() const
    {
        const QList<QVariant> &last = feedback->last();
        return (last.at(2).toDouble() - last.at(0).toDouble()) * 400;
    }
};

} // namespace

class TestQtInputAdapter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs first: the claim ids are the process's.
    void pointerRestoreClaim()
    {
        Device a(nullptr, nullptr, QStringLiteral("a"));
        Device b(nullptr, nullptr, QStringLiteral("b"));
        QtInputAdapter *first = a.qtInputAdapter();
        QtInputAdapter *second = b.qtInputAdapter();
        QCOMPARE(first->claimPointerRestore(), 1);
        QCOMPARE(second->claimPointerRestore(), 2);
        QVERIFY(!first->hasPointerRestoreClaim(1));
        QVERIFY(second->hasPointerRestoreClaim(2));
        QCOMPARE(first->claimPointerRestore(), 3);
        QVERIFY(!second->hasPointerRestoreClaim(2));
        second->releasePointerRestoreClaim(2);
        QVERIFY(first->hasPointerRestoreClaim(3));
        first->releasePointerRestoreClaim(1);
        QVERIFY(first->hasPointerRestoreClaim(3));
        QVERIFY(!first->hasPointerRestoreClaim(0));
        first->releasePointerRestoreClaim(3);
        QVERIFY(!first->hasPointerRestoreClaim(3));
    }

    void confiningKeepsTheCursorInside()
    {
        Device device(nullptr, nullptr, QStringLiteral("c"));
        StandInPointer pointer;
        QtInputAdapter *adapter = device.qtInputAdapter();
        adapter->setSyntheticInput(&pointer);
        QCursor::setPos(QPoint(500, 500));
        const QPointF at = QCursor::pos();
        QCOMPARE(adapter->confineCursorToGlobalRect(0, 0, 2, 100), at);
        QVERIFY(pointer.warps.isEmpty());
        QCOMPARE(adapter->confineCursorToGlobalRect(0, 0, 1000, 1000), at);
        QVERIFY(pointer.warps.isEmpty());
        QCOMPARE(adapter->confineCursorToGlobalRect(10, 20, 100.5, 50), QPointF(10 + 1 + 98.5, 20 + 1 + 48));
        QCOMPARE(pointer.warps, QList<QPointF>{QPointF(110, 69)});
        adapter->moveCursorToGlobal(12.5, -3.5);
        QCOMPARE(pointer.warps.last(), QPointF(13, -4));
    }

    void viewCallsReachThePhone()
    {
        Device device(nullptr, nullptr, QStringLiteral("v"));
        QtInputAdapter *adapter = device.qtInputAdapter();
        QCOMPARE(device.property("qtInputAdapter").value<QtInputAdapter *>(), adapter);
        QCOMPARE(adapter->parent(), &device);
        // No control connection: everything is dropped.
        QVERIFY(!adapter->handleQtWheelEventWithSize(10, 10, 0, 120, 0, 100, 100));
        adapter->handleQtKeyEvent(QEvent::KeyPress, Qt::Key_Return, 0, QStringLiteral("\r"));
        device.home();

        device.setFrameSize(QSize(1080, 2400));
        DeviceControlLink link(device);
        QVERIFY(link.open());
        adapter->handleQtKeyEvent(QEvent::KeyPress, Qt::Key_Return, 0, QStringLiteral("\r"));
        adapter->handleQtKeyEvent(QEvent::KeyRelease, Qt::Key_Return, 0, QStringLiteral("\r"));
        device.home();
        device.back();
        device.showTaskList();
        adapter->handleQtMouseEventWithSize(QEvent::MouseButtonPress, 50, 50, Qt::LeftButton, Qt::LeftButton, 108,
                                            240);
        adapter->handleQtMouseEventWithSize(QEvent::MouseMove, 60, 60, Qt::NoButton, Qt::LeftButton, 108, 240);
        adapter->handleQtMouseEventWithSize(QEvent::MouseButtonRelease, 60, 60, Qt::LeftButton, Qt::NoButton, 108,
                                            240);
        QVERIFY(adapter->handleQtWheelEventWithSize(10, 10, 0, 120, 0, 108, 240));
        adapter->handleQtTextInput(QString());
        QVERIFY(link.peer.waitForMessages(8 + 3 + 1, kWaitMs));
        QList<int> types;
        QList<int> keycodes;
        for (const auto &m : link.peer.messages()) {
            types << int(quint8(m.bytes.at(0)));
            if (m.bytes.at(0) == 0)
                keycodes << int(qFromBigEndian<quint32>(m.bytes.constData() + 2));
        }
        QCOMPARE(keycodes, (QList<int>{66, 66, 3, 3, 4, 4, 187, 187}));
        QCOMPARE(types.mid(8), (QList<int>{2, 2, 2, 3}));
    }

    void startNeedsAControllerAndASize()
    {
        Device bare(nullptr, nullptr, QStringLiteral("bare"));
        QVERIFY(!bare.qtInputAdapter()->startMouseLookRelativeCapture(400, 400, 0.5, 0.5, 1, 0, 0, 400, 400));
        LookPhone phone;
        QVERIFY(phone.open());
        QVERIFY(!phone.adapter()->startMouseLookRelativeCapture(0.4, 300, 0.5, 0.5, 1, 0, 0, 400, 400));
        QVERIFY(!phone.adapter()->mouseLookRelativeCaptureActive());
        phone.pointer.canListen = false;
        QVERIFY(!phone.start());
        QVERIFY(!phone.adapter()->mouseLookRelativeCaptureActive());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QVERIFY(phone.pointer.warps.isEmpty());
    }

    // The system's own pointer source: without a display there is nothing
    // to capture with.
    void noDisplayNoCapture()
    {
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        Device device(nullptr, nullptr, QStringLiteral("no-display"));
        device.setFrameSize(QSize(1080, 2400));
        DeviceControlLink link(device);
        QVERIFY(link.open());
        const bool started =
            device.qtInputAdapter()->startMouseLookRelativeCapture(400, 400, 0.5, 0.5, 1, 0, 0, 400, 400);
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
        QVERIFY(!started);
        QVERIFY(!device.qtInputAdapter()->mouseLookRelativeCaptureActive());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void captureHidesParksAndRestores()
    {
        LookPhone phone;
        QVERIFY(phone.open());
        QSignalSpy active(phone.adapter(), &QtInputAdapter::mouseLookRelativeCaptureActiveChanged);
        QVERIFY(phone.start());
        QVERIFY(phone.start());
        QCOMPARE(active.size(), 1);
        QVERIFY(phone.pointer.listening);
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
        QCOMPARE(phone.pointer.warps, QList<QPointF>{QPointF(200, 200)});
        phone.adapter()->stopMouseLookRelativeCapture();
        QCOMPARE(active.size(), 2);
        QVERIFY(!phone.pointer.listening);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // The first delta of every capture waits for the flush and is summed
    // with what comes meanwhile; later ones go at once 2 ms after the last
    // send, sooner ones wait.
    void deltasAreCoalesced()
    {
        LookPhone phone;
        QVERIFY(phone.open());
        for (int capture = 0; capture < 2; ++capture) {
            QVERIFY(phone.start());
            phone.clock += 41;
            const qsizetype before = phone.moves();
            phone.motion(3, 0);
            phone.motion(2, 0);
            QCOMPARE(phone.moves(), before);
            QTRY_COMPARE_WITH_TIMEOUT(phone.moves(), before + 1, kWaitMs);
            QCOMPARE(phone.offsetX(), 5.0);

            phone.clock += 3;
            phone.motion(1, 0);
            QCOMPARE(phone.moves(), before + 2);
            phone.clock += 1;
            phone.motion(1, 0);
            QCOMPARE(phone.moves(), before + 2);
            QTRY_COMPARE_WITH_TIMEOUT(phone.moves(), before + 3, kWaitMs);
            QCOMPARE(phone.offsetX(), 7.0);
            phone.adapter()->stopMouseLookRelativeCapture(true);
            QVERIFY(phone.lifted());
        }
    }

    void startWindowAndJumps_data()
    {
        QTest::addColumn<qint64>("after");
        QTest::addColumn<double>("dx");
        QTest::addColumn<bool>("passed");
        QTest::newRow("inside the 40 ms window") << qint64(39) << 5.0 << false;
        QTest::newRow("jump of 150") << qint64(40) << 150.0 << false;
        QTest::newRow("jump of -120") << qint64(40) << -120.0 << false;
        QTest::newRow("119") << qint64(40) << 119.0 << true;
    }
    void startWindowAndJumps()
    {
        QFETCH(qint64, after);
        QFETCH(double, dx);
        QFETCH(bool, passed);
        LookPhone phone;
        QVERIFY(phone.open());
        QVERIFY(phone.adapter()->startMouseLookRelativeCapture(1000, 1000, 0.5, 0.5, 0.5, 0, 0, 1000, 1000));
        phone.clock += after;
        phone.motion(dx, 0, {500, 500});
        phone.clock += 5;
        phone.motion(1, 0, {500, 500});
        QTRY_VERIFY_WITH_TIMEOUT(phone.moves() >= 1, kWaitMs);
        QTest::qWait(20);
        const double moved = (phone.feedback->last().at(2).toDouble() - phone.feedback->last().at(0).toDouble())
                             * 1000;
        QCOMPARE(moved, passed ? (dx + 1) * 0.5 : 0.5);
    }

    // With the cursor attached, motion near the view's edge puts it back in
    // the middle; tiny deltas in the start window still do.
    void recentring()
    {
        LookPhone phone;
        QVERIFY(phone.open());
        QVERIFY(phone.adapter()->startMouseLookRelativeCapture(400, 400, 0.5, 0.5, 1, 0, 0, 100, 100));
        phone.pointer.warps.clear();
        phone.motion(0.001, 0, {5, 50});
        QCOMPARE(phone.pointer.warps, QList<QPointF>{QPointF(50, 50)});
        phone.clock += 50;
        phone.motion(1, 0, {50, 50});
        QCOMPARE(phone.pointer.warps.size(), 1);
        phone.motion(1, 0, {95, 50});
        QCOMPARE(phone.pointer.warps.size(), 2);

        // A detached cursor stays where the system keeps it.
        phone.adapter()->stopMouseLookRelativeCapture();
        phone.pointer.detachAccepted = true;
        QVERIFY(phone.adapter()->startMouseLookRelativeCapture(400, 400, 0.5, 0.5, 1, 0, 0, 100, 100));
        phone.pointer.warps.clear();
        phone.motion(0.001, 0, {5, 50});
        QVERIFY(phone.pointer.warps.isEmpty());
    }

    void restingLiftsTheFinger()
    {
        LookPhone phone;
        QVERIFY(phone.open());
        QVERIFY(phone.start());
        phone.clock += 50;
        phone.motion(3, 0);
        QElapsedTimer sent;
        sent.start();
        QTRY_VERIFY_WITH_TIMEOUT(phone.moves() == 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(phone.lifted(), kWaitMs);
        QVERIFY(sent.elapsed() >= QtInputAdapter::kReleaseAfterMs - 5);

        // Stopping without release leaves the finger down.
        phone.clock += 50;
        phone.motion(3, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!phone.lifted(), kWaitMs);
        phone.adapter()->stopMouseLookRelativeCapture(false);
        QTest::qWait(QtInputAdapter::kReleaseAfterMs * 2);
        QVERIFY(!phone.lifted());
        phone.device.controller()->releaseMouseLookPointer();
    }

    void highRateMiceAreThinned()
    {
        LookPhone phone;
        QVERIFY(phone.open());
        QVERIFY(phone.start());
        phone.clock += 100;
        const qint64 start = phone.clock;
        // 8000 deltas a second for one second, eight to a millisecond.
        for (int i = 0; i < 8000; ++i) {
            phone.clock = start + i / 8;
            phone.motion(0.1, 0);
        }
        QVERIFY2(phone.moves() <= 501, qPrintable(QString::number(phone.moves())));
        QVERIFY2(phone.moves() >= 450, qPrintable(QString::number(phone.moves())));
        phone.adapter()->stopMouseLookRelativeCapture();
    }

    void capturedButtons()
    {
        LookPhone phone;
        QVERIFY(phone.open());
        QSignalSpy buttons(phone.adapter(), &QtInputAdapter::mouseLookCapturedMouseButton);
        Q_EMIT phone.pointer.rawPointerButton(0, true);
        QVERIFY(buttons.isEmpty());
        QVERIFY(phone.start());
        Q_EMIT phone.pointer.rawPointerButton(0, true);
        Q_EMIT phone.pointer.rawPointerButton(1, false);
        Q_EMIT phone.pointer.rawPointerButton(4, true);
        Q_EMIT phone.pointer.rawPointerButton(5, true);
        QCOMPARE(buttons.size(), 3);
        QCOMPARE(buttons.at(0), (QList<QVariant>{1, true}));
        QCOMPARE(buttons.at(1), (QList<QVariant>{2, false}));
        QCOMPARE(buttons.at(2), (QList<QVariant>{5, true}));
        phone.adapter()->stopMouseLookRelativeCapture();
    }

    // A new key-mapping profile ends the capture of the old one.
    void profileChangeEndsCapture()
    {
        KeyMappingProfile profile(QStringLiteral("look profile"));
        LookPhone phone;
        QVERIFY(phone.open());
        QVERIFY(phone.start());
        phone.device.setCurrentKeyMappingProfile(&profile);
        QVERIFY(!phone.adapter()->mouseLookRelativeCaptureActive());
        QVERIFY(!phone.pointer.listening);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        phone.device.setCurrentKeyMappingProfile(nullptr);
    }

    // Only one adapter captures: a start on another phone stops the first
    // and lifts its finger.
    void oneCaptureOwner()
    {
        LookPhone first;
        LookPhone second;
        QVERIFY(first.open());
        QVERIFY(second.open());
        QVERIFY(first.start());
        first.clock += 50;
        first.motion(3, 0);
        QTRY_COMPARE_WITH_TIMEOUT(first.moves(), qsizetype(1), kWaitMs);
        QVERIFY(second.start());
        QVERIFY(!first.adapter()->mouseLookRelativeCaptureActive());
        QVERIFY(second.adapter()->mouseLookRelativeCaptureActive());
        QVERIFY(first.lifted());
        QVERIFY(QGuiApplication::overrideCursor());
        second.adapter()->stopMouseLookRelativeCapture();
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }
};

KORVAN_GUI_TEST_MAIN(TestQtInputAdapter)
#include "tst_qtinputadapter.moc"
