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

// A queued call hands the object to another thread under the lock of Qt's
// event queue, which ThreadSanitizer cannot see in a Qt built without it.
// These tell it so (announce before posting, accept on the receiving thread);
// in other builds they do nothing.
void announceHandOver(const void *object);
void acceptHandOver(const void *object);
