// Main-thread time of the Zizo asset and vision tools with three small
// detection models in the library and a phone mirroring a 1080x2400 frame
// from the stand-in, while no model file changes:
//   asset.list             the tool "zizo.asset.list" through its handler
//                          (folder scans and model validation)
//   test_detect/prepare    preparation of "zizo.vision.test_detect": phone
//                          lookup, model lookup and validation, frame copy
//   test_match/prepare     preparation of "zizo.vision.test_match": phone
//                          lookup and frame copy only
// The figures to read are asset.list and test_detect/prepare against
// test_match/prepare, measured in the same run.
#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/mcp/KorvanMcpToolRegistry.h"
#include "automation/mcp/KorvanMcpZizoTools.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupManager.h"
#include "device/session/Device.h"
#include "support/IsolatedEnvironment.h"
#include "support/fake_scrcpy_server/FakeScrcpyPhone.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr char kSerial[] = "BENCH-ASSETS";

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_mcpzizoassets";
    static char *argv[] = {name, nullptr};
    static bool platform = qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto *environment = new KorvanTest::IsolatedEnvironment;
    static auto *app = new QGuiApplication(argc, argv);
    Q_UNUSED(platform);
    Q_UNUSED(environment);
    Q_UNUSED(app);
}

// Three packages of the generated one-class model, each with its config.
bool addModels()
{
    for (const char *id : {"alpha", "beta", "gamma"}) {
        const QString folder = KorvanZizo::automationModelsDirectoryPath() + "/" + QLatin1String(id);
        QDir().mkpath(folder);
        QFile config(folder + "/config.json");
        if (!QFile::copy(QStringLiteral(KORVAN_DETECTION_MODELS "/post_box.onnx"), folder + "/model.onnx")
            || !config.open(QIODevice::WriteOnly)
            || config.write(QJsonDocument(QJsonObject{{"id2label", QJsonObject{{"0", "coin"}}}}).toJson()) <= 0)
            return false;
    }
    return true;
}

// One phone of the group manager's first group, mirroring one still frame,
// and the asset library in the isolated environment's data folder.
struct Session
{
    FakeAdb adb;
    FakeScrcpyPhone phone{adb, QLatin1String(kSerial), QJsonObject{{"videoFrames", 1}}};
    std::unique_ptr<DeviceGroupManager> manager;
    Device *device = nullptr;
    KorvanZizo::KorvanMcpToolRegistry registry;
    std::unique_ptr<KorvanZizo::KorvanMcpZizoTools> tools;
    bool ok = false;

    Session()
    {
        adb.fallback(QString());
        if (!addModels())
            return;
        manager = std::make_unique<DeviceGroupManager>();
        if (manager->deviceGroups().isEmpty())
            return;
        DeviceGroup *group = manager->deviceGroups().constFirst();
        group->setMaxSize(2400);
        device = new Device(nullptr, group, QLatin1String(kSerial));
        group->addDevice(device);
        KorvanZizo::KorvanMcpToolContext context;
        context.getDeviceGroupManager = [this] { return static_cast<QObject *>(manager.get()); };
        tools = std::make_unique<KorvanZizo::KorvanMcpZizoTools>(context);
        tools->registerTools(registry);
        device->startScrcpySession();
        ok = QTest::qWaitFor([this] { return device->latestFrameImage().size() == QSize(1080, 2400); }, 20000);
    }
    ~Session()
    {
        if (device)
            device->stopScrcpySession();
    }
};

std::unique_ptr<Session> &currentSession()
{
    static std::unique_ptr<Session> current;
    return current;
}

Session *session()
{
    std::unique_ptr<Session> &current = currentSession();
    if (!current) {
        ensureApplication();
        current = std::make_unique<Session>();
    }
    return current->ok ? current.get() : nullptr;
}

void BM_AssetList(benchmark::State &state)
{
    Session *s = session();
    if (!s) {
        state.SkipWithError("no 1080x2400 frame from the stand-in, or no models");
        return;
    }
    const KorvanZizo::KorvanMcpToolDefinition *tool = s->registry.findTool("zizo.asset.list");
    for (auto _ : state) {
        QJsonObject result = tool->handler({}).result;
        if (result.value("structuredContent").toObject().value("assets").toObject().value("models").toArray().size() != 3)
            state.SkipWithError("the listing lost a model");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_AssetList)->Name("asset.list")->Unit(benchmark::kMillisecond);

void BM_DetectPreparation(benchmark::State &state)
{
    Session *s = session();
    if (!s) {
        state.SkipWithError("no frame");
        return;
    }
    const QJsonObject arguments{{"deviceSerial", QLatin1String(kSerial)}, {"modelId", "beta"}};
    for (auto _ : state) {
        KorvanZizo::KorvanMcpZizoPreparedWork prepared = s->tools->visionTestDetect(arguments);
        if (!prepared.work)
            state.SkipWithError("the preparation failed");
        benchmark::DoNotOptimize(prepared);
    }
}
BENCHMARK(BM_DetectPreparation)->Name("test_detect/prepare")->Unit(benchmark::kMillisecond);

void BM_MatchPreparation(benchmark::State &state)
{
    Session *s = session();
    if (!s) {
        state.SkipWithError("no frame");
        return;
    }
    const QJsonObject arguments{{"deviceSerial", QLatin1String(kSerial)}, {"assetIds", QJsonArray{"any"}}};
    for (auto _ : state) {
        KorvanZizo::KorvanMcpZizoPreparedWork prepared = s->tools->visionTestMatch(arguments);
        if (!prepared.work)
            state.SkipWithError("the preparation failed");
        benchmark::DoNotOptimize(prepared);
    }
}
BENCHMARK(BM_MatchPreparation)->Name("test_match/prepare")->Unit(benchmark::kMillisecond);

} // namespace

// The phone session ends while the application object still runs, before
// the process's static objects go.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    currentSession().reset();
    return 0;
}
