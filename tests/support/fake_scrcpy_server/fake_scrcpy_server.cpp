// A stand-in for the phone-side scrcpy server 3.3.4, for tests. It takes the
// server's own arguments, connects back to the desktop like the real server
// does through its reverse tunnel, and streams real H.264 (libx264) and real
// audio (Opus by default) that it encodes itself from a moving test picture
// and a tone.
//
//   fake_scrcpy_server --port P [--state DIR] [--behaviour JSON]
//                      -- com.genymobile.scrcpy.Server 3.3.4 key=value...
//
// --port       the desktop listener (the far end of the reverse tunnel)
// --state      folder for "control.jsonl" (control messages received, one JSON
//              object a line, with "atMs": the arrival time in milliseconds
//              of the monotonic clock, CLOCK_MONOTONIC, which every process
//              of the machine shares), "events.jsonl" (what the server did) and
//              "commands.jsonl" (commands a test appends, read every 20 ms)
// --behaviour  JSON object, every member optional:
//   "deviceName"          name in the video header ("Korvan Fake Phone")
//   "screenWidth"/"screenHeight"  phone screen (1080 x 2400)
//   "videoEncoder"        encoder named with codec options ("c2.korvan.avc.encoder")
//   "defaultVideoEncoder" encoder named without them (same as videoEncoder)
//   "crashOnCodecOptions" with "video_codec_options=", print the encoder, then
//                         "stack corruption detected" and exit 134 once connected
//   "crashDelayMs"        delay before that crash (300)
//   "outputLines"         lines printed after the encoder line
//   "exitAfterMs", "exitCode", "exitOutput"  end on its own after a while
//   "extraConnections"    further connections opened after the expected ones
//   "firstFrameDelayMs"   wait this long after the first configuration packet
//                         before the first frame (the screen is still dark)
//   "videoFrames"         frames per encoder start; then the picture holds
//                         still and no frame is sent until the next reset
//   "clipboard"           the phone's clipboard text
//   "clipboardAck"        "manual": SetClipboard is not acknowledged by itself;
//                         the test sends {"clipboardAck": N}
//   "ignoreResetVideo"    ResetVideo is recorded but the encoder goes on: no
//                         new configuration packet or key frame follows
//   "picture"             "solid" with "yuv": [Y, U, V], or "quadrants" with
//                         "yuv": four [Y, U, V] (top-left, top-right,
//                         bottom-left, bottom-right): a still picture in place
//                         of the moving test picture
//   "screenImage"         path of a PNG painted, scaled to the video size, into
//                         every frame in place of the moving test picture
//   "holdControl"         true: the control connection is never opened, so
//                         the desktop's session runs without its control
//                         channel (video and audio flow)
//   "onTouch"             [{"rect": [x, y, w, h], "screenImage": path}, ...]:
//                         a touch DOWN inside a rectangle (phone screen pixels)
//                         switches the picture to that PNG, as a button would;
//                         the first rectangle that holds the touch wins
//
// Commands (one JSON object a line in commands.jsonl):
//   {"clipboardText": "..."}  send a ClipboardText device message
//   {"clipboardAck": 7}       send a ClipboardAck device message
//   {"rawControl": "hex"}     write these bytes on the control connection
//   {"setClipboard": "..."}   the phone's clipboard changes (sent when clipboard_autosync=true)
//   {"output": "line"}        print a line
//   {"exit": 134, "output": ["line", ...]}  print the lines and exit with the code
//   {"closeSocket": "video" | "audio" | "control"}
//   {"rotate": true}          the phone turns: the encoder restarts with width
//                             and height swapped (a new configuration packet
//                             and key frame follow)
//   {"stall": 500}            video and audio stop for that many milliseconds,
//                             as on a machine too busy to run them; then the
//                             sound held back goes out in a burst
//   {"screenImage": "path"}   the screen shows that PNG from the next frame on;
//                             once the first frame showing it is written, the
//                             event "screenImageSent" gives its "path" and "atMs"
//
// Control messages it acts on: ResetVideo restarts the video encoder (a new
// configuration packet and key frame follow), GetClipboard answers with the
// clipboard text, SetClipboard stores the text and acknowledges a non-zero
// sequence. pkill (SIGTERM) ends it with exit code 143.

#include "FakeScrcpyWire.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <arpa/inet.h>
#include <cerrno>
#include <algorithm>
#include <atomic>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace FakeScrcpyWire;
using Clock = std::chrono::steady_clock;

