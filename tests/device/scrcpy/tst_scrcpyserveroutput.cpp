#include "device/scrcpy/ScrcpyServerOutput.h"
#include "support/KorvanTestMain.h"

class TestScrcpyServerOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("info") << "[server] INFO: Device: [Google] Pixel 7 (Android 14)" << 0 << "";
        QTest::newRow("prefix alone") << "[server] ERROR:" << 2 << "[server] ERROR:";
        QTest::newRow("prefix and blanks") << "[server] ERROR:   " << 2 << "[server] ERROR:   ";
        QTest::newRow("server error") << "[server] ERROR: Could not open camera" << 2 << "Could not open camera";
        QTest::newRow("capture error")
            << "[server] ERROR: Capture/encoding error: java.lang.IllegalStateException" << 1
            << "Capture/encoding error: java.lang.IllegalStateException";
        QTest::newRow("lower-case error word") << "[server] error: Capture/encoding error: x" << 0 << "";
        QTest::newRow("not at the start") << "x [server] ERROR: y" << 0 << "";
        QTest::newRow("capture text elsewhere") << "[server] ERROR: after Capture/encoding error: x" << 2
                                                << "after Capture/encoding error: x";
    }
    void parseLine()
    {
        QFETCH(QString, line);
        QFETCH(int, kind);
        QFETCH(QString, message);
        const ScrcpyServerOutputLine parsed = parseScrcpyServerOutputLine(line);
        QCOMPARE(int(parsed.kind), kind);
        QCOMPARE(parsed.message, message);
    }

    void encoderLineSplitAcrossChunks()
    {
        ScrcpyServerOutputTail tail;
        tail.append("[server] INFO: Using video enc");
        QCOMPARE(tail.videoEncoder(), QString());
        tail.append("oder: ' OMX.qcom.video.encoder.avc '\n");
        QCOMPARE(tail.videoEncoder(), "OMX.qcom.video.encoder.avc");
        // The first report in the tail names the encoder.
        tail.append("[server] INFO: Using video encoder: 'c2.other'\n");
        QCOMPARE(tail.videoEncoder(), "OMX.qcom.video.encoder.avc");
    }

    void tailKeepsTheLast8192Bytes()
    {
        ScrcpyServerOutputTail tail;
        tail.append("Using video encoder: 'c2.first'\n");
        tail.append("*** stack corruption detected ***\n");
        QVERIFY(tail.stackCorruptionSeen());
        tail.append(QByteArray(8192 - 10, 'x'));
        QCOMPARE(tail.bytes().size(), 8192);
        QCOMPARE(tail.videoEncoder(), QString()); // scrolled out
        QVERIFY(tail.stackCorruptionSeen());      // stays seen for the run
        tail.clear();
        QVERIFY(!tail.stackCorruptionSeen());
        QVERIFY(tail.bytes().isEmpty());

        // A mark only seen once it is whole.
        tail.append("stack corrup");
        QVERIFY(!tail.stackCorruptionSeen());
        tail.append("tion detected");
        QVERIFY(tail.stackCorruptionSeen());
    }

    void codecOptionsCrash_data()
    {
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<bool>("stackCorruption");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("crashStatus");
        QTest::addColumn<bool>("expected");
        QTest::newRow("the crash") << true << true << false << true << qint64(300) << 134 << false << true;
        QTest::newRow("at 10000 ms") << true << true << false << true << qint64(10000) << 134 << false << true;
        QTest::newRow("at 10001 ms") << true << true << false << true << qint64(10001) << 134 << false << false;
        QTest::newRow("never launched") << true << true << false << true << qint64(-1) << 134 << false << false;
        QTest::newRow("crash exit status") << true << true << false << true << qint64(300) << 134 << true << false;
        QTest::newRow("other exit code") << true << true << false << true << qint64(300) << 1 << false << false;
        QTest::newRow("frame decoded") << true << true << true << true << qint64(300) << 134 << false << false;
        QTest::newRow("no video connection") << true << false << false << true << qint64(300) << 134 << false << false;
        QTest::newRow("options not applied") << false << true << false << true << qint64(300) << 134 << false << false;
        QTest::newRow("no corruption mark") << true << true << false << false << qint64(300) << 134 << false << false;
    }
    void codecOptionsCrash()
    {
        QFETCH(bool, applied);
        QFETCH(bool, connected);
        QFETCH(bool, decoded);
        QFETCH(bool, stackCorruption);
        QFETCH(qint64, elapsedMs);
        QFETCH(int, exitCode);
        QFETCH(bool, crashStatus);
        QFETCH(bool, expected);
        const ScrcpyRunObservations run{applied, connected, decoded, stackCorruption, elapsedMs};
        QCOMPARE(isScrcpyVideoCodecOptionsCrash(run, exitCode, crashStatus ? QProcess::CrashExit : QProcess::NormalExit),
                 expected);
    }
};

KORVAN_TEST_MAIN(TestScrcpyServerOutput)
#include "tst_scrcpyserveroutput.moc"
