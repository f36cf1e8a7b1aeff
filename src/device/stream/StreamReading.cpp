#include "device/stream/StreamReading.h"

#include "device/stream/ScrcpyStreamFormat.h"

#include <QtNetwork/QTcpSocket>

extern "C" {
#include <libavcodec/packet.h>
}

#include <cstring>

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