namespace {

struct Options
{
    quint16 port = 0;
    QString stateDir;
    QJsonObject behaviour;
    QString version;
    QMap<QString, QString> server; // key=value options
};

Options g_options;
std::mutex g_outputLock;
std::mutex g_controlWriteLock;
std::mutex g_clipboardLock;
QString g_clipboard;
int g_videoFd = -1;
int g_audioFd = -1;
int g_controlFd = -1;
std::atomic<bool> g_resetVideo{false};
std::atomic<bool> g_rotate{false};
std::atomic<Clock::rep> g_stallEnd{0}; // on Clock's time line
Clock::time_point g_streamStart;
std::mutex g_screenLock;
QString g_screenImage; // PNG the screen shows; empty: the test pictures
char g_eventsPath[4096]; // for the signal handler, which may not allocate

void printLine(const QString &line)
{
    std::lock_guard<std::mutex> lock(g_outputLock);
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void appendJsonLine(const QString &name, const QJsonObject &object)
{
    if (g_options.stateDir.isEmpty())
        return;
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    const QByteArray path = QFile::encodeName(g_options.stateDir + QLatin1Char('/') + name);
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

// Milliseconds of the monotonic clock (CLOCK_MONOTONIC), which every process
// of the machine shares.
qint64 monotonicMs()
{
    return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

void event(const QString &name, QJsonObject details = {})
{
    details.insert(QStringLiteral("event"), name);
    appendJsonLine(QStringLiteral("events.jsonl"), details);
}

[[noreturn]] void finish(int code)
{
    event(QStringLiteral("exit"), {{QStringLiteral("code"), code}});
    std::fflush(stdout);
    std::_Exit(code);
}

void onTerminate(int)
{
    // pkill: the shell reports a process ended by SIGTERM as 128 + 15.
    static const char line[] = "{\"event\":\"terminated\"}\n";
    if (g_eventsPath[0] != '\0') {
        const int fd = ::open(g_eventsPath, O_WRONLY | O_APPEND | O_CREAT, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, line, sizeof line - 1);
            ::close(fd);
        }
    }
    std::_Exit(143);
}

bool writeAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const std::string &bytes) { return writeAll(fd, bytes.data(), bytes.size()); }

bool writePacket(int fd, std::uint64_t flagsAndPts, const unsigned char *payload, size_t size)
{
    std::string header;
    appendU64(header, flagsAndPts);
    appendU32(header, std::uint32_t(size));
    return writeAll(fd, header) && writeAll(fd, payload, size);
}

int connectToDesktop()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(g_options.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool boolOption(const QString &key, bool fallback)
{
    const QString value = g_options.server.value(key);
    if (value.isEmpty())
        return fallback;
    return value == QLatin1String("true");
}

int intOption(const QString &key, int fallback)
{
    bool ok = false;
    const int value = g_options.server.value(key).toInt(&ok);
    return ok ? value : fallback;
}

QString behaviourString(const char *key, const QString &fallback)
{
    const QString value = g_options.behaviour.value(QLatin1String(key)).toString();
    return value.isEmpty() ? fallback : value;
}

int behaviourInt(const char *key, int fallback)
{
    const QJsonValue value = g_options.behaviour.value(QLatin1String(key));
    return value.isDouble() ? value.toInt() : fallback;
}

// ---- Video

struct VideoSize
{
    int width;
    int height;
};

// The phone screen scaled so that its longer side fits max_size, both sides a
// multiple of 8 as the phone's encoders want them.
VideoSize videoSize()
{
    const int screenW = behaviourInt("screenWidth", 1080);
    const int screenH = behaviourInt("screenHeight", 2400);
    const int maxSize = intOption(QStringLiteral("max_size"), 0);
    double scale = 1.0;
    const int longer = std::max(screenW, screenH);
    if (maxSize > 0 && longer > maxSize)
        scale = double(maxSize) / longer;
    auto align = [](double v) { return std::max(16, int(v) / 8 * 8); };
    return {align(screenW * scale), align(screenH * scale)};
}

int keyframeIntervalSeconds()
{
    // "i-frame-interval=N" among the comma-separated codec options.
    const QStringList codecOptions = g_options.server.value(QStringLiteral("video_codec_options")).split(QLatin1Char(','));
    for (const QString &option : codecOptions) {
        const QString key = option.section(QLatin1Char('='), 0, 0).section(QLatin1Char(':'), 0, 0);
        if (key == QLatin1String("i-frame-interval"))
            return std::max(1, option.section(QLatin1Char('='), 1).toInt());
    }
    return 10;
}

AVCodecContext *openVideoEncoder(const VideoSize &size, int fps)
{
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return nullptr;
    AVCodecContext *context = avcodec_alloc_context3(codec);
    context->width = size.width;
    context->height = size.height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = {1, 1000000};
    context->framerate = {fps, 1};
    context->bit_rate = intOption(QStringLiteral("video_bit_rate"), 8000000);
    context->gop_size = keyframeIntervalSeconds() * fps;
    context->max_b_frames = 0;
    context->thread_count = 1;
    // The parameter sets travel in their own configuration packet, as a phone's
    // encoder delivers them, not repeated before every key frame.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

// A moving test picture: diagonal bands that scroll, a bright square that
// travels across, colours that drift.
void paintFrame(AVFrame *frame, int index)
{
    const int w = frame->width;
    const int h = frame->height;
    const int squareSize = std::max(8, std::min(w, h) / 5);
    const int squareX = (index * 4) % std::max(1, w - squareSize);
    const int squareY = (index * 3) % std::max(1, h - squareSize);
    for (int y = 0; y < h; ++y) {
        uint8_t *row = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < w; ++x) {
            const bool inSquare = x >= squareX && x < squareX + squareSize && y >= squareY && y < squareY + squareSize;
            row[x] = inSquare ? 235 : uint8_t(16 + ((x + y + index * 2) % 64) * 3);
        }
    }
    // U varies along a row and V down the picture: one row of U is worked
    // out once, so that a large picture stays cheap on a busy machine.
    std::vector<uint8_t> uRow(size_t(std::max(0, w / 2)));
    for (int x = 0; x < w / 2; ++x)
        uRow[size_t(x)] = uint8_t(128 + 60 * std::sin((x + index) * 0.05));
    for (int y = 0; y < h / 2; ++y) {
        if (!uRow.empty())
            std::memcpy(frame->data[1] + y * frame->linesize[1], uRow.data(), uRow.size());
        std::memset(frame->data[2] + y * frame->linesize[2], uint8_t(128 + 60 * std::cos((y + index) * 0.05)),
                    size_t(std::max(0, w / 2)));
    }
}

// The still picture a test asked for, as four quadrant colours; false when
// the moving test picture is wanted.
bool stillPicture(std::array<std::array<int, 3>, 4> &quadrants)
{
    const QString kind = behaviourString("picture", QString());
    const QJsonArray yuv = g_options.behaviour.value(QStringLiteral("yuv")).toArray();
    const auto triple = [](const QJsonArray &values) {
        return std::array<int, 3>{values.at(0).toInt(), values.at(1).toInt(), values.at(2).toInt()};
    };
    if (kind == QLatin1String("solid") && yuv.size() == 3) {
        quadrants.fill(triple(yuv));
        return true;
    }
    if (kind == QLatin1String("quadrants") && yuv.size() == 4) {
        for (int q = 0; q < 4; ++q)
            quadrants[size_t(q)] = triple(yuv.at(q).toArray());
        return true;
    }
    return false;
}

void paintStill(AVFrame *frame, const std::array<std::array<int, 3>, 4> &quadrants)
{
    const int w = frame->width;
    const int h = frame->height;
    for (int plane = 0; plane < 3; ++plane) {
        const int pw = plane == 0 ? w : (w + 1) / 2;
        const int ph = plane == 0 ? h : (h + 1) / 2;
        for (int y = 0; y < ph; ++y) {
            uint8_t *row = frame->data[plane] + y * frame->linesize[plane];
            for (int x = 0; x < pw; ++x)
                row[x] = uint8_t(quadrants[size_t((y >= ph / 2) * 2 + (x >= pw / 2))][size_t(plane)]);
        }
    }
}

QString currentScreenImage()
{
    std::lock_guard<std::mutex> lock(g_screenLock);
    return g_screenImage;
}

void showScreenImage(const QString &path)
{
    {
        std::lock_guard<std::mutex> lock(g_screenLock);
        g_screenImage = path;
    }
    event(QStringLiteral("screenImage"), {{QStringLiteral("path"), path}});
}

// A PNG as the encoder's planes (BT.601, limited range, as phones encode),
// scaled to the frame; empty planes when the file cannot be read.
struct ScreenPlanes
{
    QString path;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, u, v;
};

void loadScreenPlanes(ScreenPlanes &planes, const QString &path, int width, int height)
{
    planes.path = path;
    planes.width = width;
    planes.height = height;
    planes.y.clear();
    planes.u.clear();
    planes.v.clear();
    const QImage image = QImage(path).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB888);
    if (image.isNull())
        return;
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    planes.y.resize(size_t(width) * size_t(height));
    planes.u.assign(size_t(cw) * size_t(ch), 128);
    planes.v.assign(size_t(cw) * size_t(ch), 128);
    for (int row = 0; row < height; ++row) {
        const uchar *rgb = image.constScanLine(row);
        for (int x = 0; x < width; ++x) {
            const int r = rgb[3 * x], g = rgb[3 * x + 1], b = rgb[3 * x + 2];
            planes.y[size_t(row) * size_t(width) + size_t(x)] = uint8_t(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8));
            if (row % 2 == 0 && x % 2 == 0) {
                const size_t at = size_t(row / 2) * size_t(cw) + size_t(x / 2);
                planes.u[at] = uint8_t(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8));
                planes.v[at] = uint8_t(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8));
            }
        }
    }
}

