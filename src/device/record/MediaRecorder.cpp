#include "device/record/MediaRecorder.h"

#include "device/record/H264ParameterSets.h"

#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/record/RecordingFileName.h"
#include "device/record/RecordingSource.h"
#include "device/record/RecordingTimeline.h"
#include "device/record/RecordingWatermark.h"
#include "device/scrcpy/ServerParams.h"
#include "device/stream/AudioDemuxer.h"
#include "device/stream/FfmpegText.h"
#include "device/stream/VideoDemuxer.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <mutex>

// What the recorder thread needs of a stream reader, taken on the main thread
// (where the readers live and may go away) when the packet is queued.
struct RecordingStreamSetup
{
    ~RecordingStreamSetup() { avcodec_parameters_free(&parameters); }

    bool readerPresent = false;
    AVCodecParameters *parameters = nullptr;
    // Video
    AVRational frameRate{0, 1};
    QSize frameSize;
    QSize handshake;
    QSize codecSize;
    // Audio
    int audioFrameSize = 0;
    int sampleRate = 0;
};

namespace {

constexpr qint64 kUnset = AV_NOPTS_VALUE;
constexpr AVRational kMicroseconds{1, 1'000'000};
constexpr int kExtradataPadding = 64;
constexpr char kReserveIndexSpace[] = "reserve_index_space";

std::shared_ptr<RecordingStreamSetup> captureVideoSetup(RecordingSource *device)
{
    auto setup = std::make_shared<RecordingStreamSetup>();
    setup->frameSize = device->frameSize();
    VideoDemuxer *demuxer = device->videoDemuxer();
    if (!demuxer)
        return setup;
    setup->readerPresent = true;
    setup->handshake = QSize(demuxer->initialWidth(), demuxer->initialHeight());
    if (const AVCodecContext *context = demuxer->codecContext()) {
        setup->parameters = avcodec_parameters_alloc();
        if (setup->parameters && avcodec_parameters_from_context(setup->parameters, context) < 0)
            avcodec_parameters_free(&setup->parameters);
        setup->frameRate = context->framerate;
        setup->codecSize = QSize(context->width, context->height);
    }
    return setup;
}

std::shared_ptr<RecordingStreamSetup> captureAudioSetup(RecordingSource *device)
{
    AudioDemuxer *demuxer = device->audioDemuxer();
    auto setup = std::make_shared<RecordingStreamSetup>();
    if (!demuxer)
        return setup;
    setup->readerPresent = true;
    if (const AVCodecContext *context = demuxer->codecContext()) {
        setup->parameters = avcodec_parameters_alloc();
        if (setup->parameters && avcodec_parameters_from_context(setup->parameters, context) < 0)
            avcodec_parameters_free(&setup->parameters);
        setup->audioFrameSize = context->frame_size;
        setup->sampleRate = context->sample_rate;
    }
    return setup;
}

void freePacket(AVPacket *&packet) { av_packet_free(&packet); }

// Drops a packet that cannot be written, saying why the first time.
void dropPacket(AVPacket *&packet, bool &warned, const char *why)
{
    if (!warned)
        qWarning() << why;
    warned = true;
    freePacket(packet);
}

// A packet whose payload is `prefix` followed by the packet's own bytes, with
// the packet's time stamps and flags.
AVPacket *withPrefix(const QByteArray &prefix, const AVPacket *packet)
{
    AVPacket *joined = av_packet_alloc();
    if (!joined || av_new_packet(joined, int(prefix.size()) + packet->size) < 0) {
        av_packet_free(&joined);
        return nullptr;
    }
    std::memcpy(joined->data, prefix.constData(), size_t(prefix.size()));
    if (packet->size > 0)
        std::memcpy(joined->data + prefix.size(), packet->data, size_t(packet->size));
    av_packet_copy_props(joined, packet);
    return joined;
}

} // namespace

// One recording: the snapshot taken at start and the state only the recorder
// thread touches.
struct RecordingRun
{
    ~RecordingRun()
    {
        av_packet_free(&heldVideo);
        av_packet_free(&loopVideo);
        av_packet_free(&loopAudio);
        av_packet_free(&headerConfig);
        closeOutput();
    }

