#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>

// Serialized control messages handed from the sender thread to the socket
// writer, in queue order.
using SerializedControlBatch = QList<QByteArray>;

struct PendingControlMessage
{
    QByteArray data;
    // The sender wants the socket flushed on the short interval.
    bool lowLatency = false;
    // A touch move that a newer move of the same pointer may replace.
    bool coalescableMove = false;
    quint64 coalescePointerId = 0;
};

// The queue between a phone's Controller and its control socket. Lives on the
// Controller's sender thread, merges superseded touch moves and hands the
// queue back in batches; never touches the socket itself.
class ControlSendWorker : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxBatchMessages = 12;
    static constexpr qsizetype kMaxBatchBytes = 32768;

    explicit ControlSendWorker(QObject *parent = nullptr);

public Q_SLOTS:
    void enqueueMessage(const QByteArray &data, bool lowLatency, bool coalescableMove,
                        quint64 coalescePointerId);
    void enqueueMessage(const QByteArray &data, bool lowLatency = false);

Q_SIGNALS:
    void batchReady(const SerializedControlBatch &messages, int pendingPeak, bool shouldFlush,
                    bool lowLatency);

private:
    void scheduleFlush();
    void flush();

    bool m_flushScheduled = false;
    QList<PendingControlMessage> m_queue;
    int m_pendingPeak = 0;
};
