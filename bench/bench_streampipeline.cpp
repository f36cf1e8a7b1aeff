// The mirroring road of N phones at once: real H.264 from the phone stand-in
// (720x1600 and 1080x2400 at 60 fps) through the video reader on the main
// thread, a decoder thread per phone and the one-picture hand-over back to
// the main thread, beside bare libavcodec decoding of the same bytes with the
// same decoder settings on one thread per stream.
//
//   throughput/<streams>/<height>: frames per second and CPU time per frame
//   of the whole pipeline with the stream bytes arriving in one burst;
//   bare_libavcodec/<streams>/<height>: the same for plain decoding.
//   handover_latency/<streams>/<height>/<fps>: packets paced at the frame
//   rate; the time from a picture's decode finishing to the main thread
//   taking it (p50, p99, max in microseconds), CPU time per frame, the
//   frame rate the slowest phone's pictures reached the main thread at, and
//   the pictures replaced in a mailbox before the main thread took them.
//
// The phones' sending runs on threads of their own; its CPU time is the
// phone's, not the desktop's, and is left out of the pipeline's CPU time.
#include "StreamTestSupport.h"
#include "device/stream/ScrcpyStreamFormat.h"
#include "device/stream/VideoDecoder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kFrames = 180;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_streampipeline";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

double clockSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double processCpuSeconds()
{
    return clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

double threadCpuSeconds()
{
    return clockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// The first kFrames pictures (after the configuration packet) of the
// stand-in's stream at this height, captured once.
const StreamTest::CapturedStream *capturedStream(int height)
{
    static std::map<int, StreamTest::CapturedStream> streams;
    auto it = streams.find(height);
    if (it != streams.end())
        return it->second.payloads.isEmpty() ? nullptr : &it->second;
    StreamTest::CapturedStream stream;
    StreamTest::StandInPhone::Options options;
    options.screenWidth = height == 1600 ? 720 : 1080;
    options.screenHeight = height;
    options.maxFps = 60;
    const bool ok = StreamTest::captureFromStandIn(options, true, kFrames + 1, stream);
    it = streams.emplace(height, ok ? stream : StreamTest::CapturedStream{}).first;
    return ok ? &it->second : nullptr;
}

// The stream of this run's height (its second argument).
const StreamTest::CapturedStream *streamForRun(benchmark::State &state)
{
    ensureApplication();
    const StreamTest::CapturedStream *stream = capturedStream(int(state.range(1)));
    if (!stream)
        state.SkipWithError("no stream from the stand-in");
    return stream;
}

void setRateCounters(benchmark::State &state, qint64 frames, double cpuSeconds)
{
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["cpu_us_per_frame"] = cpuSeconds * 1e6 / double(frames);
}

struct Phone
{
    StreamTest::SocketPair pair;
    StreamTest::DecodingSession session;
    std::vector<qint64> *waits = nullptr;
    std::function<void()> onTaken;
    std::vector<qint64> takenAtNs;
    QElapsedTimer *clock = nullptr;

    bool start()
    {
        if (!pair.open())
            return false;
        session.onTaken = [this](const AVFrame *) {
            if (waits)
                waits->push_back(session.decoder->mailboxCounters().lastDeliveryWaitNs);
            if (clock)
                takenAtNs.push_back(clock->nsecsElapsed());
            if (onTaken)
                onTaken();
        };
        session.start(pair.desktop);
        return true;
    }
};

bool allDecoded(const std::vector<std::unique_ptr<Phone>> &phones, qint64 frames)
{
    return std::all_of(phones.cbegin(), phones.cend(),
                       [frames](const auto &p) { return p->session.decoder->decodedFrameCount() >= frames; });
}

// Runs the main thread's event loop, idle between events as in the program,
// until every phone has decoded all frames. The last picture of a stream is
// always taken after its decode, so checking on each take is enough.
bool runUntilDecoded(std::vector<std::unique_ptr<Phone>> &phones, qint64 frames)
{
    QEventLoop loop;
    for (auto &phone : phones)
        phone->onTaken = [&]() {
            if (allDecoded(phones, frames))
                loop.quit();
        };
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (!allDecoded(phones, frames))
        loop.exec();
    for (auto &phone : phones)
        phone->onTaken = nullptr;
    return allDecoded(phones, frames);
}

// The phones' sending threads add their CPU time here.
struct SenderCpu
{
    std::mutex lock;
    double seconds = 0;

    void add(double s)
    {
        std::lock_guard<std::mutex> guard(lock);
        seconds += s;
    }
};

void sendBurst(const StreamTest::CapturedStream *stream, int fd, SenderCpu *cpu)
{
    const double start = threadCpuSeconds();
    StreamTest::sendAll(fd, stream->bytes.constData(), size_t(stream->bytes.size()));
    cpu->add(threadCpuSeconds() - start);
}

void throughput(benchmark::State &state)
{
    const int streams = int(state.range(0));
    const StreamTest::CapturedStream *stream = streamForRun(state);
    if (!stream)
        return;
    double cpu = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<Phone>> phones;
        for (int i = 0; i < streams; ++i) {
            phones.push_back(std::make_unique<Phone>());
            if (!phones.back()->start()) {
                state.SkipWithError("cannot connect");
                return;
            }
        }
        state.ResumeTiming();
        SenderCpu senderCpu;
        const double cpuStart = processCpuSeconds();
        std::vector<std::thread> senders;
        for (auto &phone : phones)
            senders.emplace_back(sendBurst, stream, int(phone->pair.phone->socketDescriptor()), &senderCpu);
        const bool complete = runUntilDecoded(phones, kFrames);
        for (std::thread &sender : senders)
            sender.join();
        if (!complete) {
            state.SkipWithError("pictures missing");
            return;
        }
        cpu += processCpuSeconds() - cpuStart - senderCpu.seconds;
        frames += qint64(streams) * kFrames;
        state.PauseTiming();
        phones.clear();
        state.ResumeTiming();
    }
    setRateCounters(state, frames, cpu);
}

// A decoder with the reader's settings.
AVCodecContext *openBareDecoder(int threadCount)
{
    const AVCodec *codec = avcodec_find_decoder_by_name("h264");
    AVCodecContext *context = avcodec_alloc_context3(codec);
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context->flags2 |= AV_CODEC_FLAG2_FAST | AV_CODEC_FLAG2_CHUNKS;
    context->skip_loop_filter = AVDISCARD_NONREF;
    context->thread_count = threadCount;
    context->thread_type = FF_THREAD_SLICE;
    avcodec_open2(context, codec, nullptr);
    return context;
}

// Sends one payload, copied into a packet as it arrives, and hands each
// picture to handOver as a new reference.
template<typename HandOver>
void decodeOne(AVCodecContext *context, AVPacket *packet, AVFrame *frame, const QByteArray &payload,
               HandOver &&handOver)
{
    av_new_packet(packet, int(payload.size()));
    memcpy(packet->data, payload.constData(), size_t(payload.size()));
    if (avcodec_send_packet(context, packet) >= 0) {
        while (avcodec_receive_frame(context, frame) >= 0) {
            handOver(av_frame_clone(frame));
            av_frame_unref(frame);
        }
    }
    av_packet_unref(packet);
}

// Plain decoding of the same packets with the reader's decoder settings.
void decodeAll(const StreamTest::CapturedStream *stream, int threadCount)
{
    AVCodecContext *context = openBareDecoder(threadCount);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    for (const QByteArray &payload : stream->payloads)
        decodeOne(context, packet, frame, payload, [](AVFrame *handed) { av_frame_free(&handed); });
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

void bare_libavcodec(benchmark::State &state)
{
    const int streams = int(state.range(0));
    const StreamTest::CapturedStream *stream = streamForRun(state);
    if (!stream)
        return;
    const int threadCount = ScrcpyStream::videoDecoderThreadCount(QThread::idealThreadCount());
    double cpu = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuSeconds();
        std::vector<std::thread> threads;
        for (int i = 0; i < streams; ++i)
            threads.emplace_back(decodeAll, stream, threadCount);
        for (std::thread &t : threads)
            t.join();
        cpu += processCpuSeconds() - cpuStart;
        frames += qint64(streams) * kFrames;
    }
    setRateCounters(state, frames, cpu);
}

// One phone: the header and configuration at once, then one picture every
// frame interval from its own start time (phones do not run in step).
void sendPaced(const StreamTest::CapturedStream *stream, int fd, int fps, std::chrono::microseconds startDelay,
               SenderCpu *cpu)
{
    const double cpuStart = threadCpuSeconds();
    const std::chrono::microseconds frameInterval(1'000'000 / fps);
    qsizetype offset = stream->header.size() + 12 + stream->payloads.first().size();
    StreamTest::sendAll(fd, stream->bytes.constData(), size_t(offset));
    auto next = std::chrono::steady_clock::now() + startDelay;
    for (qsizetype i = 1; i < stream->payloads.size(); ++i) {
        std::this_thread::sleep_until(next);
        next += frameInterval;
        const qsizetype size = 12 + stream->payloads.at(i).size();
        StreamTest::sendAll(fd, stream->bytes.constData() + offset, size_t(size));
        offset += size;
    }
    cpu->add(threadCpuSeconds() - cpuStart);
}

double percentile(std::vector<qint64> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t index = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return double(v[index]);
}

// The waits in microseconds and the CPU time per frame of a paced run.
void setHandOverCounters(benchmark::State &state, const std::vector<qint64> &waits, double cpu, qint64 frames)
{
    state.counters["handover_p50_us"] = percentile(waits, 0.50) / 1000.0;
    state.counters["handover_p99_us"] = percentile(waits, 0.99) / 1000.0;
    state.counters["handover_max_us"] = percentile(waits, 1.0) / 1000.0;
    state.counters["cpu_us_per_frame"] = frames > 0 ? cpu * 1e6 / double(frames) : 0;
}

void handover_latency(benchmark::State &state)
{
    const int streams = int(state.range(0));
    const int fps = int(state.range(2));
    const StreamTest::CapturedStream *stream = streamForRun(state);
    if (!stream)
        return;
    std::vector<qint64> waits;
    double cpu = 0;
    qint64 frames = 0;
    double slowestFps = 0;
    qint64 dropped = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        std::vector<std::unique_ptr<Phone>> phones;
        for (int i = 0; i < streams; ++i) {
            phones.push_back(std::make_unique<Phone>());
            phones.back()->waits = &waits;
            phones.back()->clock = &clock;
            if (!phones.back()->start()) {
                state.SkipWithError("cannot connect");
                return;
            }
        }
        // Each phone sends from a thread of its own, as the network would,
        // its frames spread over the frame interval relative to the others.
        SenderCpu senderCpu;
        const double cpuStart = processCpuSeconds();
        std::vector<std::thread> senders;
        for (int i = 0; i < streams; ++i) {
            senders.emplace_back(sendPaced, stream, int(phones[size_t(i)]->pair.phone->socketDescriptor()), fps,
                                 std::chrono::microseconds(1'000'000 / fps * i / streams), &senderCpu);
        }
        const bool complete = runUntilDecoded(phones, kFrames);
        for (std::thread &sender : senders)
            sender.join();
        if (!complete) {
            state.SkipWithError("pictures missing");
            return;
        }
        cpu += processCpuSeconds() - cpuStart - senderCpu.seconds;
        frames += qint64(streams) * kFrames;
        // The rate each phone's pictures reached the main thread at, from
        // its first picture to its last.
        for (const auto &phone : phones) {
            const std::vector<qint64> &taken = phone->takenAtNs;
            dropped += phone->session.decoder->mailboxCounters().droppedBeforeUi;
            if (taken.size() < 2)
                continue;
            const double rate = double(taken.size() - 1) * 1e9 / double(taken.back() - taken.front());
            if (slowestFps == 0 || rate < slowestFps)
                slowestFps = rate;
        }
    }
    setHandOverCounters(state, waits, cpu, frames);
    state.counters["pictures_taken"] = double(waits.size());
    state.counters["slowest_phone_fps"] = slowestFps;
    state.counters["dropped_before_ui"] = double(dropped);
}

