// Mouse look on a real X server: XTest moves the mouse and presses its
// buttons, the adapter's raw listener turns that into the phone's look
// finger, and the cursor is warped and hidden while capture is on.

#include "device/control/Controller.h"
#include "device/session/Device.h"
#include "device/session/DeviceControlLink.h"
#include "device/session/QtInputAdapter.h"
#include "support/KorvanGuiTestMain.h"
#include "support/SlowMachine.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QtEndian>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

const int kWaitMs = KorvanTest::scaledMs(5000);

struct Touch
{
    int action;
    quint64 pointer;
    int x, y;
};

QList<Touch> touches(const ControlSocketPeer &peer)
{
    QList<Touch> out;
    for (const auto &m : peer.messages()) {
        if (m.bytes.size() < 22 || m.bytes.at(0) != 2)
            continue;
        const char *b = m.bytes.constData();
        out << Touch{int(b[1]), qFromBigEndian<quint64>(b + 2), int(qFromBigEndian<qint32>(b + 10)),
                     int(qFromBigEndian<qint32>(b + 14))};
    }
    return out;
}

struct X11Phone
{
    Device device;
    DeviceControlLink link{device};

    explicit X11Phone(const QString &serial) : device(nullptr, nullptr, serial) {}
    bool open()
    {
        device.setFrameSize(QSize(1080, 2400));
        return link.open();
    }
    QtInputAdapter *adapter() { return device.qtInputAdapter(); }
    bool start() { return adapter()->startMouseLookRelativeCapture(400, 400, 0.5, 0.5, 1, 100, 100, 400, 400); }
};

} // namespace

class TestMouseLookX11 : public QObject
{
    Q_OBJECT

    Display *m_display = nullptr;

    void moveMouse(int dx, int dy)
    {
        XTestFakeRelativeMotionEvent(m_display, dx, dy, 0);
        XFlush(m_display);
    }
    void pressButton(unsigned int button, bool down)
    {
        XTestFakeButtonEvent(m_display, button, down ? True : False, 0);
        XFlush(m_display);
    }
    QPoint pointerOnScreen() const
    {
        Window root = 0;
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int winX = 0;
        int winY = 0;
        unsigned int state = 0;
        XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &winX, &winY, &state);
        return {rootX, rootY};
    }
    // Moves the mouse until the phone has a finger down (the first 40 ms of
    // a capture are ignored).
    bool moveUntilTouched(const ControlSocketPeer &peer, int dx)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kWaitMs) {
            moveMouse(dx, 0);
            QTest::qWait(10);
            if (!touches(peer).isEmpty())
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_display = XOpenDisplay(nullptr);
        QVERIFY(m_display);
        int event = 0, error = 0, major = 0, minor = 0;
        QVERIFY(XTestQueryExtension(m_display, &event, &error, &major, &minor));
    }
    void cleanupTestCase()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    void captureDragsAndLiftsTheLookFinger()
    {
        X11Phone phone(QStringLiteral("x11-a"));
        QVERIFY(phone.open());
        QVERIFY(phone.start());
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
        QTRY_COMPARE_WITH_TIMEOUT(pointerOnScreen(), QPoint(300, 300), kWaitMs);

        QVERIFY(moveUntilTouched(phone.link.peer, 4));
        QElapsedTimer lastMotion;
        lastMotion.start();
        QTRY_VERIFY_WITH_TIMEOUT(touches(phone.link.peer).size() >= 2, kWaitMs);
        const QList<Touch> seen = touches(phone.link.peer);
        // Down near the middle of the 1080 x 2400 frame, then moved right.
        QCOMPARE(seen.first().action, 0);
        QVERIFY2(std::abs(seen.first().x - 540) < 60 && std::abs(seen.first().y - 1200) < 120,
                 qPrintable(QStringLiteral("%1,%2").arg(seen.first().x).arg(seen.first().y)));
        QCOMPARE(seen.at(1).action, 2);
        QVERIFY(seen.at(1).x > seen.first().x);

        QTRY_VERIFY_WITH_TIMEOUT(touches(phone.link.peer).last().action == 1, kWaitMs);
        QVERIFY(lastMotion.elapsed() >= QtInputAdapter::kReleaseAfterMs - 5);

        phone.adapter()->stopMouseLookRelativeCapture();
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void capturedButtons()
    {
        X11Phone phone(QStringLiteral("x11-b"));
        QVERIFY(phone.open());
        QSignalSpy buttons(phone.adapter(), &QtInputAdapter::mouseLookCapturedMouseButton);
        QVERIFY(phone.start());
        // The capture listens from a thread of its own and may start hearing
        // in the middle of a click, so clicks go out until one is heard whole.
        // The wheel step sent before each click is never reported.
        const QList<QVariant> down{2, true};
        const QList<QVariant> up{2, false};
        const auto heardAWholeClick = [&] {
            for (qsizetype i = 1; i < buttons.size(); ++i) {
                if (buttons.at(i - 1) == down && buttons.at(i) == up)
                    return true;
            }
            pressButton(4, true);
            pressButton(4, false);
            pressButton(3, true);
            pressButton(3, false);
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(heardAWholeClick(), kWaitMs);
        for (const QList<QVariant> &button : std::as_const(buttons))
            QVERIFY2(button == down || button == up, qPrintable(button.at(0).toString()));
        phone.adapter()->stopMouseLookRelativeCapture();
    }

    void aSecondPhonesStartLiftsTheFirst()
    {
        X11Phone first(QStringLiteral("x11-c"));
        X11Phone second(QStringLiteral("x11-d"));
        QVERIFY(first.open());
        QVERIFY(second.open());
        QVERIFY(first.start());
        QVERIFY(moveUntilTouched(first.link.peer, 3));
        QVERIFY(second.start());
        QVERIFY(!first.adapter()->mouseLookRelativeCaptureActive());
        QTRY_VERIFY_WITH_TIMEOUT(touches(first.link.peer).last().action == 1, kWaitMs);
        QVERIFY(moveUntilTouched(second.link.peer, 3));
        second.adapter()->stopMouseLookRelativeCapture();
    }
};

KORVAN_GUI_TEST_MAIN(TestMouseLookX11)
#include "tst_mouselookx11.moc"
