#pragma once

#include <QtCore/QtTypes>

class QTcpSocket;
struct AVPacket;

namespace ScrcpyStream {
class PacketBuffer;
}

// Moves what the socket holds into the buffer, up to the buffer's cap; what
// does not fit stays in the socket. Returns the bytes moved.
qsizetype pullFromSocket(QTcpSocket *socket, ScrcpyStream::PacketBuffer &buffer);

// A new packet holding a copy of the bytes; null when it cannot be allocated.
AVPacket *packetWithBytes(const char *data, int size);