// Paints the screen's PNG; false when there is none to paint.
bool paintScreenImage(AVFrame *frame, ScreenPlanes &planes)
{
    const QString path = currentScreenImage();
    if (path.isEmpty())
        return false;
    if (planes.path != path || planes.width != frame->width || planes.height != frame->height)
        loadScreenPlanes(planes, path, frame->width, frame->height);
    if (planes.y.empty())
        return false;
    const int cw = (frame->width + 1) / 2;
    const int ch = (frame->height + 1) / 2;
    for (int row = 0; row < frame->height; ++row)
        std::memcpy(frame->data[0] + row * frame->linesize[0], planes.y.data() + size_t(row) * size_t(frame->width),
                    size_t(frame->width));
    for (int row = 0; row < ch; ++row) {
        std::memcpy(frame->data[1] + row * frame->linesize[1], planes.u.data() + size_t(row) * size_t(cw), size_t(cw));
        std::memcpy(frame->data[2] + row * frame->linesize[2], planes.v.data() + size_t(row) * size_t(cw), size_t(cw));
    }
    return true;
}

// A touch DOWN at (x, y) of a w x h picture, as a button on the screen sees it.
void touchDown(std::uint32_t x, std::uint32_t y, std::uint16_t w, std::uint16_t h)
{
    if (w == 0 || h == 0)
        return;
    const double phoneX = double(x) * behaviourInt("screenWidth", 1080) / w;
    const double phoneY = double(y) * behaviourInt("screenHeight", 2400) / h;
    for (const QJsonValue &rule : g_options.behaviour.value(QStringLiteral("onTouch")).toArray()) {
        const QJsonArray rect = rule.toObject().value(QStringLiteral("rect")).toArray();
        if (rect.size() != 4)
            continue;
        const double left = rect.at(0).toDouble(), top = rect.at(1).toDouble();
        if (phoneX >= left && phoneX < left + rect.at(2).toDouble() && phoneY >= top
            && phoneY < top + rect.at(3).toDouble()) {
            showScreenImage(rule.toObject().value(QStringLiteral("screenImage")).toString());
            return;
        }
    }
}

