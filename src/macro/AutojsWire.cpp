#include "AutojsWire.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QString>
#include <QtCore/QtEndian>

namespace AutojsWire {

QByteArray asciiJson(const QJsonObject &object)
{
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QByteArray out;
    out.reserve(text.size());
    // Outside strings compact JSON is ASCII, so every other character sits in
    // a string, where \uXXXX (per UTF-16 unit) is its equal.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            out.append(char(c.unicode()));
        else
            out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toLatin1());
    }
    return out;
}

QByteArray encodeCommandFrame(const QJsonObject &envelope)
{
    const QByteArray body = asciiJson(envelope);
    QByteArray frame(kCommandHeaderSize, '\0');
    const QByteArray digits = QByteArray::number(body.size()).left(kCommandLengthDigits);
    frame.replace(0, digits.size(), digits);
    frame[kCommandTypeOffset] = kCommandTypeJson;
    frame.append(body);
    return frame;
}

CutResult cutIncomingFrame(QByteArray &buffer, IncomingFrame *frame)
{
    if (buffer.size() < kIncomingHeaderSize)
        return CutResult::NeedMore;
    const auto *header = reinterpret_cast<const uchar *>(buffer.constData());
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length >= kMaxIncomingBodySize)
        return CutResult::TooLarge;
    if (quint64(buffer.size()) < quint64(kIncomingHeaderSize) + length)
        return CutResult::NeedMore;
    frame->type = qFromBigEndian<quint32>(header + 4);
    frame->body = buffer.mid(kIncomingHeaderSize, qsizetype(length));
    buffer.remove(0, kIncomingHeaderSize + qsizetype(length));
    return CutResult::Frame;
}

} // namespace AutojsWire
