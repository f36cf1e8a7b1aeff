#pragma once

#include "device/stream/StreamOwner.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class QThread;
class RecordingSource;
struct AVPacket;
struct RecordingRun;
struct RecordingStreamSetup;

// Records one phone's screen, and its sound when the phone streams sound,
// into a Matroska file in the video folder. The stream readers lend it every
// packet they read; it queues a reference and writes from its own thread
// "VideoRecorderThread", which exists only while a recording runs. The video
// is copied, or, whenever the FFmpeg build has libx264 and the frame size is
// known, re-encoded with a burnt-in wall-clock watermark.
class MediaRecorder : public QObject, public StreamRecorder
{
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)

public:
    static constexpr int kKeyFrameRequestIntervalMs = 700;
    // Requests 0 .. 7: at most eight, over 4.9 s.
    static constexpr int kMaxKeyFrameRequests = 8;
    // Backlog limits: about a minute of video at 30 frames a second (or
    // 256 MiB), and of Opus audio at 20 ms a packet.
    static constexpr qsizetype kMaxQueuedVideoPackets = 1800;
    static constexpr qint64 kMaxQueuedVideoBytes = 256LL * 1024 * 1024;
    static constexpr qsizetype kMaxQueuedAudioPackets = 3000;

    MediaRecorder(QObject *parent, RecordingSource *device);
    ~MediaRecorder() override;

    bool isRecording() const { return !m_stopped.load(); }

    // Main thread. False when a recording still runs.
    Q_INVOKABLE bool start();
    Q_INVOKABLE void stop();

    // Main thread (the stream readers); the packet is lent.
    void pushVideoPacket(const AVPacket *packet) override;
    void pushAudioPacket(const AVPacket *packet) override;

    // Replaces the backlog limits above (for a phone known to need more or less).
    void setQueueLimits(qsizetype videoPackets, qint64 videoBytes, qsizetype audioPackets);

    // The file being written, or the one written last; empty before the
    // first recording opened its file.
    QString lastOutputPath() const;

Q_SIGNALS:
    // When the file is open and after the recording ended (posted by the
    // recorder thread to the recorder's own thread).
    void isRecordingChanged();

private Q_SLOTS:
    void stopKeyFrameRequests();
    // Hands the posted messages to the phone.
    void deliverMessages();

private:
    void requestKeyFrame();
    void postToOwnThread(const char *method);
    void joinFinishedThread();
    // Recorder thread.
    void runRecording(RecordingRun *run);
    void postMessage(const QString &message, const QString &type, int timeoutMs);
    void postActionMessage(const QString &message, const QString &type, int timeoutMs, const QString &actionText,
                           const QString &folderPath);
    void postRecordingChanged();
    void freeQueues();
    // m_mutex held.
    void freeQueuedPacketsLocked();

    RecordingSource *m_device = nullptr;
    QThread *m_thread = nullptr;
    std::unique_ptr<RecordingRun> m_run;
    // The phone's latest video configuration packet, kept while no recording
    // runs (main thread only): a recording that starts between it and the key
    // frame that follows can still write that key frame.
    AVPacket *m_lastVideoConfig = nullptr;
    QTimer m_keyFrameTimer;
    int m_keyFrameRequests = 0;

    // Guards everything both threads touch below. Standard locks, so that
    // thread checkers see the hand-over.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stopped{true};
    struct QueuedVideo
    {
        AVPacket *packet = nullptr;
        std::shared_ptr<RecordingStreamSetup> setup; // configuration packets only
    };
    std::deque<QueuedVideo> m_videoQueue;
    qint64 m_videoQueueBytes = 0;
    std::deque<AVPacket *> m_audioQueue;
    qsizetype m_maxVideoPackets = kMaxQueuedVideoPackets;
    qint64 m_maxVideoBytes = kMaxQueuedVideoBytes;
    qsizetype m_maxAudioPackets = kMaxQueuedAudioPackets;
    // After a video overflow nothing is queued until the next key frame, so
    // that no written frame refers to a dropped one.
    bool m_videoWaitsForKeyFrame = false;
    bool m_videoOverflowWarned = false;
    bool m_audioOverflowWarned = false;
    std::shared_ptr<RecordingStreamSetup> m_audioSetup;
    QString m_outputPath;
    struct PendingMessage
    {
        QString text;
        QString type;
        int timeoutMs = 0;
        QString actionText;
        QString folderPath;
    };
    std::vector<PendingMessage> m_pendingMessages;
};
