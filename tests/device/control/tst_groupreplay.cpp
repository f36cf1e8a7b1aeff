#include "support/ControlLink.h"

#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "device/control/GroupControlReplay.h"
#include "support/KorvanTestMain.h"
#include "support/SlowMachine.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QSignalSpy>

#include <algorithm>
#include <cmath>

namespace {

void setGroupSettings(int baseDelayMs, bool jitterOn, int jitterPercent)
{
    AppConfig *config = AppConfig::instance();
    config->setGroupControlBaseDelayMs(baseDelayMs);
    config->setGroupControlCoordinateJitterEnabled(jitterOn);
    config->setGroupControlCoordinateJitterPercent(jitterPercent);
}

// The group side as the device group does it: every message the host
// accepts is copied, scaled to each follower's frame, and replayed there.
struct Group
{
    ControlLink host;
    std::vector<std::unique_ptr<ControlLink>> followers;

    bool open(const QList<QSize> &followerFrames)
    {
        if (!host.open())
            return false;
        for (const QSize &frame : followerFrames) {
            auto f = std::make_unique<ControlLink>();
            f->frameSize = frame;
            if (!f->open())
                return false;
            followers.push_back(std::move(f));
        }
        QObject::connect(host.controller.get(), &Controller::messageSent, host.controller.get(),
                         [this](const ControlMsg &msg) {
                             for (auto &f : followers) {
                                 ControlMsg copy = groupControlCopyForTarget(msg, host.frameSize, f->frameSize);
                                 f->controller->groupSend(copy);
                             }
                         });
        return true;
    }
};

struct HostEvent
{
    quint64 pointer;
    qint32 action;
    QPoint at;
    qint64 sentNs;
};

QPoint scaled(QPoint p, QSize from, QSize to)
{
    return {roundHalfAwayFromZero(double(p.x()) * to.width() / from.width()),
            roundHalfAwayFromZero(double(p.y()) * to.height() / from.height())};
}

constexpr double kMs = 1e6;

} // namespace

class TestGroupReplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KorvanLogging::setDiagnosticsEnabled(true); }

    void delayBounds_data()
    {
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("spread");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");
        QTest::newRow("100") << 100 << 10 << 90 << 110;
        QTest::newRow("50 raised to 10") << 50 << 10 << 40 << 60;
        QTest::newRow("2000 lowered to 100") << 2000 << 100 << 1900 << 2100;
        QTest::newRow("5 never negative") << 5 << 10 << 0 << 15;
        QTest::newRow("155 rounds 15.5 up") << 155 << 16 << 139 << 171;
        QTest::newRow("0 none") << 0 << 10 << 0 << 0;
        QTest::newRow("negative none") << -40 << 10 << 0 << 0;
    }
    void delayBounds()
    {
        QFETCH(int, base);
        QFETCH(int, spread);
        QFETCH(int, lowest);
        QFETCH(int, highest);
        if (base >= 1)
            QCOMPARE(groupReplaySpreadMs(base), spread);
        QCOMPARE(groupReplayDelayMs(base, 0), lowest);
        QCOMPARE(groupReplayDelayMs(base, 0xffffffffu), highest);
        // Uniform over base - spread .. base + spread: every value is drawn.
        if (base >= 1) {
            QHash<int, int> seen;
            constexpr int kDraws = 200000;
            for (int i = 0; i < kDraws; ++i) {
                const int d = groupReplayDelayMs(base, QRandomGenerator::global()->generate());
                QVERIFY(d >= lowest && d <= highest);
                ++seen[d];
            }
            QCOMPARE(seen.size(), highest - std::max(0, base - spread) + 1);
            const double expected = double(kDraws) / (2 * spread + 1);
            for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
                if (it.key() > 0) // 0 collects every negative draw
                    QVERIFY2(std::abs(it.value() - expected) < expected * 0.2,
                             qPrintable(QString("%1: %2").arg(it.key()).arg(it.value())));
            }
        }
    }

    void copyScaledToTarget_data()
    {
        QTest::addColumn<QSize>("hostFrame");
        QTest::addColumn<QSize>("targetFrame");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("smaller phone") << QSize(1080, 2340) << QSize(720, 1560) << QPoint(540, 1170)
                                       << QRect(360, 780, 720, 1560);
        QTest::newRow("halves away from zero") << QSize(1000, 1000) << QSize(3, 5) << QPoint(500, 300)
                                               << QRect(2, 2, 3, 5);
        QTest::newRow("negative halves away from zero") << QSize(1000, 1000) << QSize(3, 3)
                                                        << QPoint(-500, -1) << QRect(-2, 0, 3, 3);
        QTest::newRow("unknown target size") << QSize(1080, 2340) << QSize(0, 0) << QPoint(540, 1170)
                                             << QRect(540, 1170, 1080, 2340);
        QTest::newRow("unknown host size") << QSize(0, 10) << QSize(720, 1560) << QPoint(540, 1170)
                                           << QRect(540, 1170, 1080, 2340);
    }
    void copyScaledToTarget()
    {
        QFETCH(QSize, hostFrame);
        QFETCH(QSize, targetFrame);
        QFETCH(QPoint, point);
        QFETCH(QRect, expected);
        ControlMsg msg = touchMessage(3, AndroidMotionAction::Down, point.x(), point.y(),
                                     hostFrame.isValid() && !hostFrame.isEmpty() ? hostFrame : QSize(1080, 2340));
        msg.touchOrigin = {TouchOriginKind::Mapping, "fire", 1};
        const ControlMsg copy = groupControlCopyForTarget(msg, hostFrame, targetFrame);
        QCOMPARE(copy.position, expected);
        QCOMPARE(copy.touchOrigin, msg.touchOrigin);
        QCOMPARE(copy.pointerId, 3u);

        ControlMsg scroll(ControlMsgType::InjectScrollEvent);
        scroll.setScrollEvent(QRect(QPoint(500, 500), hostFrame), 0, 1, 0);
        QCOMPARE(groupControlCopyForTarget(scroll, hostFrame, targetFrame).position, scroll.position);
    }

    void eachFingerKeepsItsOrderOnThreeFollowers()
    {
        setGroupSettings(30, true, 2);
        Group group;
        QVERIFY(group.open({QSize(720, 1560), QSize(1440, 3120), QSize(1080, 1920)}));
        Controller &host = *group.host.controller;

        // Two fingers interleaved, then two quick taps of one pointer well
        // inside the delay window.
        QList<HostEvent> events;
        auto send = [&](quint64 pointer, qint32 action, QPoint at) {
            const qint64 now = ControlSocketPeer::nowNs();
            QVERIFY(host.sendControlMessage(touchMessage(pointer, action, at.x(), at.y()), false, true));
            events.append({pointer, action, at, now});
            QTest::qWait(4);
        };
        send(1, AndroidMotionAction::Down, {100, 200});
        send(2, AndroidMotionAction::Down, {900, 2000});
        for (int i = 1; i <= 6; ++i) {
            send(1, AndroidMotionAction::Move, {100 + 50 * i, 200 + 100 * i});
            send(2, AndroidMotionAction::Move, {900 - 40 * i, 2000 - 90 * i});
        }
        send(1, AndroidMotionAction::Up, {400, 800});
        send(2, AndroidMotionAction::Up, {660, 1460});
        send(3, AndroidMotionAction::Down, {500, 500});
        send(3, AndroidMotionAction::Up, {500, 500});
        send(3, AndroidMotionAction::Down, {520, 520});
        send(3, AndroidMotionAction::Up, {520, 520});

        for (auto &f : group.followers) {
            const QSize frame = f->frameSize;
            // Downs and ups are never merged; moves may be. Every up is
            // the last message of its finger, so once all ups are in, all is.
            const auto upsIn = [&f] {
                const auto wire = f->peer.messages();
                return std::count_if(wire.cbegin(), wire.cend(), [](const auto &m) {
                    return decodeTouch(m.bytes).action == AndroidMotionAction::Up;
                });
            };
            const auto upsSent = std::count_if(events.cbegin(), events.cend(), [](const HostEvent &e) {
                return e.action == AndroidMotionAction::Up;
            });
            QTRY_COMPARE_WITH_TIMEOUT(upsIn(), upsSent, KorvanTest::scaledMs(5000));
            const auto wire = f->peer.messages();
            for (quint64 pointer : {1u, 2u, 3u}) {
                QList<HostEvent> sentEvents;
                for (const HostEvent &e : events)
                    if (e.pointer == pointer)
                        sentEvents.append(e);
                QList<QPair<WireTouch, qint64>> got;
                for (const auto &m : wire) {
                    const WireTouch t = decodeTouch(m.bytes);
                    if (t.pointerId == pointer)
                        got.append({t, m.arrivalNs});
                }
                // Match each arrival, in order, to the next host event it can
                // be: a merged move stands for the newest of the moves it replaced.
                qsizetype hostIndex = 0;
                QPoint offset;
                qint64 lastArrival = 0;
                for (const auto &[touch, arrival] : got) {
                    const QPoint at(touch.x, touch.y);
                    const auto matches = [&](const HostEvent &e) {
                        if (e.action != touch.action)
                            return false;
                        return touch.action == AndroidMotionAction::Down
                               || scaled(e.at, group.host.frameSize, frame) + offset == at;
                    };
                    while (hostIndex < sentEvents.size() && !matches(sentEvents[hostIndex]))
                        ++hostIndex;
                    QVERIFY2(hostIndex < sentEvents.size(),
                             qPrintable(QString("pointer %1: action %2 at (%3, %4) out of order or off its path")
                                            .arg(pointer)
                                            .arg(touch.action)
                                            .arg(at.x())
                                            .arg(at.y())));
                    const HostEvent &e = sentEvents[hostIndex];
                    const QPoint expected = scaled(e.at, group.host.frameSize, frame);
                    if (touch.action == AndroidMotionAction::Down) {
                        offset = at - expected;
                        QVERIFY(std::abs(offset.x()) <= std::lround(expected.x() * 0.02) + 1);
                        QVERIFY(std::abs(offset.y()) <= std::lround(expected.y() * 0.02) + 1);
                    }
                    QCOMPARE(QSize(touch.width, touch.height), frame);
                    QVERIFY(arrival >= lastArrival);
                    lastArrival = arrival;
                    // base 30 +- 10, plus up to one flush interval; never early. The
                    // upper bound only catches a lost or doubled delay: a busy
                    // machine may hold any thread back for tens of milliseconds.
                    const double latency = (arrival - e.sentNs) / kMs;
                    QVERIFY2(latency >= 19.0 && latency < 40.0 + 8.0 + KorvanTest::scaledMs(250),
                             qPrintable(QString("pointer %1 action %2 latency %3")
                                            .arg(pointer)
                                            .arg(touch.action)
                                            .arg(latency)));
                    ++hostIndex;
                }
                QCOMPARE(std::count_if(got.cbegin(), got.cend(),
                                       [](const auto &g) { return g.first.action == AndroidMotionAction::Up; }),
                         std::count_if(sentEvents.cbegin(), sentEvents.cend(),
                                       [](const HostEvent &e) { return e.action == AndroidMotionAction::Up; }));
            }
            QVERIFY(f->peer.garbage().isEmpty());
        }
    }

    void jitterIsChosenAtTheDownAndSpreadsEvenly()
    {
        setGroupSettings(0, true, 2);
        ControlLink follower;
        QVERIFY(follower.open());
        QSignalSpy sent(follower.controller.get(), &Controller::messageSent);
        constexpr int kTaps = 400;
        for (int i = 0; i < kTaps; ++i) {
            ControlMsg down = touchMessage(1, AndroidMotionAction::Down, 1000, 2000);
            ControlMsg up = touchMessage(1, AndroidMotionAction::Up, 1000, 2000);
            follower.controller->groupSend(down);
            follower.controller->groupSend(up);
        }
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 2 * kTaps, 5000);
        double sumX = 0;
        int minX = 0, maxX = 0, minY = 0, maxY = 0;
        for (int i = 0; i < kTaps; ++i) {
            const ControlMsg down = sent.at(2 * i).at(0).value<ControlMsg>();
            const ControlMsg up = sent.at(2 * i + 1).at(0).value<ControlMsg>();
            QCOMPARE(down.action, AndroidMotionAction::Down);
            QCOMPARE(up.action, AndroidMotionAction::Up);
            QCOMPARE(up.position, down.position);
            const int dx = down.position.left() - 1000;
            const int dy = down.position.top() - 2000;
            QVERIFY(std::abs(dx) <= 20 && std::abs(dy) <= 40);
            sumX += dx;
            minX = std::min(minX, dx);
            maxX = std::max(maxX, dx);
            minY = std::min(minY, dy);
            maxY = std::max(maxY, dy);
        }
        qInfo("x offsets %d..%d mean %.2f; y offsets %d..%d", minX, maxX, sumX / kTaps, minY, maxY);
        QVERIFY(minX <= -17 && maxX >= 17);
        QVERIFY(minY <= -34 && maxY >= 34);
        QVERIFY(std::abs(sumX / kTaps) < 2.5);
    }

    void withoutJitterALongDragKeepsItsPath()
    {
        setGroupSettings(0, true, 0);
        ControlLink follower;
        QVERIFY(follower.open());
        QSignalSpy sent(follower.controller.get(), &Controller::messageSent);
        ControlMsg down = touchMessage(4, AndroidMotionAction::Down, 10, 10);
        follower.controller->groupSend(down);
        for (int i = 1; i <= 50; ++i) {
            ControlMsg move = touchMessage(4, AndroidMotionAction::Move, 10 + i, 10 + 2 * i);
            follower.controller->groupSend(move);
        }
        ControlMsg up = touchMessage(4, AndroidMotionAction::Up, 60, 110);
        follower.controller->groupSend(up);
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 52, 5000);
        for (int i = 0; i < 52; ++i) {
            const ControlMsg m = sent.at(i).at(0).value<ControlMsg>();
            const int step = std::min(i, 50);
            QCOMPARE(m.position.topLeft(), i == 51 ? QPoint(60, 110) : QPoint(10 + step, 10 + 2 * step));
        }
    }

    // The delay drawn at a touch's down serves its moves and its up as well:
    // sent together, the events of one touch are replayed together. Fresh
    // draws for the later events would spread them over the +-100 ms window,
    // the up arriving with the latest of them.
    void aTouchKeepsTheDelayOfItsDown()
    {
        setGroupSettings(1000, false, 0);
        ControlLink follower;
        QVERIFY(follower.open());
        QElapsedTimer clock;
        clock.start();
        QHash<quint64, QList<qint64>> arrivals;
        connect(follower.controller.get(), &Controller::messageSent, this,
                [&](const ControlMsg &msg) { arrivals[msg.pointerId].append(clock.elapsed()); });
        constexpr int kTouches = 8;
        constexpr int kMoves = 30;
        for (quint64 pointer = 1; pointer <= kTouches; ++pointer) {
            ControlMsg down = touchMessage(pointer, AndroidMotionAction::Down, 100, 100);
            follower.controller->groupSend(down);
            for (int i = 1; i <= kMoves; ++i) {
                ControlMsg move = touchMessage(pointer, AndroidMotionAction::Move, 100 + i, 100 + i);
                follower.controller->groupSend(move);
            }
            ControlMsg up = touchMessage(pointer, AndroidMotionAction::Up, 100 + kMoves, 100 + kMoves);
            follower.controller->groupSend(up);
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(arrivals.cbegin(), arrivals.cend(),
                                             [](const QList<qint64> &times) { return times.size() == kMoves + 2; })
                                     && arrivals.size() == kTouches,
                                 5000);
        for (auto it = arrivals.cbegin(); it != arrivals.cend(); ++it) {
            const QList<qint64> &times = it.value();
            QVERIFY2(times.first() >= 899, qPrintable(QString::number(times.first())));
            QVERIFY2(times.last() - times.first() < 50,
                     qPrintable(QString("pointer %1: down at %2 ms, up at %3 ms")
                                    .arg(it.key())
                                    .arg(times.first())
                                    .arg(times.last())));
        }
    }

    void eventsWithoutTheirDownGetAFreshDelayAndNoOffset()
    {
        setGroupSettings(40, true, 50);
        ControlLink follower;
        QVERIFY(follower.open());
        QSignalSpy sent(follower.controller.get(), &Controller::messageSent);
        QElapsedTimer clock;
        clock.start();
        ControlMsg move = touchMessage(7, AndroidMotionAction::Move, 300, 300);
        ControlMsg up = touchMessage(7, AndroidMotionAction::Up, 300, 300);
        follower.controller->groupSend(move);
        follower.controller->groupSend(up);
        QVERIFY(sent.wait(1000));
        QVERIFY(clock.elapsed() >= 29);
        QTRY_COMPARE(sent.count(), 2);
        QCOMPARE(sent.at(0).at(0).value<ControlMsg>().action, AndroidMotionAction::Move);
        QCOMPARE(sent.at(1).at(0).value<ControlMsg>().position.topLeft(), QPoint(300, 300));
    }

    void otherMessagesEachGetTheirOwnDelay()
    {
        setGroupSettings(60, false, 2);
        ControlLink follower;
        QVERIFY(follower.open());
        QSignalSpy sent(follower.controller.get(), &Controller::messageSent);
        QElapsedTimer clock;
        clock.start();
        ControlMsg key = keyMessage(24);
        follower.controller->groupSend(key);
        QVERIFY(sent.wait(1000));
        const qint64 waited = clock.elapsed();
        QVERIFY2(waited >= 49 && waited < 70 + 30, qPrintable(QString::number(waited)));
        QVERIFY(follower.peer.waitForMessages(1));
        QCOMPARE(follower.peer.messages().at(0).bytes, key.serialize());
    }

    void clipboardSkipsFollowerWithIncompatibleIdentity()
    {
        setGroupSettings(0, false, 0);
        Group group;
        QVERIFY(group.open({QSize(720, 1560), QSize(720, 1560), QSize(720, 1560)}));
        group.followers[1]->controller->setClipboardAllowed(false);
        ControlMsg clip(ControlMsgType::SetClipboard);
        clip.setClipboard(QStringLiteral("group text"), true, 3);
        QVERIFY(group.host.controller->sendControlMessage(clip, false, true));
        QVERIFY(group.followers[0]->peer.waitForMessages(1));
        QVERIFY(group.followers[2]->peer.waitForMessages(1));
        QCOMPARE(group.followers[0]->peer.messages().at(0).bytes, clip.serialize());
        QTest::qWait(30);
        QVERIFY(group.followers[1]->peer.messages().isEmpty());
    }

    void destroyedFollowerDiscardsPendingReplays()
    {
        setGroupSettings(50, false, 0);
        ControlLink follower;
        QVERIFY(follower.open());
        ControlMsg down = touchMessage(1, AndroidMotionAction::Down, 5, 5);
        ControlMsg key = keyMessage(3);
        follower.controller->groupSend(down);
        follower.controller->groupSend(key);
        follower.controller.reset();
        QTest::qWait(120);
        QVERIFY(follower.peer.messages().isEmpty());
    }
};

KORVAN_TEST_MAIN(TestGroupReplay)
#include "tst_groupreplay.moc"