// A stream thread waits here while a "stall" command holds it.
void waitOutStall()
{
    std::this_thread::sleep_until(Clock::time_point(Clock::duration(g_stallEnd.load())));
}

std::uint64_t microsSinceStreamStart(Clock::time_point at)
{
    return std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(at - g_streamStart).count());
}

void streamVideo()
{
    VideoSize size = videoSize();
    const int maxFps = intOption(QStringLiteral("max_fps"), 0);
    const int fps = maxFps > 0 ? std::min(maxFps, 60) : 30;
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width;
    frame->height = size.height;
    av_frame_get_buffer(frame, 0);
    AVPacket *packet = av_packet_alloc();
    const auto frameDuration = std::chrono::microseconds(1000000 / fps);
    std::array<std::array<int, 3>, 4> quadrants{};
    const bool still = stillPicture(quadrants);
    ScreenPlanes screen;
    QString sentScreenImage;
    auto next = Clock::now();
    for (int index = 0;; ++index) {
        if (g_rotate.exchange(false)) {
            std::swap(size.width, size.height);
            av_frame_free(&frame);
            frame = av_frame_alloc();
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = size.width;
            frame->height = size.height;
            av_frame_get_buffer(frame, 0);
            event(QStringLiteral("rotated"), {{QStringLiteral("width"), size.width}, {QStringLiteral("height"), size.height}});
        }
        AVCodecContext *encoder = openVideoEncoder(size, fps);
        if (!encoder) {
            printLine(QStringLiteral("[server] ERROR: Could not open the video encoder"));
            finish(1);
        }
        // A (re)started encoder begins with its parameter sets.
        if (!writePacket(g_videoFd, kPacketFlagConfig, encoder->extradata, size_t(encoder->extradata_size)))
            finish(0);
        g_resetVideo = false;
        if (index == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(behaviourInt("firstFrameDelayMs", 0)));
            next = Clock::now();
        }
        const int framesPerStart = behaviourInt("videoFrames", 0);
        int framesThisStart = 0;
        while (!g_resetVideo) {
            if (framesPerStart > 0 && framesThisStart >= framesPerStart) {
                // A still screen: a phone's encoder sends nothing new.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                next = Clock::now();
                continue;
            }
            ++framesThisStart;
            // A frame is stamped with the moment it was due, as a phone
            // stamps its capture time, so times rise by a frame at least.
            // Frames a busy machine could not make in time are skipped, as a
            // phone's screen capture skips them.
            std::this_thread::sleep_until(next);
            waitOutStall();
            const Clock::time_point due = next;
            next = std::max(next + frameDuration, Clock::now());
            av_frame_make_writable(frame);
            const bool screenImageShown = paintScreenImage(frame, screen);
            if (!screenImageShown) {
                if (still)
                    paintStill(frame, quadrants);
                else
                    paintFrame(frame, index);
            }
            ++index;
            frame->pts = std::int64_t(microsSinceStreamStart(due));
            if (avcodec_send_frame(encoder, frame) < 0)
                finish(1);
            while (avcodec_receive_packet(encoder, packet) == 0) {
                std::uint64_t header = std::uint64_t(packet->pts) & kPacketPtsMask;
                if (packet->flags & AV_PKT_FLAG_KEY)
                    header |= kPacketFlagKeyFrame;
                const bool written = writePacket(g_videoFd, header, packet->data, size_t(packet->size));
                av_packet_unref(packet);
                if (!written)
                    finish(0); // the desktop closed the stream
            }
            // The first frame of a new screen image has left: when, for
            // measuring how long it takes to reach the desktop's screen.
            if (screenImageShown && screen.path != sentScreenImage) {
                sentScreenImage = screen.path;
                event(QStringLiteral("screenImageSent"),
                      {{QStringLiteral("path"), sentScreenImage}, {QStringLiteral("atMs"), monotonicMs()}});
            }
        }
        avcodec_free_context(&encoder);
        event(QStringLiteral("videoReset"));
    }
}

