#include "device/stream/StreamReading.h"

#include "device/stream/ScrcpyStreamFormat.h"

#include <QtNetwork/QTcpSocket>

extern "C" {
#include <libavcodec/defs.h>
#include <libavcodec/packet.h>
#include <libavutil/buffer.h>
}

#include <cstring>
#include <limits>

qsizetype pullFromSocket(QTcpSocket *socket, ScrcpyStream::PacketBuffer &buffer)
{
    if (!socket)
        return 0;
    const qsizetype wanted = qsizetype(qMin<qint64>(socket->bytesAvailable(), buffer.room()));
    if (wanted <= 0)
        return 0;
    char *target = buffer.reserveForWrite(wanted);
    const qint64 got = socket->read(target, wanted);
    buffer.commit(got > 0 ? qsizetype(got) : 0);
    return got > 0 ? qsizetype(got) : 0;
}

AVPacket *packetWithBytes(const char *data, int size)
{
    AVPacket *packet = av_packet_alloc();
    if (!packet || av_new_packet(packet, size) < 0) {
        av_packet_free(&packet);
        return nullptr;
    }
    std::memcpy(packet->data, data, size_t(size));
    return packet;
}

QByteArray paddedCopy(QByteArrayView bytes)
{
    QByteArray copy(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, Qt::Uninitialized);
    std::memcpy(copy.data(), bytes.data(), size_t(bytes.size()));
    // Shortening keeps the allocation, so the room stays behind the bytes.
    copy.truncate(bytes.size());
    return copy;
}

namespace {

void releaseSharedBytes(void *opaque, uint8_t *data)
{
    // The last holder: every other one announced its release (releasePacket).
    acceptHandOver(data);
    delete static_cast<QByteArray *>(opaque);
}

} // namespace

AVPacket *packetSharingBytes(QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    if (size <= 0 || size > std::numeric_limits<int>::max() - AV_INPUT_BUFFER_PADDING_SIZE)
        return nullptr;
    // Writing the padding must neither reach another holder's bytes nor run
    // past the allocation.
    // capacity() counts the room before the bytes too (left by cutting from
    // the front), so only the room after them is asked for.
    if (!bytes.isDetached() || bytes.data_ptr().freeSpaceAtEnd() < AV_INPUT_BUFFER_PADDING_SIZE)
        bytes = paddedCopy(bytes);
    char *data = bytes.data();
    std::memset(data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    auto *share = new QByteArray(bytes);
    AVBufferRef *buffer = av_buffer_create(reinterpret_cast<uint8_t *>(data),
                                           size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE, releaseSharedBytes, share,
                                           AV_BUFFER_FLAG_READONLY);
    if (!buffer) {
        delete share;
        return nullptr;
    }
    AVPacket *packet = av_packet_alloc();
    if (!packet) {
        av_buffer_unref(&buffer);
        return nullptr;
    }
    packet->buf = buffer;
    packet->data = buffer->data;
    packet->size = int(size);
    return packet;
}

void releasePacket(AVPacket *&packet)
{
    if (packet && packet->buf)
        announceHandOver(packet->buf->data);
    av_packet_free(&packet);
}
