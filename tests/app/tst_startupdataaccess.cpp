#include "app/KorvanLogging.h"
#include "app/StartupDataAccessController.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMetaEnum>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>

using Controller = StartupDataAccessController;
using ProbeResult = StartupDataAccessController::ProbeResult;

Q_DECLARE_METATYPE(ProbeResult)

namespace {

const QString kWaiting = QString::fromUtf8("Waiting for access to the data folder\xE2\x80\xA6");
const QString kNotFolder = QStringLiteral("The data folder path is not a folder. Check the configured path, then retry.");
const QString kDenied =
    QStringLiteral("Korvan cannot access the data folder. Allow access in System Settings, then retry.");
const QString kUnavailable = QStringLiteral("The data folder is unavailable. Check its location, then retry.");

// A probe that blocks until the test releases it, then answers `result`.
// Shared with the probe thread, which may outlive the controller.
struct Gate
{
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    int calls = 0;
    ProbeResult result;

    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        released.notify_all();
    }
};

Controller::ProbeFunction blockingProbe(const std::shared_ptr<Gate> &gate)
{
    return [gate](const std::string &) {
        std::unique_lock lock(gate->mutex);
        ++gate->calls;
        gate->released.wait(lock, [&] { return gate->open; });
        return gate->result;
    };
}

Controller::ProbeFunction answering(ProbeResult result)
{
    return [result](const std::string &) { return result; };
}

} // namespace

