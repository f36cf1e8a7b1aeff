#include "device/stream/StreamReading.h"

#include "device/stream/ScrcpyStreamFormat.h"

#include <QtNetwork/QTcpSocket>

extern "C" {
#include <libavcodec/packet.h>
}

#include <cstring>

#if defined(__SANITIZE_THREAD__)
#define KORVAN_TSAN_ANNOTATIONS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORVAN_TSAN_ANNOTATIONS 1
#endif
#endif
#ifdef KORVAN_TSAN_ANNOTATIONS
#include <sanitizer/tsan_interface.h>
#endif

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

void announceHandOver(const void *object)
{
#ifdef KORVAN_TSAN_ANNOTATIONS
    __tsan_release(const_cast<void *>(object));
#else
    Q_UNUSED(object);
#endif
}

void acceptHandOver(const void *object)
{
#ifdef KORVAN_TSAN_ANNOTATIONS
    __tsan_acquire(const_cast<void *>(object));
#else
    Q_UNUSED(object);
#endif
}
