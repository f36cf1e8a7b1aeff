// Controller sticks and the gyroscope on their way to the phone: 1 kHz
// samples on a move stick and a camera stick plus 200 Hz gyroscope samples
// for 10 s, through the key-mapping handler's game-controller routing and the
// Controller's touch builder onto a control socket; beside it the same number of moves sent
// straight through the touch builder. Reports the process CPU time per input
// sample and per move, the moves sent per second per mapping (the stick
// mapper sends at most one per 4 ms) and whether both stick timers are idle
// once the sticks rest.
#include "app/AppConfig.h"
#include "device/control/Controller.h"
#include "keymapping/GamepadMotionSample.h"
#include "keymapping/GamepadStickMapper.h"
#include "keymapping/KeyMappingHandler.h"
#include "keymapping/KeyMappingProfile.h"
#include "support/ControlLink.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QHash>
#include <QtCore/QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <memory>

namespace {

constexpr int kRunMs = 10'000;

int &sentMovesForBaseline()
{
    static int moves = 0;
    return moves;
}

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_keymapsticks";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    AppConfig::instance()->setKeymapCoordinateJitterEnabled(false);
    AppConfig::instance()->setKeymapDelayJitterEnabled(false);
}

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

GamepadMappingItem stickMapping(int inputType, int source, int type)
{
    GamepadMappingItem item;
    item.id = createMappingId();
    item.inputType = inputType;
    if (inputType == GamepadInputStick)
        item.stick = source;
    else
        item.motion = source;
    item.type = type;
    item.data = MappingItemData::fromVariantMap(type, {{QStringLiteral("centerX"), source == 0 ? 0.25 : 0.75},
                                                       {QStringLiteral("centerY"), 0.6}});
    return item;
}

// Drives tick(i) from a precise 1 ms timer for kRunMs; the loop sleeps
// between ticks so the CPU time is the work done.
int runFor(const std::function<void(int)> &tick)
{
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QElapsedTimer clock;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Catch up with late timer events so the sample rate stays 1 kHz.
        const qint64 due = std::min<qint64>(clock.elapsed(), kRunMs);
        while (ticks < due)
            tick(ticks++);
        if (clock.elapsed() >= kRunMs)
            loop.quit();
    });
    clock.start();
    timer.start();
    loop.exec();
    return ticks;
}

void sticksAndGyroThroughTheHandler(benchmark::State &state)
{
    ensureApplication();
    ControlLink link;
    link.showSize = {1080, 2400};
    if (!link.open()) {
        state.SkipWithError("cannot connect a control socket");
        return;
    }
    KeyMappingProfile profile;
    profile.layerList().append(KeyMappingLayer{});
    const GamepadMappingItem move = stickMapping(GamepadInputStick, 0, MIT_STICK_MOVE);
    const GamepadMappingItem camera = stickMapping(GamepadInputStick, 1, MIT_STICK_CAMERA);
    const GamepadMappingItem gyro = stickMapping(GamepadInputMotion, 0, MIT_STICK_CAMERA);
    profile.layerList()[0].gamepadMappings = {move, camera, gyro};
    QHash<QString, int> moves;
    QHash<QString, int> presses;
    std::unique_ptr<KeyMappingHandler> handler;
    handler = std::make_unique<KeyMappingHandler>(
        [&](quint64 id, int type, double x, double y) {
            if (type == kMappingTouchMove)
                ++moves[handler->touchPointerPool()->origin(id).mappingId];
            else if (type == kMappingTouchPress)
                ++presses[handler->touchPointerPool()->origin(id).mappingId];
            link.controller->processMouseEvent(id, type, 0, 0, link.showSize, x, y);
        },
        [&] { return link.showSize; }, [&] { return &profile; }, MappingTouchRecordCallback(),
        [](const QString &, const QString &, bool, bool, double, double) {},
        [](const QString &, const QString &, bool) {}, [] { return QPointF(0.5, 0.5); });
    GamepadStickMapper *sticks = handler->gamepadStickMapper();

    int samples = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuMs();
        runFor([&](int i) {
            const double t = i / 1000.0;
            // The move stick circles once a second; the camera stick sways.
            handler->handleGamepadAxisMapping(0, float(std::cos(2 * M_PI * t)));
            handler->handleGamepadAxisMapping(1, float(std::sin(2 * M_PI * t)));
            handler->handleGamepadAxisMapping(2, float(0.8 + 0.2 * std::sin(2 * M_PI * t / 3)));
            handler->handleGamepadAxisMapping(3, float(0.2 * std::cos(2 * M_PI * t)));
            samples += 4;
            if (i % 5 == 0) {
                handler->handleGamepadMotionMapping({0, float(0.05 * std::sin(t)), 0.02f, 0, 1000 + i});
                ++samples;
            }
        });
        cpu = processCpuMs() - cpuStart;
    }
    // The sticks rest: the mapper must let both timers go idle.
    for (int axis = 0; axis < 4; ++axis)
        handler->handleGamepadAxisMapping(axis, 0.0f);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    int sent = 0;
    for (const int n : std::as_const(moves))
        sent += n;
    state.counters["input_samples"] = samples;
    state.counters["moves_sent"] = sent;
    state.counters["cpu_us_per_sample"] = cpu * 1000 / samples;
    state.counters["cpu_us_per_move"] = sent > 0 ? cpu * 1000 / sent : 0;
    state.counters["move_stick_moves_per_s"] = moves.value(move.id) * 1000.0 / kRunMs;
    state.counters["camera_stick_moves_per_s"] = moves.value(camera.id) * 1000.0 / kRunMs;
    state.counters["camera_stick_presses"] = presses.value(camera.id);
    state.counters["gyro_moves_per_s"] = moves.value(gyro.id) * 1000.0 / kRunMs;
    state.counters["behavior_timer_idle"] = sticks->behaviorTimerActive() ? 0 : 1;
    state.counters["camera_timer_idle"] = sticks->cameraTimerActive() ? 0 : 1;
    // The baseline sends as many moves.
    sentMovesForBaseline() = sent;
}
BENCHMARK(sticksAndGyroThroughTheHandler)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: as many moves of one finger, spread over the same time, straight
// through the touch builder.
void movesStraightThroughTheTouchBuilder(benchmark::State &state)
{
    ensureApplication();
    ControlLink link;
    link.showSize = {1080, 2400};
    if (!link.open()) {
        state.SkipWithError("cannot connect a control socket");
        return;
    }
    const qint64 total = sentMovesForBaseline() > 0 ? sentMovesForBaseline() : 5000;
    link.controller->processMouseEvent(1, kMappingTouchPress, 0, 0, link.showSize, 540, 1200);
    qint64 sent = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuMs();
        runFor([&](int i) {
            const qint64 due = (qint64(i) + 1) * total / kRunMs;
            for (; sent < due; ++sent)
                link.controller->processMouseEvent(1, kMappingTouchMove, 0, 0, link.showSize,
                                                   540 + double(sent % 100), 1200);
        });
        cpu = processCpuMs() - cpuStart;
    }
    link.controller->processMouseEvent(1, kMappingTouchRelease, 0, 0, link.showSize, 540, 1200);
    state.counters["moves_sent"] = double(sent);
    state.counters["cpu_us_per_move"] = sent > 0 ? cpu * 1000 / double(sent) : 0;
}
BENCHMARK(movesStraightThroughTheTouchBuilder)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
