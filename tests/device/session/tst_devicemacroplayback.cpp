// Macro playback on a phone mirrored from the phone-side server stand-in:
// macros made through the macro manager, played through the phone's
// Controller; every control message is taken with its send time on a
// monotonic clock, and the phone's own control log confirms what arrived.

#include "app/AppConfig.h"
#include "device/control/Controller.h"
#include "device/session/Device.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/KeyMappingProfileManager.h"
#include "keymapping/MappingItemType.h"
#include "keymapping/ProfileTestSupport.h"
#include "keymapping/TouchOrigin.h"
#include "macro/MacroManager.h"
#include "macro/MacroProfile.h"
#include "support/KorvanGuiTestMain.h"
#include "support/PhoneSession.h"

#include <algorithm>

#include <QtCore/QElapsedTimer>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace DeviceTest;

namespace {

constexpr int kLeft = 1;
constexpr int kPress = 2;
constexpr int kRelease = 3;
constexpr int kMove = 5;
constexpr int kKeyPress = 6;
constexpr int kKeyRelease = 7;
// Android key actions.
constexpr int kKeyDown = 0;
constexpr int kKeyUp = 1;
// Scheduling slack on a loaded machine.
const int kSlackMs = KorvanTest::scaledMs(250);

QVariantMap mouse(int type, double x, double y, int delayMs = 0)
{
    return {{"kind", "mouse"}, {"eventType", type}, {"xRatio", x}, {"yRatio", y},
            {"button", kLeft}, {"buttons", type == kRelease ? 0 : kLeft}, {"delayMs", delayMs}};
}

QVariantMap trackMouse(int track, int type, double x, double y, int absMs)
{
    QVariantMap e = mouse(type, x, y);
    e.insert("trackId", track);
    e.insert("absTimeMs", absMs);
    return e;
}

QVariantMap key(int type, int qtKey, int delayMs = 0)
{
    return {{"kind", "key"}, {"eventType", type}, {"key", qtKey}, {"modifiers", 0}, {"text", "a"},
            {"delayMs", delayMs}};
}

struct Sent
{
    qint64 ms;
    ControlMsg msg;
};

} // namespace

class TestDeviceMacroPlayback : public QObject
{
    Q_OBJECT

    std::unique_ptr<PhoneSession> m_session;
    QElapsedTimer m_clock;
    QList<Sent> m_sent;
    QMetaObject::Connection m_watch;
    QSize m_frame;
    QStringList m_macros;

    Device &device() { return m_session->device; }

    MacroProfile *makeMacro(const QString &name, const QVariantList &events, bool repeat = false, int count = 0,
                            int intervalMs = 0)
    {
        MacroManager *macros = MacroManager::instance();
        if (!macros->hasProfile(name)) {
            macros->addProfile(name);
            m_macros << name;
        }
        MacroProfile *m = macros->getProfile(name);
        m->setEvents(events);
        m->setRepeatEnabled(repeat);
        m->setRepeatCount(count);
        m->setRepeatIntervalMs(intervalMs);
        return m;
    }

    QList<Sent> touches(int action = -1) const
    {
        QList<Sent> out;
        for (const Sent &s : m_sent) {
            if (s.msg.type() == ControlMsgType::InjectTouchEvent && (action < 0 || s.msg.action == action))
                out << s;
        }
        return out;
    }
    QList<Sent> keys(int action) const
    {
        QList<Sent> out;
        for (const Sent &s : m_sent) {
            if (s.msg.type() == ControlMsgType::InjectKeycode && s.msg.action == action)
                out << s;
        }
        return out;
    }
    QPoint framePoint(double x, double y) const
    {
        return QPoint(qRound(x * m_frame.width()), qRound(y * m_frame.height()));
    }
    // Anchored and jittered points are sums of ratios: a frame pixel of rounding
    // either way on each axis.
    static bool near(QPoint a, QPoint b) { return qAbs(a.x() - b.x()) <= 1 && qAbs(a.y() - b.y()) <= 1; }
    bool playedOut() { return QTest::qWaitFor([this] { return !device().isMacroPlaying(); }, kWaitMs); }

private Q_SLOTS:
    void initTestCase()
    {
        AppConfig::instance()->setMacroCoordinateJitterEnabled(false);
        AppConfig::instance()->setMacroDelayJitterEnabled(false);
        m_session = std::make_unique<PhoneSession>();
        QVERIFY(m_session->mirror());
        m_frame = device().frameSize();
        QVERIFY(m_frame.isValid());
        // The view shows the frame one to one: view pixels are frame pixels.
        device().setShowSize(m_frame);
        m_clock.start();
    }

