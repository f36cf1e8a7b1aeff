// Screen recording end to end: the phone-side scrcpy server stand-in streams
// real H.264 and Opus, the real stream readers hand the packets to the
// recorder, and FFmpeg's tools check the Matroska files it writes.
#include "RecordedFile.h"
#include "StandInRecordingPhone.h"
#include "app/AppConfig.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"
#include "support/SlowMachine.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 576;
constexpr int kHeight = 1024;

StandInRecordingPhone::Options phoneOptions(QSize screen = {kWidth, kHeight})
{
    StandInRecordingPhone::Options options;
    options.nickname = "My Phone";
    options.screenWidth = screen.width();
    options.screenHeight = screen.height();
    return options;
}

// A smaller screen where the test does not look at the pictures. Its rows of
// RGB pixels are no whole number of 64-byte blocks, so a picture buffer that
// is not padded the way libswscale writes shows up under AddressSanitizer.
const QSize kSmallScreen(200, 400);

using KorvanTest::scaledMs;

// Records until `enough` holds (the stand-in's stream decides how long that
// takes, not a clock), then stops and waits for the file to be finished.
bool record(StandInRecordingPhone &phone, const std::function<bool()> &enough, const std::function<void()> &during = {})
{
    MediaRecorder &recorder = *phone.recorder;
    QSignalSpy changed(&recorder, &MediaRecorder::isRecordingChanged);
    phone.clearRecorded();
    if (!recorder.start())
        return false;
    if (!changed.wait(scaledMs(10000)))
        return false;
    if (during)
        during();
    if (!QTest::qWaitFor(enough, scaledMs(20000)))
        return false;
    recorder.stop();
    if (!QTest::qWaitFor([&]() { return changed.count() >= 2; }, scaledMs(20000)))
        return false;
    // The finishing messages are posted to this thread.
    return QTest::qWaitFor([&]() { return phone.messageTexts().contains("Record Stopped"); }, scaledMs(10000));
}

// Records until the readers handed the recorder `frames` video frames a file
// can hold (from the key frame the recorder asked for on): on a busy machine
// the readers may first hand over seconds of frames from before it.
bool recordFrames(StandInRecordingPhone &phone, int frames, const std::function<void()> &during = {})
{
    return record(phone, [&phone, frames]() { return phone.writableVideoFrames() >= frames; }, during);
}

// Every core busy with a spinning thread while it lives. Joined threads:
// QThread's wait ends inside QtCore, where ThreadSanitizer cannot see that
// the spinning thread is gone before the next test reuses this stack.
class MachineLoad
{
public:
    MachineLoad()
    {
        for (int i = 0; i < std::max(2, QThread::idealThreadCount()); ++i) {
            m_threads.emplace_back([this]() {
                volatile quint64 sink = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    sink = sink + 1;
            });
        }
    }
    ~MachineLoad()
    {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Every packet the readers handed over reached the file, and its length is
// the phone's time line: no longer than the time stamps span (plus the last
// frame's 100 ms), no shorter than the frames at the stream's 30 a second.
void verifyEveryPacketWritten(const StandInRecordingPhone &phone, const RecordedFile::Probe &probe)
{
    const RecordedFile::Stream *video = probe.stream("video");
    const RecordedFile::Stream *audio = probe.stream("audio");
    QVERIFY(video && audio);
    QCOMPARE(video->packets, phone.writableVideoFrames());
    QCOMPARE(video->frames, video->packets);
    QCOMPARE(audio->packets, int(phone.recordedAudioTimes().size()));
    const auto [first, last] = phone.recordedTimeSpan();
    const double span = double(last - first) / 1e6;
    QVERIFY2(probe.duration <= span + 0.15, qPrintable(QStringLiteral("%1 s, span %2 s").arg(probe.duration).arg(span)));
    QVERIFY2(probe.duration >= (video->packets - 1) / 30.0 * 0.99,
             qPrintable(QStringLiteral("%1 s for %2 frames").arg(probe.duration).arg(video->packets)));
}

} // namespace

class TestMediaRecorder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordsPlayableWatermarkedFile();
    void copiesStreamWhenFrameSizeIsUnknown();
    void rotationKeepsFilePlayable_data();
    void rotationKeepsFilePlayable();
    void stopRightAfterStartLeavesEmptyFile();
    void unwritableFolderFails();
    void videoBacklogIsCapped();
    void audioBacklogIsCapped();
    void soundWithoutReaderDoesNotHoldVideo();
    void destroyingWhileRecordingFinishesFile();
    void everyPacketReachesTheFileUnderLoad();
    void keyFrameRequestsStopAfterEight();
};