// ---- Audio

struct AudioCodec
{
    QString name;
    std::uint32_t id;
    const char *encoders[2];
};

const AudioCodec kAudioCodecs[] = {
    {QStringLiteral("opus"), kCodecOpus, {"libopus", "opus"}},
    {QStringLiteral("aac"), kCodecAac, {"aac", nullptr}},
    {QStringLiteral("flac"), kCodecFlac, {"flac", nullptr}},
    {QStringLiteral("raw"), kCodecRaw, {nullptr, nullptr}},
};

constexpr int kSampleRate = 48000;

double toneSample(std::int64_t sample, int channel)
{
    const double frequency = channel == 0 ? 440.0 : 660.0;
    return 0.3 * std::sin(2.0 * M_PI * frequency * double(sample) / kSampleRate);
}

void fillTone(AVFrame *frame, std::int64_t firstSample)
{
    const auto format = AVSampleFormat(frame->format);
    for (int i = 0; i < frame->nb_samples; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double value = toneSample(firstSample + i, c);
            switch (format) {
            case AV_SAMPLE_FMT_S16:
                reinterpret_cast<int16_t *>(frame->data[0])[i * 2 + c] = int16_t(value * 32767);
                break;
            case AV_SAMPLE_FMT_S16P:
                reinterpret_cast<int16_t *>(frame->data[c])[i] = int16_t(value * 32767);
                break;
            case AV_SAMPLE_FMT_S32:
                reinterpret_cast<int32_t *>(frame->data[0])[i * 2 + c] = int32_t(value * 2147483647.0);
                break;
            case AV_SAMPLE_FMT_FLTP:
                reinterpret_cast<float *>(frame->data[c])[i] = float(value);
                break;
            default: // AV_SAMPLE_FMT_FLT
                reinterpret_cast<float *>(frame->data[0])[i * 2 + c] = float(value);
                break;
            }
        }
    }
}

AVCodecContext *openAudioEncoder(const AudioCodec &codec)
{
    for (const char *name : codec.encoders) {
        if (!name)
            continue;
        const AVCodec *encoder = avcodec_find_encoder_by_name(name);
        if (!encoder)
            continue;
        AVCodecContext *context = avcodec_alloc_context3(encoder);
        const void *formats = nullptr;
        int formatCount = 0;
        avcodec_get_supported_config(context, encoder, AV_CODEC_CONFIG_SAMPLE_FORMAT, 0, &formats, &formatCount);
        context->sample_fmt = formatCount > 0 ? static_cast<const AVSampleFormat *>(formats)[0] : AV_SAMPLE_FMT_S16;
        context->sample_rate = kSampleRate;
        const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&context->ch_layout, &stereo);
        context->bit_rate = 128000;
        context->time_base = {1, kSampleRate};
        context->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(context, encoder, nullptr) == 0)
            return context;
        avcodec_free_context(&context);
    }
    return nullptr;
}

void streamAudio(const AudioCodec &codec)
{
    AVCodecContext *encoder = nullptr;
    int frameSamples = 960;
    if (codec.encoders[0]) {
        encoder = openAudioEncoder(codec);
        if (!encoder) {
            printLine(QStringLiteral("[server] ERROR: Could not open the %1 audio encoder").arg(codec.name));
            return;
        }
        if (encoder->frame_size > 0)
            frameSamples = encoder->frame_size;
        if (encoder->extradata_size > 0
            && !writePacket(g_audioFd, kPacketFlagConfig, encoder->extradata, size_t(encoder->extradata_size)))
            finish(0);
    }
    AVFrame *frame = av_frame_alloc();
    frame->nb_samples = frameSamples;
    frame->format = encoder ? encoder->sample_fmt : AV_SAMPLE_FMT_S16;
    frame->sample_rate = kSampleRate;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&frame->ch_layout, &stereo);
    av_frame_get_buffer(frame, 0);
    AVPacket *packet = av_packet_alloc();
    const auto start = Clock::now();
    for (std::int64_t sample = 0;; sample += frameSamples) {
        const auto pts = std::chrono::microseconds(sample * 1000000 / kSampleRate);
        std::this_thread::sleep_until(start + pts);
        waitOutStall();
        av_frame_make_writable(frame);
        fillTone(frame, sample);
        // Packets are stamped with the time of their first sample, not of the
        // send: a busy machine sends late packets in a burst, and their
        // times still stay a frame apart.
        if (!encoder) {
            const std::uint64_t header = microsSinceStreamStart(start + pts) & kPacketPtsMask;
            if (!writePacket(g_audioFd, header, frame->data[0], size_t(frameSamples) * 4))
                finish(0);
            continue;
        }
        frame->pts = sample;
        if (avcodec_send_frame(encoder, frame) < 0)
            return;
        while (avcodec_receive_packet(encoder, packet) == 0) {
            // The encoder's own sample position; its priming samples may put
            // the first packet a little before the start.
            const auto at = start + std::chrono::microseconds(std::max<std::int64_t>(0, packet->pts) * 1000000 / kSampleRate);
            const std::uint64_t header = microsSinceStreamStart(std::max(at, g_streamStart)) & kPacketPtsMask;
            const bool written = writePacket(g_audioFd, header, packet->data, size_t(packet->size));
            av_packet_unref(packet);
            if (!written)
                finish(0);
        }
    }
}

