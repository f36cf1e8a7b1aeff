// Tap latency of the Zizo action executor: execute with a 1 ms press from a
// pool thread (two blocking hand-overs to the main thread and a sleep),
// against the same two dispatchZizoTouch calls and a 1 ms hold made directly
// on the main thread. The phone is a real Controller writing to a control
// socket on 127.0.0.1. Counters p50 and p99 are in microseconds.
#include "device/group/GroupTestSupport.h"

#include "automation/runner/KorvanZizoActionExecutor.h"
#include "device/control/ControllerViewSize.h"
#include "keymapping/TouchOrigin.h"
#include "support/IsolatedEnvironment.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr QSize kFrame{1080, 2400};

struct Phone
{
    KorvanTest::IsolatedEnvironment environment;
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<FakeAdb> adb;
    std::unique_ptr<DeviceGroup> group;
    GroupTest::PeerPhone phone;
    bool ready = false;

    Phone()
    {
        static int argc = 1;
        static char name[] = "bench_zizotap";
        static char *argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
        adb = std::make_unique<FakeAdb>();
        adb->fallback(QString());
        group = std::make_unique<DeviceGroup>();
        ready = phone.join(*group, QStringLiteral("PHONE0"), kFrame);
        GroupTest::settle();
    }
};

Phone &phone()
{
    static Phone *instance = new Phone;
    return *instance;
}

void reportPercentiles(benchmark::State &state, std::vector<double> &samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["p50_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

void tap(benchmark::State &state)
{
    const bool throughExecutor = state.range(0) == 1;
    Phone &p = phone();
    if (!p.ready) {
        state.SkipWithError("cannot set up the phone");
        return;
    }
    Device *device = p.phone.device;
    const KorvanZizo::KorvanZizoActionExecutor executor(device, QString(), nullptr);
    KorvanZizo::KorvanZizoActionRequest request;
    request.kind = 2;
    request.position = QPointF(0.5, 0.5);
    request.pressMs = 1;
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (throughExecutor) {
            QFuture<KorvanZizo::KorvanZizoActionResult> future =
                QtConcurrent::run([&] { return executor.execute(request); });
            while (!future.isFinished())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (!future.result().success)
                state.SkipWithError(qPrintable(future.result().error));
        } else {
            Controller *controller = device->controller();
            {
                const TouchOriginKindOverride origin =
                    controller->overrideTouchOriginKind(int(TouchOriginKind::Zizo));
                controller->dispatchZizoTouch(kControllerEventPress, 1, 1, 540, 1200, kFrame.width(),
                                              kFrame.height());
            }
            KorvanZizo::KorvanZizoActionExecutor::holdFor(controller, 1);
            const TouchOriginKindOverride origin = controller->overrideTouchOriginKind(int(TouchOriginKind::Zizo));
            controller->dispatchZizoTouch(kControllerEventRelease, 1, 0, 540, 1200, kFrame.width(), kFrame.height());
        }
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    reportPercentiles(state, samples);
    state.SetLabel(throughExecutor ? "executor from pool" : "direct on main");
}
BENCHMARK(tap)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace
