#include "StreamTestSupport.h"

#include "device/stream/VideoDecoder.h"
#include "device/stream/VideoDemuxer.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QtEndian>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

namespace StreamTest {

namespace {

void appendU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendU64(QByteArray &out, quint64 value)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    out.append(bytes, 8);
}

SeenPacket seen(const AVPacket *packet)
{
    return {QByteArray(reinterpret_cast<const char *>(packet->data), packet->size), packet->pts, packet->dts,
            (packet->flags & AV_PKT_FLAG_KEY) != 0};
}

} // namespace

QByteArray deviceHeader(const QByteArray &name, quint32 codecId, quint32 width, quint32 height)
{
    QByteArray out = name.left(64);
    out.append(64 - out.size(), '\0');
    appendU32(out, codecId);
    appendU32(out, width);
    appendU32(out, height);
    return out;
}

QByteArray packetWithLength(quint64 flagsAndPts, quint32 length, const QByteArray &payload)
{
    QByteArray out;
    appendU64(out, flagsAndPts);
    appendU32(out, length);
    return out + payload;
}

QByteArray packet(quint64 flagsAndPts, const QByteArray &payload)
{
    return packetWithLength(flagsAndPts, quint32(payload.size()), payload);
}

bool SocketPair::open()
{
    if (!server.listen(QHostAddress::LocalHost))
        return false;
    phone = std::make_unique<QTcpSocket>();
    phone->connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!phone->waitForConnected(5000) || !server.waitForNewConnection(5000))
        return false;
    desktop = server.nextPendingConnection();
    return desktop != nullptr;
}

bool SocketPair::deliverAll(const QByteArray &bytes, int timeoutMs)
{
    const qint64 target = desktop->bytesAvailable() + bytes.size();
    phone->write(bytes);
    QDeadlineTimer deadline(timeoutMs);
    while (desktop->bytesAvailable() < target && !deadline.hasExpired()) {
        phone->waitForBytesWritten(10);
        desktop->waitForReadyRead(10);
    }
    return desktop->bytesAvailable() >= target;
}

void RecordingRecorder::pushVideoPacket(const AVPacket *p)
{
    video.append(seen(p));
    if (onPacket)
        onPacket();
}

void RecordingRecorder::pushAudioPacket(const AVPacket *p)
{
    audio.append(seen(p));
    if (onPacket)
        onPacket();
}

DecodingSession::DecodingSession() = default;

DecodingSession::~DecodingSession()
{
    stop();
}

void DecodingSession::start(QTcpSocket *videoSocket)
{
    thread.setObjectName(QStringLiteral("VideoDecodeThread-%1").arg(owner.adbConnectionSerial()));
    decoder = new VideoDecoder(&owner);
    QObject::connect(decoder, &VideoDecoder::frameDeliveryRequested, &context, [this]() {
        if (takeFrames)
            takeOne();
    }, Qt::QueuedConnection);
    demuxer = std::make_unique<VideoDemuxer>(videoSocket, nullptr, decoder, &owner);
    decoder->setDemuxer(demuxer.get());
    decoder->moveToThread(&thread);
    thread.start();
}

void DecodingSession::takeOne()
{
    // A delivery request may still be queued when the decoder is gone.
    if (!decoder)
        return;
    AVFrame *frame = decoder->takePendingFrame();
    if (!frame)
        return;
    sizes.append(QSize(frame->width, frame->height));
    deliveredPts.append(frame->pts);
    if (onTaken)
        onTaken(frame);
    av_frame_free(&frame);
}

void DecodingSession::stop()
{
    if (!decoder)
        return;
    demuxer->stop();
    VideoDecoder *d = decoder;
    QMetaObject::invokeMethod(d, [d]() { d->setStopped(true); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(d, [d]() { delete d; }, Qt::BlockingQueuedConnection);
    decoder = nullptr;
    demuxer.reset();
    thread.quit();
    thread.wait();
}

StandInPhone::~StandInPhone()
{
    stop();
}

QString StandInPhone::serverProgram()
{
    return QStringLiteral(KORVAN_FAKE_SCRCPY_SERVER);
}

bool StandInPhone::start(const Options &options)
{
    if (!m_server.listen(QHostAddress::LocalHost)) {
        m_error = m_server.errorString();
        return false;
    }
    const QJsonObject behaviour{{QStringLiteral("screenWidth"), options.screenWidth},
                                {QStringLiteral("screenHeight"), options.screenHeight}};
    QStringList arguments{QStringLiteral("--port"), QString::number(m_server.serverPort()),
                          QStringLiteral("--behaviour"),
                          QString::fromUtf8(QJsonDocument(behaviour).toJson(QJsonDocument::Compact)),
                          QStringLiteral("--"), QStringLiteral("com.genymobile.scrcpy.Server"), QStringLiteral("3.3.4"),
                          QStringLiteral("video=%1").arg(options.video ? u"true" : u"false"),
                          QStringLiteral("audio=%1").arg(options.audio ? u"true" : u"false"),
                          QStringLiteral("control=false"), QStringLiteral("max_fps=%1").arg(options.maxFps),
                          QStringLiteral("audio_codec=%1").arg(options.audioCodec)};
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(serverProgram(), arguments);
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    auto accept = [this]() -> QTcpSocket * {
        if (!m_server.hasPendingConnections() && !m_server.waitForNewConnection(10000))
            return nullptr;
        return m_server.nextPendingConnection();
    };
    if (options.video && !(m_video = accept())) {
        m_error = QStringLiteral("no video connection");
        return false;
    }
    if (options.audio && !(m_audio = accept())) {
        m_error = QStringLiteral("no audio connection");
        return false;
    }
    m_server.close();
    return true;
}

void StandInPhone::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool capture(QTcpSocket *socket, bool video, int packets, CapturedStream &out, int timeoutMs)
{
    const qsizetype headerSize = video ? 76 : 4;
    QDeadlineTimer deadline(timeoutMs);
    qsizetype pos = 0;
    while (out.payloads.size() < packets && !deadline.hasExpired()) {
        if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(100))
            continue;
        out.bytes += socket->readAll();
        if (out.header.isEmpty()) {
            if (out.bytes.size() < headerSize)
                continue;
            out.header = out.bytes.left(headerSize);
            pos = headerSize;
        }
        while (out.payloads.size() < packets && out.bytes.size() - pos >= 12) {
            const quint32 length = qFromBigEndian<quint32>(out.bytes.constData() + pos + 8);
            if (out.bytes.size() - pos - 12 < qsizetype(length))
                break;
            out.packetHeaders.append(out.bytes.mid(pos, 12));
            out.payloads.append(out.bytes.mid(pos + 12, length));
            pos += 12 + length;
        }
    }
    out.bytes.truncate(pos);
    return out.payloads.size() >= packets;
}

bool captureFromStandIn(const StandInPhone::Options &options, bool video, int packets, CapturedStream &out)
{
    StandInPhone phone;
    if (!phone.start(options))
        return false;
    return capture(video ? phone.videoSocket() : phone.audioSocket(), video, packets, out);
}

QList<QByteArray> annexBUnits(const QByteArray &payload)
{
    QList<QByteArray> units;
    qsizetype pos = 0;
    auto nextStart = [&](qsizetype from, qsizetype &codeLength) -> qsizetype {
        for (qsizetype i = from; i + 2 < payload.size(); ++i) {
            if (payload[i] == 0 && payload[i + 1] == 0 && payload[i + 2] == 1) {
                codeLength = 3;
                if (i > from && payload[i - 1] == 0) {
                    codeLength = 4;
                    return i - 1;
                }
                return i;
            }
        }
        codeLength = 0;
        return -1;
    };
    qsizetype codeLength = 0;
    qsizetype start = nextStart(pos, codeLength);
    while (start >= 0) {
        const qsizetype unitStart = start + codeLength;
        qsizetype nextLength = 0;
        const qsizetype next = nextStart(unitStart, nextLength);
        units.append(payload.mid(unitStart, next < 0 ? -1 : next - unitStart));
        start = next;
        codeLength = nextLength;
    }
    return units;
}

QByteArray lengthPrefixed(const QList<QByteArray> &units)
{
    QByteArray out;
    for (const QByteArray &unit : units) {
        appendU32(out, quint32(unit.size()));
        out += unit;
    }
    return out;
}

QByteArray avcRecord(const QList<QByteArray> &sps, const QList<QByteArray> &pps)
{
    QByteArray out;
    out.append(char(1));
    const QByteArray first = sps.value(0);
    out.append(first.size() > 1 ? first[1] : char(0x42));
    out.append(first.size() > 2 ? first[2] : char(0));
    out.append(first.size() > 3 ? first[3] : char(0x1f));
    out.append(char(0xff));
    out.append(char(0xe0 | sps.size()));
    for (const QByteArray &set : sps) {
        out.append(char(set.size() >> 8));
        out.append(char(set.size()));
        out += set;
    }
    out.append(char(pps.size()));
    for (const QByteArray &set : pps) {
        out.append(char(set.size() >> 8));
        out.append(char(set.size()));
        out += set;
    }
    return out;
}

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

} // namespace StreamTest
