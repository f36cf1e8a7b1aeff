// Main-thread time of the tool "zizo.context.capture_current_screen" on a
// 1080x2400 frame from the stand-in phone, through the tool's registered
// handler (frame fetch, RGB conversion, scaling, PNG, Base64 and the tool
// result), at the default bound (432x960) and at 1920 (864x1920), beside the
// bare steps on the same frame in the same run:
//   bare/rgb888            QImage::convertToFormat(RGB888) of the frame
//   bare/scale:N           smooth scaling of the RGB frame to fit N x N
//   bare/png:N             PNG encoding of the scaled image
//   bare/pipeline:N        the three together, what the tool cannot avoid
// The figure to read is capture:N against bare/pipeline:N.
#include "automation/mcp/KorvanMcpToolRegistry.h"
#include "automation/mcp/KorvanMcpZizoTools.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupManager.h"
#include "device/session/Device.h"
#include "support/IsolatedEnvironment.h"
#include "support/fake_scrcpy_server/FakeScrcpyPhone.h"

#include <QtCore/QBuffer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr char kSerial[] = "BENCH-CAPTURE";

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_mcpcapture";
    static char *argv[] = {name, nullptr};
    static bool platform = qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto *environment = new KorvanTest::IsolatedEnvironment;
    static auto *app = new QGuiApplication(argc, argv);
    Q_UNUSED(platform);
    Q_UNUSED(environment);
    Q_UNUSED(app);
}

// One phone of the group manager's first group, mirroring one still frame.
struct Session
{
    FakeAdb adb;
    FakeScrcpyPhone phone{adb, QLatin1String(kSerial), QJsonObject{{"videoFrames", 1}}};
    DeviceGroupManager manager;
    Device *device = nullptr;
    KorvanZizo::KorvanMcpToolRegistry registry;
    std::unique_ptr<KorvanZizo::KorvanMcpZizoTools> tools;

    Session()
    {
        adb.fallback(QString());
        if (manager.deviceGroups().isEmpty())
            return;
        DeviceGroup *group = manager.deviceGroups().constFirst();
        group->setMaxSize(2400);
        device = new Device(nullptr, group, QLatin1String(kSerial));
        group->addDevice(device);
        KorvanZizo::KorvanMcpToolContext context;
        context.getDeviceGroupManager = [this] { return static_cast<QObject *>(&manager); };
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
    bool ok = false;
};

Session *session()
{
    static std::unique_ptr<Session> current;
    if (!current) {
        ensureApplication();
        current = std::make_unique<Session>();
    }
    return current->ok ? current.get() : nullptr;
}

QImage scaledTo(const QImage &rgb, int bound)
{
    return rgb.scaled(bound, bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void BM_Capture(benchmark::State &state)
{
    Session *s = session();
    if (!s) {
        state.SkipWithError("no 1080x2400 frame from the stand-in");
        return;
    }
    const KorvanZizo::KorvanMcpToolDefinition *tool = s->registry.findTool("zizo.context.capture_current_screen");
    const QJsonObject arguments{{"deviceSerial", QLatin1String(kSerial)}, {"maxDimension", int(state.range(0))}};
    for (auto _ : state) {
        QJsonObject result = tool->handler(arguments).result;
        if (result.value("isError").toBool(true))
            state.SkipWithError("the capture failed");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Capture)->Name("capture")->Arg(960)->Arg(1920)->Unit(benchmark::kMillisecond);

void BM_BareRgb888(benchmark::State &state)
{
    Session *s = session();
    if (!s) {
        state.SkipWithError("no frame");
        return;
    }
    const QImage frame = s->device->latestFrameImage();
    for (auto _ : state)
        benchmark::DoNotOptimize(frame.convertToFormat(QImage::Format_RGB888));
}
BENCHMARK(BM_BareRgb888)->Name("bare/rgb888")->Unit(benchmark::kMillisecond);

void BM_BareScale(benchmark::State &state)
{
    Session *s = session();
    if (!s) {
        state.SkipWithError("no frame");
        return;
    }
    const QImage rgb = s->device->latestFrameImage().convertToFormat(QImage::Format_RGB888);
    for (auto _ : state)
        benchmark::DoNotOptimize(scaledTo(rgb, int(state.range(0))));
}
BENCHMARK(BM_BareScale)->Name("bare/scale")->Arg(960)->Arg(1920)->Unit(benchmark::kMillisecond);

void BM_BarePng(benchmark::State &state)
{
    Session *s = session();
    if (!s) {
        state.SkipWithError("no frame");
        return;
    }
    const QImage scaled = scaledTo(s->device->latestFrameImage().convertToFormat(QImage::Format_RGB888), int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(png(scaled));
}
BENCHMARK(BM_BarePng)->Name("bare/png")->Arg(960)->Arg(1920)->Unit(benchmark::kMillisecond);

void BM_BarePipeline(benchmark::State &state)
{
    Session *s = session();
    if (!s) {
        state.SkipWithError("no frame");
        return;
    }
    const QImage frame = s->device->latestFrameImage();
    for (auto _ : state)
        benchmark::DoNotOptimize(png(scaledTo(frame.convertToFormat(QImage::Format_RGB888), int(state.range(0)))));
}
BENCHMARK(BM_BarePipeline)->Name("bare/pipeline")->Arg(960)->Arg(1920)->Unit(benchmark::kMillisecond);

} // namespace
