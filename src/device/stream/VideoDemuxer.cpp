#include "device/stream/VideoDemuxer.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/stream/FfmpegText.h"
#include "device/stream/StreamOwner.h"
#include "device/stream/StreamReading.h"
#include "device/stream/VideoDecoder.h"

#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <memory>
#include <optional>
#include <utility>

using namespace ScrcpyStream;

VideoDemuxer::VideoDemuxer(QTcpSocket *socket, StreamRecorder *recorder, VideoDecoder *decoder,
                           StreamOwner *device)
    : m_socket(socket)
    , m_recorder(recorder)
    , m_decoder(decoder)
    , m_device(device)
{
    m_backlogLogTimer.start();
    if (socket) {
        // Qt's own buffer is bounded too, so a reader that falls behind leaves
        // the rest in the connection and the phone waits.
        socket->setReadBufferSize(kVideoBufferCap);
        connect(socket, &QTcpSocket::readyRead, this, &VideoDemuxer::read);
    }
}

VideoDemuxer::~VideoDemuxer()
{
    AVCodecContext *context = m_codecContext.exchange(nullptr);
    // The decoder, deleted on its thread before this, last used it there.
    if (context)
        acceptHandOver(context);
    avcodec_free_context(&context);
}

QString VideoDemuxer::serial() const
{
    return m_device ? m_device->adbConnectionSerial() : QString();
}

void VideoDemuxer::stop()
{
    m_stopped = true;
    m_drainScheduled = false;
    if (m_socket)
        disconnect(m_socket, &QTcpSocket::readyRead, this, &VideoDemuxer::read);
}

void VideoDemuxer::warnWhenHeldBack()
{
    if (m_capWarned || !m_socket)
        return;
    const qint64 cap = m_socket->readBufferSize();
    if (cap > 0 && m_socket->bytesAvailable() >= cap) {
        qWarning().noquote() << "VideoDemuxer: receive buffer full; holding back the connection"
                             << logField("serial=", serial()) << logField("bufferSize=", m_socket->bytesAvailable());
        m_capWarned = true;
    }
}

void VideoDemuxer::read()
{
    if (m_stopped || !m_socket)
        return;
    if (!m_handshakeDone) {
        // Only the header's own bytes: what follows it is read packet by packet.
        const qint64 wanted = qMin<qint64>(m_socket->bytesAvailable(), kDeviceHeaderSize - m_buffer.size());
        if (wanted > 0) {
            char *target = m_buffer.reserveForWrite(qsizetype(wanted));
            const qint64 got = m_socket->read(target, wanted);
            m_buffer.commit(got > 0 ? qsizetype(got) : 0);
        }
        if (!consumeHandshake())
            return;
    }
    drainBufferedPackets();
}

bool VideoDemuxer::consumeHandshake()
{
    const std::optional<DeviceHeader> header = parseDeviceHeader(m_buffer.view());
    if (!header)
        return false;
    m_deviceName = header->deviceName;
    m_codecTag = header->codecTag;
    m_initialWidth = header->initialWidth;
    m_initialHeight = header->initialHeight;
    KV_DEBUG(logShare).noquote() << "scrcpy video handshake" << logField("serial=", serial())
                                 << logField("deviceName=", m_deviceName)
                                 << logField("codecTagHex=", QString::fromLatin1(m_codecTag.toHex()))
                                 << logField("codecTagText=", QString::fromLatin1(m_codecTag))
                                 << logField("initW=", m_initialWidth)
                                 << logField("initH=", m_initialHeight);
    m_buffer.consume(kDeviceHeaderSize);
    m_handshakeDone = 1;

    const QByteArray codecName = codecNameFromTag(m_codecTag);
    const AVCodec *codec = codecName.isEmpty() ? nullptr : avcodec_find_decoder_by_name(codecName.constData());
    if (!codec) {
        qWarning().noquote() << "VideoDemuxer::consumeHandshake codec not found" << logField("serial=", serial())
                             << logField("codec=", QString::fromLatin1(m_codecTag));
        return false;
    }
    AVCodecContext *context = avcodec_alloc_context3(codec);
    if (!context) {
        qWarning().noquote() << "VideoDemuxer::consumeHandshake alloc codec context failed"
                             << logField("serial=", serial());
        return false;
    }
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Slice threading, for one phone as for many: a picture leaves the
    // decoder as soon as its own slices are decoded, where frame threading
    // would hold back one picture per extra thread. Many phones are spread
    // over the cores by their decoders' own threads; a phone whose pictures
    // come in one slice leaves the extra threads idle.
    context->thread_count = videoDecoderThreadCount(QThread::idealThreadCount());
    context->thread_type = FF_THREAD_SLICE;
    if (m_codecTag == QByteArrayLiteral("h264")) {
        context->flags2 |= AV_CODEC_FLAG2_FAST | AV_CODEC_FLAG2_CHUNKS;
        context->skip_loop_filter = AVDISCARD_NONREF;
    }
    const int rc = avcodec_open2(context, codec, nullptr);
    // An unopened context is kept too: the decoder's sends then fail.
    m_codecContext.store(context, std::memory_order_release);
    if (rc < 0) {
        qWarning().noquote() << "VideoDemuxer::consumeHandshake open codec failed" << logField("serial=", serial())
                             << logField("codec=", QString::fromLatin1(m_codecTag))
                             << logField("initW=", m_initialWidth)
                             << logField("initH=", m_initialHeight)
                             << logField("error=", ffmpegErrorText(rc));
        return false;
    }
    return true;
}

