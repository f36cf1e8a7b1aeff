#include "support/ControlLink.h"

#include "app/KorvanLogging.h"
#include "support/KorvanTestMain.h"
#include "support/SlowMachine.h"

#include <QtTest/QSignalSpy>

#include <algorithm>
#include <semaphore>

namespace {

// The flush measurements keep socket notifiers out of the event loop, which
// only Qt's own Unix event dispatcher honours; choose it before the
// application object exists.
const bool kUnixEventDispatcher = qputenv("QT_NO_GLIB", "1");

QList<QByteArray> wireMessages(const ControlSocketPeer &peer)
{
    QList<QByteArray> out;
    for (const auto &m : peer.messages())
        out.append(m.bytes);
    return out;
}

// Made before any sender thread starts, so that the thread's creation orders
// them for ThreadSanitizer (the queued call that reaches the gate is not
// visible to it).
std::binary_semaphore gateEntered{0};
std::binary_semaphore gateOpen{0};

// Holds the sender thread until release(), so that messages pile up in its
// queue exactly as they do behind a busy thread.
class SenderGate : public QObject
{
    Q_OBJECT

public:
    explicit SenderGate(QThread *thread)
    {
        moveToThread(thread);
        QMetaObject::invokeMethod(this, "hold", Qt::QueuedConnection);
        gateEntered.acquire();
    }
    ~SenderGate() override { release(); }
    void release()
    {
        if (!m_released) {
            m_released = true;
            gateOpen.release();
        }
    }

private Q_SLOTS:
    void hold()
    {
        gateEntered.release();
        gateOpen.acquire();
    }

private:
    bool m_released = false;
};

void waitExcludingSocketNotifiers(int ms)
{
    const qint64 until = ControlSocketPeer::nowNs() + qint64(ms) * 1'000'000;
    while (ControlSocketPeer::nowNs() < until)
        pumpEventsBriefly(QEventLoop::ExcludeSocketNotifiers);
}

bool waitForMessagesExcludingSocketNotifiers(ControlSocketPeer &peer, qsizetype n, int timeoutMs = 5000)
{
    const qint64 until = ControlSocketPeer::nowNs() + qint64(timeoutMs) * 1'000'000;
    while (peer.messages().size() < n && ControlSocketPeer::nowNs() < until)
        pumpEventsBriefly(QEventLoop::ExcludeSocketNotifiers);
    return peer.messages().size() >= n;
}

constexpr double kMs = 1e6;

} // namespace