    void init()
    {
        m_sent.clear();
        QVERIFY(device().controller());
        m_watch = connect(device().controller(), &Controller::messageSent, this,
                          [this](const ControlMsg &msg) { m_sent.append({m_clock.elapsed(), msg}); });
    }

    void cleanup()
    {
        device().stopCurrentMacro();
        disconnect(m_watch);
        // Every touch a playback made is the macro's.
        for (const Sent &s : touches())
            QCOMPARE(s.msg.touchOrigin.kind, TouchOriginKind::Macro);
        device().setCurrentMacroProfile(nullptr);
        for (const QString &name : std::as_const(m_macros))
            MacroManager::instance()->removeProfile(name);
        m_macros.clear();
        AppConfig::instance()->setMacroCoordinateJitterEnabled(false);
        AppConfig::instance()->setMacroDelayJitterEnabled(false);
    }

    void cleanupTestCase()
    {
        m_session.reset();
        settleDeviceWork();
    }

    void repeats_data()
    {
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<int>("passes"); // 0: endless

        QTest::newRow("repeat off plays once whatever the count") << false << 3 << 0 << 1;
        QTest::newRow("count 0 repeats until stopped") << true << 0 << 0 << 0;
        QTest::newRow("count 1 plays once") << true << 1 << 0 << 1;
        QTest::newRow("count 3 with the interval between passes") << true << 3 << 300 << 3;
    }
    void repeats()
    {
        QFETCH(bool, repeat);
        QFETCH(int, count);
        QFETCH(int, intervalMs);
        QFETCH(int, passes);
        device().setCurrentMacroProfile(makeMacro("Repeat", {mouse(kPress, 0.25, 0.5), mouse(kRelease, 0.25, 0.5, 40)},
                                                  repeat, count, intervalMs));
        QSignalSpy playing(&device(), &Device::isMacroPlayingChanged);
        QVERIFY(device().playCurrentMacro());
        QVERIFY(device().isMacroPlaying());
        if (passes == 0) {
            QTRY_VERIFY_WITH_TIMEOUT(touches(AndroidMotionAction::Down).size() >= 4, kWaitMs);
            QVERIFY(device().isMacroPlaying());
            device().stopCurrentMacro();
        }
        QVERIFY(playedOut());
        QCOMPARE(playing.count(), 2);
        const QList<Sent> downs = touches(AndroidMotionAction::Down);
        const QList<Sent> ups = touches(AndroidMotionAction::Up);
        if (passes > 0)
            QCOMPARE(downs.size(), passes);
        QCOMPARE(ups.size(), downs.size());
        for (int i = 1; i < downs.size(); ++i)
            QVERIFY2(downs.at(i).ms - ups.at(i - 1).ms >= intervalMs - 1,
                     qPrintable(QString::number(downs.at(i).ms - ups.at(i - 1).ms)));
        if (passes > 0)
            QTRY_COMPARE_WITH_TIMEOUT(int(phoneTouches(m_session->phone).size()) >= 2 * passes, true, kWaitMs);
    }

