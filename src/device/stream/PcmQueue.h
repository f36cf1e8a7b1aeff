#pragma once

#include <QtCore/QByteArray>

class QIODevice;

// PCM waiting for the audio output, capped: when more arrives than the cap,
// the oldest bytes go, so what plays is never more than the cap behind.
class PcmQueue
{
public:
    explicit PcmQueue(qsizetype capBytes)
        : m_cap(capBytes)
    {
    }

    qsizetype cap() const { return m_cap; }
    qsizetype size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    const QByteArray &bytes() const { return m_bytes; }
    void clear() { m_bytes.clear(); }

    void append(const QByteArray &pcm);
    // Writes at most maxBytes from the front to device and drops what was
    // written; returns the bytes written (0 on a write error).
    qint64 writeTo(QIODevice *device, qint64 maxBytes);

private:
    qsizetype m_cap;
    QByteArray m_bytes;
};
