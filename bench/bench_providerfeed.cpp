// A phone's video packets on their way to its viewers: the phone stand-in's
// 1080x2400 60 fps H.264 through the video reader of a Device with four
// recording stream engines (sizes and flags of each push), beside the same path of a Device with none, in
// the same run. The decoder is left out, so the figures are the packet path
// alone: reading, cutting, and the hand-over to the viewers' engines.
//
//   packet_path: main-thread CPU time per packet without viewers
//   (cpu_us_per_packet_0) and with four (cpu_us_per_packet_4), and their
//   ratio (ratio_4_to_0). Passes alternate so both see the same machine.
//
// The phone's sending runs on a thread of its own and is left out.
#include "StreamTestSupport.h"
#include "device/session/Device.h"
#include "device/stream/VideoDemuxer.h"
#include "device/session/ProviderStreamEngine.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr int kPackets = 240;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_providerfeed";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    Q_UNUSED(app);
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

const StreamTest::CapturedStream *capturedStream()
{
    static StreamTest::CapturedStream stream;
    static bool ok = [] {
        StreamTest::StandInPhone::Options options;
        options.screenWidth = 1080;
        options.screenHeight = 2400;
        options.maxFps = 60;
        return StreamTest::captureFromStandIn(options, true, kPackets, stream);
    }();
    return ok ? &stream : nullptr;
}

// A viewer's engine that records what each push carried (size and flags),
// dropping the bytes as a real engine does once it has sent them, so that the
// figures are the phone's path and not memory the double keeps alive.
class RecordingEngine : public ProviderStreamEngine
{
public:
    using ProviderStreamEngine::ProviderStreamEngine;
    struct Push
    {
        qsizetype size;
        bool isConfig;
        bool isKeyFrame;
        qint64 pts;
    };
    std::vector<Push> pushes;
    void setRole(Role) override {}
    void setDeviceSerial(const QString &) override {}
    void setExpectedPeer(const QString &) override {}
    void setProviderSignaling(ProviderSignalingClient *) override {}
    void start() override { pushes.reserve(1024); }
    void stop() override {}
    void pushH264Packet(const QByteArray &packet, bool isConfig, bool isKeyFrame, qint64 pts) override
    {
        pushes.push_back({packet.size(), isConfig, isKeyFrame, pts});
    }
    void pushAudioPcm(const QByteArray &) override {}
};

ProviderSignalingClient *signalingToken()
{
    static char token;
    return reinterpret_cast<ProviderSignalingClient *>(&token);
}

// A Device that counts the packets its reader hands on.
class CountingDevice : public Device
{
public:
    CountingDevice() : Device(nullptr, nullptr, QStringLiteral("BENCH0001")) {}
    int packets = 0;
    void pushEncodedVideoToProviders(const QByteArray &payload, bool isConfig, bool isKeyFrame, qint64 pts) override
    {
        ++packets;
        Device::pushEncodedVideoToProviders(payload, isConfig, isKeyFrame, pts);
    }
};

// One pass: main-thread CPU seconds for the whole stream, or -1.
double onePass(const StreamTest::CapturedStream *stream, int engines)
{
    CountingDevice device;
    for (int i = 0; i < engines; ++i)
        device.startProviderStream(signalingToken(), QStringLiteral("viewer-%1").arg(i), {}, true);
    StreamTest::SocketPair pair;
    if (!pair.open())
        return -1;
    VideoDemuxer demuxer(pair.desktop, nullptr, nullptr, &device);
    const qsizetype expected = stream->payloads.size();

    const double start = threadCpuSeconds();
    std::thread sender([fd = int(pair.phone->socketDescriptor()), stream] {
        StreamTest::sendAll(fd, stream->bytes.constData(), size_t(stream->bytes.size()));
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (device.packets >= expected)
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = threadCpuSeconds() - start;
    sender.join();
    device.stopProviderStream();
    return device.packets >= expected ? cpu : -1;
}

void packet_path(benchmark::State &state)
{
    ensureApplication();
    static FakeAdb adb;
    adb.fallback(QString());
    ProviderStreamEngine::setFactory([](QObject *parent) { return new RecordingEngine(parent); });
    const StreamTest::CapturedStream *stream = capturedStream();
    if (!stream) {
        state.SkipWithError("no stream from the stand-in");
        return;
    }
    double cpu0 = 0;
    double cpu4 = 0;
    qint64 packets = 0;
    bool viewersFirst = false;
    for (auto _ : state) {
        // Alternating the order keeps warm caches from favouring one side.
        const double with = viewersFirst ? onePass(stream, 4) : 0;
        const double without = onePass(stream, 0);
        const double withAfter = viewersFirst ? with : onePass(stream, 4);
        viewersFirst = !viewersFirst;
        if (without < 0 || withAfter < 0) {
            state.SkipWithError("packets missing");
            return;
        }
        cpu0 += without;
        cpu4 += withAfter;
        packets += stream->payloads.size();
    }
    state.counters["cpu_us_per_packet_0"] = cpu0 * 1e6 / double(packets);
    state.counters["cpu_us_per_packet_4"] = cpu4 * 1e6 / double(packets);
    state.counters["ratio_4_to_0"] = cpu4 / cpu0;
    ProviderStreamEngine::setFactory({});
}

} // namespace

BENCHMARK(packet_path)->Unit(benchmark::kMillisecond)->Iterations(20);