void TestMediaRecorder::recordsPlayableWatermarkedFile()
{
    StandInRecordingPhone phone(phoneOptions());
    QVERIFY(phone.connectPhone());
    // The stream runs before the recording starts.
    QVERIFY(QTest::qWaitFor([&]() { return phone.videoPacketsSeen >= 3; }, scaledMs(10000)));
    KorvanTest::LogCapture log;
    QVERIFY(recordFrames(phone, 45));
    QVERIFY(!phone.recorder->isRecording());

    // Name and place: "<nickname>_<serial>_<time>.mkv" in the video folder.
    const QString path = phone.recorder->lastOutputPath();
    const QFileInfo file(path);
    QCOMPARE(file.absolutePath(), QDir(AppConfig::instance()->getVideoSavePath()).absolutePath());
    QVERIFY2(file.fileName().startsWith("My Phone_192.168.1.5_5555_"), qPrintable(file.fileName()));
    QVERIFY(file.fileName().endsWith(".mkv"));

    // The phone was asked for a key frame and the user was told each step.
    QVERIFY(phone.keyFrameRequests >= 1);
    QTRY_VERIFY(phone.controlMessageCount("ResetVideo") >= 1);
    QCOMPARE(phone.messageTexts(), (QStringList{"Record Started", "Stop Recording", "Record Stopped"}));
    QCOMPARE(phone.messages.at(0).type, "success");
    QCOMPARE(phone.messages.at(0).timeoutMs, 8000);
    QCOMPARE(phone.messages.at(1).type, "info");
    QCOMPARE(phone.messages.at(2).actionText, "Open Folder");
    QCOMPARE(phone.messages.at(2).folder, file.absolutePath());
    QVERIFY2(log.lines().filter("[Record] watermark: enabled, resolution 576x1024").size() == 1,
             qPrintable(log.lines().join('\n')));

    // The file plays: H.264 and Opus, every packet decodes.
    const RecordedFile::Probe probe = RecordedFile::probe(path);
    QVERIFY2(probe.ok, qPrintable(probe.errors));
    QVERIFY2(probe.errors.isEmpty(), qPrintable(probe.errors));
    const RecordedFile::Stream *video = probe.stream("video");
    const RecordedFile::Stream *audio = probe.stream("audio");
    QVERIFY(video && audio);
    QCOMPARE(video->codec, "h264");
    QCOMPARE(audio->codec, "opus");
    QCOMPARE(video->width, kWidth);
    QCOMPARE(video->height, kHeight);
    verifyEveryPacketWritten(phone, probe);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(log.lines().filter("Header not written").isEmpty());
    // The recording began mid-stream: both time lines start at 0.
    QCOMPARE(video->startTime, 0.0);
    QCOMPARE(audio->startTime, 0.0);

    // The watermark: the first written picture is the phone's first key
    // frame, darkened and lettered in the lower right corner and alike
    // elsewhere.
    const QList<QImage> frames = RecordedFile::videoFrames(path, 1);
    QCOMPARE(frames.size(), 1);
    const QImage source = RecordedFile::firstKeyFrame(phone.teeVideoPackets());
    QCOMPARE(source.size(), frames.first().size());
    const QRect caption(kWidth - 200, kHeight - 28, 190, 14);
    const QRect picture(0, 0, kWidth, kHeight - 80);
    const double captionDifference = RecordedFile::meanDifference(source, frames.first(), caption);
    const double pictureDifference = RecordedFile::meanDifference(source, frames.first(), picture);
    QVERIFY2(captionDifference > 25.0, qPrintable(QString::number(captionDifference)));
    QVERIFY2(pictureDifference < 6.0, qPrintable(QString::number(pictureDifference)));
}