// ---- Control

bool sendDeviceMessage(const std::string &bytes)
{
    std::lock_guard<std::mutex> lock(g_controlWriteLock);
    return g_controlFd >= 0 && writeAll(g_controlFd, bytes);
}

void sendClipboardText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::string message(1, char(ClipboardText));
    appendU32(message, std::uint32_t(utf8.size()));
    message.append(utf8.constData(), size_t(utf8.size()));
    sendDeviceMessage(message);
}

void sendClipboardAck(std::uint64_t sequence)
{
    std::string message(1, char(ClipboardAck));
    appendU64(message, sequence);
    sendDeviceMessage(message);
}

void recordControlMessage(const unsigned char *data, size_t length)
{
    QJsonObject record{{QStringLiteral("type"), int(data[0])},
                       {QStringLiteral("atMs"), monotonicMs()},
                       {QStringLiteral("name"), QLatin1String(controlTypeName(data[0]))},
                       {QStringLiteral("hex"), QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(data),
                                                                              qsizetype(length)).toHex())}};
    if (data[0] == InjectText)
        record.insert(QStringLiteral("text"), QString::fromUtf8(reinterpret_cast<const char *>(data + 5), qsizetype(length - 5)));
    if (data[0] == SetClipboard) {
        record.insert(QStringLiteral("sequence"), QString::number(readU64(data + 1)));
        record.insert(QStringLiteral("paste"), data[9] != 0);
        record.insert(QStringLiteral("text"), QString::fromUtf8(reinterpret_cast<const char *>(data + 14), qsizetype(length - 14)));
    }
    appendJsonLine(QStringLiteral("control.jsonl"), record);
}

void actOnControlMessage(const unsigned char *data, size_t length)
{
    switch (data[0]) {
    case ResetVideo:
        if (!g_options.behaviour.value(QStringLiteral("ignoreResetVideo")).toBool())
            g_resetVideo = true;
        break;
    case GetClipboard: {
        QString text;
        {
            std::lock_guard<std::mutex> lock(g_clipboardLock);
            text = g_clipboard;
        }
        sendClipboardText(text);
        break;
    }
    case InjectTouchEvent:
        // action 0 is DOWN; position and screen size follow the pointer id.
        if (data[1] == 0)
            touchDown(readU32(data + 10), readU32(data + 14), readU16(data + 18), readU16(data + 20));
        break;
    case SetClipboard: {
        {
            std::lock_guard<std::mutex> lock(g_clipboardLock);
            g_clipboard = QString::fromUtf8(reinterpret_cast<const char *>(data + 14), qsizetype(length - 14));
        }
        const std::uint64_t sequence = readU64(data + 1);
        if (sequence != 0 && behaviourString("clipboardAck", QString()) != QLatin1String("manual"))
            sendClipboardAck(sequence);
        break;
    }
    default:
        break;
    }
}

void readControl()
{
    std::string buffer;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(g_controlFd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The desktop ended the session.
            printLine(QStringLiteral("[server] INFO: Control connection closed"));
            finish(0);
        }
        buffer.append(chunk, size_t(n));
        for (;;) {
            const auto *data = reinterpret_cast<const unsigned char *>(buffer.data());
            const long length = controlMessageLength(data, buffer.size());
            if (length == 0)
                break;
            if (length < 0) {
                appendJsonLine(QStringLiteral("control.jsonl"),
                               {{QStringLiteral("type"), int(data[0])}, {QStringLiteral("malformed"), true}});
                printLine(QStringLiteral("[server] ERROR: Unknown control message type: %1").arg(int(data[0])));
                finish(1);
            }
            recordControlMessage(data, size_t(length));
            actOnControlMessage(data, size_t(length));
            buffer.erase(0, size_t(length));
        }
    }
}

// ---- Commands from the test

void runCommand(const QJsonObject &command)
{
    if (command.contains(QStringLiteral("clipboardText")))
        sendClipboardText(command.value(QStringLiteral("clipboardText")).toString());
    if (command.contains(QStringLiteral("clipboardAck")))
        sendClipboardAck(std::uint64_t(command.value(QStringLiteral("clipboardAck")).toInteger()));
    if (command.contains(QStringLiteral("rawControl"))) {
        const QByteArray bytes = QByteArray::fromHex(command.value(QStringLiteral("rawControl")).toString().toLatin1());
        sendDeviceMessage(bytes.toStdString());
    }
    if (command.contains(QStringLiteral("setClipboard"))) {
        const QString text = command.value(QStringLiteral("setClipboard")).toString();
        {
            std::lock_guard<std::mutex> lock(g_clipboardLock);
            g_clipboard = text;
        }
        if (boolOption(QStringLiteral("clipboard_autosync"), true))
            sendClipboardText(text);
    }
    if (command.contains(QStringLiteral("screenImage")))
        showScreenImage(command.value(QStringLiteral("screenImage")).toString());
    if (command.contains(QStringLiteral("output")))
        printLine(command.value(QStringLiteral("output")).toString());
    if (command.contains(QStringLiteral("stall"))) {
        const auto end = Clock::now() + std::chrono::milliseconds(command.value(QStringLiteral("stall")).toInt());
        g_stallEnd = end.time_since_epoch().count();
    }
    if (command.value(QStringLiteral("rotate")).toBool()) {
        g_rotate = true;
        g_resetVideo = true;
    }
    if (command.contains(QStringLiteral("closeSocket"))) {
        const QString which = command.value(QStringLiteral("closeSocket")).toString();
        const int fd = which == QLatin1String("video") ? g_videoFd : which == QLatin1String("audio") ? g_audioFd : g_controlFd;
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
    }
    if (command.contains(QStringLiteral("exit"))) {
        for (const QJsonValue &line : command.value(QStringLiteral("output")).toArray())
            printLine(line.toString());
        finish(command.value(QStringLiteral("exit")).toInt());
    }
}

