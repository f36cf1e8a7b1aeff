#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QtTypes>

#include "platform/ThreadHandOver.h"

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

// A copy of the bytes with room after them for the zeroed padding FFmpeg's
// readers may touch past a packet's end (see packetSharingBytes).
QByteArray paddedCopy(QByteArrayView bytes);

// A packet over the bytes themselves, without copying them when they already
// have room for the padding: the packet holds a share of the array, so the
// bytes stay as they are for as long as it lives (a holder that changes its
// own copy of the array gets bytes of its own). Null for no bytes or when the
// packet cannot be allocated.
AVPacket *packetSharingBytes(QByteArray &bytes);

// Frees a packet made by packetSharingBytes or cloned from one, on any
// thread. FFmpeg counts a buffer's holders with atomics built without
// ThreadSanitizer, so the holder that drops the last reference, and with it
// the bytes, is not seen to come after the others' reads: each holder's
// release is announced on the bytes, and the last one accepts them.
void releasePacket(AVPacket *&packet);
