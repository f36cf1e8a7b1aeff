#include "device/session/DeviceMessage.h"

#include <algorithm>

namespace {

quint16 readU16(const uchar *p)
{
    return quint16((quint16(p[0]) << 8) | p[1]);
}

quint32 readU32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint64 readU64(const uchar *p)
{
    return (quint64(readU32(p)) << 32) | readU32(p + 4);
}

} // namespace

DeviceMessageParseResult parseDeviceMessage(QByteArrayView buffer, quint32 maxTextBytes)
{
    using namespace DeviceMessageWire;
    DeviceMessageParseResult result;
    if (buffer.isEmpty())
        return result;
    const auto *p = reinterpret_cast<const uchar *>(buffer.data());
    const qsizetype size = buffer.size();
    switch (p[0]) {
    case ClipboardText: {
        if (size < kClipboardTextHeaderSize)
            return result;
        const quint32 n = readU32(p + 1);
        const qint64 total = kClipboardTextHeaderSize + qint64(n);
        if (n > maxTextBytes) {
            result.status = DeviceMessageParseStatus::Oversized;
            result.consumed = total;
            return result;
        }
        if (size < total)
            return result;
        result.status = DeviceMessageParseStatus::Complete;
        result.consumed = total;
        result.message.type = ClipboardText;
        result.message.text = buffer.sliced(kClipboardTextHeaderSize, qsizetype(n)).toByteArray();
        return result;
    }
    case ClipboardAck:
        if (size < kClipboardAckSize)
            return result;
        result.status = DeviceMessageParseStatus::Complete;
        result.consumed = kClipboardAckSize;
        result.message.type = ClipboardAck;
        result.message.sequence = readU64(p + 1);
        return result;
    case UhidOutput: {
        if (size < kUhidOutputHeaderSize)
            return result;
        const quint16 n = readU16(p + 3);
        const qint64 total = kUhidOutputHeaderSize + qint64(n);
        if (size < total)
            return result;
        result.status = DeviceMessageParseStatus::Complete;
        result.consumed = total;
        result.message.type = UhidOutput;
        result.message.uhidId = readU16(p + 1);
        result.message.uhidData = buffer.sliced(kUhidOutputHeaderSize, n).toByteArray();
        return result;
    }
    default:
        result.status = DeviceMessageParseStatus::Malformed;
        return result;
    }
}

QString deviceClipboardText(QByteArrayView textBytes)
{
    const qsizetype nul = textBytes.indexOf('\0');
    return QString::fromUtf8(nul >= 0 ? textBytes.first(nul) : textBytes);
}

DeviceMessageStream::FeedResult DeviceMessageStream::feed(QByteArrayView data)
{
    FeedResult result;
    if (m_skip > 0) {
        const qsizetype skipped = qsizetype(std::min<qint64>(m_skip, data.size()));
        m_skip -= skipped;
        data = data.sliced(skipped);
    }
    if (data.isEmpty())
        return result;
    m_buffer.append(data);

    qsizetype head = 0;
    while (head < m_buffer.size()) {
        const QByteArrayView rest = QByteArrayView(m_buffer).sliced(head);
        DeviceMessageParseResult parsed = parseDeviceMessage(rest, m_maxTextBytes);
        if (parsed.status == DeviceMessageParseStatus::Incomplete)
            break;
        if (parsed.status == DeviceMessageParseStatus::Malformed) {
            result.malformedDiscarded = rest.size();
            head = m_buffer.size();
            break;
        }
        if (parsed.status == DeviceMessageParseStatus::Oversized) {
            result.refusedTextLengths << quint32(parsed.consumed - DeviceMessageWire::kClipboardTextHeaderSize);
            const qint64 available = rest.size();
            if (parsed.consumed > available) {
                m_skip = parsed.consumed - available;
                head = m_buffer.size();
                break;
            }
            head += qsizetype(parsed.consumed);
            continue;
        }
        result.messages << std::move(parsed.message);
        head += qsizetype(parsed.consumed);
    }
    if (head >= m_buffer.size())
        m_buffer.clear();
    else if (head > 0)
        m_buffer.remove(0, head);
    return result;
}