QString commandsPath()
{
    return g_options.stateDir + QStringLiteral("/commands.jsonl");
}

// Commands written before this server started belong to an earlier run.
void watchCommands(qint64 offset)
{
    const QString path = commandsPath();
    QByteArray pending;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() <= offset)
            continue;
        file.seek(offset);
        const QByteArray data = file.readAll();
        offset += data.size();
        pending += data;
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            const QJsonObject command = QJsonDocument::fromJson(line).object();
            if (!command.isEmpty())
                runCommand(command);
        }
    }
}

// ---- Start-up

const QStringList kKnownOptions = {
    QStringLiteral("video_bit_rate"), QStringLiteral("audio_codec"), QStringLiteral("log_level"),
    QStringLiteral("max_size"), QStringLiteral("max_fps"), QStringLiteral("stay_awake"),
    QStringLiteral("scid"), QStringLiteral("video_codec_options"), QStringLiteral("control"),
    QStringLiteral("clipboard_autosync"), QStringLiteral("video"), QStringLiteral("audio"),
    QStringLiteral("gamepad"),
};

bool parseArguments(int argc, char **argv)
{
    int i = 1;
    for (; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--"))
            break;
        if (i + 1 >= argc)
            return false;
        const QString value = QString::fromLocal8Bit(argv[++i]);
        if (argument == QLatin1String("--port"))
            g_options.port = quint16(value.toUInt());
        else if (argument == QLatin1String("--state"))
            g_options.stateDir = value;
        else if (argument == QLatin1String("--behaviour"))
            g_options.behaviour = QJsonDocument::fromJson(value.toUtf8()).object();
        else
            return false;
    }
    ++i;
    if (i < argc && QLatin1String(argv[i]) == QLatin1String(kServerMainClass))
        ++i;
    if (i >= argc)
        return false;
    g_options.version = QString::fromLocal8Bit(argv[i++]);
    for (; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            printLine(QStringLiteral("[server] ERROR: Invalid server option: %1").arg(argument));
            finish(1);
        }
        const QString key = argument.left(equals);
        if (!kKnownOptions.contains(key)) {
            printLine(QStringLiteral("[server] ERROR: Unknown server option: %1").arg(key));
            finish(1);
        }
        g_options.server.insert(key, argument.mid(equals + 1));
    }
    return true;
}

void sendVideoHeader()
{
    const VideoSize size = videoSize();
    std::string header(kDeviceNameSize, '\0');
    const QByteArray name = behaviourString("deviceName", QStringLiteral("Korvan Fake Phone")).toUtf8();
    std::memcpy(header.data(), name.constData(), std::min<size_t>(size_t(name.size()), kDeviceNameSize));
    appendU32(header, kCodecH264);
    appendU32(header, std::uint32_t(size.width));
    appendU32(header, std::uint32_t(size.height));
    if (!writeAll(g_videoFd, header))
        finish(0);
}

[[noreturn]] void connectionFailed(const char *what)
{
    printLine(QStringLiteral("[server] ERROR: Could not connect the %1 socket: Connection refused").arg(QLatin1String(what)));
    finish(1);
}

