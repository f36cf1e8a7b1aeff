#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QtTypes>

#include <optional>

// Wire format of the scrcpy video and audio connections. All integers are
// unsigned big-endian.
//
// Video: a 76-byte device header once (64-byte NUL-padded UTF-8 name, codec
// id, initial width, initial height), then packets.
// Audio: a 4-byte codec id once, then packets.
// Packet: 8 bytes of flags and time stamp (bit 63 configuration, bit 62 key
// frame, bits 61..0 presentation time in microseconds), a 4-byte payload
// length, then the payload.
namespace ScrcpyStream {

inline constexpr qsizetype kDeviceNameSize = 64;
inline constexpr qsizetype kCodecIdOffset = 64;
inline constexpr qsizetype kWidthOffset = 68;
inline constexpr qsizetype kHeightOffset = 72;
inline constexpr qsizetype kDeviceHeaderSize = 76;
inline constexpr qsizetype kAudioHeaderSize = 4;

inline constexpr qsizetype kPacketHeaderSize = 12;
inline constexpr qsizetype kPacketLengthOffset = 8;
inline constexpr quint64 kConfigFlag = quint64(1) << 63;
inline constexpr quint64 kKeyFrameFlag = quint64(1) << 62;
inline constexpr quint64 kPtsMask = kKeyFrameFlag - 1;

// Valid payload lengths are 1 to these, inclusive.
inline constexpr quint32 kMaxVideoPayload = 0x800000; // 8 MiB
inline constexpr quint32 kMaxAudioPayload = 0x100000; // 1 MiB

inline constexpr quint32 kVideoCodecH264 = 0x68323634; // "h264"
inline constexpr quint32 kAudioCodecOpus = 0x6f707573; // "opus"
inline constexpr quint32 kAudioCodecAac = 0x00616163;  // NUL "aac"
inline constexpr quint32 kAudioCodecFlac = 0x666c6163; // "flac"
inline constexpr quint32 kAudioCodecRaw = 0x00726177;  // NUL "raw"

// Received bytes a reader keeps before it stops taking more from its socket
// (the socket then applies back-pressure to the phone). Each holds at least
// one largest packet with its header.
inline constexpr qsizetype kVideoBufferCap = 16 * 1024 * 1024;
inline constexpr qsizetype kAudioBufferCap = 2 * 1024 * 1024;
static_assert(kVideoBufferCap >= kPacketHeaderSize + kMaxVideoPayload);
static_assert(kAudioBufferCap >= kPacketHeaderSize + kMaxAudioPayload);

quint32 readBigEndian32(const char *bytes);
quint64 readBigEndian64(const char *bytes);

struct DeviceHeader
{
    QString deviceName;
    QByteArray codecTag; // the four codec-id bytes
    qint32 initialWidth = 0;
    qint32 initialHeight = 0;
};

// The device header at the front of bytes; nothing until all 76 bytes are there.
std::optional<DeviceHeader> parseDeviceHeader(QByteArrayView bytes);

// The FFmpeg decoder name a codec id names: its bytes as Latin-1 text up to
// the first NUL byte.
QByteArray codecNameFromTag(QByteArrayView codecTag);

struct PacketHeader
{
    bool config = false;
    bool keyFrame = false;
    quint64 rawPts = 0; // the 64-bit field as received
    quint32 length = 0;

    // Bits 61..0.
    qint64 pts() const { return qint64(rawPts & kPtsMask); }
};

// Reads a 12-byte packet header (the caller guarantees the bytes).
PacketHeader parsePacketHeader(const char *bytes);

enum class CutStatus {
    NeedMore,      // fewer than 12 bytes, or the payload is not complete yet
    InvalidLength, // the header's length is 0 or above the limit: skip 12 bytes
    Packet,        // header and whole payload are present
};

struct CutResult
{
    CutStatus status = CutStatus::NeedMore;
    PacketHeader header;
};

// Looks at the front of the received bytes.
CutResult cutPacket(QByteArrayView buffer, quint32 maxPayload);

// Received bytes not yet parsed, with a fixed cap. Parsed bytes are dropped
// from the front lazily, so cutting many small packets never moves the rest
// of the buffer once per packet.
class PacketBuffer
{
public:
    explicit PacketBuffer(qsizetype cap)
        : m_cap(cap)
    {
    }

    qsizetype cap() const { return m_cap; }
    qsizetype size() const { return m_data.size() - m_offset; }
    qsizetype room() const { return m_cap - size(); }
    bool isEmpty() const { return size() == 0; }
    QByteArrayView view() const { return QByteArrayView(m_data).sliced(m_offset); }

    // Appends at most room() bytes; returns how many were taken.
    qsizetype append(QByteArrayView bytes);
    // Makes room for n more bytes and returns where to write them; commit(n)
    // after writing (or commit fewer).
    char *reserveForWrite(qsizetype n);
    void commit(qsizetype written);
    void consume(qsizetype n);

private:
    void compact(qsizetype incoming);

    qsizetype m_cap;
    QByteArray m_data;
    qsizetype m_offset = 0;
    qsizetype m_pendingWrite = 0;
};

// Brings an H.264 payload to Annex B form (00 00 00 01 before each unit): an
// AVC decoder configuration record becomes its SPS then PPS units; 4-byte
// length-prefixed units get start codes. Nothing when the payload passes
// unchanged (already Annex B, too short, or not well formed).
std::optional<QByteArray> toAnnexB(QByteArrayView payload);

// Decoder threads for a machine with the given ideal thread count.
int videoDecoderThreadCount(int idealThreadCount);

struct AudioCodecInfo
{
    bool known = false;
    int avCodecId = 0;        // FFmpeg's AVCodecID
    bool forceS16 = false;    // set signed 16-bit interleaved on the context
};

AudioCodecInfo audioCodecForId(quint32 codecId);

} // namespace ScrcpyStream
