#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QtTypes>

// The framing of the phone's AutoJS script host.
//
// Towards the phone, 16-byte header then body:
//   bytes 0-13  body length, ASCII decimal digits from byte 0, 0x00 after them
//   byte 14     '1': the body is JSON text
//   byte 15     0x00
// From the phone, 8-byte header then body:
//   bytes 0-3   body length in bytes, 32-bit big-endian
//   bytes 4-7   body type, 32-bit big-endian: 1 JSON text, 2 binary data
namespace AutojsWire {

inline constexpr int kCommandHeaderSize = 16;
inline constexpr int kCommandLengthDigits = 14;
inline constexpr int kCommandTypeOffset = 14;
inline constexpr char kCommandTypeJson = '1';
inline constexpr int kIncomingHeaderSize = 8;
inline constexpr quint32 kIncomingJson = 1;
inline constexpr quint32 kIncomingBinary = 2;
// The host only sends short notices; anything this long is not one of them.
inline constexpr quint32 kMaxIncomingBodySize = 16u * 1024 * 1024;

// The compact JSON text of the object, every non-ASCII character written as a
// \u escape, so that its character count is also its byte count.
QByteArray asciiJson(const QJsonObject &object);
// One complete frame towards the phone.
QByteArray encodeCommandFrame(const QJsonObject &envelope);

struct IncomingFrame
{
    quint32 type = 0;
    QByteArray body;
};

enum class CutResult { NeedMore, Frame, TooLarge };
// Takes the first complete frame off the front of the buffer.
CutResult cutIncomingFrame(QByteArray &buffer, IncomingFrame *frame);

} // namespace AutojsWire
