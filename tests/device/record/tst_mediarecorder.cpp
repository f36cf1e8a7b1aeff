// Screen recording end to end: the phone-side scrcpy server stand-in streams
// real H.264 and Opus, the real stream readers hand the packets to the
// recorder, and FFmpeg's tools check the Matroska files it writes.
#include "RecordedFile.h"
#include "StandInRecordingPhone.h"
#include "app/AppConfig.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtTest/QSignalSpy>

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

// Records for `ms` milliseconds of the stand-in's stream, then stops and
// waits for the file to be finished.
bool record(StandInRecordingPhone &phone, int ms, const std::function<void()> &during = {})
{
    MediaRecorder &recorder = *phone.recorder;
    QSignalSpy changed(&recorder, &MediaRecorder::isRecordingChanged);
    if (!recorder.start())
        return false;
    if (!changed.wait(5000))
        return false;
    if (during)
        during();
    QTest::qWait(ms);
    recorder.stop();
    if (!QTest::qWaitFor([&]() { return changed.count() >= 2; }, 20000))
        return false;
    // The finishing messages are posted to this thread.
    return QTest::qWaitFor([&]() { return phone.messageTexts().contains("Record Stopped"); }, 5000);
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
    void keyFrameRequestsStopAfterEight();
};

void TestMediaRecorder::recordsPlayableWatermarkedFile()
{
    StandInRecordingPhone phone(phoneOptions());
    QVERIFY(phone.connectPhone());
    QTest::qWait(300); // the stream runs before the recording starts
    KorvanTest::LogCapture log;
    QVERIFY(record(phone, 1500));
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
    QVERIFY(log.lines().filter("[Record] watermark: enabled, resolution 576x1024").size() == 1);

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
    QVERIFY2(video->packets >= 25, qPrintable(QString::number(video->packets)));
    QCOMPARE(video->frames, video->packets);
    QVERIFY2(audio->packets >= 40, qPrintable(QString::number(audio->packets)));
    QVERIFY2(probe.duration > 1.0 && probe.duration < 3.0, qPrintable(QString::number(probe.duration)));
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
    QVERIFY(record(phone, 1200));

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
    QVERIFY(record(phone, 1500, [&]() {
        QTest::qWait(700);
        phone.sendCommand({{"rotate", true}});
        QTRY_VERIFY_WITH_TIMEOUT(!phone.events("rotated").isEmpty(), 3000);
    }));
    QVERIFY(!log.lines().filter("New video configuration during recording").isEmpty());

    const QString path = phone.recorder->lastOutputPath();
    const RecordedFile::Probe probe = RecordedFile::probe(path);
    QVERIFY2(probe.ok && probe.errors.isEmpty(), qPrintable(probe.errors));
    const RecordedFile::Stream *video = probe.stream("video");
    QVERIFY(video);
    QVERIFY2(video->packets >= 45, qPrintable(QString::number(video->packets)));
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
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 5000);
    QTRY_VERIFY(phone.messageTexts().contains("Record Stopped"));
    // "Stop Recording" may come before or after "Record Started".
    QStringList texts = phone.messageTexts();
    QCOMPARE(texts.takeLast(), "Record Stopped");
    texts.sort();
    QCOMPARE(texts, (QStringList{"Record Started", "Stop Recording"}));
    const QFileInfo file(recorder.lastOutputPath());
    QVERIFY(file.exists());
    QCOMPARE(file.size(), 0);

    // A new recording starts after it.
    QVERIFY(record(phone, 400));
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
    QVERIFY(changed.wait(5000));
    QVERIFY(!phone.recorder->isRecording());
    QTRY_COMPARE(phone.messageTexts(), QStringList{"Record Failed"});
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
    QVERIFY(record(phone, 1500));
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
    QVERIFY(record(phone, 600));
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
    phone.recorder->setQueueLimits(20, 64 * 1024 * 1024, 100);
    KorvanTest::LogCapture log;
    QVERIFY(record(phone, 1500));
    QVERIFY(log.lines().filter("[Record] video backlog full").isEmpty());
    const RecordedFile::Probe probe = RecordedFile::probe(phone.recorder->lastOutputPath());
    QVERIFY2(probe.ok && probe.errors.isEmpty(), qPrintable(probe.errors));
    QVERIFY(!probe.stream("audio"));
    QVERIFY(probe.stream("video") && probe.stream("video")->packets >= 30);
}

void TestMediaRecorder::destroyingWhileRecordingFinishesFile()
{
    StandInRecordingPhone phone(phoneOptions());
    QVERIFY(phone.connectPhone());
    QSignalSpy changed(phone.recorder.get(), &MediaRecorder::isRecordingChanged);
    QVERIFY(phone.recorder->start());
    QVERIFY(changed.wait(5000));
    QTest::qWait(800);
    const QString path = phone.recorder->lastOutputPath();
    // The recorder thread finishes the file before the recorder goes.
    phone.recorder.reset();
    const RecordedFile::Probe probe = RecordedFile::probe(path);
    QVERIFY2(probe.ok && probe.errors.isEmpty(), qPrintable(probe.errors));
    QVERIFY(probe.stream("video") && probe.stream("video")->packets > 0);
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
    QTRY_COMPARE_WITH_TIMEOUT(phone.keyFrameRequests, 8, 8000);
    QTest::qWait(1000);
    QCOMPARE(phone.keyFrameRequests, 8);
    QTRY_COMPARE(phone.controlMessageCount("ResetVideo"), 8);
    phone.recorder->stop();
    QTRY_VERIFY(phone.messageTexts().contains("Record Stopped"));
}

KORVAN_GUI_TEST_MAIN(TestMediaRecorder)
#include "tst_mediarecorder.moc"
