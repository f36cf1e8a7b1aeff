// Steps per second of a cheap-node loop (a repeat over one zero wait) run
// through the automation controller's runZizoAsync, with every node signal
// delivered to the main thread, against the same profile run directly on
// KorvanZizoRunner with an empty step callback. The phone's device run is
// the tests' scripted one: the real run entries without phone services.

#include "automation/runner/ControllerTestSupport.h"
#include "automation/runner/ScriptedDeviceRun.h"

#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "automation/KorvanZizoRunPool.h"
#include "automation/runner/KorvanZizoAutomationController.h"
#include "automation/runner/KorvanZizoRunMaps.h"
#include "support/IsolatedEnvironment.h"
#include "support/fake_adb/FakeAdb.h"

#include <benchmark/benchmark.h>

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <memory>

namespace {

constexpr int kRepeats = 20000;
constexpr char kSerial[] = "PHONE0";

struct Farm
{
    KorvanTest::IsolatedEnvironment environment;
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<FakeAdb> adb;
    QTemporaryDir root;
    std::unique_ptr<DeviceGroupManager> manager;
    QString profilePath;
    QJsonObject profile = ZizoTest::repeatedWaitProfile(kRepeats);

    Farm()
    {
        static int argc = 1;
        static char name[] = "bench_zizorunasync";
        static char *argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
        adb = std::make_unique<FakeAdb>();
        adb->fallback(QString());
        AppConfig::instance()->setDataRootPath(root.path());
        // A diagnostic line per node would measure the log, not the run.
        KorvanLogging::setDiagnosticsEnabled(false);
        manager = std::make_unique<DeviceGroupManager>();
        ControllerTest::addPhone(ControllerTest::firstGroup(*manager), QString::fromLatin1(kSerial));
        ControllerTest::settle();
        profilePath = root.filePath(QStringLiteral("loop.json"));
        QFile file(profilePath);
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(profile).toJson());
        KorvanZizo::setKorvanZizoDeviceRun(std::make_shared<ZizoTest::ScriptedDeviceRun>());
    }
};

Farm &farm()
{
    static Farm *instance = new Farm;
    return *instance;
}

void reportSteps(benchmark::State &state, qint64 steps)
{
    state.counters["steps/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}

void runnerDirect(benchmark::State &state)
{
    Farm &f = farm();
    KorvanZizo::KorvanZizoRunner runner;
    runner.setStepDetailCallback([](const KorvanZizo::KorvanZizoStepDetail &) {});
    qint64 steps = 0;
    for (auto _ : state) {
        const KorvanZizo::KorvanZizoRunResult result = runner.runZizo(f.profile, QStringLiteral("main"), {});
        if (!result.success)
            state.SkipWithError(result.errorMessage.toStdString());
        steps += result.completedNodeCount;
    }
    reportSteps(state, steps);
}

// The direct run again, building each node's interface map in place: the
// share of the gap that is the map itself.
void runnerBuildingMaps(benchmark::State &state)
{
    Farm &f = farm();
    KorvanZizo::KorvanZizoRunner runner;
    qint64 built = 0;
    runner.setStepDetailCallback([&built](const KorvanZizo::KorvanZizoStepDetail &step) {
        built += KorvanZizo::stepDetailMap(step).size() > 0 ? 1 : 0;
    });
    for (auto _ : state) {
        const KorvanZizo::KorvanZizoRunResult result = runner.runZizo(f.profile, QStringLiteral("main"), {});
        if (!result.success)
            state.SkipWithError(result.errorMessage.toStdString());
    }
    reportSteps(state, built);
}

void controllerAsync(benchmark::State &state)
{
    Farm &f = farm();
    KorvanZizo::KorvanZizoAutomationController controller;
    controller.setDeviceGroupManager(f.manager.get());
    qint64 delivered = 0;
    QObject::connect(&controller, &KorvanZizo::KorvanZizoAutomationController::profileRunNodeFinished,
                     [&delivered] { ++delivered; });
    for (auto _ : state) {
        QEventLoop loop;
        bool success = false;
        const auto connection = QObject::connect(
            &controller, &KorvanZizo::KorvanZizoAutomationController::profileRunFinished, &loop,
            [&](const QVariantMap &summary) {
                success = summary.value(QStringLiteral("success")).toBool();
                loop.quit();
            });
        controller.runZizoAsync(QString::fromLatin1(kSerial), f.profilePath, QStringLiteral("main"), {});
        loop.exec();
        QObject::disconnect(connection);
        if (!success)
            state.SkipWithError("run failed");
    }
    reportSteps(state, delivered);
}

} // namespace

// Wall-clock rates: the controller's run works on a pool thread.
BENCHMARK(runnerDirect)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(runnerBuildingMaps)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(controllerAsync)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