void openExtraConnections(int count)
{
    for (int i = 0; i < count; ++i) {
        const int fd = connectToDesktop();
        if (fd < 0) {
            event(QStringLiteral("extraConnection"), {{QStringLiteral("refused"), true}});
            continue;
        }
        // The desktop should close a connection it did not ask for.
        timeval timeout{3, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        // A connection still waiting in the listener's queue is reset when
        // the listener closes.
        const bool closed = n == 0 || (n < 0 && (errno == ECONNRESET || errno == EPIPE));
        event(QStringLiteral("extraConnection"), {{QStringLiteral("closedByPeer"), closed}});
        ::close(fd);
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (!parseArguments(argc, argv) || g_options.port == 0) {
        std::fprintf(stderr, "usage: fake_scrcpy_server --port P [--state DIR] [--behaviour JSON] -- "
                             "com.genymobile.scrcpy.Server 3.3.4 key=value...\n");
        return 2;
    }
    if (!g_options.stateDir.isEmpty())
        std::snprintf(g_eventsPath, sizeof g_eventsPath, "%s/events.jsonl",
                      QFile::encodeName(g_options.stateDir).constData());
    std::signal(SIGTERM, onTerminate);
    QJsonObject started{{QStringLiteral("version"), g_options.version}};
    QJsonObject serverOptions;
    for (auto it = g_options.server.cbegin(); it != g_options.server.cend(); ++it)
        serverOptions.insert(it.key(), it.value());
    started.insert(QStringLiteral("options"), serverOptions);
    started.insert(QStringLiteral("pid"), int(::getpid()));
    event(QStringLiteral("started"), started);

    if (g_options.version != QLatin1String(kServerVersion)) {
        printLine(QStringLiteral("[server] ERROR: The server version (%1) does not match the client (%2)")
                      .arg(QLatin1String(kServerVersion), g_options.version));
        finish(1);
    }
    const qint64 commandsOffset = g_options.stateDir.isEmpty() ? 0 : QFileInfo(commandsPath()).size();
    av_log_set_level(AV_LOG_ERROR);
    {
        std::lock_guard<std::mutex> lock(g_clipboardLock);
        g_clipboard = g_options.behaviour.value(QStringLiteral("clipboard")).toString();
    }
    {
        std::lock_guard<std::mutex> lock(g_screenLock);
        g_screenImage = g_options.behaviour.value(QStringLiteral("screenImage")).toString();
    }
    const bool video = boolOption(QStringLiteral("video"), true);
    const bool audio = boolOption(QStringLiteral("audio"), true);
    const bool holdControl = g_options.behaviour.value(QStringLiteral("holdControl")).toBool();
    const bool control = boolOption(QStringLiteral("control"), true) && !holdControl;
    const bool codecOptions = g_options.server.contains(QStringLiteral("video_codec_options"));

    const QString audioCodecName = g_options.server.value(QStringLiteral("audio_codec"), QStringLiteral("opus"));
    const AudioCodec *audioCodec = nullptr;
    for (const AudioCodec &candidate : kAudioCodecs) {
        if (candidate.name == audioCodecName)
            audioCodec = &candidate;
    }
    if (audio && !audioCodec) {
        printLine(QStringLiteral("[server] ERROR: Unsupported audio codec: %1").arg(audioCodecName));
        finish(1);
    }

    printLine(QStringLiteral("[server] INFO: Device: [Korvan] %1 (Android 14)")
                  .arg(behaviourString("deviceName", QStringLiteral("Korvan Fake Phone"))));

    // One connection per enabled stream, always in this order.
    if (video && (g_videoFd = connectToDesktop()) < 0)
        connectionFailed("video");
    if (audio && (g_audioFd = connectToDesktop()) < 0)
        connectionFailed("audio");
    if (control && (g_controlFd = connectToDesktop()) < 0)
        connectionFailed("control");
    event(QStringLiteral("connected"), {{QStringLiteral("video"), video}, {QStringLiteral("audio"), audio},
                                         {QStringLiteral("control"), control}, {QStringLiteral("controlHeld"), holdControl}});
    g_streamStart = Clock::now();

    if (video) {
        // The encoder is chosen and named while it is configured, before its
        // stream begins.
        const QString configured = behaviourString("videoEncoder", QStringLiteral("c2.korvan.avc.encoder"));
        const QString encoder = codecOptions ? configured : behaviourString("defaultVideoEncoder", configured);
        printLine(QStringLiteral("[server] INFO: Using video encoder: '%1'").arg(encoder));
        sendVideoHeader();
    }
    for (const QJsonValue &line : g_options.behaviour.value(QStringLiteral("outputLines")).toArray())
        printLine(line.toString());

    if (codecOptions && g_options.behaviour.value(QStringLiteral("crashOnCodecOptions")).toBool()) {
        // The encoder rejects the codec options deep in native code.
        std::this_thread::sleep_for(std::chrono::milliseconds(behaviourInt("crashDelayMs", 300)));
        printLine(QStringLiteral("*** stack corruption detected ***: terminated"));
        printLine(QStringLiteral("Aborted"));
        finish(134);
    }

    if (audio) {
        const std::uint32_t id = audioCodec->id;
        std::string header;
        appendU32(header, id);
        if (!writeAll(g_audioFd, header))
            finish(0);
        std::thread(streamAudio, *audioCodec).detach();
    }
    if (video)
        std::thread(streamVideo).detach();
    if (control)
        std::thread(readControl).detach();
    if (!g_options.stateDir.isEmpty())
        std::thread(watchCommands, commandsOffset).detach();

    const int extra = behaviourInt("extraConnections", 0);
    if (extra > 0)
        std::thread(openExtraConnections, extra).detach();

    const int exitAfterMs = behaviourInt("exitAfterMs", -1);
    if (exitAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(exitAfterMs));
        for (const QJsonValue &line : g_options.behaviour.value(QStringLiteral("exitOutput")).toArray())
            printLine(line.toString());
        finish(behaviourInt("exitCode", 0));
    }
    for (;;)
        ::pause();
}
