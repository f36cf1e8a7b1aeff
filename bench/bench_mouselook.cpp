// Mouse look on its way to the phone: a stream of relative mouse deltas (one
// in ten leaving the box around the anchor, so the finger re-anchors)
// through the Controller's mouse look to the sender thread's batches and the
// phone's end of the socket, beside the very same touches handed straight to
// the send path in the same run. Reports the process CPU time per touch of
// both and their ratio.
#include "app/AppConfig.h"
#include "device/control/Controller.h"
#include "support/ControlLink.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_mouselook";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    AppConfig::instance()->setKeymapCoordinateJitterEnabled(false);
    AppConfig::instance()->setKeymapDelayJitterEnabled(false);
}

qint64 processCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

constexpr int kDeltasPerRound = 2000;
constexpr qint64 kTouchBytes = 32;
// Anchor at the centre of a 1000-pixel-wide view: the box reaches 452 pixels
// to the right, so every tenth step of 46 pixels leaves it.
constexpr double kStepX = 46;

struct Phase
{
    qint64 cpuNs = 0;
    qint64 touches = 0;
};

void mouseLookAgainstDirectSends(benchmark::State &state)
{
    ensureApplication();
    ControlLink link;
    if (!link.open()) {
        state.SkipWithError("cannot connect a control socket");
        return;
    }
    link.frameSize = QSize(1000, 500);
    link.showSize = QSize(1000, 500);
    Controller &c = *link.controller;

    std::vector<ControlMsg> produced;
    produced.reserve(kDeltasPerRound * 2);
    Phase look;
    Phase direct;
    qint64 reanchors = 0;
    for (auto _ : state) {
        // Mouse look, its touches kept for the baseline.
        produced.clear();
        const QMetaObject::Connection keep = QObject::connect(
            &c, &Controller::messageSent, [&produced](const ControlMsg &msg) { produced.push_back(msg); });
        qint64 expected = link.peer.bytesReceived();
        qint64 start = processCpuNs();
        for (int i = 0; i < kDeltasPerRound; ++i) {
            c.handleMouseLookDeltaWithSize(kStepX, 0, 1000, 500, 0.5, 0.5, 1);
            if (i % 64 == 63)
                QCoreApplication::processEvents();
        }
        QObject::disconnect(keep);
        expected += qint64(produced.size()) * kTouchBytes;
        if (!link.peer.waitForBytes(expected, 20000)) {
            state.SkipWithError("mouse-look touches did not all arrive");
            return;
        }
        look.cpuNs += processCpuNs() - start;
        look.touches += qint64(produced.size());
        for (const ControlMsg &msg : produced)
            reanchors += msg.action == AndroidMotionAction::Down ? 1 : 0;

        // The same touches straight into the send path, with the same latency
        // and coalescing choices.
        expected = link.peer.bytesReceived() + qint64(produced.size()) * kTouchBytes;
        start = processCpuNs();
        for (size_t i = 0; i < produced.size(); ++i) {
            const bool move = produced[i].action == AndroidMotionAction::Move;
            c.sendControlMessage(produced[i], move, !move);
            if (i % 64 == 63)
                QCoreApplication::processEvents();
        }
        if (!link.peer.waitForBytes(expected, 20000)) {
            state.SkipWithError("direct touches did not all arrive");
            return;
        }
        direct.cpuNs += processCpuNs() - start;
        direct.touches += qint64(produced.size());
    }
    c.releaseMouseLookPointer();
    if (look.touches == 0 || direct.touches == 0)
        return;
    const double lookPerTouch = double(look.cpuNs) / double(look.touches);
    const double directPerTouch = double(direct.cpuNs) / double(direct.touches);
    state.counters["mouselook_cpu_ns_per_touch"] = lookPerTouch;
    state.counters["direct_cpu_ns_per_touch"] = directPerTouch;
    state.counters["cpu_ratio"] = lookPerTouch / directPerTouch;
    state.counters["touches_per_delta"] = double(look.touches) / double(state.iterations() * kDeltasPerRound);
    state.counters["deltas_per_reanchor"] = double(state.iterations() * kDeltasPerRound) / double(reanchors);
}
BENCHMARK(mouseLookAgainstDirectSends)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