VideoDemuxer::ReadStatus VideoDemuxer::readPacket()
{
    if (m_headerFilled < kPacketHeaderSize) {
        const qint64 got = m_socket->read(m_headerBytes + m_headerFilled, kPacketHeaderSize - m_headerFilled);
        if (got > 0)
            m_headerFilled += qsizetype(got);
        if (m_headerFilled < kPacketHeaderSize)
            return ReadStatus::NeedMore;
        m_header = parsePacketHeader(m_headerBytes);
        if (m_header.length == 0 || m_header.length > kMaxVideoPayload)
            return ReadStatus::InvalidLength;
        // Room for the zeroed padding FFmpeg's readers may touch past the
        // end, so the packet can hold these bytes as they are.
        m_payload = QByteArray(qsizetype(m_header.length) + AV_INPUT_BUFFER_PADDING_SIZE, Qt::Uninitialized);
        m_payloadFilled = 0;
    }
    const qsizetype length = qsizetype(m_header.length);
    const qint64 got = m_socket->read(m_payload.data() + m_payloadFilled, length - m_payloadFilled);
    if (got > 0)
        m_payloadFilled += qsizetype(got);
    if (m_payloadFilled < length)
        return ReadStatus::NeedMore;
    // Shortening keeps the allocation, so the padding room stays behind.
    m_payload.truncate(length);
    return ReadStatus::Packet;
}

void VideoDemuxer::handOn(QByteArray payload)
{
    std::optional<QByteArray> annexB = toAnnexB(payload);
    QByteArray bytes = annexB ? std::move(*annexB) : std::move(payload);
    AVPacket *packet = packetSharingBytes(bytes);
    if (!packet)
        return;

    packet->pts = m_header.config ? AV_NOPTS_VALUE : m_header.pts();
    packet->dts = packet->pts;
    if (m_header.keyFrame)
        packet->flags |= AV_PKT_FLAG_KEY;

    if (m_recorder)
        m_recorder->pushVideoPacket(packet);
    if (VideoDecoder *decoder = m_decoder.data()) {
        if (AVPacket *clone = av_packet_clone(packet)) {
            std::shared_ptr<AVPacket> shared(clone, [](AVPacket *p) { releasePacket(p); });
            announceHandOver(clone);
            QMetaObject::invokeMethod(
                decoder,
                [guard = QPointer<VideoDecoder>(decoder), shared]() {
                    acceptHandOver(shared.get());
                    if (guard)
                        guard->decodePacket(shared.get());
                },
                Qt::QueuedConnection);
        }
    }
    if (m_device)
        m_device->pushEncodedVideoToProviders(bytes, m_header.config, m_header.keyFrame, packet->pts);
    releasePacket(packet);
}

void VideoDemuxer::drainBufferedPackets()
{
    m_drainScheduled = false;
    if (m_stopped || !m_handshakeDone)
        return;

    QElapsedTimer stopwatch;
    stopwatch.start();
    int processed = 0;
    warnWhenHeldBack();
    while (processed < kDrainPacketBudget && m_socket) {
        const ReadStatus status = readPacket();
        if (status == ReadStatus::NeedMore)
            break;
        m_headerFilled = 0;
        if (status == ReadStatus::InvalidLength) {
            qWarning().noquote() << "VideoDemuxer::read invalid packet length" << logField("serial=", serial())
                                 << logField("len=", m_header.length)
                                 << logField("bufferSize=", m_socket->bytesAvailable());
            // A run of garbage headers yields to the event loop like packets do.
            if (stopwatch.nsecsElapsed() > kDrainTimeBudgetNs)
                break;
            continue;
        }
        m_payloadFilled = 0;
        handOn(std::exchange(m_payload, QByteArray()));
        ++processed;
        if (stopwatch.nsecsElapsed() > kDrainTimeBudgetNs)
            break;
    }

    // Bytes already in the socket's buffer raise no new readyRead.
    const qint64 waiting = m_socket ? m_socket->bytesAvailable() : 0;
    const bool hasMore = waiting > 0;
    if (!hasMore && processed < kDrainPacketBudget)
        return;

    if (m_backlogLogTimer.elapsed() >= kBacklogTraceIntervalMs) {
        KV_DEBUG(logShare).noquote() << "scrcpy video backlog" << logField("serial=", serial())
                                     << logField("processed=", processed)
                                     << logField("bufferSize=", waiting)
                                     << (hasMore ? QStringLiteral("hasMore=true") : QStringLiteral("hasMore=false"))
                                     << logField("elapsedMs=", stopwatch.elapsed());
        m_backlogLogTimer.restart();
    }
    if (hasMore && !m_stopped && !m_drainScheduled) {
        m_drainScheduled = true;
        QTimer::singleShot(0, this, [this]() { drainBufferedPackets(); });
    }
}