class TestStartupDataAccess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        KorvanLogging::setDiagnosticsEnabled(false);
    }

    void interfaceShape()
    {
        const QMetaObject &meta = Controller::staticMetaObject;
        const QMetaEnum state = QMetaEnum::fromType<Controller::State>();
        QCOMPARE(state.keyCount(), 5);
        QCOMPARE(QByteArray(state.valueToKey(4)), QByteArray("Cancelled"));
        QStringList methods;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            methods.append(QString::fromLatin1(meta.method(i).name()));
        QCOMPARE(methods, QStringList({"changed", "readyToLaunch", "exitRequested", "begin", "retry", "requestExit"}));
        Controller controller(QStringLiteral("/x"));
        QCOMPARE(controller.state(), Controller::State::Idle);
        QVERIFY(controller.message().isEmpty());
    }

    // The default probe on real folders.
    void defaultProbe_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("nativeError");

        const QString root = m_dir.path();
        QDir().mkpath(root + "/existing");
        QFile file(root + "/plain-file");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QFile::link(root + "/nowhere", root + "/dangling");

        QTest::newRow("existing folder") << root + "/existing" << int(ProbeResult::Accessible) << 0;
        QTest::newRow("missing below a writable folder") << root + "/existing/a/b/c" << int(ProbeResult::Accessible) << 0;
        QTest::newRow("trailing slash") << root + "/existing/new/" << int(ProbeResult::Accessible) << 0;
        QTest::newRow("regular file") << root + "/plain-file" << int(ProbeResult::NotDirectory) << ENOTDIR;
        QTest::newRow("below a regular file") << root + "/plain-file/sub" << int(ProbeResult::NotDirectory) << ENOTDIR;
        QTest::newRow("dangling link") << root + "/dangling" << int(ProbeResult::Unavailable) << ENOENT;
        QTest::newRow("relative") << "Documents/Korvan" << int(ProbeResult::Unavailable) << EINVAL;
        QTest::newRow("empty") << "" << int(ProbeResult::Unavailable) << EINVAL;
        QTest::newRow("filesystem root") << "/" << int(ProbeResult::Accessible) << 0;
    }

    void defaultProbe()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(int, nativeError);
        const ProbeResult result = Controller::defaultProbe(path.toStdString());
        QCOMPARE(result.status, status);
        QCOMPARE(result.nativeError, nativeError);
    }

    void outcomes_data()
    {
        QTest::addColumn<ProbeResult>("result");
        QTest::addColumn<Controller::State>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("warning");
        QTest::newRow("accessible") << ProbeResult{ProbeResult::Accessible, 0} << Controller::State::Ready << QString()
                                    << QString();
        QTest::newRow("permission denied") << ProbeResult{ProbeResult::PermissionDenied, EPERM}
                                           << Controller::State::Failed << kDenied
                                           << QStringLiteral("Startup data access failed: 1 nativeError: %1").arg(EPERM);
        QTest::newRow("access refused") << ProbeResult{ProbeResult::PermissionDenied, EACCES}
                                        << Controller::State::Failed << kDenied
                                        << QStringLiteral("Startup data access failed: 1 nativeError: %1").arg(EACCES);
        QTest::newRow("not a folder") << ProbeResult{ProbeResult::NotDirectory, ENOTDIR} << Controller::State::Failed
                                      << kNotFolder
                                      << QStringLiteral("Startup data access failed: 2 nativeError: %1").arg(ENOTDIR);
        QTest::newRow("unavailable") << ProbeResult{ProbeResult::Unavailable, EIO} << Controller::State::Failed
                                     << kUnavailable
                                     << QStringLiteral("Startup data access failed: 3 nativeError: %1").arg(EIO);
    }

    void outcomes()
    {
        QFETCH(ProbeResult, result);
        QFETCH(Controller::State, state);
        QFETCH(QString, message);
        QFETCH(QString, warning);
        Controller controller(QStringLiteral("/data"), nullptr, answering(result));
        QSignalSpy changed(&controller, &Controller::changed);
        QSignalSpy ready(&controller, &Controller::readyToLaunch);
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, warning.toUtf8());

        controller.begin();
        QCOMPARE(controller.state(), Controller::State::Checking);
        QVERIFY(controller.checking());
        QCOMPARE(controller.message(), kWaiting);
        QCOMPARE(changed.count(), 1);

        QTRY_COMPARE(controller.state(), state);
        QCOMPARE(controller.message(), message);
        QCOMPARE(controller.failed(), state == Controller::State::Failed);
        QCOMPARE(controller.checking(), false);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(ready.count(), state == Controller::State::Ready ? 1 : 0);
    }

    void realFoldersEndToEnd()
    {
        Controller missing(m_dir.path() + "/not-yet/Korvan-Veviv");
        QSignalSpy ready(&missing, &Controller::readyToLaunch);
        missing.begin();
        QVERIFY(ready.wait(5000));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Startup data access failed: 3 nativeError: "));
        Controller relative(QStringLiteral("relative/path"));
        relative.begin();
        QTRY_COMPARE(relative.state(), Controller::State::Failed);
        QCOMPARE(relative.message(), kUnavailable);
    }

    void throwingProbes_data()
    {
        QTest::addColumn<bool>("systemError");
        QTest::addColumn<int>("nativeError");
        QTest::newRow("system error") << true << EIO;
        QTest::newRow("anything else") << false << 0;
    }

    void throwingProbes()
    {
        QFETCH(bool, systemError);
        QFETCH(int, nativeError);
        Controller controller(QStringLiteral("/data"), nullptr, [systemError](const std::string &) -> ProbeResult {
            if (systemError)
                throw std::system_error(EIO, std::generic_category());
            throw 42;
        });
        QTest::ignoreMessage(QtWarningMsg,
                             QStringLiteral("Startup data access failed: 3 nativeError: %1").arg(nativeError).toUtf8());
        controller.begin();
        QTRY_COMPARE(controller.state(), Controller::State::Failed);
        QCOMPARE(controller.message(), kUnavailable);
    }

    void beginTwiceStartsOneProbeAndRetryOnlyAfterFailure()
    {
        auto gate = std::make_shared<Gate>();
        gate->result = {ProbeResult::PermissionDenied, EPERM};
        Controller controller(QStringLiteral("/data"), nullptr, blockingProbe(gate));
        QSignalSpy changed(&controller, &Controller::changed);
        controller.begin();
        controller.begin();
        controller.retry();
        QCOMPARE(changed.count(), 1);
        QTRY_COMPARE(([&] { std::lock_guard lock(gate->mutex); return gate->calls; }()), 1);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Startup data access failed: 1 "));
        gate->release();
        QTRY_COMPARE(controller.state(), Controller::State::Failed);
        controller.begin();
        QCOMPARE(controller.state(), Controller::State::Failed);

        // The user lifts the restriction and retries.
        {
            std::lock_guard lock(gate->mutex);
            gate->result = {ProbeResult::Accessible, 0};
        }
        QSignalSpy ready(&controller, &Controller::readyToLaunch);
        controller.retry();
        QCOMPARE(controller.state(), Controller::State::Checking);
        QCOMPARE(controller.message(), kWaiting);
        QVERIFY(ready.wait(5000));
        QCOMPARE(gate->calls, 2);
        controller.retry();
        QCOMPARE(controller.state(), Controller::State::Ready);
    }

    void exitWhileTheProbeBlocks()
    {
        auto gate = std::make_shared<Gate>();
        gate->result = {ProbeResult::Accessible, 0};
        auto controller = std::make_unique<Controller>(QStringLiteral("/data"), nullptr, blockingProbe(gate));
        QSignalSpy changed(controller.get(), &Controller::changed);
        QSignalSpy ready(controller.get(), &Controller::readyToLaunch);
        QSignalSpy exit(controller.get(), &Controller::exitRequested);
        controller->begin();
        QTRY_COMPARE(([&] { std::lock_guard lock(gate->mutex); return gate->calls; }()), 1);

        // Leaving never waits for the blocked probe.
        controller->requestExit();
        QCOMPARE(exit.count(), 1);
        QCOMPARE(controller->state(), Controller::State::Cancelled);
        QVERIFY(controller->message().isEmpty());
        QCOMPARE(changed.count(), 2);

        controller->requestExit();
        QCOMPARE(exit.count(), 1);
        QCOMPARE(changed.count(), 2);

        // The late answer changes nothing.
        gate->release();
        QTest::qWait(5 * Controller::kPollIntervalMs);
        QCOMPARE(controller->state(), Controller::State::Cancelled);
        QCOMPARE(ready.count(), 0);
        controller->retry();
        controller->begin();
        QCOMPARE(controller->state(), Controller::State::Cancelled);
    }

    void destroyedWhileTheProbeBlocks()
    {
        auto gate = std::make_shared<Gate>();
        {
            Controller controller(QStringLiteral("/data"), nullptr, blockingProbe(gate));
            controller.begin();
            QTRY_COMPARE(([&] { std::lock_guard lock(gate->mutex); return gate->calls; }()), 1);
        }
        // The thread still finishes into its own record after the controller is gone.
        gate->release();
        QTRY_COMPARE(gate.use_count(), 1L);
    }

    void exitFromEveryState_data()
    {
        QTest::addColumn<int>("stateBefore");
        QTest::newRow("idle") << int(Controller::State::Idle);
        QTest::newRow("failed") << int(Controller::State::Failed);
        QTest::newRow("ready") << int(Controller::State::Ready);
    }

    void exitFromEveryState()
    {
        QFETCH(int, stateBefore);
        const auto before = Controller::State(stateBefore);
        ProbeResult result{before == Controller::State::Failed ? ProbeResult::Unavailable : ProbeResult::Accessible, 0};
        Controller controller(QStringLiteral("/data"), nullptr, answering(result));
        if (before != Controller::State::Idle) {
            if (before == Controller::State::Failed)
                QTest::ignoreMessage(QtWarningMsg, "Startup data access failed: 3 nativeError: 0");
            controller.begin();
            QTRY_COMPARE(controller.state(), before);
        }
        QSignalSpy exit(&controller, &Controller::exitRequested);
        controller.requestExit();
        QCOMPARE(controller.state(), Controller::State::Cancelled);
        QCOMPARE(exit.count(), 1);
    }

    void deletingTheControllerFromReadyToLaunch()
    {
        auto *controller = new Controller(QStringLiteral("/data"), nullptr, answering({ProbeResult::Accessible, 0}));
        QPointer<Controller> watch(controller);
        connect(controller, &Controller::changed, controller, [controller] {
            if (controller->state() == Controller::State::Ready)
                delete controller;
        });
        controller->begin();
        QTRY_VERIFY(watch.isNull());
    }

    void debugLinesWhileDiagnosticsAreOn()
    {
        KorvanLogging::setDiagnosticsEnabled(true);
        Controller controller(QStringLiteral("/data"), nullptr, answering({ProbeResult::Accessible, 0}));
        QTest::ignoreMessage(QtDebugMsg, "Startup data access: checking configured directory");
        QTest::ignoreMessage(QtDebugMsg, "Startup data access: configured directory is accessible");
        controller.begin();
        QTRY_COMPARE(controller.state(), Controller::State::Ready);
        QTest::ignoreMessage(QtDebugMsg, "Startup data access: exit requested without waiting for the probe");
        controller.requestExit();
        KorvanLogging::setDiagnosticsEnabled(false);
    }
};

KORVAN_TEST_MAIN(TestStartupDataAccess)
#include "tst_startupdataaccess.moc"