    void closeOutput()
    {
        if (output) {
            if (output->pb && !(output->oformat->flags & AVFMT_NOFILE) && avio_closep(&output->pb) < 0)
                qWarning() << "Failed to close file";
            avformat_free_context(output);
            output = nullptr;
        }
    }

    // Taken on the main thread at start.
    QString folder;
    QString nickname;
    QString serial;
    bool videoOn = true;
    bool audioOn = false;

    AVFormatContext *output = nullptr;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    bool headerWritten = false;
    bool keyFrameSeen = false;
    bool videoStreamReady = false;
    bool audioStreamReady = false;
    bool audioFailureWarned = false;
    RecordingWatermark watermark;
    QDateTime clockOrigin;

    qint64 base = kUnset;
    qint64 lastVideoPts = kUnset;
    qint64 lastAudioPts = kUnset;
    AVPacket *heldVideo = nullptr;
    AVPacket *loopVideo = nullptr;
    std::shared_ptr<RecordingStreamSetup> loopVideoSetup;
    AVPacket *loopAudio = nullptr;
    qint64 videoClock = 0;
    qint64 previousVideoTime = kUnset;
    qint64 nominalVideoFrame = RecordingTimeline::kDefaultVideoFrameUs;
    qint64 audioClock = 0;
    qint64 previousAudioTime = kUnset;
    qint64 nominalAudioFrame = RecordingTimeline::kDefaultAudioFrameUs;
    // The parameter sets the frames being written refer to.
    QByteArray currentConfig;
    // Parameter sets of a configuration packet that came after the header
    // (the phone turned, or its encoder restarted): they go in front of the
    // next video packet.
    QByteArray pendingConfig;
    // The configuration the header is made from, when the first key frame comes.
    AVPacket *headerConfig = nullptr;
    std::shared_ptr<RecordingStreamSetup> headerConfigSetup;
    // The header is tried once: a failed attempt may leave streams behind.
    bool headerAttempted = false;
    bool unwritableFrameWarned = false;
};