void TestMediaRecorder::copiesStreamWhenFrameSizeIsUnknown()
{
    StandInRecordingPhone::Options options = phoneOptions();
    options.hideVideoSize = true;
    StandInRecordingPhone phone(options);
    QVERIFY(phone.connectPhone());
    KorvanTest::LogCapture log;
    QVERIFY(recordFrames(phone, 36));

    QVERIFY2(!log.lines().filter("[Record] watermark: invalid video size, watermark disabled").isEmpty(),
             qPrintable(log.lines().join('\n')));
    const QString path = phone.recorder->lastOutputPath();
    const RecordedFile::Probe probe = RecordedFile::probe(path);
    QVERIFY2(probe.ok && probe.errors.isEmpty(), qPrintable(probe.errors));
    const RecordedFile::Stream *video = probe.stream("video");
    QVERIFY(video && probe.stream("audio"));
    QCOMPARE(video->frames, video->packets);
    // A plain copy: the written picture is the phone's, bit for bit.
    const QList<QImage> frames = RecordedFile::videoFrames(path, 1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first(), RecordedFile::firstKeyFrame(phone.teeVideoPackets()));
}

void TestMediaRecorder::rotationKeepsFilePlayable_data()
{
    QTest::addColumn<bool>("sizeKnown");
    QTest::newRow("re-encoded with watermark") << true;
    QTest::newRow("copied") << false;
}

void TestMediaRecorder::rotationKeepsFilePlayable()
{
    QFETCH(bool, sizeKnown);
    StandInRecordingPhone::Options options = phoneOptions(kSmallScreen);
    options.hideVideoSize = !sizeKnown;
    StandInRecordingPhone phone(options);
    QVERIFY(phone.connectPhone());
    KorvanTest::LogCapture log;
    QVERIFY(recordFrames(phone, 45, [&]() {
        QVERIFY(QTest::qWaitFor([&]() { return phone.writableVideoFrames() >= 20; }, scaledMs(20000)));
        phone.sendCommand({{"rotate", true}});
        QTRY_VERIFY_WITH_TIMEOUT(!phone.events("rotated").isEmpty(), scaledMs(5000));
    }));
    QVERIFY(!log.lines().filter("New video configuration during recording").isEmpty());

    const QString path = phone.recorder->lastOutputPath();
    const RecordedFile::Probe probe = RecordedFile::probe(path);
    QVERIFY2(probe.ok && probe.errors.isEmpty(), qPrintable(probe.errors));
    const RecordedFile::Stream *video = probe.stream("video");
    QVERIFY(video);
    QCOMPARE(video->packets, phone.writableVideoFrames());
    // Every written frame decodes, before and after the turn.
    QCOMPARE(video->frames, video->packets);
    const QList<QImage> frames = RecordedFile::videoFrames(path);
    QCOMPARE(frames.size(), video->packets);
    if (sizeKnown) {
        // One size throughout: the turned pictures are fitted in with bars.
        for (const QImage &frame : frames)
            QCOMPARE(frame.size(), kSmallScreen);
    } else {
        QCOMPARE(frames.first().size(), kSmallScreen);
        QCOMPARE(frames.last().size(), kSmallScreen.transposed());
    }
}

void TestMediaRecorder::stopRightAfterStartLeavesEmptyFile()
{
    StandInRecordingPhone phone(phoneOptions());
    QVERIFY(phone.connectPhone());
    MediaRecorder &recorder = *phone.recorder;
    QSignalSpy changed(&recorder, &MediaRecorder::isRecordingChanged);
    QVERIFY(recorder.start());
    QVERIFY(recorder.isRecording());
    recorder.stop();
    QVERIFY(!recorder.isRecording());
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, scaledMs(5000));
    QTRY_VERIFY_WITH_TIMEOUT(phone.messageTexts().contains("Record Stopped"), scaledMs(5000));
    // "Stop Recording" may come before or after "Record Started".
    QStringList texts = phone.messageTexts();
    QCOMPARE(texts.takeLast(), "Record Stopped");
    texts.sort();
    QCOMPARE(texts, (QStringList{"Record Started", "Stop Recording"}));
    const QFileInfo file(recorder.lastOutputPath());
    QVERIFY(file.exists());
    QCOMPARE(file.size(), 0);

    // A new recording starts after it.
    QVERIFY(recordFrames(phone, 12));
    QVERIFY(RecordedFile::probe(recorder.lastOutputPath()).stream("video"));
}

