// Group control's fan-out: one touch move of the host phone replayed on 49
// followers (real Controllers, each writing to the phone's end of a control
// socket on 127.0.0.1), with the group-control base delay 0. "group" is the
// whole road from the host's Device through its DeviceGroup; "bare" is the
// same 49 copy-and-replay calls made directly, the floor the group adds to.
// Time is per host message; the replayed messages are sent between
// iterations, outside the timing.
#include "device/group/GroupTestSupport.h"

#include "app/AppConfig.h"
#include "device/control/GroupControlReplay.h"
#include "support/IsolatedEnvironment.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kFollowers = 49;
constexpr QSize kHostFrame{1080, 2400};
constexpr QSize kFollowerFrame{720, 1600};

struct Farm
{
    KorvanTest::IsolatedEnvironment environment;
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<FakeAdb> adb;
    std::vector<std::unique_ptr<GroupTest::PeerPhone>> phones;
    std::unique_ptr<DeviceGroup> group;
    Device *host = nullptr;
    std::vector<std::pair<Controller *, QSize>> followers;
    bool ready = false;

    Farm()
    {
        static int argc = 1;
        static char name[] = "bench_groupfanout";
        static char *argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
        adb = std::make_unique<FakeAdb>();
        adb->fallback(QString());
        AppConfig::instance()->setGroupControlBaseDelayMs(0);
        AppConfig::instance()->setGroupControlCoordinateJitterEnabled(false);

        group = std::make_unique<DeviceGroup>();
        for (int i = 0; i <= kFollowers; ++i) {
            phones.push_back(std::make_unique<GroupTest::PeerPhone>());
            if (!phones.back()->join(*group, QStringLiteral("PHONE%1").arg(i), i == 0 ? kHostFrame : kFollowerFrame))
                return;
        }
        GroupTest::settle();
        group->startGroupControl();
        host = group->hostDevice();
        for (int i = 1; i <= kFollowers; ++i)
            followers.emplace_back(group->deviceAt(i)->controller(), group->deviceAt(i)->frameSize());
        // The finger goes down once; every measured message moves it.
        host->handleMessageSent(GroupTest::touchAt(AndroidMotionAction::Down, {540, 1200}, kHostFrame));
        drain();
        ready = host && followers.size() == size_t(kFollowers);
    }

    static void drain()
    {
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    }
};

Farm &farm()
{
    // Kept for the life of the process: the sockets and threads of 50
    // phones are made once for every run.
    static Farm *instance = new Farm;
    return *instance;
}

void fanOut(benchmark::State &state)
{
    const bool throughGroup = state.range(0) == 1;
    Farm &f = farm();
    if (!f.ready) {
        state.SkipWithError("cannot set up the phones");
        return;
    }
    std::vector<ControlMsg> moves;
    for (int i = 0; i < 80; ++i)
        moves.push_back(GroupTest::touchAt(AndroidMotionAction::Move, {500 + i, 1200 + i}, kHostFrame));
    size_t step = 0;
    for (auto _ : state) {
        const ControlMsg &move = moves[step++ % moves.size()];
        if (throughGroup) {
            f.host->handleMessageSent(move);
        } else {
            for (const auto &[controller, frame] : f.followers) {
                ControlMsg copy = groupControlCopyForTarget(move, kHostFrame, frame);
                controller->groupSend(copy);
            }
        }
        state.PauseTiming();
        Farm::drain();
        state.ResumeTiming();
    }
    state.SetLabel(throughGroup ? "group" : "bare");
}
// Every replayed message is kept by its peer, so the runs are bounded.
BENCHMARK(fanOut)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(3000);

} // namespace
