#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QtTypes>

#include <algorithm>

// Device messages the scrcpy server writes on the control connection. All
// integers are big-endian; offsets count from the type byte.
//   0 ClipboardText  0: type, 1..4: n (u32), 5..: n bytes of UTF-8   5 + n
//   1 ClipboardAck   0: type, 1..8: sequence (u64)                   9
//   2 UhidOutput     0: type, 1..2: UHID id (u16), 3..4: n (u16),
//                    5..: n bytes of HID output data                 5 + n
namespace DeviceMessageWire {

enum Type : quint8 {
    ClipboardText = 0,
    ClipboardAck = 1,
    UhidOutput = 2,
};

inline constexpr qsizetype kClipboardTextHeaderSize = 5;
inline constexpr qsizetype kClipboardAckSize = 9;
inline constexpr qsizetype kUhidOutputHeaderSize = 5;
// The largest clipboard text the desktop takes from the phone; a longer
// announced text is skipped as it arrives instead of being buffered.
inline constexpr quint32 kMaxClipboardTextBytes = 256 * 1024 - kClipboardTextHeaderSize;

} // namespace DeviceMessageWire

struct DeviceMessage
{
    DeviceMessageWire::Type type = DeviceMessageWire::ClipboardText;
    // ClipboardText: the n text bytes as sent.
    QByteArray text;
    // ClipboardAck.
    quint64 sequence = 0;
    // UhidOutput.
    quint16 uhidId = 0;
    QByteArray uhidData;
};

enum class DeviceMessageParseStatus {
    Complete,   // `message` holds the head message of `consumed` bytes
    Incomplete, // more bytes are needed
    Malformed,  // unknown type byte
    Oversized,  // a clipboard text longer than the cap; `consumed` is its whole length
};

struct DeviceMessageParseResult
{
    DeviceMessageParseStatus status = DeviceMessageParseStatus::Incomplete;
    // Bytes of the head message (for Oversized: announced, maybe not all buffered).
    qint64 consumed = 0;
    DeviceMessage message;
};

// Parses the message at the head of `buffer`. A clipboard text whose
// announced length exceeds `maxTextBytes` is reported as Oversized as soon
// as its header is in, without waiting for its text.
DeviceMessageParseResult parseDeviceMessage(QByteArrayView buffer,
                                            quint32 maxTextBytes = DeviceMessageWire::kMaxClipboardTextBytes);

// The clipboard text up to its first NUL byte; invalid UTF-8 becomes
// replacement characters.
QString deviceClipboardText(QByteArrayView textBytes);

// The receiving side of the device messages without the socket: buffers what
// arrives, cuts complete messages, empties the buffer on an unknown type byte
// and skips an oversized clipboard text as it arrives. Holds at most one
// incomplete message of bounded size between reads.
class DeviceMessageStream
{
public:
    struct FeedResult
    {
        QList<DeviceMessage> messages;
        // Bytes thrown away because of an unknown type byte (0 when none).
        qsizetype malformedDiscarded = 0;
        // Announced lengths of clipboard texts refused in this read.
        QList<quint32> refusedTextLengths;
    };

    explicit DeviceMessageStream(quint32 maxTextBytes = DeviceMessageWire::kMaxClipboardTextBytes)
        : m_maxTextBytes(maxTextBytes)
    {
    }

    FeedResult feed(QByteArrayView data);

    qsizetype bufferedBytes() const { return m_buffer.size(); }
    qint64 pendingSkipBytes() const { return m_skip; }
    // The most the buffer can hold between reads: one incomplete message,
    // a capped clipboard text or the largest UHID output.
    qsizetype maxBufferedBytes() const
    {
        return std::max(DeviceMessageWire::kClipboardTextHeaderSize + qsizetype(m_maxTextBytes),
                        DeviceMessageWire::kUhidOutputHeaderSize + qsizetype(0xffff));
    }

private:
    QByteArray m_buffer;
    qint64 m_skip = 0;
    quint32 m_maxTextBytes;
};