void TestMediaRecorder::unwritableFolderFails()
{
    // A file stands where the video folder should be.
    const QString folder = AppConfig::instance()->getVideoSavePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    StandInRecordingPhone phone(phoneOptions());
    QVERIFY(phone.connectPhone());
    QSignalSpy changed(phone.recorder.get(), &MediaRecorder::isRecordingChanged);
    QVERIFY(phone.recorder->start());
    QVERIFY(changed.wait(scaledMs(5000)));
    QVERIFY(!phone.recorder->isRecording());
    QTRY_COMPARE_WITH_TIMEOUT(phone.messageTexts(), QStringList{"Record Failed"}, scaledMs(5000));
    QCOMPARE(phone.messages.first().type, "error");
    QVERIFY(QFile::remove(folder));
}

void TestMediaRecorder::videoBacklogIsCapped()
{
    // Sound is recorded but no sound packet comes: the start of the time line
    // waits for one and video piles up, up to the limit.
    StandInRecordingPhone::Options options = phoneOptions(kSmallScreen);
    options.forwardAudio = false;
    StandInRecordingPhone phone(options);
    QVERIFY(phone.connectPhone());
    phone.recorder->setQueueLimits(20, 64 * 1024 * 1024, 100);
    KorvanTest::LogCapture log;
    QVERIFY(recordFrames(phone, 45));
    QCOMPARE(log.lines().filter("[Record] video backlog full").size(), 1);

    // What was kept is written when the recording stops, and plays.
    const RecordedFile::Probe probe = RecordedFile::probe(phone.recorder->lastOutputPath());
    QVERIFY2(probe.ok && probe.errors.isEmpty(), qPrintable(probe.errors));
    const RecordedFile::Stream *video = probe.stream("video");
    QVERIFY(video);
    // The queue's 20 and the one the recorder thread had taken.
    QVERIFY2(video->packets >= 1 && video->packets <= 21, qPrintable(QString::number(video->packets)));
    QCOMPARE(video->frames, video->packets);
}

void TestMediaRecorder::audioBacklogIsCapped()
{
    // No video comes: sound piles up waiting for it; the oldest goes.
    StandInRecordingPhone::Options options = phoneOptions();
    options.serverVideo = false;
    StandInRecordingPhone phone(options);
    QVERIFY(phone.connectPhone());
    phone.recorder->setQueueLimits(20, 64 * 1024 * 1024, 10);
    KorvanTest::LogCapture log;
    QVERIFY(record(phone, [&phone]() { return phone.recordedAudioTimes().size() >= 30; }));
    QCOMPARE(log.lines().filter("[Record] audio backlog full").size(), 1);
    QVERIFY(!phone.recorder->isRecording());
}

void TestMediaRecorder::soundWithoutReaderDoesNotHoldVideo()
{
    // Sound is on in the launch options but the phone streams none: the file
    // is written without sound from the start, not held back until the end.
    StandInRecordingPhone::Options options = phoneOptions(kSmallScreen);
    options.serverAudio = false;
    StandInRecordingPhone phone(options);
    QVERIFY(phone.connectPhone());
    // The backlog holds all but the last few frames recorded: video held
    // back for the sound fills it, while a recorder that writes frames as
    // they come stays below it even when a slow machine makes it write more
    // slowly than the phone sends them.
    const int backlog = int(std::ceil(20 * KorvanTest::timeFactor()));
    phone.recorder->setQueueLimits(backlog, 64 * 1024 * 1024, 100);
    KorvanTest::LogCapture log;
    QVERIFY(recordFrames(phone, backlog + 5));
    QVERIFY(log.lines().filter("[Record] video backlog full").isEmpty());
    const RecordedFile::Probe probe = RecordedFile::probe(phone.recorder->lastOutputPath());
    QVERIFY2(probe.ok && probe.errors.isEmpty(), qPrintable(probe.errors));
    QVERIFY(!probe.stream("audio"));
    QVERIFY(probe.stream("video"));
    QCOMPARE(probe.stream("video")->packets, phone.writableVideoFrames());
}

