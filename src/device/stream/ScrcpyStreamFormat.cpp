#include "device/stream/ScrcpyStreamFormat.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <cstring>

namespace ScrcpyStream {

namespace {

constexpr char kStartCode[] = {0, 0, 0, 1};
constexpr qsizetype kStartCodeSize = 4;
// Reserved past a converted payload: the bytes a decoder may read beyond a
// packet's end (64 in FFmpeg), so the result becomes a packet without a copy.
constexpr qsizetype kRoomAfterPayload = 64;

quint16 readBigEndian16(const char *bytes)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes);
    return quint16((b[0] << 8) | b[1]);
}

void appendUnit(QByteArray &out, const char *unit, qsizetype size)
{
    out.append(kStartCode, kStartCodeSize);
    out.append(unit, size);
}

// AVC decoder configuration record: version 1, profile, compatibility, level,
// length size, then (byte 5 & 0x1F) SPS and a PPS count, each set a 2-byte
// length and its bytes.
std::optional<QByteArray> avcRecordToAnnexB(QByteArrayView record, bool &wroteNothing)
{
    wroteNothing = false;
    const qsizetype size = record.size();
    if (size <= 5)
        return std::nullopt;
    const char *data = record.data();
    QByteArray out;
    out.reserve(size + kRoomAfterPayload);
    qsizetype pos = 6;
    auto copySets = [&](int count) -> bool {
        for (int i = 0; i < count; ++i) {
            if (pos + 2 > size)
                return false;
            const quint16 length = readBigEndian16(data + pos);
            pos += 2;
            if (length == 0 || pos + length > size)
                return false;
            appendUnit(out, data + pos, length);
            pos += length;
        }
        return true;
    };
    const int spsCount = uchar(data[5]) & 0x1F;
    if (!copySets(spsCount))
        return std::nullopt;
    if (pos >= size)
        return std::nullopt;
    const int ppsCount = uchar(data[pos]);
    ++pos;
    if (!copySets(ppsCount))
        return std::nullopt;
    if (out.isEmpty()) {
        wroteNothing = true;
        return std::nullopt;
    }
    return out;
}

