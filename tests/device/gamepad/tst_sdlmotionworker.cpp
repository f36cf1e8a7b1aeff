#include "VirtualGamepads.h"

#include "app/KorvanLogging.h"
#include "device/gamepad/MacosSdlMotionWorker.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"

#include <QtCore/QDateTime>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>

#include <SDL3/SDL.h>

namespace {

constexpr int kWaitMs = 10000;
// Long enough for several 16 ms polls.
constexpr int kSeveralPollsMs = 120;

} // namespace

// The SDL motion worker against real SDL3 virtual gamepads on the shared SDL
// thread.
class TestSdlMotionWorker : public QObject
{
    Q_OBJECT

    struct Running
    {
        KorvanTest::VirtualGamepads pads;
        MacosSdlMotionWorker *worker = nullptr;
        Running()
        {
            worker = new MacosSdlMotionWorker;
            worker->moveToThread(pads.thread());
        }
        ~Running()
        {
            QMetaObject::invokeMethod(worker, &MacosSdlMotionWorker::closeGamepad, Qt::BlockingQueuedConnection);
            MacosSdlMotionWorker *ending = worker;
            pads.run([ending] { delete ending; });
        }
        void open(qint64 requestId, const QString &name)
        {
            QMetaObject::invokeMethod(worker, &MacosSdlMotionWorker::openGamepad, Qt::QueuedConnection, requestId, name);
        }
    };

    static QList<QVariant> waitForAnswer(QSignalSpy &spy)
    {
        if (spy.isEmpty() && !spy.wait(kWaitMs))
            return {};
        return spy.takeFirst();
    }

private Q_SLOTS:
    void initTestCase()
    {
        KorvanLogging::setDiagnosticsEnabled(true);
    }

    void opensGyroscopePadAndReadsIt()
    {
        Running running;
        KorvanTest::VirtualGamepads::PadOptions padOptions;
        padOptions.motionSensors = true;
        const qint64 id = running.pads.attach(padOptions);
        QVERIFY(id > 0);
        QSignalSpy answers(running.worker, &MacosSdlMotionWorker::openFinished);
        QSignalSpy samples(running.worker, &MacosSdlMotionWorker::motionSampled);

        running.open(7, QStringLiteral("korvan test pad"));
        QCOMPARE(waitForAnswer(answers),
                 (QList<QVariant>{qint64(7), true, QStringLiteral("bound: SDL gyro=true rate=200.0, accel=true rate=200.0")}));
        running.open(8, QStringLiteral("anything"));
        QCOMPARE(waitForAnswer(answers), (QList<QVariant>{qint64(8), true, QString()}));

        // A controller at rest sends nothing.
        running.pads.sendGyro(id, 0.0003f, -0.0002f, 0.0001f);
        QTest::qWait(kSeveralPollsMs);
        QCOMPARE(samples.size(), 0);

        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        running.pads.sendGyro(id, 0.0006f, 0.0f, 0.0f);
        QVERIFY(samples.wait(kWaitMs));
        const QList<QVariant> sample = samples.first();
        QCOMPARE(sample.at(0).toFloat(), 0.0006f);
        QCOMPARE(sample.at(1).toFloat(), 0.0f);
        QCOMPARE(sample.at(2).toFloat(), 0.0f);
        QVERIFY(sample.at(3).toLongLong() >= before);
    }

    void detachingClosesOnceAndQuitsSdl()
    {
        Running running;
        KorvanTest::VirtualGamepads::PadOptions padOptions;
        padOptions.motionSensors = true;
        const qint64 id = running.pads.attach(padOptions);
        QSignalSpy answers(running.worker, &MacosSdlMotionWorker::openFinished);
        QSignalSpy disconnected(running.worker, &MacosSdlMotionWorker::gamepadDisconnected);
        running.open(1, QStringLiteral("Korvan Test Pad"));
        QCOMPARE(waitForAnswer(answers).value(1).toBool(), true);
        bool sensorHeld = false;
        running.pads.run([&sensorHeld] { sensorHeld = SDL_WasInit(SDL_INIT_SENSOR) != 0; });
        QVERIFY(sensorHeld);

        KorvanTest::LogCapture log;
        running.pads.detach(id);
        QVERIFY(disconnected.wait(kWaitMs));
        log.clear();
        QTest::qWait(kSeveralPollsMs);
        QCOMPARE(disconnected.size(), 1);
        QVERIFY2(log.lines().filter(QStringLiteral("MacosSdlMotionWorker::poll")).isEmpty(),
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
        // The worker quit the subsystems it initialised; the test's own
        // joystick and gamepad hold never included the sensor subsystem.
        running.pads.run([&sensorHeld] { sensorHeld = SDL_WasInit(SDL_INIT_SENSOR) != 0; });
        QVERIFY(!sensorHeld);
    }

    void rumbleIsClampedAndStops()
    {
        Running running;
        const qint64 id = running.pads.attach({});
        QSignalSpy answers(running.worker, &MacosSdlMotionWorker::openFinished);
        running.open(1, QStringLiteral("Korvan Test Pad"));
        // Without a gyroscope the pad is open for rumble only.
        QCOMPARE(waitForAnswer(answers), (QList<QVariant>{qint64(1), false, QString()}));
        running.open(2, QStringLiteral("Korvan Test Pad"));
        QCOMPARE(waitForAnswer(answers), (QList<QVariant>{qint64(2), false, QString()}));

        QMetaObject::invokeMethod(running.worker, &MacosSdlMotionWorker::rumble, Qt::QueuedConnection, 70000, -5);
        QTRY_COMPARE_WITH_TIMEOUT(running.pads.rumbles(id), (QList<QPair<quint16, quint16>>{{65535, 0}}), kWaitMs);
        QMetaObject::invokeMethod(running.worker, &MacosSdlMotionWorker::rumble, Qt::QueuedConnection, 0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(running.pads.rumbles(id), (QList<QPair<quint16, quint16>>{{65535, 0}, {0, 0}}), kWaitMs);
    }

    void answersNotOpenedWithoutMatch()
    {
        Running running;
        running.pads.attach({});
        KorvanTest::VirtualGamepads::PadOptions other;
        other.name = "Second Pad";
        running.pads.attach(other);
        QSignalSpy answers(running.worker, &MacosSdlMotionWorker::openFinished);
        running.open(3, QStringLiteral("Joy-Con"));
        QCOMPARE(waitForAnswer(answers), (QList<QVariant>{qint64(3), false, QString()}));
        // Nothing was opened: a rumble reaches no pad and the next open
        // chooses again.
        running.open(4, QStringLiteral("second"));
        QCOMPARE(waitForAnswer(answers), (QList<QVariant>{qint64(4), false, QString()}));
    }
};

KORVAN_TEST_MAIN(TestSdlMotionWorker)

#include "tst_sdlmotionworker.moc"