void TestMediaRecorder::destroyingWhileRecordingFinishesFile()
{
    // The recorder goes at every moment of a recording: before the first
    // frame, around the key frame and the header, and while frames are
    // being written. The file is complete each time.
    StandInRecordingPhone phone(phoneOptions(kSmallScreen));
    QVERIFY(phone.connectPhone());
    const QList<int> framesBeforeDestroy{0, 1, 2, 3, 5, 8, 13, 1};
    for (int frames : framesBeforeDestroy) {
        // A new recorder knows no configuration yet: its file begins with
        // the key frame its request brings.
        phone.recorder = std::make_unique<MediaRecorder>(nullptr, &phone);
        QSignalSpy changed(phone.recorder.get(), &MediaRecorder::isRecordingChanged);
        phone.clearRecorded(false);
        QVERIFY(phone.recorder->start());
        QVERIFY(changed.wait(scaledMs(5000)));
        QVERIFY(QTest::qWaitFor([&]() { return phone.recordedVideoFrames() >= frames; }, scaledMs(20000)));
        const QString path = phone.recorder->lastOutputPath();
        // The recorder thread finishes the file before the recorder goes.
        phone.recorder.reset();
        const RecordedFile::Probe probe = RecordedFile::probe(path);
        const QString context = QStringLiteral("after %1 frames: %2").arg(frames).arg(probe.errors);
        if (phone.writableVideoFrames() == 0) {
            // No key frame came: nothing was written.
            QCOMPARE(QFileInfo(path).size(), 0);
            continue;
        }
        QVERIFY2(probe.ok && probe.errors.isEmpty(), qPrintable(context));
        QVERIFY2(probe.stream("video"), qPrintable(context));
        QCOMPARE(probe.stream("video")->packets, phone.writableVideoFrames());
        QCOMPARE(probe.stream("video")->frames, probe.stream("video")->packets);
    }
}

void TestMediaRecorder::everyPacketReachesTheFileUnderLoad()
{
    // Every core busy: the stand-in's encoders, the readers and the
    // recorder's re-encoding all run late, and the recorder's queues take up
    // the slack. Nothing is dropped, and the file has no fault.
    StandInRecordingPhone phone(phoneOptions(kSmallScreen));
    QVERIFY(phone.connectPhone());
    KorvanTest::LogCapture log;
    {
        MachineLoad load;
        QVERIFY(recordFrames(phone, 45));
    }
    const RecordedFile::Probe probe = RecordedFile::probe(phone.recorder->lastOutputPath());
    QVERIFY2(probe.ok && probe.errors.isEmpty(), qPrintable(probe.errors));
    verifyEveryPacketWritten(phone, probe);
    QVERIFY2(log.lines().filter("Failed to write").isEmpty(), qPrintable(log.lines().join('\n')));
    QVERIFY2(log.lines().filter("backlog full").isEmpty(), qPrintable(log.lines().join('\n')));
}

void TestMediaRecorder::keyFrameRequestsStopAfterEight()
{
    // A phone that never sends video is asked for a key frame at start and
    // every 700 ms after, eight times in all.
    StandInRecordingPhone::Options options = phoneOptions();
    options.serverVideo = false;
    StandInRecordingPhone phone(options);
    QVERIFY(phone.connectPhone());
    QVERIFY(phone.recorder->start());
    QCOMPARE(phone.keyFrameRequests, 1);
    QTRY_COMPARE_WITH_TIMEOUT(phone.keyFrameRequests, 8, scaledMs(8000));
    // No ninth request comes in the time of two more intervals.
    QTest::qWait(2 * MediaRecorder::kKeyFrameRequestIntervalMs);
    QCOMPARE(phone.keyFrameRequests, 8);
    QTRY_COMPARE_WITH_TIMEOUT(phone.controlMessageCount("ResetVideo"), 8, scaledMs(5000));
    phone.recorder->stop();
    QTRY_VERIFY_WITH_TIMEOUT(phone.messageTexts().contains("Record Stopped"), scaledMs(5000));
}

KORVAN_GUI_TEST_MAIN(TestMediaRecorder)
#include "tst_mediarecorder.moc"
