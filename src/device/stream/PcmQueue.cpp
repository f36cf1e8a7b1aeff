#include "device/stream/PcmQueue.h"

#include <QtCore/QIODevice>

void PcmQueue::append(const QByteArray &pcm)
{
    m_bytes.append(pcm);
    if (m_bytes.size() > m_cap)
        m_bytes.remove(0, m_bytes.size() - m_cap);
}

qint64 PcmQueue::writeTo(QIODevice *device, qint64 maxBytes)
{
    if (!device || maxBytes <= 0 || m_bytes.isEmpty())
        return 0;
    const qint64 count = qMin<qint64>(maxBytes, m_bytes.size());
    const qint64 written = device->write(m_bytes.constData(), count);
    if (written <= 0)
        return 0;
    m_bytes.remove(0, qsizetype(written));
    return written;
}