    // Unknown kinds play nothing but keep their delay; a pinch of type 4 is
    // skipped; without jitter the points and delays are those recorded.
    void unknownKindsKeepTheirDelay()
    {
        QVariantMap bogus{{"kind", "teleport"}, {"delayMs", 300}};
        QVariantMap pinch4{{"kind", "pinch"}, {"eventType", 4}, {"xRatio", 0.5}, {"yRatio", 0.5},
                           {"centerXRatio", 0.5}, {"centerYRatio", 0.5}, {"delayMs", 0}};
        device().setCurrentMacroProfile(makeMacro(
            "Unknown", {mouse(kPress, 0.25, 0.5), bogus, pinch4, mouse(kMove, 0.5, 0.25, 100),
                        mouse(kRelease, 0.5, 0.25, 0)}));
        QVERIFY(device().playCurrentMacro());
        QVERIFY(playedOut());
        const QList<Sent> all = touches();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(0).msg.action, AndroidMotionAction::Down);
        QCOMPARE(all.at(0).msg.position.topLeft(), framePoint(0.25, 0.5));
        QCOMPARE(all.at(1).msg.action, AndroidMotionAction::Move);
        QCOMPARE(all.at(1).msg.position.topLeft(), framePoint(0.5, 0.25));
        QVERIFY2(all.at(1).ms - all.at(0).ms >= 399, qPrintable(QString::number(all.at(1).ms - all.at(0).ms)));
        QVERIFY(all.at(1).ms - all.at(0).ms < 400 + kSlackMs);
        QCOMPARE(all.at(2).msg.action, AndroidMotionAction::Up);
        QCOMPARE(all.at(1).msg.pointerId, all.at(0).msg.pointerId);
    }

    void cursorAnchorMovesEveryPoint()
    {
        makeMacro("Anchor", {mouse(kPress, 0.2, 0.2), mouse(kMove, 0.5, 0.9, 20), mouse(kRelease, 0.5, 0.9, 20)});
        QVERIFY(device().playMacroProfileByNameAtCursor("Anchor", 0.9, 0.5));
        QVERIFY(playedOut());
        const QList<Sent> all = touches();
        QCOMPARE(all.size(), 3);
        QVERIFY(near(all.at(0).msg.position.topLeft(), framePoint(0.9, 0.5)));
        // (0.5, 0.9) moved by (0.7, 0.3) is clamped to the view's corner.
        QVERIFY(all.at(1).msg.position.x() >= m_frame.width() - 1);
        QVERIFY(all.at(1).msg.position.y() >= m_frame.height() - 1);

        // The anchor is consumed: the next start plays as recorded.
        m_sent.clear();
        QVERIFY(device().playCurrentMacro());
        QVERIFY(playedOut());
        QCOMPARE(touches().at(0).msg.position.topLeft(), framePoint(0.2, 0.2));
    }

    void anchorWithoutAPressRefuses()
    {
        device().setCurrentMacroProfile(makeMacro("Keys", {key(kKeyPress, Qt::Key_A), key(kKeyRelease, Qt::Key_A, 10)}));
        QSignalSpy playing(&device(), &Device::isMacroPlayingChanged);
        QSignalSpy messages(&device(), &Device::deviceMessage);
        device().armMacroCursorAnchor(0.5, 0.5);
        QVERIFY(!device().playCurrentMacro());
        QCOMPARE(playing.count(), 2);
        QVERIFY(!device().isMacroPlaying());
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("No Macro"));
        QCOMPARE(messages.at(0).at(1).toString(), QStringLiteral("error"));
        QCOMPARE(messages.at(0).at(2).toInt(), 5000);
    }

    void playWhilePlayingChangesNothing()
    {
        device().setCurrentMacroProfile(makeMacro("Long", {mouse(kPress, 0.25, 0.5), mouse(kRelease, 0.25, 0.5, 5000)}));
        QVERIFY(device().playCurrentMacro());
        QTRY_COMPARE_WITH_TIMEOUT(touches(AndroidMotionAction::Down).size(), 1, kWaitMs);
        QSignalSpy playing(&device(), &Device::isMacroPlayingChanged);
        QVERIFY(device().playCurrentMacro());
        QCOMPARE(playing.count(), 0);
        QTest::qWait(50);
        QCOMPARE(touches(AndroidMotionAction::Down).size(), 1);
    }

    // Stopped between its press and its release, the touch is lifted where it
    // was, and the phone gets that release.
    void stopLiftsWhatThePlaybackHeld()
    {
        device().setCurrentMacroProfile(makeMacro(
            "Held", {mouse(kPress, 0.25, 0.5), key(kKeyPress, Qt::Key_A, 0), mouse(kRelease, 0.25, 0.5, 5000),
                     key(kKeyRelease, Qt::Key_A, 0)}));
        const int phoneBefore = int(phoneTouches(m_session->phone).size());
        QVERIFY(device().playCurrentMacro());
        QTRY_COMPARE_WITH_TIMEOUT(keys(kKeyDown).size(), 1, kWaitMs);
        device().stopCurrentMacro();
        QCOMPARE(touches(AndroidMotionAction::Up).size(), 1);
        QCOMPARE(touches(AndroidMotionAction::Up).at(0).msg.position.topLeft(), framePoint(0.25, 0.5));
        QCOMPARE(keys(kKeyUp).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(phoneTouches(m_session->phone).size() >= phoneBefore + 2
                                     && phoneTouches(m_session->phone).last().action == AndroidMotionAction::Up,
                                 kWaitMs);
    }

    // A stop and a new start before the old step fires: the old step does
    // nothing, the new playback begins at its first event.
    void staleStepsDoNothing()
    {
        device().setCurrentMacroProfile(makeMacro("Stale", {mouse(kPress, 0.25, 0.5), mouse(kRelease, 0.25, 0.5, 300)}));
        QVERIFY(device().playCurrentMacro());
        QTRY_COMPARE_WITH_TIMEOUT(touches(AndroidMotionAction::Down).size(), 1, kWaitMs);
        device().stopCurrentMacro();
        QVERIFY(device().playCurrentMacro());
        QVERIFY(playedOut());
        QTest::qWait(50);
        QCOMPARE(touches(AndroidMotionAction::Down).size(), 2);
        QCOMPARE(touches(AndroidMotionAction::Up).size(), 2);
    }

    void destroyedMacroStopsPlayback()
    {
        device().setCurrentMacroProfile(makeMacro("Doomed", {mouse(kPress, 0.25, 0.5), mouse(kRelease, 0.25, 0.5, 5000)}));
        QVERIFY(device().playCurrentMacro());
        QTRY_COMPARE_WITH_TIMEOUT(touches(AndroidMotionAction::Down).size(), 1, kWaitMs);
        QVERIFY(MacroManager::instance()->removeProfile("Doomed"));
        m_macros.removeAll("Doomed");
        QTRY_VERIFY_WITH_TIMEOUT(!device().isMacroPlaying(), kWaitMs);
        QCOMPARE(touches(AndroidMotionAction::Up).size(), 1);
    }

    // Touches recorded at the same moment on tracks 0 and 1 go out in one
    // step on two pointers; the earliest time is the start.
    void multiTrackBucketsShareAStep()
    {
        device().setCurrentMacroProfile(makeMacro(
            "Two", {trackMouse(0, kPress, 0.25, 0.25, 2000), trackMouse(1, kPress, 0.75, 0.75, 2000),
                    trackMouse(0, kRelease, 0.25, 0.25, 2100), trackMouse(1, kRelease, 0.75, 0.75, 2100)}));
        const qint64 started = m_clock.elapsed();
        QVERIFY(device().playCurrentMacro());
        QVERIFY(playedOut());
        const QList<Sent> downs = touches(AndroidMotionAction::Down);
        QCOMPARE(downs.size(), 2);
        QVERIFY(downs.at(0).ms - started < 1000);
        QVERIFY(downs.at(1).ms - downs.at(0).ms <= 5);
        QVERIFY(downs.at(0).msg.pointerId != downs.at(1).msg.pointerId);
        QCOMPARE(downs.at(0).msg.position.topLeft(), framePoint(0.25, 0.25));
        QCOMPARE(downs.at(1).msg.position.topLeft(), framePoint(0.75, 0.75));
        const QList<Sent> ups = touches(AndroidMotionAction::Up);
        QCOMPARE(ups.size(), 2);
        QVERIFY(ups.at(0).ms - downs.at(0).ms >= 99);
    }

    void multiTrackPassesAndInterval()
    {
        device().setCurrentMacroProfile(makeMacro(
            "Passes", {trackMouse(0, kPress, 0.25, 0.25, 0), trackMouse(0, kRelease, 0.25, 0.25, 100)}, true, 2, 500));
        QVERIFY(device().playCurrentMacro());
        QVERIFY(playedOut());
        const QList<Sent> downs = touches(AndroidMotionAction::Down);
        const QList<Sent> ups = touches(AndroidMotionAction::Up);
        QCOMPARE(downs.size(), 2);
        QCOMPARE(ups.size(), 2);
        const qint64 gap = downs.at(1).ms - ups.at(0).ms;
        QVERIFY2(gap >= 499 && gap < 500 + kSlackMs, qPrintable(QString::number(gap)));
    }

    // Track 7 drives the Controller's fourth track, shared with track 3: its
    // press first lifts track 3's touch.
    void highTrackSharesTheFourth()
    {
        device().setCurrentMacroProfile(makeMacro(
            "Seven", {trackMouse(3, kPress, 0.25, 0.25, 0), trackMouse(7, kPress, 0.75, 0.75, 50),
                      trackMouse(7, kRelease, 0.75, 0.75, 100)}));
        QVERIFY(device().playCurrentMacro());
        QVERIFY(playedOut());
        const QList<Sent> all = touches();
        QCOMPARE(all.size(), 4);
        QCOMPARE(all.at(0).msg.action, AndroidMotionAction::Down);
        QCOMPARE(all.at(1).msg.action, AndroidMotionAction::Up);
        QCOMPARE(all.at(1).msg.pointerId, all.at(0).msg.pointerId);
        QCOMPARE(all.at(2).msg.action, AndroidMotionAction::Down);
        QCOMPARE(all.at(2).msg.position.topLeft(), framePoint(0.75, 0.75));
        QCOMPARE(all.at(3).msg.action, AndroidMotionAction::Up);
    }

    // A delay jitter of 10 % turns 100 ms gaps into waits of 90 to 109 ms.
    void delayJitterBoundsTheWaits()
    {
        AppConfig::instance()->setMacroDelayJitterEnabled(true);
        AppConfig::instance()->setMacroDelayJitterPercent(10);
        QVariantList events;
        for (int i = 0; i < 20; ++i)
            events << trackMouse(0, i == 0 ? kPress : kMove, 0.25 + i * 0.01, 0.5, i * 100);
        events << trackMouse(0, kRelease, 0.5, 0.5, 2000);
        device().setCurrentMacroProfile(makeMacro("Jitter", events));
        QVERIFY(device().playCurrentMacro());
        QVERIFY(playedOut());
        const QList<Sent> all = touches();
        QCOMPARE(all.size(), 21);
        bool early = false;
        qint64 longest = 0;
        for (int i = 1; i < 20; ++i) {
            const qint64 gap = all.at(i).ms - all.at(i - 1).ms;
            QVERIFY2(gap >= 89 && gap < 110 + kSlackMs, qPrintable(QString::number(gap)));
            early = early || gap < 99;
            longest = std::max(longest, gap);
        }
        // Some of 19 waits fall below the plain 100 ms (all of them missing is
        // about one chance in 80,000); a busy machine lengthens every wait, so
        // this only shows when none arrived late.
        if (longest < 110)
            QVERIFY(early);
    }

    // Coordinate jitter moves the press; the moves after it keep the press's
    // offset, so the recorded path keeps its shape.
    void pointerJitterFollowsThePress()
    {
        AppConfig::instance()->setMacroCoordinateJitterEnabled(true);
        AppConfig::instance()->setMacroCoordinateJitterPercent(10);
        device().setCurrentMacroProfile(makeMacro(
            "Shape", {mouse(kPress, 0.5, 0.5), mouse(kMove, 0.75, 0.5, 10), mouse(kRelease, 0.75, 0.5, 10)}));
        QVERIFY(device().playCurrentMacro());
        QVERIFY(playedOut());
        const QList<Sent> all = touches();
        QCOMPARE(all.size(), 3);
        const QPoint press = all.at(0).msg.position.topLeft();
        QVERIFY(press.x() >= 0.45 * m_frame.width() - 1 && press.x() <= 0.55 * m_frame.width() + 1);
        QVERIFY(press.y() >= 0.45 * m_frame.height() - 1 && press.y() <= 0.55 * m_frame.height() + 1);
        const QPoint offset = press - framePoint(0.5, 0.5);
        QVERIFY(near(all.at(1).msg.position.topLeft(), framePoint(0.75, 0.5) + offset));
        QVERIFY(near(all.at(2).msg.position.topLeft(), framePoint(0.75, 0.5) + offset));
    }

    void references()
    {
        QSignalSpy messages(&device(), &Device::deviceMessage);
        QVERIFY(!device().playMacroProfileByReference("  ", " "));
        QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Macro Profile Missing"));
        QVERIFY(!device().playMacroProfileByReference("no-such-id", "no such name"));
        QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Macro Profile Not Found"));

        MacroProfile *a = makeMacro("RefA", {mouse(kPress, 0.25, 0.25), mouse(kRelease, 0.25, 0.25, 10)});
        MacroProfile *b = makeMacro("RefB", {mouse(kPress, 0.75, 0.75), mouse(kRelease, 0.75, 0.75, 10)});
        QVERIFY(!a->id().isEmpty());
        // An unknown id with a known name: found by name.
        QVERIFY(device().playMacroProfileByReference("unknown-id", " RefB "));
        QCOMPARE(device().currentMacroProfile(), b);
        QVERIFY(playedOut());
        // The id wins over the name.
        m_sent.clear();
        QVERIFY(device().playMacroProfileByReference(a->id(), "RefB"));
        QCOMPARE(device().currentMacroProfile(), a);
        QVERIFY(playedOut());
        QCOMPARE(touches().at(0).msg.position.topLeft(), framePoint(0.25, 0.25));

        // Ratios outside the view are clamped: (1.5, -0.2) anchors at (1, 0).
        m_sent.clear();
        QVERIFY(device().playMacroProfileByNameAtCursor("RefA", 1.5, -0.2));
        QVERIFY(playedOut());
        QVERIFY(touches().at(0).msg.position.x() >= m_frame.width() - 1);
        QCOMPARE(touches().at(0).msg.position.y(), 0);

        // A reference not found leaves the anchor armed for the next start.
        m_sent.clear();
        QVERIFY(!device().playMacroProfileByNameAtCursor("missing", 0.9, 0.5));
        QVERIFY(device().playCurrentMacro());
        QVERIFY(playedOut());
        QVERIFY(near(touches().at(0).msg.position.topLeft(), framePoint(0.9, 0.5)));
    }

    // The key-mapping macro key: plays while idle, stops while playing
    // unless told to keep playing.
    void macroKeyToggles()
    {
        MacroProfile *m = makeMacro("Key", {mouse(kPress, 0.25, 0.25), mouse(kRelease, 0.25, 0.25, 5000)});
        ControllerOwner &owner = device();
        owner.requestMacroKey(m->id(), QString(), false, false, 0, 0);
        QVERIFY(device().isMacroPlaying());
        QVERIFY(device().property("isMacroPlaying").toBool());
        owner.requestMacroKey(m->id(), QString(), true, false, 0, 0);
        QVERIFY(device().isMacroPlaying());
        owner.requestMacroKey(m->id(), QString(), false, false, 0, 0);
        QVERIFY(!device().isMacroPlaying());
        QVERIFY(owner.isMacroPlaying() == device().isMacroPlaying());
    }

    // A play-macro key of a real key-mapping profile toggles the macro
    // through the Controller's key path.
    void playMacroKeyOfAProfile()
    {
        MacroProfile *m = makeMacro("Mapped", {mouse(kPress, 0.25, 0.25), mouse(kRelease, 0.25, 0.25, 5000)});
        KeyMappingProfileManager *profiles = KeyMappingProfileManager::instance();
        QVERIFY(profiles->addProfile("KM"));
        KeyMappingProfile *km = profiles->getProfile("KM");
        QVERIFY(!km->layerList().isEmpty());
        MappingItem item = keyItem(Qt::Key_1, MIT_PLAY_MACRO);
        item.macroProfileId = m->id();
        item.macroProfileName = m->name();
        item.data.setMacro({0});
        km->layerList()[0].mappings = {item};
        device().setCurrentKeyMappingProfile(km);
        Controller *controller = device().controller();
        controller->handleKeyEvent(kKeyPress, Qt::Key_1, 0, "1", false);
        controller->handleKeyEvent(kKeyRelease, Qt::Key_1, 0, "1", false);
        QVERIFY(device().isMacroPlaying());
        QCOMPARE(device().currentMacroProfile(), m);
        QTRY_COMPARE_WITH_TIMEOUT(touches(AndroidMotionAction::Down).size(), 1, kWaitMs);
        controller->handleKeyEvent(kKeyPress, Qt::Key_1, 0, "1", false);
        controller->handleKeyEvent(kKeyRelease, Qt::Key_1, 0, "1", false);
        QVERIFY(!device().isMacroPlaying());
        QCOMPARE(touches(AndroidMotionAction::Up).size(), 1);
        device().setCurrentKeyMappingProfile(nullptr);
        QVERIFY(profiles->removeProfile("KM"));
    }

    // Last: the phone's control connection closes mid-playback.
    void closedControlConnectionStops()
    {
        device().setCurrentMacroProfile(makeMacro(
            "Closing", {mouse(kPress, 0.25, 0.5), mouse(kMove, 0.3, 0.5, 800), mouse(kRelease, 0.3, 0.5, 10)}));
        QSignalSpy messages(&device(), &Device::deviceMessage);
        QVERIFY(device().playCurrentMacro());
        QTRY_COMPARE_WITH_TIMEOUT(touches(AndroidMotionAction::Down).size(), 1, kWaitMs);
        m_session->phone.send({{"closeSocket", "control"}});
        QTRY_VERIFY_WITH_TIMEOUT(!device().controller(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!device().isMacroPlaying(), kWaitMs);
        bool notConnected = false;
        for (const QList<QVariant> &m : std::as_const(messages))
            notConnected = notConnected || m.at(0).toString() == QLatin1String("Not Connected");
        QVERIFY(notConnected);
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceMacroPlayback)
#include "tst_devicemacroplayback.moc"