namespace {

bool openOutput(RecordingRun &run, QString &path)
{
    if (!QDir().mkpath(run.folder))
        return false;
    path = RecordingFileName::filePath(run.folder, run.nickname, run.serial, QDateTime::currentDateTime());
    const QByteArray encodedPath = QFile::encodeName(path);
    int rc = avformat_alloc_output_context2(&run.output, nullptr, "matroska", encodedPath.constData());
    if (rc < 0 || !run.output) {
        qWarning().noquote() << "[Record] avformat_alloc_output_context2 failed" << logField("code=", rc)
                             << logField("error=", ffmpegErrorText(rc)) << logField("path=", path);
        run.output = nullptr;
        path.clear();
        return false;
    }
    rc = avio_open2(&run.output->pb, encodedPath.constData(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (rc < 0) {
        const char *protocol = avio_find_protocol_name(encodedPath.constData());
        qWarning().noquote() << "[Record] avio_open2 failed" << logField("code=", rc)
                             << logField("error=", ffmpegErrorText(rc)) << logField("path=", path)
                             << logField("protocol=", QString::fromLatin1(protocol ? protocol : ""));
        // A path FFmpeg reads as some other protocol: name the file protocol.
        const QByteArray fileUrl = "file:" + encodedPath;
        rc = avio_open2(&run.output->pb, fileUrl.constData(), AVIO_FLAG_WRITE, nullptr, nullptr);
        if (rc < 0) {
            qWarning().noquote() << "[Record] avio_open2 retry failed" << logField("code=", rc)
                                 << logField("error=", ffmpegErrorText(rc))
                                 << logField("path=", QString::fromLocal8Bit(fileUrl)) << logField("protocol=", QStringLiteral("file"));
            avformat_free_context(run.output);
            run.output = nullptr;
            path.clear();
            return false;
        }
    }
    return true;
}

bool writeToStream(RecordingRun &run, AVStream *stream, AVPacket *packet, bool video)
{
    if (!run.headerWritten) {
        qWarning() << "Header not written yet!";
        return false;
    }
    if (!run.output || !run.output->pb || !stream || !packet || !packet->data) {
        qWarning() << "Invalid parameters for write_packet";
        return false;
    }
    packet->stream_index = stream->index;
    if (packet->pts < 0)
        packet->pts = 0;
    if (packet->dts < 0)
        packet->dts = 0;
    if (packet->dts > packet->pts)
        packet->dts = packet->pts;
    av_packet_rescale_ts(packet, kMicroseconds, stream->time_base);
    qint64 &last = video ? run.lastVideoPts : run.lastAudioPts;
    if (last == kUnset || last < packet->pts) {
        last = packet->pts;
    } else {
        qWarning().noquote() << "⚠️ Fixing PTS non monotonically increasing in" << (video ? "VIDEO" : "AUDIO")
                             << "stream"
                             << "| Last PTS:" << last << "| Current PTS:" << packet->pts << "| Fixed to:" << last + 1;
        last = last + 1;
        packet->pts = last;
        packet->dts = last;
    }
    const int rc = av_interleaved_write_frame(run.output, packet);
    if (rc < 0) {
        qWarning().noquote() << "av_interleaved_write_frame failed:" << ffmpegErrorText(rc) << "(code:" << rc << ")";
        return false;
    }
    return true;
}

bool createAudioStream(RecordingRun &run, const RecordingStreamSetup *setup)
{
    // The parameters are checked before the stream is added: a stream left
    // without them would make the header, and so the whole file, fail.
    if (!setup || !setup->readerPresent)
        qWarning() << "MediaRecorder: 音频解复用器未初始化";
    if (!setup || !setup->parameters) {
        qWarning() << "Audio codec context is null";
        return false;
    }
    AVCodecParameters *parameters = avcodec_parameters_alloc();
    if (!parameters || avcodec_parameters_copy(parameters, setup->parameters) < 0) {
        avcodec_parameters_free(&parameters);
        qWarning() << "Failed to copy audio codec parameters";
        return false;
    }
    AVStream *stream = avformat_new_stream(run.output, nullptr);
    const int copied = stream ? avcodec_parameters_copy(stream->codecpar, parameters) : -1;
    avcodec_parameters_free(&parameters);
    if (!stream) {
        qWarning() << "Failed to create audio stream";
        return false;
    }
    if (copied < 0) {
        qWarning() << "Failed to copy audio codec parameters";
        return false;
    }
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_OPUS;
    stream->codecpar->sample_rate = 48000;
    av_channel_layout_uninit(&stream->codecpar->ch_layout);
    stream->codecpar->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    stream->codecpar->format = AV_SAMPLE_FMT_S16;
    stream->codecpar->codec_tag = 0;
    stream->time_base = kMicroseconds;
    run.audioStream = stream;
    run.nominalAudioFrame = RecordingTimeline::frameTimeFromSamples(setup->audioFrameSize, setup->sampleRate,
                                                                    RecordingTimeline::kDefaultAudioFrameUs);
    run.audioStreamReady = true;
    return true;
}

bool createVideoStream(RecordingRun &run, const RecordingStreamSetup *setup, const AVPacket *config)
{
    AVStream *stream = avformat_new_stream(run.output, nullptr);
    if (!stream) {
        qWarning() << "Failed to create video stream";
        run.closeOutput();
        return false;
    }
    if (!setup || !setup->readerPresent)
        qWarning() << "VideoRecorder: 视频解复用器未初始化";
    if (!setup || !setup->parameters) {
        qWarning() << "Codec context is null";
        return false;
    }
    if (avcodec_parameters_copy(stream->codecpar, setup->parameters) < 0) {
        qWarning() << "Failed to copy video codec parameters";
        run.closeOutput();
        return false;
    }
    run.clockOrigin = QDateTime::currentDateTime();
    const RecordingWatermark::Sizes sizes{setup->frameSize, setup->handshake, setup->codecSize};
    if (run.watermark.setUp(sizes, setup->parameters, config, run.clockOrigin)) {
        if (avcodec_parameters_from_context(stream->codecpar, run.watermark.encoder()) < 0) {
            qWarning() << "Failed to copy video codec parameters";
            run.watermark.release();
            return false;
        }
    } else {
        if (!config || config->size < 1) {
            qWarning() << "Invalid packet size for extradata:" << (config ? config->size : 0);
            return false;
        }
        auto *extradata = static_cast<uint8_t *>(av_mallocz(size_t(config->size) + kExtradataPadding));
        if (!extradata) {
            qWarning() << "Failed to allocate memory for extradata";
            return false;
        }
        std::memcpy(extradata, config->data, size_t(config->size));
        av_freep(&stream->codecpar->extradata);
        stream->codecpar->extradata = extradata;
        stream->codecpar->extradata_size = config->size;
        // The container needs the picture size, which the stream reader's
        // context has only once something decoded with it.
        if (stream->codecpar->width < 1 || stream->codecpar->height < 1) {
            QSize size = RecordingWatermark::chooseSize(sizes);
            if (!size.isValid())
                size = h264PictureSize(config->data, config->size);
            if (size.isValid()) {
                stream->codecpar->width = size.width();
                stream->codecpar->height = size.height();
            }
        }
    }
    AVRational rate = setup->frameRate;
    if (rate.num < 1 || rate.den < 1)
        rate = {30, 1};
    stream->avg_frame_rate = rate;
    stream->r_frame_rate = rate;
    stream->codecpar->codec_tag = 0;
    stream->time_base = kMicroseconds;
    run.videoStream = stream;
    run.nominalVideoFrame =
        RecordingTimeline::frameTimeFromRate(rate.num, rate.den, RecordingTimeline::kDefaultVideoFrameUs);
    run.videoStreamReady = true;
    return true;
}

void prepareStreamsAndHeader(RecordingRun &run, const RecordingStreamSetup *videoSetup,
                             const RecordingStreamSetup *audioSetup, const AVPacket *config)
{
    if (!run.output)
        return;
    if (!run.videoStreamReady && !createVideoStream(run, videoSetup, config)) {
        qWarning() << "Failed to initialize video stream";
        return;
    }
    if (!run.output)
        return;
    if (run.audioOn && !run.audioStreamReady)
        createAudioStream(run, audioSetup);
    AVDictionary *options = nullptr;
    av_dict_set(&options, kReserveIndexSpace, "0", 0);
    const int rc = avformat_write_header(run.output, &options);
    av_dict_free(&options);
    if (rc < 0) {
        qWarning().noquote() << "Failed to write MKV header:" << ffmpegErrorText(rc) << "(code:" << rc << ")";
        return;
    }
    run.headerWritten = true;
    if (config)
        run.currentConfig = QByteArray(reinterpret_cast<const char *>(config->data), config->size);
}

bool writeVideo(RecordingRun &run, AVPacket *packet)
{
    if (run.watermark.isOn()) {
        return run.watermark.writePacket(
            packet, [&run](AVPacket *encoded) { return writeToStream(run, run.videoStream, encoded, true); });
    }
    return writeToStream(run, run.videoStream, packet, true);
}

} // namespace

MediaRecorder::MediaRecorder(QObject *parent, RecordingSource *device)
    : QObject(parent)
    , m_device(device)
{
    m_keyFrameTimer.setInterval(kKeyFrameRequestIntervalMs);
    connect(&m_keyFrameTimer, &QTimer::timeout, this, &MediaRecorder::requestKeyFrame);
}

MediaRecorder::~MediaRecorder()
{
    stop();
    // The thread is joined before the queues and their lock go.
    joinFinishedThread();
    freeQueues();
    av_packet_free(&m_lastVideoConfig);
}

void MediaRecorder::freeQueues()
{
    std::unique_lock locker(m_mutex);
    freeQueuedPacketsLocked();
    m_audioSetup.reset();
}

void MediaRecorder::freeQueuedPacketsLocked()
{
    for (QueuedVideo &entry : m_videoQueue)
        freePacket(entry.packet);
    m_videoQueue.clear();
    m_videoQueueBytes = 0;
    for (AVPacket *&packet : m_audioQueue)
        freePacket(packet);
    m_audioQueue.clear();
}

void MediaRecorder::setQueueLimits(qsizetype videoPackets, qint64 videoBytes, qsizetype audioPackets)
{
    std::unique_lock locker(m_mutex);
    m_maxVideoPackets = std::max<qsizetype>(1, videoPackets);
    m_maxVideoBytes = std::max<qint64>(1, videoBytes);
    m_maxAudioPackets = std::max<qsizetype>(1, audioPackets);
}

QString MediaRecorder::lastOutputPath() const
{
    std::unique_lock locker(m_mutex);
    return m_outputPath;
}

void MediaRecorder::joinFinishedThread()
{
    if (!m_thread)
        return;
    m_thread->wait();
    {
        // Pairs with the thread's last release of the lock, for thread
        // checkers that do not see through QThread::wait.
        std::unique_lock locker(m_mutex);
    }
    delete m_thread;
    m_thread = nullptr;
    m_run.reset();
}

bool MediaRecorder::start()
{
    if (m_thread && !m_stopped.load()) {
        KV_DEBUG(logDevice) << "recording already runs";
        return false;
    }
    // A recording that was stopped may still be writing what it holds.
    joinFinishedThread();
    stopKeyFrameRequests();

    auto run = std::make_unique<RecordingRun>();
    run->folder = AppConfig::instance()->getVideoSavePath();
    run->nickname = m_device ? m_device->nickname() : QString();
    run->serial = m_device ? m_device->adbConnectionSerial() : QString();
    const ServerParams *params = m_device ? m_device->currentServerParams() : nullptr;
    run->videoOn = params ? params->video : true;
    run->audioOn = params ? params->audio() : false;
    // The phone's current configuration opens the file, so that its next key
    // frame can be written even when the configuration came before the start.
    QueuedVideo config;
    std::shared_ptr<RecordingStreamSetup> audioSetup;
    if (m_lastVideoConfig && m_device && m_device->videoDemuxer() && run->videoOn) {
        config.packet = av_packet_clone(m_lastVideoConfig);
        config.setup = captureVideoSetup(m_device);
        if (run->audioOn)
            audioSetup = captureAudioSetup(m_device);
    }
    {
        std::unique_lock locker(m_mutex);
        m_videoWaitsForKeyFrame = false;
        m_videoOverflowWarned = false;
        m_audioOverflowWarned = false;
        m_audioSetup = std::move(audioSetup);
        if (config.packet) {
            m_videoQueueBytes += config.packet->size;
            m_videoQueue.push_back(std::move(config));
        }
        m_stopped = false;
    }
    m_run = std::move(run);
    RecordingRun *runPointer = m_run.get();
    m_thread = QThread::create([this, runPointer]() {
        runRecording(runPointer);
        // The thread's last step: what it did is released under the lock that
        // joinFinishedThread() takes after the join.
        std::unique_lock locker(m_mutex);
    });
    m_thread->setObjectName(QStringLiteral("VideoRecorderThread"));
    connect(m_thread, &QThread::finished, this, [this]() {
        if (m_thread && m_thread->isFinished())
            joinFinishedThread();
    });
    m_thread->start(QThread::InheritPriority);
    requestKeyFrame();
    return true;
}

void MediaRecorder::stop()
{
    stopKeyFrameRequests();
    {
        std::unique_lock locker(m_mutex);
        if (m_stopped.load())
            return;
        m_stopped = true;
    }
    m_wake.notify_all();
    if (m_device)
        m_device->emitDeviceMessage(tr("Stop Recording"), QStringLiteral("info"), 2000);
}

void MediaRecorder::requestKeyFrame()
{
    bool keyFrameSeen = false;
    {
        std::unique_lock locker(m_mutex);
        keyFrameSeen = m_run && m_run->keyFrameSeen;
    }
    if (m_stopped.load() || keyFrameSeen) {
        stopKeyFrameRequests();
        return;
    }
    if (m_device)
        m_device->requestKeyFrame();
    const int before = m_keyFrameRequests++;
    if (before >= kMaxKeyFrameRequests - 1)
        m_keyFrameTimer.stop();
    else if (!m_keyFrameTimer.isActive())
        m_keyFrameTimer.start();
}

void MediaRecorder::stopKeyFrameRequests()
{
    m_keyFrameTimer.stop();
    m_keyFrameRequests = 0;
}

void MediaRecorder::postMessage(const QString &message, const QString &type, int timeoutMs)
{
    postActionMessage(message, type, timeoutMs, QString(), QString());
}

void MediaRecorder::postActionMessage(const QString &message, const QString &type, int timeoutMs,
                                      const QString &actionText, const QString &folderPath)
{
    {
        std::unique_lock locker(m_mutex);
        m_pendingMessages.push_back({message, type, timeoutMs, actionText, folderPath});
    }
    postToOwnThread("deliverMessages");
}

void MediaRecorder::postRecordingChanged() { postToOwnThread("isRecordingChanged"); }

void MediaRecorder::postToOwnThread(const char *method)
{
    // By name: the queued call then carries no functor made on this thread.
    QMetaObject::invokeMethod(this, method, Qt::QueuedConnection);
}

void MediaRecorder::deliverMessages()
{
    std::vector<PendingMessage> messages;
    {
        std::unique_lock locker(m_mutex);
        messages.swap(m_pendingMessages);
    }
    if (!m_device)
        return;
    for (const PendingMessage &m : messages) {
        if (m.actionText.isEmpty())
            m_device->emitDeviceMessage(m.text, m.type, m.timeoutMs);
        else
            m_device->emitDeviceActionMessage(m.text, m.type, m.timeoutMs, m.actionText, m.folderPath);
    }
}

void MediaRecorder::pushVideoPacket(const AVPacket *packet)
{
    if (!packet)
        return;
    const bool config = packet->pts == AV_NOPTS_VALUE;
    if (config) {
        av_packet_free(&m_lastVideoConfig);
        m_lastVideoConfig = av_packet_clone(packet);
    }
    if (m_stopped.load())
        return;
    const bool key = packet->flags & AV_PKT_FLAG_KEY;
    std::shared_ptr<RecordingStreamSetup> setup;
    if (config && m_device)
        setup = captureVideoSetup(m_device);
    std::shared_ptr<RecordingStreamSetup> audioSetup;
    if (config && m_device)
        audioSetup = captureAudioSetup(m_device);

    std::unique_lock locker(m_mutex);
    if (m_stopped.load())
        return;
    if (audioSetup && (!m_audioSetup || !m_audioSetup->parameters))
        m_audioSetup = audioSetup;
    if (!config) {
        if (m_videoWaitsForKeyFrame && !key)
            return;
        const bool full = qsizetype(m_videoQueue.size()) >= m_maxVideoPackets
            || m_videoQueueBytes + packet->size > m_maxVideoBytes;
        if (full) {
            if (!m_videoOverflowWarned) {
                qWarning().noquote() << "[Record] video backlog full; frames are dropped until the next key frame"
                                     << logField("queued=", qint64(m_videoQueue.size()))
                                     << logField("bytes=", m_videoQueueBytes);
                m_videoOverflowWarned = true;
            }
            m_videoWaitsForKeyFrame = true;
            return;
        }
        m_videoWaitsForKeyFrame = false;
    }
    AVPacket *copy = av_packet_clone(packet);
    if (!copy) {
        qWarning() << "Failed to clone video packet";
        return;
    }
    m_videoQueueBytes += copy->size;
    m_videoQueue.push_back({copy, std::move(setup)});
    m_wake.notify_all();
}

void MediaRecorder::pushAudioPacket(const AVPacket *packet)
{
    if (m_stopped.load() || !packet)
        return;
    const ServerParams *params = m_device ? m_device->currentServerParams() : nullptr;
    if (!params || !params->audio())
        return;
    std::shared_ptr<RecordingStreamSetup> setup;
    {
        std::unique_lock locker(m_mutex);
        if (!m_audioSetup || !m_audioSetup->parameters)
            setup = captureAudioSetup(m_device);
    }
    std::unique_lock locker(m_mutex);
    if (m_stopped.load())
        return;
    if (setup)
        m_audioSetup = setup;
    if (qsizetype(m_audioQueue.size()) >= m_maxAudioPackets) {
        if (!m_audioOverflowWarned) {
            qWarning().noquote() << "[Record] audio backlog full; the oldest audio is dropped"
                                 << logField("queued=", qint64(m_audioQueue.size()));
            m_audioOverflowWarned = true;
        }
        freePacket(m_audioQueue.front());
        m_audioQueue.pop_front();
    }
    AVPacket *copy = av_packet_clone(packet);
    if (!copy) {
        qWarning() << "Failed to clone audio packet";
        return;
    }
    m_audioQueue.push_back(copy);
    m_wake.notify_all();
}

void MediaRecorder::runRecording(RecordingRun *runPointer)
{
    RecordingRun &run = *runPointer;
    QString path;
    {
        std::unique_lock locker(m_mutex);
        if (!openOutput(run, path)) {
            locker.unlock();
            postMessage(tr("Record Failed"), QStringLiteral("error"), 5000);
            m_stopped = true;
            postToOwnThread("stopKeyFrameRequests");
            postRecordingChanged();
            return;
        }
        m_outputPath = path;
        run.videoClock = 0;
        run.previousVideoTime = kUnset;
        run.audioClock = 0;
        run.previousAudioTime = kUnset;
    }
    postRecordingChanged();
    postMessage(tr("Record Started"), QStringLiteral("success"), 8000);

    for (;;) {
        bool stopped = false;
        std::shared_ptr<RecordingStreamSetup> audioSetup;
        {
            std::unique_lock locker(m_mutex);
            const auto ready = [&]() {
                return (run.videoOn && !run.loopVideo && !m_videoQueue.empty())
                    || (run.audioOn && !run.loopAudio && !m_audioQueue.empty()) || m_stopped.load();
            };
            while (!ready())
                m_wake.wait(locker);
            if (run.videoOn && !run.loopVideo && !m_videoQueue.empty()) {
                QueuedVideo entry = std::move(m_videoQueue.front());
                m_videoQueue.pop_front();
                m_videoQueueBytes -= entry.packet->size;
                run.loopVideo = entry.packet;
                run.loopVideoSetup = std::move(entry.setup);
            }
            if (run.audioOn && !run.loopAudio && !m_audioQueue.empty()) {
                run.loopAudio = m_audioQueue.front();
                m_audioQueue.pop_front();
            }
            stopped = m_stopped.load();
            audioSetup = m_audioSetup;
        }
        if (stopped && !run.loopVideo && !run.loopAudio)
            break;

        if (AVPacket *video = run.loopVideo) {
            if (video->pts == AV_NOPTS_VALUE) {
                const QByteArray config(reinterpret_cast<const char *>(video->data), video->size);
                if (!run.headerWritten) {
                    // The file begins with the first key frame; the latest
                    // configuration waits for it.
                    av_packet_free(&run.headerConfig);
                    run.headerConfig = video;
                    run.headerConfigSetup = std::move(run.loopVideoSetup);
                    run.loopVideo = nullptr;
                    continue;
                }
                if (config != run.currentConfig) {
                    // The phone turned or restarted its encoder: the new
                    // parameter sets travel in front of the next frame, so the
                    // frames that follow stay decodable.
                    qWarning() << "⏭️ New video configuration during recording; carried in-band with the next frame";
                    run.pendingConfig = config;
                    run.currentConfig = config;
                }
                freePacket(run.loopVideo);
                run.loopVideoSetup.reset();
                continue;
            }
            const bool key = video->flags & AV_PKT_FLAG_KEY;
            if (!run.keyFrameSeen && !key) {
                freePacket(run.loopVideo);
                continue;
            }
            if (!run.headerWritten) {
                // The sound's stream is declared in the header, from the
                // parameters its reader has once sound flows: the first key
                // frame waits for the first sound packet.
                if (run.audioOn && !run.loopAudio && !stopped && audioSetup && audioSetup->readerPresent)
                    continue;
                if (run.headerConfig && !run.headerAttempted) {
                    run.headerAttempted = true;
                    prepareStreamsAndHeader(run, run.headerConfigSetup.get(), audioSetup.get(), run.headerConfig);
                }
                if (!run.headerWritten) {
                    // Without the parameter sets (or a file to hold them) no
                    // frame can be written.
                    dropPacket(run.loopVideo, run.unwritableFrameWarned,
                               "[Record] video frame without a written header; not recorded");
                    continue;
                }
            }
            if (key) {
                if (!run.keyFrameSeen) {
                    std::unique_lock locker(m_mutex);
                    run.keyFrameSeen = true;
                }
                postToOwnThread("stopKeyFrameRequests");
            }
            if (!run.pendingConfig.isEmpty()) {
                if (AVPacket *joined = withPrefix(run.pendingConfig, video)) {
                    av_packet_free(&run.loopVideo);
                    run.loopVideo = joined;
                }
                run.pendingConfig.clear();
            }
        }

        if (AVPacket *audio = run.loopAudio) {
            if (audio->pts == AV_NOPTS_VALUE) {
                freePacket(run.loopAudio);
            } else {
                if (!run.audioStreamReady && !run.headerWritten && run.output)
                    createAudioStream(run, audioSetup.get());
                if (!run.audioStreamReady) {
                    dropPacket(run.loopAudio, run.audioFailureWarned, "Failed to initialize audio stream");
                    continue;
                }
            }
        }

        // Sound that can no longer reach the file (its stream could not be
        // made before the header) does not hold the time line back.
        const bool audioCounts = run.audioOn && (run.audioStreamReady || !run.headerWritten);
        if (run.base == kUnset) {
            if (!audioCounts) {
                if (!run.loopVideo)
                    continue;
                run.base = run.loopVideo->pts;
            } else if (run.videoOn) {
                if (!run.loopVideo || !run.loopAudio) {
                    if (!stopped)
                        continue;
                    if (run.loopVideo) {
                        run.base = run.loopVideo->pts;
                    } else {
                        freePacket(run.loopAudio);
                        break;
                    }
                } else {
                    run.base = std::min(run.loopVideo->pts, run.loopAudio->pts);
                }
            } else {
                if (!run.loopAudio)
                    continue;
                run.base = run.loopAudio->pts;
            }
        }

        if (run.loopVideo && run.keyFrameSeen) {
            AVPacket *video = run.loopVideo;
            run.loopVideo = nullptr;
            const qint64 relative = video->pts - run.base;
            const qint64 previous = run.previousVideoTime;
            run.previousVideoTime = relative;
            if (run.heldVideo) {
                const qint64 duration = RecordingTimeline::packetDuration(
                    previous != kUnset, previous != kUnset ? relative - previous : 0, run.nominalVideoFrame,
                    RecordingTimeline::kVideoGapFrames);
                run.heldVideo->duration = duration;
                if (!writeVideo(run, run.heldVideo))
                    qWarning() << "❌ Failed to write video packet";
                // The time line goes on across a failed write, and the new
                // packet is kept: later frames may refer to it.
                run.videoClock += duration;
                av_packet_free(&run.heldVideo);
            } else {
                run.videoClock = 0;
            }
            video->pts = run.videoClock;
            video->dts = run.videoClock;
            run.heldVideo = video;
        }

        if (run.loopAudio && run.audioStreamReady && run.base != kUnset) {
            AVPacket *audio = run.loopAudio;
            run.loopAudio = nullptr;
            const qint64 relative = audio->pts - run.base;
            const bool gapKnown = run.previousAudioTime != kUnset;
            const qint64 gap = gapKnown ? relative - run.previousAudioTime : 0;
            run.previousAudioTime = relative;
            const qint64 duration = RecordingTimeline::packetDuration(gapKnown, gap, run.nominalAudioFrame,
                                                                      RecordingTimeline::kAudioGapFrames);
            audio->pts = run.audioClock;
            audio->dts = run.audioClock;
            audio->duration = duration;
            if (!writeToStream(run, run.audioStream, audio, false))
                qWarning() << "Failed to write audio packet";
            run.audioClock += duration;
            av_packet_free(&audio);
        }
    }

    // Finalising.
    if (run.heldVideo) {
        run.heldVideo->duration = RecordingTimeline::kLastVideoPacketUs;
        if (!writeVideo(run, run.heldVideo))
            qWarning() << "Could not record last video packet";
        av_packet_free(&run.heldVideo);
    }
    if (run.watermark.isOn())
        run.watermark.drain([&run](AVPacket *encoded) { return writeToStream(run, run.videoStream, encoded, true); });
    av_packet_free(&run.loopVideo);
    av_packet_free(&run.loopAudio);
    if (run.output && run.headerWritten) {
        av_interleaved_write_frame(run.output, nullptr);
        const int rc = av_write_trailer(run.output);
        if (rc < 0)
            qWarning().noquote() << "Failed to write MKV trailer:" << ffmpegErrorText(rc);
    }
    postActionMessage(tr("Record Stopped"), QStringLiteral("success"), 8000, tr("Open Folder"),
                      QFileInfo(path).absolutePath());

    // Clean-up.
    postToOwnThread("stopKeyFrameRequests");
    {
        std::unique_lock locker(m_mutex);
        freeQueuedPacketsLocked();
        run.videoStreamReady = false;
        run.audioStreamReady = false;
        run.headerWritten = false;
        run.keyFrameSeen = false;
        run.watermark.release();
        run.videoStream = nullptr;
        run.audioStream = nullptr;
        run.closeOutput();
        m_stopped = true;
    }
    postRecordingChanged();
}