class TestController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(kUnixEventDispatcher);
        KorvanLogging::setDiagnosticsEnabled(true);
    }

    void withoutSocketEverySendIsRefused()
    {
        Controller controller;
        QSignalSpy sent(&controller, &Controller::messageSent);
        ControlMsg key = keyMessage(3);
        QTest::ignoreMessage(QtDebugMsg, "drop control message because control socket is unavailable");
        QVERIFY(!controller.sendControlMessage(key, false, true));
        QTest::ignoreMessage(QtDebugMsg, "drop control message because control socket is unavailable");
        controller.send(key);
        QCOMPARE(sent.count(), 0);
    }

    void messagesReachThePhoneInOrder()
    {
        ControlLink link;
        QVERIFY(link.open());
        QSignalSpy sent(link.controller.get(), &Controller::messageSent);

        QList<ControlMsg> msgs{keyMessage(4), touchMessage(1, AndroidMotionAction::Down, 10, 20),
                               touchMessage(1, AndroidMotionAction::Up, 10, 20)};
        ControlMsg text(ControlMsgType::InjectText);
        text.setInjectText(QStringLiteral("héllo"));
        msgs.append(text);
        ControlMsg clip(ControlMsgType::SetClipboard);
        clip.setClipboard(QStringLiteral("clip"), true, 9);
        msgs.append(clip);
        msgs.append(ControlMsg(ControlMsgType::ResetVideo));
        QList<QByteArray> expected;
        for (ControlMsg &m : msgs) {
            QVERIFY(link.controller->sendControlMessage(m, false, true));
            expected.append(m.serialize());
        }
        QVERIFY(link.peer.waitForMessages(expected.size()));
        QCOMPARE(wireMessages(link.peer), expected);
        QVERIFY(link.peer.garbage().isEmpty());
        QCOMPARE(sent.count(), msgs.size());
        QCOMPARE(sent.at(3).at(0).value<ControlMsg>().serialize(), expected.at(3));
    }

    void lostSocketDropsLaterMessages()
    {
        ControlLink link;
        QVERIFY(link.open());
        ControlMsg key = keyMessage(5);
        QVERIFY(link.controller->sendControlMessage(key, false, true));
        link.socket.reset();
        QTest::ignoreMessage(QtDebugMsg, "drop control message because control socket is unavailable");
        QVERIFY(!link.controller->sendControlMessage(key, false, true));
        // A batch still in flight finds no socket and is discarded.
        QTest::qWait(20);
    }

    void clipboardBlockedForIncompatibleIdentity()
    {
        ControlLink link;
        QVERIFY(link.open());
        link.controller->setClipboardAllowed(false);
        ControlMsg set(ControlMsgType::SetClipboard);
        set.setClipboard(QStringLiteral("secret"), false, 1);
        ControlMsg get;
        get.setClipboardRequest(0);
        QTest::ignoreMessage(QtDebugMsg, "drop clipboard message because ADB identity is incompatible");
        QVERIFY(!link.controller->sendControlMessage(set, false, true));
        QTest::ignoreMessage(QtDebugMsg, "drop clipboard message because ADB identity is incompatible");
        QVERIFY(!link.controller->sendControlMessage(get, false, true));
        ControlMsg key = keyMessage(6);
        QVERIFY(link.controller->sendControlMessage(key, false, true));
        QVERIFY(link.peer.waitForMessages(1));
        QCOMPARE(wireMessages(link.peer), QList<QByteArray>{key.serialize()});
    }

    void queuedMoveIsReplacedByNewerMove_data()
    {
        QTest::addColumn<bool>("lowLatencyNoCoalesce");
        QTest::addColumn<int>("expectedOnWire");
        QTest::newRow("ordinary moves merge") << false << 3;
        QTest::newRow("mouse-look style moves all pass") << true << 6;
    }
    void queuedMoveIsReplacedByNewerMove()
    {
        QFETCH(bool, lowLatencyNoCoalesce);
        QFETCH(int, expectedOnWire);
        ControlLink link;
        QVERIFY(link.open());
        const QList<ControlMsg> moves{touchMessage(1, AndroidMotionAction::Move, 1, 1),
                                      touchMessage(1, AndroidMotionAction::Move, 2, 2),
                                      touchMessage(1, AndroidMotionAction::Move, 3, 3),
                                      touchMessage(1, AndroidMotionAction::Move, 4, 4)};
        {
            SenderGate gate(link.controller->senderThread());
            QVERIFY(link.controller->sendControlMessage(touchMessage(1, AndroidMotionAction::Down, 0, 0),
                                                        false, true));
            for (const ControlMsg &m : moves)
                QVERIFY(link.controller->sendControlMessage(m, lowLatencyNoCoalesce, !lowLatencyNoCoalesce));
            QVERIFY(link.controller->sendControlMessage(touchMessage(1, AndroidMotionAction::Up, 4, 4),
                                                        false, true));
        }
        QVERIFY(link.peer.waitForMessages(expectedOnWire));
        QTest::qWait(20);
        const QList<QByteArray> wire = wireMessages(link.peer);
        QCOMPARE(wire.size(), expectedOnWire);
        QCOMPARE(decodeTouch(wire.at(1)).x, lowLatencyNoCoalesce ? 1 : 4);
        QCOMPARE(decodeTouch(wire.last()).action, AndroidMotionAction::Up);
    }

    void viewPointIsMappedToTheDecodedFrame()
    {
        ControlLink link;
        QVERIFY(link.open());
        QSignalSpy sent(link.controller.get(), &Controller::messageSent);
        QSignalSpy manual(link.controller.get(), &Controller::manualControlStarted);
        Controller &c = *link.controller;
        c.handleMouseEventWithSize(2, 100.7, 200.2, 1, 1, 540, 1170);
        c.handleMouseEventWithSize(5, 270.0, 585.0, 0, 1, 540.4, 1169.6);
        c.handleMouseEventWithSize(3, -10.9, 2000.0, 1, 0, 540, 1170);
        QVERIFY(link.peer.waitForMessages(3));
        QCOMPARE(manual.count(), 1);
        const QList<QByteArray> wire = wireMessages(link.peer);
        const WireTouch down = decodeTouch(wire.at(0));
        QCOMPARE(down.pointerId, 1u);
        QCOMPARE(down.action, AndroidMotionAction::Down);
        QCOMPARE(QPoint(down.x, down.y), QPoint(201, 400));
        QCOMPARE(QSize(down.width, down.height), QSize(1080, 2340));
        QCOMPARE(wire.at(0).mid(22, 2), QByteArray("\xff\xff", 2));
        QCOMPARE(quint8(wire.at(0).at(27)), quint8(1)); // action button left
        QCOMPARE(QPoint(decodeTouch(wire.at(1)).x, decodeTouch(wire.at(1)).y), QPoint(540, 1170));
        // Truncated toward zero and not clamped.
        const WireTouch up = decodeTouch(wire.at(2));
        QCOMPARE(QPoint(up.x, up.y), QPoint(-21, 4000));
        QCOMPARE(up.pointerId, 1u);
        QCOMPARE(wire.at(2).mid(22, 2), QByteArray("\0\0", 2));
        for (const auto &args : sent)
            QCOMPARE(args.at(0).value<ControlMsg>().touchOrigin,
                     (TouchOrigin{TouchOriginKind::DirectPointer, QString(), -1}));

        // The finger's id went back; the round robin goes on to 2.
        QVERIFY(c.touchPointerPool()->inUse.isEmpty());
        c.handleMouseEventWithSize(2, 1, 1, 1, 1, 540, 1170);
        QVERIFY(link.peer.waitForMessages(4));
        QCOMPARE(decodeTouch(wireMessages(link.peer).at(3)).pointerId, 2u);
    }

    void refusedTouches()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        QSignalSpy sent(&c, &Controller::messageSent);

        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("resolveNaturalMousePointerId failed"));
        c.handleMouseEventWithSize(2, 10, 10, 1, 1, 0.4, 100);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("resolveNaturalMousePointerId failed"));
        c.handleMouseEventWithSize(5, 10, 10, 1, 1, 540, 1170); // move without press

        c.handleMouseEventWithSize(2, 10, 10, 1, 1, 540, 1170);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("processMouseEvent ignored eventType"));
        c.handleMouseEventWithSize(4, 10, 10, 1, 1, 540, 1170);
        QCOMPARE(c.touchPointerPool()->inUse.size(), 1); // still held
        c.handleMouseEventWithSize(3, 10, 10, 1, 0, 540, 1170);

        link.frameSize = QSize(0, 0); // no frame decoded yet
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("processMouseEvent ignored invalid size"));
        QVERIFY(!c.processMouseEvent(1, 2, 1, 1, QSize(540, 1170), 1, 1));
        QCOMPARE(sent.count(), 2);
    }

    void exhaustedPoolSendsPointerZeroWithoutOrigin()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        for (int i = 0; i < 10; ++i)
            c.touchPointerPool()->acquire({TouchOriginKind::Mapping, "held", 0});
        QSignalSpy sent(&c, &Controller::messageSent);
        c.handleMouseEventWithSize(2, 10, 10, 1, 1, 540, 1170);
        c.handleMouseEventWithSize(3, 10, 10, 1, 0, 540, 1170);
        QCOMPARE(sent.count(), 2);
        const ControlMsg down = sent.at(0).at(0).value<ControlMsg>();
        QCOMPARE(down.pointerId, 0u);
        QCOMPARE(down.touchOrigin, TouchOrigin{});
        QCOMPARE(c.touchPointerPool()->inUse.size(), 10);
    }

    void forcedKindTagsNewPointers()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        QSignalSpy sent(&c, &Controller::messageSent);
        {
            TouchOriginKindOverride token = c.overrideTouchOriginKind(int(TouchOriginKind::Zizo));
            c.handleMouseEventWithSize(2, 10, 10, 1, 1, 540, 1170);
            c.handleMouseEventWithSize(3, 10, 10, 1, 0, 540, 1170);
        }
        c.handleMouseEventWithSize(2, 10, 10, 1, 1, 540, 1170);
        QCOMPARE(sent.at(0).at(0).value<ControlMsg>().touchOrigin.kind, TouchOriginKind::Zizo);
        QCOMPARE(sent.at(2).at(0).value<ControlMsg>().touchOrigin.kind, TouchOriginKind::DirectPointer);
    }

    void routerTouchesCarryRouterOrigin()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        QSignalSpy sent(&c, &Controller::messageSent);
        const quint64 id = c.acquireRouterPointer();
        QCOMPARE(id, 1u);
        // The pool's record may be gone already; the touch still says Router.
        c.touchPointerPool()->release(id);
        c.sendRouterTouch(id, 2, QPointF(270, 585));
        c.sendRouterTouch(0, 2, QPointF(270, 585)); // id 0: nothing
        QCOMPARE(sent.count(), 1);
        const ControlMsg touch = sent.at(0).at(0).value<ControlMsg>();
        QCOMPARE(touch.touchOrigin.kind, TouchOriginKind::Router);
        QCOMPARE(touch.position.topLeft(), QPoint(540, 1170));
        QCOMPARE(c.touchPointerPool()->cachedPointerId, 0u);
        c.releaseTouchPointer(0);

        Controller unlinked; // no sizes: a router touch does nothing
        QSignalSpy none(&unlinked, &Controller::messageSent);
        unlinked.sendRouterTouch(1, 2, QPointF(1, 1));
        QCOMPARE(none.count(), 0);
    }

    void flushesAreSpacedByTheirInterval_data()
    {
        QTest::addColumn<bool>("lowLatency");
        QTest::addColumn<int>("intervalMs");
        QTest::newRow("normal 8 ms") << false << 8;
        QTest::newRow("low latency 4 ms") << true << 4;
    }
    void flushesAreSpacedByTheirInterval()
    {
        QFETCH(bool, lowLatency);
        QFETCH(int, intervalMs);
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        // Socket notifiers are kept out of the event loop from here on, so
        // bytes leave only through the Controller's flushes; each flush writes
        // at once and reports it on this thread, where it is timed.
        struct Write
        {
            qint64 atNs;
            qint64 totalBytes;
        };
        QList<Write> writes;
        qint64 total = 0;
        connect(link.socket.get(), &QTcpSocket::bytesWritten, this, [&](qint64 n) {
            total += n;
            writes.append({ControlSocketPeer::nowNs(), total});
        });
        const qint64 keyBytes = keyMessage(0).serialize().size();
        const auto writtenAt = [&](qsizetype messageIndex) {
            for (const Write &w : writes)
                if (w.totalBytes >= (messageIndex + 1) * keyBytes)
                    return w.atNs;
            return qint64(-1);
        };

        waitExcludingSocketNotifiers(20);
        const qint64 firstSent = ControlSocketPeer::nowNs();
        QVERIFY(c.sendControlMessage(keyMessage(1), lowLatency, true));
        QVERIFY(waitForMessagesExcludingSocketNotifiers(link.peer, 1));
        waitExcludingSocketNotifiers(1);
        QVERIFY(c.sendControlMessage(keyMessage(2), lowLatency, true));
        QVERIFY(waitForMessagesExcludingSocketNotifiers(link.peer, 2));

        // A steady stream: one message about every millisecond for 120 ms.
        QList<qint64> sentAt;
        const qint64 streamStart = ControlSocketPeer::nowNs();
        while (ControlSocketPeer::nowNs() - streamStart < 120 * 1'000'000) {
            sentAt.append(ControlSocketPeer::nowNs());
            QVERIFY(c.sendControlMessage(keyMessage(3), lowLatency, true));
            pumpEventsBriefly(QEventLoop::ExcludeSocketNotifiers);
        }
        QVERIFY(waitForMessagesExcludingSocketNotifiers(link.peer, 2 + sentAt.size()));
        QCOMPARE(link.peer.messages().size(), 2 + sentAt.size());
        QVERIFY(writtenAt(1 + sentAt.size()) > 0);

        const double firstDelay = (writtenAt(0) - firstSent) / kMs;
        const double gap = (writtenAt(1) - writtenAt(0)) / kMs;
        qInfo("first message written after %.2f ms, second %.2f ms after it", firstDelay, gap);
        // Flushed at once after a quiet spell; the next waits out the interval.
        // The upper bounds leave room for a busy machine holding a thread back.
        const double slack = KorvanTest::scaledMs(100);
        QVERIFY2(firstDelay < intervalMs + slack, qPrintable(QString::number(firstDelay)));
        QVERIFY2(gap >= intervalMs - 0.5, qPrintable(QString::number(gap)));
        QVERIFY2(gap < intervalMs + slack, qPrintable(QString::number(gap)));

        QList<qint64> flushes;
        for (const Write &w : writes)
            if (w.totalBytes > 2 * keyBytes && (flushes.isEmpty() || w.atNs - flushes.last() > 200'000))
                flushes.append(w.atNs);
        double shortest = 1e9;
        for (qsizetype i = 1; i < flushes.size(); ++i)
            shortest = std::min(shortest, (flushes.at(i) - flushes.at(i - 1)) / kMs);
        double worstLatency = 0;
        for (qsizetype i = 0; i < sentAt.size(); ++i)
            worstLatency = std::max(worstLatency, (writtenAt(2 + i) - sentAt.at(i)) / kMs);
        const double streamMs = (flushes.last() - flushes.first()) / kMs;
        qInfo("%lld messages in %lld flushes over %.1f ms; shortest gap %.2f ms; worst latency %.2f ms",
              qint64(sentAt.size()), qint64(flushes.size()), streamMs, shortest, worstLatency);
        QVERIFY2(shortest >= intervalMs - 0.5, qPrintable(QString::number(shortest)));
        // Batched: at most one flush per interval however many messages came,
        // so a stream faster than the interval needs fewer flushes than messages.
        QVERIFY2(flushes.size() <= qsizetype(streamMs / (intervalMs - 0.5)) + 1,
                 qPrintable(QString::number(flushes.size())));
        QVERIFY2(worstLatency < intervalMs + slack, qPrintable(QString::number(worstLatency)));
    }

    void destroyingDiscardsQueuedMessages()
    {
        ControlLink link;
        QVERIFY(link.open());
        {
            SenderGate gate(link.controller->senderThread());
            for (int i = 0; i < 5; ++i)
                QVERIFY(link.controller->sendControlMessage(keyMessage(i), false, true));
            gate.release();
            link.controller.reset(); // joins the sender thread
        }
        QTest::qWait(30);
        QVERIFY(link.peer.messages().isEmpty());
    }
};

KORVAN_TEST_MAIN(TestController)
#include "tst_controller.moc"
