// The mirroring road of N phones at once: real H.264 from the phone stand-in
// (720x1600 and 1080x2400 at 60 fps) through the video reader on the main
// thread, a decoder thread per phone and the one-picture hand-over back to
// the main thread, beside bare libavcodec decoding of the same bytes with the
// same decoder settings on one thread per stream.
//
//   throughput/<streams>/<height>: frames per second and CPU time per frame
//   of the whole pipeline with the stream bytes arriving in one burst;
//   bare_libavcodec/<streams>/<height>: the same for plain decoding.
//   handover_latency/<streams>/<height>: packets paced at 60 fps; the time
//   from a picture's decode finishing to the main thread taking it (p50,
//   p99, max in microseconds).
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
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <ctime>
#include <map>
#include <memory>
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

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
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

    bool start()
    {
        if (!pair.open())
            return false;
        session.onTaken = [this](const AVFrame *) {
            if (waits)
                waits->push_back(session.decoder->mailboxCounters().lastDeliveryWaitNs);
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
        const double cpuStart = processCpuSeconds();
        for (auto &phone : phones)
            phone->pair.phone->write(stream->bytes);
        if (!runUntilDecoded(phones, kFrames)) {
            state.SkipWithError("pictures missing");
            return;
        }
        cpu += processCpuSeconds() - cpuStart;
        frames += qint64(streams) * kFrames;
        state.PauseTiming();
        phones.clear();
        state.ResumeTiming();
    }
    setRateCounters(state, frames, cpu);
}

// Plain decoding of the same packets with the reader's decoder settings.
void decodeAll(const StreamTest::CapturedStream *stream, int threadCount)
{
    const AVCodec *codec = avcodec_find_decoder_by_name("h264");
    AVCodecContext *context = avcodec_alloc_context3(codec);
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context->flags2 |= AV_CODEC_FLAG2_FAST | AV_CODEC_FLAG2_CHUNKS;
    context->skip_loop_filter = AVDISCARD_NONREF;
    context->thread_count = threadCount;
    context->thread_type = FF_THREAD_SLICE;
    avcodec_open2(context, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    for (const QByteArray &payload : stream->payloads) {
        av_new_packet(packet, int(payload.size()));
        memcpy(packet->data, payload.constData(), size_t(payload.size()));
        if (avcodec_send_packet(context, packet) >= 0) {
            while (avcodec_receive_frame(context, frame) >= 0) {
                AVFrame *handed = av_frame_clone(frame); // what the pipeline hands on
                av_frame_free(&handed);
                av_frame_unref(frame);
            }
        }
        av_packet_unref(packet);
    }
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

// Writes all of it to a non-blocking socket.
void sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd waitFor{fd, POLLOUT, 0};
            ::poll(&waitFor, 1, 100);
        } else {
            return;
        }
    }
}

// One phone: the header and configuration at once, then one picture every
// 1/60 s from its own start time (phones do not run in step).
void sendPaced(const StreamTest::CapturedStream *stream, int fd, std::chrono::microseconds startDelay)
{
    constexpr std::chrono::microseconds kFrameInterval(1'000'000 / 60);
    qsizetype offset = stream->header.size() + 12 + stream->payloads.first().size();
    sendAll(fd, stream->bytes.constData(), size_t(offset));
    auto next = std::chrono::steady_clock::now() + startDelay;
    for (qsizetype i = 1; i < stream->payloads.size(); ++i) {
        std::this_thread::sleep_until(next);
        next += kFrameInterval;
        const qsizetype size = 12 + stream->payloads.at(i).size();
        sendAll(fd, stream->bytes.constData() + offset, size_t(size));
        offset += size;
    }
}

double percentile(std::vector<qint64> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t index = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return double(v[index]);
}

void handover_latency(benchmark::State &state)
{
    const int streams = int(state.range(0));
    const StreamTest::CapturedStream *stream = streamForRun(state);
    if (!stream)
        return;
    std::vector<qint64> waits;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Phone>> phones;
        for (int i = 0; i < streams; ++i) {
            phones.push_back(std::make_unique<Phone>());
            phones.back()->waits = &waits;
            if (!phones.back()->start()) {
                state.SkipWithError("cannot connect");
                return;
            }
        }
        // Each phone sends from a thread of its own, as the network would,
        // its frames spread over the frame interval relative to the others.
        std::vector<std::thread> senders;
        for (int i = 0; i < streams; ++i) {
            senders.emplace_back(sendPaced, stream, int(phones[size_t(i)]->pair.phone->socketDescriptor()),
                                 std::chrono::microseconds(16'666 * i / streams));
        }
        const bool complete = runUntilDecoded(phones, kFrames);
        for (std::thread &sender : senders)
            sender.join();
        if (!complete) {
            state.SkipWithError("pictures missing");
            return;
        }
    }
    state.counters["handover_p50_us"] = percentile(waits, 0.50) / 1000.0;
    state.counters["handover_p99_us"] = percentile(waits, 0.99) / 1000.0;
    state.counters["handover_max_us"] = percentile(waits, 1.0) / 1000.0;
    state.counters["pictures_taken"] = double(waits.size());
}

void streamArgs(benchmark::internal::Benchmark *b)
{
    for (int height : {1600, 2400})
        for (int streams : {1, 4, 8})
            b->Args({streams, height});
}

} // namespace

BENCHMARK(throughput)->Apply(streamArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(bare_libavcodec)->Apply(streamArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(handover_latency)->Apply(streamArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