// The floor under the hand-over: plain decoding paced at the frame rate on
// one thread per stream, each picture announced to the main thread by a
// queued call, the wait measured from the post to the call running. The
// picture itself is freed where it was decoded, so a main thread that falls
// behind never makes pictures pile up (the mailbox keeps one at most).
struct BareHandOver
{
    QElapsedTimer clock;
    std::vector<qint64> waits;
    int running = 0;
    QEventLoop loop;
};

void decodePacedAndHandOver(const StreamTest::CapturedStream *stream, int threadCount, int fps,
                            std::chrono::microseconds startDelay, BareHandOver *shared)
{
    QObject *app = QCoreApplication::instance();
    AVCodecContext *context = openBareDecoder(threadCount);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    const std::chrono::microseconds frameInterval(1'000'000 / fps);
    auto handOver = [shared, app](AVFrame *picture) {
        av_frame_free(&picture);
        const qint64 postedAt = shared->clock.nsecsElapsed();
        QMetaObject::invokeMethod(
            app, [shared, postedAt]() { shared->waits.push_back(shared->clock.nsecsElapsed() - postedAt); },
            Qt::QueuedConnection);
    };
    decodeOne(context, packet, frame, stream->payloads.first(), handOver);
    auto next = std::chrono::steady_clock::now() + startDelay;
    for (qsizetype i = 1; i < stream->payloads.size(); ++i) {
        std::this_thread::sleep_until(next);
        next += frameInterval;
        decodeOne(context, packet, frame, stream->payloads.at(i), handOver);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    QMetaObject::invokeMethod(
        app,
        [shared]() {
            if (--shared->running == 0)
                shared->loop.quit();
        },
        Qt::QueuedConnection);
}

void bare_handover(benchmark::State &state)
{
    const int streams = int(state.range(0));
    const int fps = int(state.range(2));
    const StreamTest::CapturedStream *stream = streamForRun(state);
    if (!stream)
        return;
    const int threadCount = ScrcpyStream::videoDecoderThreadCount(QThread::idealThreadCount());
    std::vector<qint64> waits;
    double cpu = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        BareHandOver shared;
        shared.clock.start();
        shared.running = streams;
        const double cpuStart = processCpuSeconds();
        std::vector<std::thread> threads;
        for (int i = 0; i < streams; ++i) {
            threads.emplace_back(decodePacedAndHandOver, stream, threadCount, fps,
                                 std::chrono::microseconds(1'000'000 / fps * i / streams), &shared);
        }
        shared.loop.exec();
        for (std::thread &t : threads)
            t.join();
        cpu += processCpuSeconds() - cpuStart;
        frames += qint64(streams) * kFrames;
        waits.insert(waits.end(), shared.waits.cbegin(), shared.waits.cend());
    }
    setHandOverCounters(state, waits, cpu, frames);
}

void streamArgs(benchmark::internal::Benchmark *b)
{
    for (int height : {1600, 2400})
        for (int streams : {1, 4, 8})
            b->Args({streams, height});
}

// At 60 fps the phone counts of the throughput rows; a farm's 16 and 32
// phones at 30 fps.
void pacedArgs(benchmark::internal::Benchmark *b)
{
    for (int height : {1600, 2400})
        for (int streams : {1, 4, 8})
            b->Args({streams, height, 60});
    for (int streams : {16, 32})
        b->Args({streams, 1600, 30});
}

} // namespace

BENCHMARK(throughput)->Apply(streamArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(bare_libavcodec)->Apply(streamArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(handover_latency)->Apply(pacedArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(bare_handover)->Apply(pacedArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