std::optional<QByteArray> lengthPrefixedToAnnexB(QByteArrayView payload)
{
    const qsizetype size = payload.size();
    const char *data = payload.data();
    QByteArray out;
    out.reserve(size + kRoomAfterPayload);
    qsizetype pos = 0;
    while (size - pos >= 4) {
        const quint32 length = readBigEndian32(data + pos);
        pos += 4;
        if (length == 0 || qint64(length) > size - pos)
            return std::nullopt;
        appendUnit(out, data + pos, qsizetype(length));
        pos += qsizetype(length);
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

} // namespace

quint32 readBigEndian32(const char *bytes)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

quint64 readBigEndian64(const char *bytes)
{
    return (quint64(readBigEndian32(bytes)) << 32) | readBigEndian32(bytes + 4);
}

std::optional<DeviceHeader> parseDeviceHeader(QByteArrayView bytes)
{
    if (bytes.size() < kDeviceHeaderSize)
        return std::nullopt;
    DeviceHeader header;
    const char *data = bytes.data();
    const void *nul = std::memchr(data, 0, kDeviceNameSize);
    const qsizetype nameLength = nul ? static_cast<const char *>(nul) - data : kDeviceNameSize;
    header.deviceName = QString::fromUtf8(data, nameLength);
    header.codecTag = QByteArray(data + kCodecIdOffset, 4);
    header.initialWidth = qint32(readBigEndian32(data + kWidthOffset));
    header.initialHeight = qint32(readBigEndian32(data + kHeightOffset));
    return header;
}

QByteArray codecNameFromTag(QByteArrayView codecTag)
{
    const qsizetype nul = codecTag.indexOf('\0');
    return (nul < 0 ? codecTag : codecTag.first(nul)).toByteArray();
}

PacketHeader parsePacketHeader(const char *bytes)
{
    PacketHeader header;
    header.rawPts = readBigEndian64(bytes);
    header.config = (header.rawPts & kConfigFlag) != 0;
    header.keyFrame = (header.rawPts & kKeyFrameFlag) != 0;
    header.length = readBigEndian32(bytes + kPacketLengthOffset);
    return header;
}

CutResult cutPacket(QByteArrayView buffer, quint32 maxPayload)
{
    CutResult result;
    if (buffer.size() < kPacketHeaderSize)
        return result;
    result.header = parsePacketHeader(buffer.data());
    if (result.header.length == 0 || result.header.length > maxPayload) {
        result.status = CutStatus::InvalidLength;
        return result;
    }
    if (buffer.size() - kPacketHeaderSize < qsizetype(result.header.length))
        return result;
    result.status = CutStatus::Packet;
    return result;
}

qsizetype PacketBuffer::append(QByteArrayView bytes)
{
    const qsizetype taken = qMin(bytes.size(), room());
    if (taken <= 0)
        return 0;
    char *target = reserveForWrite(taken);
    std::memcpy(target, bytes.data(), size_t(taken));
    commit(taken);
    return taken;
}

char *PacketBuffer::reserveForWrite(qsizetype n)
{
    Q_ASSERT(n >= 0 && n <= room());
    compact(n);
    const qsizetype oldSize = m_data.size();
    m_data.resize(oldSize + n);
    m_pendingWrite = n;
    return m_data.data() + oldSize;
}

void PacketBuffer::commit(qsizetype written)
{
    written = qBound(qsizetype(0), written, m_pendingWrite);
    m_data.chop(m_pendingWrite - written);
    m_pendingWrite = 0;
}

void PacketBuffer::consume(qsizetype n)
{
    m_offset += qBound(qsizetype(0), n, size());
    if (m_offset == m_data.size()) {
        // The allocation stays for the next bytes: pictures arrive one after
        // another, each read out whole, and a new one each time would cost an
        // allocation (and for large pictures a mapping) per picture.
        m_data.truncate(0);
        m_offset = 0;
    }
}

void PacketBuffer::compact(qsizetype incoming)
{
    // Moving the unread bytes to the front costs as much as they are long:
    // done only once at least as many bytes have been read out, each byte is
    // moved a bounded number of times however the reads and pulls interleave.
    // A write that would outgrow the allocation compacts first instead, so
    // the array never grows to hold bytes already read out.
    if (m_offset == 0 || (m_offset < size() && m_data.size() + incoming <= m_data.capacity()))
        return;
    const qsizetype unread = size();
    std::memmove(m_data.data(), m_data.constData() + m_offset, size_t(unread));
    m_data.truncate(unread);
    m_offset = 0;
}

std::optional<QByteArray> toAnnexB(QByteArrayView payload)
{
    const qsizetype size = payload.size();
    if (size <= 3)
        return std::nullopt;
    const auto *b = reinterpret_cast<const uchar *>(payload.data());
    if (b[0] == 1 && b[1] != 0) {
        bool wroteNothing = false;
        std::optional<QByteArray> converted = avcRecordToAnnexB(payload, wroteNothing);
        if (!wroteNothing)
            return converted;
    }
    if (b[0] == 0 && b[1] == 0 && (b[2] == 1 || (b[2] == 0 && b[3] == 1)))
        return std::nullopt;
    return lengthPrefixedToAnnexB(payload);
}

int videoDecoderThreadCount(int idealThreadCount)
{
    if (idealThreadCount <= 5)
        return 2;
    if (idealThreadCount <= 9)
        return idealThreadCount / 2;
    return 4;
}

AudioCodecInfo audioCodecForId(quint32 codecId)
{
    switch (codecId) {
    case kAudioCodecOpus:
        return {true, AV_CODEC_ID_OPUS, false};
    case kAudioCodecAac:
        return {true, AV_CODEC_ID_AAC, false};
    case kAudioCodecFlac:
        return {true, AV_CODEC_ID_FLAC, true};
    case kAudioCodecRaw:
        return {true, AV_CODEC_ID_PCM_S16LE, true};
    default:
        return {};
    }
}

} // namespace ScrcpyStream
