// The phone's current picture for readers on other threads: Device's
// latestFrameSnapshot of a 1080x2400 frame from the stand-in phone, called
// from 4 threads at once, beside frameToImage of the same decoded frame in a
// loop on one thread (the conversion each snapshot makes on the decoder
// thread).
//
//   snapshot/still/readers:4: the phone sends one frame and then nothing new;
//   snapshots_per_s is the rate of all four readers together.
//   bare_frameToImage: conversions per second (items_per_second) of the same frame.
//   snapshot/streaming/readers:4: the stand-in streams at 60 fps meanwhile;
//   decoder_fps is the decoder's frame rate during the run.
#include "device/scrcpy/ServerParams.h"
#include "device/session/Device.h"
#include "device/stream/FrameImage.h"
#include "support/IsolatedEnvironment.h"
#include "support/fake_scrcpy_server/FakeScrcpyPhone.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr char kSerial[] = "BENCH-FRAMES";

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_framesnapshot";
    static char *argv[] = {name, nullptr};
    static bool platform = qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto *environment = new KorvanTest::IsolatedEnvironment;
    static auto *app = new QGuiApplication(argc, argv);
    Q_UNUSED(platform);
    Q_UNUSED(environment);
    Q_UNUSED(app);
}

// One mirroring session of a 1080 x 2400 phone.
struct Session
{
    FakeAdb adb;
    FakeScrcpyPhone phone;
    Device device{nullptr, nullptr, kSerial};

    explicit Session(bool still)
        : phone(adb, kSerial, still ? QJsonObject{{"videoFrames", 1}} : QJsonObject{})
    {
        device.serverParamsSmallView()->setMaxSize(2400);
        device.serverParamsSmallView()->setMaxFps(60);
        device.startScrcpySession();
        ok = QTest::qWaitFor([this] { return device.latestFrameSnapshot().stamp >= 1; }, 20000);
    }
    ~Session() { device.stopScrcpySession(); }
    bool ok = false;
};

std::unique_ptr<Session> &session()
{
    static std::unique_ptr<Session> current;
    return current;
}

void startSession(bool still)
{
    ensureApplication();
    session().reset();
    session() = std::make_unique<Session>(still);
}

// Four reader threads take snapshots for a few seconds while the main
// thread runs the event loop (the video reader lives there).
void snapshotRun(benchmark::State &state, bool still)
{
    startSession(still);
    Session *s = session().get();
    if (!s->ok) {
        state.SkipWithError("no frame from the stand-in");
        return;
    }
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<qint64> snapshots{0};
        std::atomic<bool> wrongSize{false};
        std::vector<std::thread> readers;
        const qint64 firstStamp = s->device.latestFrameSnapshot().stamp;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 4; ++i) {
            readers.emplace_back([&] {
                while (!stop.load(std::memory_order_relaxed)) {
                    const DeviceMirrorFrameSnapshot snapshot = s->device.latestFrameSnapshot();
                    if (snapshot.image.size() != QSize(1080, 2400))
                        wrongSize = true;
                    snapshots.fetch_add(1, std::memory_order_relaxed);
                }
            });
        }
        QTest::qWait(3000);
        stop = true;
        for (std::thread &reader : readers)
            reader.join();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const qint64 frames = s->device.latestFrameSnapshot().stamp - firstStamp;
        state.SetIterationTime(seconds);
        state.counters["snapshots_per_s"] = double(snapshots.load()) / seconds;
        state.counters["decoder_fps"] = double(frames) / seconds;
        if (wrongSize)
            state.SkipWithError("a snapshot was not 1080x2400");
    }
}

void BM_SnapshotStill(benchmark::State &state)
{
    snapshotRun(state, true);
}
BENCHMARK(BM_SnapshotStill)->Name("snapshot/still/readers:4")->Iterations(1)->UseManualTime();

void BM_BareFrameToImage(benchmark::State &state)
{
    startSession(true);
    AVFrame *frame = session()->ok ? session()->device.cloneLatestDecodedFrame() : nullptr;
    if (!frame) {
        state.SkipWithError("no frame");
        return;
    }
    FrameScaler scaler;
    for (auto _ : state) {
        const QImage image = frameToImage(frame, 0, scaler);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
    av_frame_free(&frame);
}
BENCHMARK(BM_BareFrameToImage)->Name("bare_frameToImage")->UseRealTime()->MinTime(3.0);

void BM_SnapshotStreaming(benchmark::State &state)
{
    snapshotRun(state, false);
    session().reset();
}
BENCHMARK(BM_SnapshotStreaming)->Name("snapshot/streaming/readers:4")->Iterations(1)->UseManualTime();

} // namespace
