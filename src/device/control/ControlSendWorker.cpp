#include "device/control/ControlSendWorker.h"

#include <QtCore/QTimer>

ControlSendWorker::ControlSendWorker(QObject *parent)
    : QObject(parent)
{
}

void ControlSendWorker::enqueueMessage(const QByteArray &data, bool lowLatency, bool coalescableMove,
                                       quint64 coalescePointerId)
{
    bool replaced = false;
    if (coalescableMove) {
        // Only moves stand between the new move and the one it replaces; any
        // other message is a barrier that keeps the older move.
        for (qsizetype i = m_queue.size() - 1; i >= 0; --i) {
            PendingControlMessage &entry = m_queue[i];
            if (!entry.coalescableMove)
                break;
            if (entry.coalescePointerId == coalescePointerId) {
                entry.data = data;
                entry.lowLatency = entry.lowLatency || lowLatency;
                replaced = true;
                break;
            }
        }
    }
    if (!replaced) {
        m_queue.append({data, lowLatency, coalescableMove, coalescableMove ? coalescePointerId : 0});
        m_pendingPeak = std::max(m_pendingPeak, int(m_queue.size()));
    }
    scheduleFlush();
}

void ControlSendWorker::enqueueMessage(const QByteArray &data, bool lowLatency)
{
    enqueueMessage(data, lowLatency, false, 0);
}

void ControlSendWorker::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    // Runs after the enqueue calls already waiting on this thread.
    QTimer::singleShot(0, this, &ControlSendWorker::flush);
}

void ControlSendWorker::flush()
{
    m_flushScheduled = false;
    if (m_queue.isEmpty())
        return;

    SerializedControlBatch batch;
    batch.reserve(kMaxBatchMessages);
    bool lowLatency = false;
    qsizetype bytes = 0;
    while (!m_queue.isEmpty() && batch.size() < kMaxBatchMessages && bytes < kMaxBatchBytes) {
        PendingControlMessage entry = m_queue.takeFirst();
        bytes += entry.data.size();
        lowLatency = lowLatency || entry.lowLatency;
        batch.append(std::move(entry.data));
    }
    Q_EMIT batchReady(batch, m_pendingPeak, true, lowLatency);

    if (m_queue.isEmpty())
        m_pendingPeak = 0;
    else
        scheduleFlush();
}
