// Live device cards in one window: 1, 8 and 16 phones at 720x1600 and 60 fps
// (the phone-side server stand-in behind the fake adb, streaming its moving
// test picture as real H.264) drawn as DeviceView cards, per video item and
// per layout, beside the same phones decoding with no card at all.
//
// Needs an X server with OpenGL (Mesa under Xvfb will do):
//   xvfb-run -a -s "-screen 0 1920x1080x24" <tree>/bin/bench_devicegrid [options]
// where <tree> is the build's fake-phone-tree (the stand-in is found there).
//   --seconds=S        measured seconds per row (3)
//   --phones=1,8,16    phone counts
//   --renderers=native,opengl   video items: native = YuvRhiItem,
//                      opengl = YuvFboItem (the card's choice by the renderer
//                      setting)
//   --layouts=plain,grid   plain = cards side by side in a Grid of the window;
//                      grid = the selected group's PhoneScreenGrid, its cards
//                      in DeviceGridViewBase
//   --grab=PREFIX      saves each card row's window as PREFIX-<layout>-<renderer>-<phones>.png
//
// Rows, one table: for each phone count first the decode-only pipeline (the
// phones' sessions running with nothing connected to their pictures), then
// each layout and video item. The process's CPU time counts the decoder,
// reader, interface, render and driver threads (with Mesa's software
// rasteriser the drawing itself); the stand-ins run in processes of their own
// and are not counted.
#include "device/group/GroupTestSupport.h"

#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupManager.h"
#include "device/session/Device.h"
#include "device/video/YuvFboItem.h"
#include "device/video/YuvRhiItem.h"
#include "qml/KorvanQmlRegistration.h"
#include "support/IsolatedEnvironment.h"
#include "support/fake_adb/FakeAdb.h"
#include "support/fake_scrcpy_server/FakeScrcpyPhone.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QScopeGuard>
#include <QtGui/QGuiApplication>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(KorvanPlugin)

#ifndef KORVAN_BENCH_BUILD_TYPE
#define KORVAN_BENCH_BUILD_TYPE "unknown"
#endif

namespace {

constexpr int kPhoneWidth = 720;
constexpr int kPhoneHeight = 1600;
constexpr int kPhoneFps = 60;
// Cells of 230 pixels: sixteen cards in two rows of a 1920 x 1080 screen.
constexpr int kCellWidth = 230;
constexpr double kCardAspect = 2.0;
constexpr QSize kWindowSize{1900, 1040};
constexpr double kTarget = 1.2;
// Waits for phones and cards to come up; generous for a loaded machine.
constexpr int kReadyMs = 60000;

struct Options
{
    double seconds = 3.0;
    QList<int> phones{1, 8, 16};
    QStringList renderers{QStringLiteral("native"), QStringLiteral("opengl")};
    QStringList layouts{QStringLiteral("plain"), QStringLiteral("grid")};
    QString grabPrefix;
};

void printUsage()
{
    std::printf("usage: xvfb-run -a -s \"-screen 0 1920x1080x24\" bench_devicegrid [--seconds=S]\n"
                "       [--phones=1,8,16] [--renderers=native,opengl] [--layouts=plain,grid] [--grab=PREFIX]\n"
                "run from the build's fake-phone-tree/bin, where the phone stand-in is found\n");
}

bool parseOptions(const QStringList &arguments, Options &options)
{
    for (const QString &argument : arguments.mid(1)) {
        const QString name = argument.section(QLatin1Char('='), 0, 0);
        const QString value = argument.section(QLatin1Char('='), 1);
        if (name == QLatin1String("--seconds")) {
            bool ok = false;
            options.seconds = value.toDouble(&ok);
            if (!ok || options.seconds <= 0)
                return false;
        } else if (name == QLatin1String("--phones")) {
            options.phones.clear();
            for (const QString &count : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                const int phones = count.toInt(&ok);
                if (!ok || phones < 1)
                    return false;
                options.phones << phones;
            }
            std::sort(options.phones.begin(), options.phones.end());
        } else if (name == QLatin1String("--renderers")) {
            options.renderers = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &renderer : options.renderers) {
                if (renderer != QLatin1String("native") && renderer != QLatin1String("opengl"))
                    return false;
            }
        } else if (name == QLatin1String("--layouts")) {
            options.layouts = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &layout : options.layouts) {
                if (layout != QLatin1String("plain") && layout != QLatin1String("grid"))
                    return false;
            }
        } else if (name == QLatin1String("--grab")) {
            options.grabPrefix = value;
        } else {
            return false;
        }
    }
    return !options.phones.isEmpty();
}

double clockSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// The OpenGL implementation the windows draw with.
QString glImplementation()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return QStringLiteral("no OpenGL context");
    QOpenGLFunctions *gl = context.functions();
    const auto text = [gl](GLenum name) {
        return QString::fromLatin1(reinterpret_cast<const char *>(gl->glGetString(name)));
    };
    const QString result = text(GL_RENDERER) + QStringLiteral(" | OpenGL ") + text(GL_VERSION);
    context.doneCurrent();
    return result;
}

// One phone of the group and the pictures its views were handed.
struct Phone
{
    std::unique_ptr<FakeScrcpyPhone> standIn;
    Device *device = nullptr;
    qint64 taken = 0;
};

// Counts at the start and end of a measured row.
struct Sample
{
    double processCpu = 0;
    qint64 decoded = 0;
    qint64 taken = 0;
    qint64 drawn = 0;
};

struct Row
{
    QString layout;
    QString renderer;
    int phones = 0;
    double seconds = 0;
    Sample delta;
    bool drawing = false;
    std::vector<double> guiMsPerWindowFrame;
    QString failure;
};

class Bench
{
public:
    explicit Bench(const Options &options) : m_options(options) {}

    bool setUp(QString &error);
    void run();

private:
    bool growTo(int phones, QString &error);
    Sample sample(const std::vector<QObject *> &items) const;
    bool addDecodedCounts(Sample &sample);
    Row measure(const QString &layout, const QString &renderer, int phones);
    std::unique_ptr<QQuickWindow> showCards(const QString &layout, std::vector<QObject *> &items, QString &error);
    void printHeader() const;
    void printRow(const Row &row);

    Options m_options;
    FakeAdb m_adb;
    GroupTest::SharingDoubles m_sharing;
    QQmlEngine m_engine;
    std::unique_ptr<DeviceGroupManager> m_manager;
    DeviceGroup *m_group = nullptr;
    std::vector<std::unique_ptr<Phone>> m_phones;
    // Decode-only CPU per frame of the current phone count.
    double m_decodeOnlyCpuPerFrame = 0;
};

bool Bench::setUp(QString &error)
{
    m_adb.fallback(QString());
    m_engine.addImportPath(QStringLiteral("qrc:/"));
    m_manager = std::make_unique<DeviceGroupManager>();
    if (!m_manager->currentSelectedGroup())
        m_manager->createDeviceGroup(QStringLiteral("Bench"));
    if (!m_manager->currentSelectedGroup() && !m_manager->deviceGroups().isEmpty())
        m_manager->setCurrentSelectedGroup(m_manager->deviceGroups().first());
    m_group = m_manager->currentSelectedGroup();
    if (!m_group) {
        error = QStringLiteral("no device group");
        return false;
    }
    m_group->setMaxSize(kPhoneHeight);
    m_group->setMaxFPS(kPhoneFps);
    m_group->setLayoutMode(DeviceGroup::ManualWidth);
    m_group->setCellWidth(kCellWidth);
    m_group->setAspectRatio(kCardAspect);
    return true;
}

// Adds phones up to the count, starts their sessions and waits until each
// has handed pictures to the interface.
bool Bench::growTo(int phones, QString &error)
{
    while (int(m_phones.size()) < phones) {
        auto phone = std::make_unique<Phone>();
        const QString serial = QStringLiteral("BENCH%1").arg(m_phones.size() + 1, 2, 10, QLatin1Char('0'));
        phone->standIn = std::make_unique<FakeScrcpyPhone>(
            m_adb, serial, QJsonObject{{"screenWidth", kPhoneWidth}, {"screenHeight", kPhoneHeight}});
        phone->device = GroupTest::addPhone(*m_group, serial);
        Phone *raw = phone.get();
        QObject::connect(phone->device, &Device::yuvFrameReady, phone->device, [raw] { ++raw->taken; });
        m_phones.push_back(std::move(phone));
    }
    GroupTest::settle();
    for (const auto &phone : m_phones) {
        if (!phone->device->running())
            phone->device->startScrcpySession();
    }
    std::vector<qint64> before;
    for (const auto &phone : m_phones)
        before.push_back(phone->taken);
    const bool streaming = QTest::qWaitFor(
        [&] {
            for (size_t i = 0; i < m_phones.size(); ++i) {
                if (m_phones[i]->taken < before[i] + 30)
                    return false;
            }
            return true;
        },
        kReadyMs);
    if (!streaming) {
        error = QStringLiteral("not every phone streams");
        return false;
    }
    for (const auto &phone : m_phones) {
        if (phone->device->frameSize() != QSize(kPhoneWidth, kPhoneHeight)) {
            error = QStringLiteral("frames of %1x%2, not %3x%4")
                        .arg(phone->device->frameSize().width())
                        .arg(phone->device->frameSize().height())
                        .arg(kPhoneWidth)
                        .arg(kPhoneHeight);
            return false;
        }
    }
    return true;
}

qint64 drawnFrames(const QObject *item)
{
    if (const auto *rhi = qobject_cast<const YuvRhiItem *>(item))
        return rhi->drawnFrameCount();
    if (const auto *fbo = qobject_cast<const YuvFboItem *>(item))
        return fbo->drawnFrameCount();
    return 0;
}

Sample Bench::sample(const std::vector<QObject *> &items) const
{
    Sample s;
    s.processCpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (const auto &phone : m_phones)
        s.taken += phone->taken;
    for (const QObject *item : items)
        s.drawn += drawnFrames(item);
    return s;
}

// The decoders' picture counts, read on every decoder thread at once (a
// snapshot carries its decoder's count). False when a session has ended.
bool Bench::addDecodedCounts(Sample &sample)
{
    std::vector<qint64> stamps(m_phones.size(), -1);
    QObject context;
    for (size_t i = 0; i < m_phones.size(); ++i) {
        m_phones[i]->device->requestFrameSnapshot(
            &context, [&stamps, i](const DeviceMirrorFrameSnapshot &snapshot) { stamps[i] = snapshot.stamp; });
    }
    const bool answered = QTest::qWaitFor(
        [&stamps] { return std::none_of(stamps.cbegin(), stamps.cend(), [](qint64 s) { return s < 0; }); },
        kReadyMs);
    if (!answered)
        return false;
    for (qint64 stamp : stamps) {
        if (stamp <= 0)
            return false;
        sample.decoded += stamp;
    }
    return true;
}

// The video items of the cards shown: the loaded item of each card's
// renderer loader, found through the visual tree.
void collectVideoItems(QQuickItem *item, std::vector<QObject *> &items)
{
    if (item->objectName() == QLatin1String("rendererLoader")) {
        if (QObject *loaded = item->property("item").value<QObject *>())
            items.push_back(loaded);
        return;
    }
    for (QQuickItem *child : item->childItems())
        collectVideoItems(child, items);
}

std::unique_ptr<QQuickWindow> Bench::showCards(const QString &layout, std::vector<QObject *> &items, QString &error)
{
    static const QByteArray plainDocument = R"(import QtQuick
import Korvan
Rectangle {
    property var devices: []
    property int cardWidth: 0
    property real cardAspect: 2
    color: Theme.surfaceApp
    Grid {
        x: 3
        y: 3
        columns: 8
        spacing: 6
        Repeater {
            model: devices
            DeviceView {
                device: modelData
                width: cardWidth
                aspectRatio: cardAspect
                height: preferredCardHeight
            }
        }
    }
}
)";
    static const QByteArray gridDocument = R"(import QtQuick
import Korvan
PhoneScreenGrid {
    property var manager: null
    deviceGroupManager: manager
}
)";
    QQmlComponent component(&m_engine);
    component.setData(layout == QLatin1String("grid") ? gridDocument : plainDocument,
                      QUrl(QStringLiteral("qrc:/bench_devicegrid_%1.qml").arg(layout)));
    QVariantList devices;
    for (const auto &phone : m_phones)
        devices << QVariant::fromValue<QObject *>(phone->device);
    const QVariantMap properties = layout == QLatin1String("grid")
        ? QVariantMap{{QStringLiteral("manager"), QVariant::fromValue<QObject *>(m_manager.get())}}
        : QVariantMap{{QStringLiteral("devices"), devices},
                      {QStringLiteral("cardWidth"), kCellWidth - 6},
                      {QStringLiteral("cardAspect"), kCardAspect}};
    auto window = std::make_unique<QQuickWindow>();
    window->resize(kWindowSize);
    QObject *object = component.createWithInitialProperties(properties, m_engine.rootContext());
    auto *root = qobject_cast<QQuickItem *>(object);
    if (!root) {
        delete object;
        error = component.errorString().trimmed();
        return nullptr;
    }
    root->setParent(window.get());
    root->setParentItem(window->contentItem());
    root->setSize(QSizeF(kWindowSize));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get(), kReadyMs)) {
        error = QStringLiteral("window not shown");
        return nullptr;
    }
    // Every card drawing its phone: the grid makes its cards asynchronously.
    const qsizetype phones = qsizetype(m_phones.size());
    const bool drawing = QTest::qWaitFor(
        [&] {
            items.clear();
            collectVideoItems(window->contentItem(), items);
            if (qsizetype(items.size()) < phones)
                return false;
            return std::all_of(items.cbegin(), items.cend(), [](QObject *item) { return drawnFrames(item) >= 30; });
        },
        kReadyMs);
    if (!drawing) {
        error = QStringLiteral("%1 of %2 cards drawing").arg(items.size()).arg(phones);
        return nullptr;
    }
    return window;
}

Row Bench::measure(const QString &layout, const QString &renderer, int phones)
{
    Row row;
    row.layout = layout;
    row.renderer = renderer;
    row.phones = phones;
    std::vector<QObject *> items;
    std::unique_ptr<QQuickWindow> window;
    // The cards go before their window.
    const auto closeWindow = qScopeGuard([&window] {
        if (window)
            qDeleteAll(window->contentItem()->childItems());
        window.reset();
        GroupTest::settle();
    });
    if (!layout.isEmpty()) {
        AppConfig::instance()->setVideoRendererBackend(renderer);
        QString error;
        window = showCards(layout, items, error);
        if (!window) {
            row.failure = error;
            return row;
        }
        const char *expected = renderer == QLatin1String("native") ? "YuvRhiItem" : "YuvFboItem";
        for (QObject *item : items) {
            if (!item->inherits(expected)) {
                row.failure = QStringLiteral("a card drew with %1").arg(QLatin1String(item->metaObject()->className()));
                return row;
            }
        }
        row.drawing = true;
    }

    // The interface thread's CPU time between window frames.
    double lastFrameCpu = -1;
    bool measuring = false;
    QMetaObject::Connection frames;
    if (window) {
        frames = QObject::connect(window.get(), &QQuickWindow::afterAnimating, window.get(), [&] {
            const double now = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
            if (measuring && lastFrameCpu >= 0)
                row.guiMsPerWindowFrame.push_back((now - lastFrameCpu) * 1000.0);
            lastFrameCpu = now;
        });
    }
    // The conversions behind the decoder counts run outside the measured
    // span, the same time before its start and after its end.
    QElapsedTimer clock;
    Sample decodedStart;
    const bool startCounted = addDecodedCounts(decodedStart);
    const Sample start = sample(items);
    measuring = true;
    clock.start();
    QTest::qWait(int(m_options.seconds * 1000));
    const Sample end = sample(items);
    measuring = false;
    Sample decodedEnd;
    const bool endCounted = addDecodedCounts(decodedEnd);
    if (window && !m_options.grabPrefix.isEmpty()) {
        const QString name = QStringLiteral("%1-%2-%3-%4.png").arg(m_options.grabPrefix, layout, renderer);
        if (!window->grabWindow().save(name.arg(phones)))
            std::fprintf(stderr, "bench_devicegrid: cannot save %s\n", qPrintable(name.arg(phones)));
    }
    row.seconds = double(clock.nsecsElapsed()) / 1e9;
    QObject::disconnect(frames);
    row.delta.processCpu = end.processCpu - start.processCpu;
    row.delta.decoded = decodedEnd.decoded - decodedStart.decoded;
    row.delta.taken = end.taken - start.taken;
    row.delta.drawn = end.drawn - start.drawn;
    if (!startCounted || !endCounted || row.delta.decoded <= 0)
        row.failure = QStringLiteral("a phone's session ended during the row");
    return row;
}

void Bench::printHeader() const
{
    std::printf("bench_devicegrid: phones %dx%d at %d fps from the stand-in server (moving picture), %.1f s per row\n",
                kPhoneWidth, kPhoneHeight, kPhoneFps, m_options.seconds);
    std::printf("build %s, Qt %s, platform %s, graphics API OpenGL\n", KORVAN_BENCH_BUILD_TYPE, qVersion(),
                qPrintable(QGuiApplication::platformName()));
    std::printf("GL_RENDERER %s\n", qPrintable(glImplementation()));
    std::printf("\n"
                "decoded    pictures the phones' decoders made during the row\n"
                "taken      pictures the interface thread took from the decoders and handed to the cards\n"
                "dropped    decoded - taken: pictures a newer one replaced before the interface thread took them\n"
                "drawn      pictures the cards' video items drew; not drawn = decoded - drawn\n"
                "fps/phone  drawn (decode-only: taken) per second and phone\n"
                "cpu/frame  process CPU microseconds per drawn picture (decode-only: per taken picture)\n"
                "x decode   cpu/frame against the decode-only row of the same phones (target <= %.1f)\n"
                "gui p50/p99  interface-thread CPU milliseconds per window frame\n\n",
                kTarget);
    std::printf("%-11s %-8s %6s %8s %8s %7s %8s %9s %9s %10s %8s %6s %8s %8s\n", "layout", "renderer", "phones",
                "decoded", "taken", "dropped", "drawn", "not drawn", "fps/phone", "cpu/frame", "x decode", "target",
                "gui p50", "gui p99");
}

void Bench::printRow(const Row &row)
{
    const QByteArray layoutText = row.layout.isEmpty() ? QByteArray("decode-only") : row.layout.toUtf8();
    const QByteArray renderer = row.renderer.isEmpty() ? QByteArray("-") : row.renderer.toUtf8();
    if (!row.failure.isEmpty()) {
        std::printf("%-11s %-8s %6d  failed: %s\n", layoutText.constData(), renderer.constData(), row.phones,
                    qPrintable(row.failure));
        std::fflush(stdout);
        return;
    }
    const Sample &d = row.delta;
    const qint64 shown = row.drawing ? d.drawn : d.taken;
    const double cpuPerFrame = shown > 0 ? d.processCpu * 1e6 / double(shown) : 0;
    const double fpsPerPhone = double(shown) / row.seconds / double(row.phones);
    if (!row.drawing) {
        m_decodeOnlyCpuPerFrame = cpuPerFrame;
        std::printf("%-11s %-8s %6d %8lld %8lld %7lld %8s %9s %9.1f %10.0f %8s %6s %8s %8s\n", layoutText.constData(),
                    renderer.constData(), row.phones, d.decoded, d.taken, std::max<qint64>(0, d.decoded - d.taken), "-", "-", fpsPerPhone,
                    cpuPerFrame, "1.00", "-", "-", "-");
    } else {
        const double ratio = m_decodeOnlyCpuPerFrame > 0 ? cpuPerFrame / m_decodeOnlyCpuPerFrame : 0;
        std::printf("%-11s %-8s %6d %8lld %8lld %7lld %8lld %9lld %9.1f %10.0f %8.2f %6s %8.2f %8.2f\n",
                    layoutText.constData(), renderer.constData(), row.phones, d.decoded, d.taken, std::max<qint64>(0, d.decoded - d.taken), d.drawn,
                    std::max<qint64>(0, d.decoded - d.drawn), fpsPerPhone, cpuPerFrame, ratio,
                    ratio <= kTarget ? "met" : "over", percentile(row.guiMsPerWindowFrame, 0.50),
                    percentile(row.guiMsPerWindowFrame, 0.99));
    }
    std::fflush(stdout);
}

void Bench::run()
{
    printHeader();
    for (int phones : m_options.phones) {
        QString error;
        if (!growTo(phones, error)) {
            Row failed;
            failed.phones = phones;
            failed.failure = error;
            printRow(failed);
            break;
        }
        m_decodeOnlyCpuPerFrame = 0;
        printRow(measure(QString(), QString(), phones));
        for (const QString &layout : m_options.layouts) {
            for (const QString &renderer : m_options.renderers)
                printRow(measure(layout, renderer, phones));
        }
    }
    for (const auto &phone : m_phones)
        phone->device->stopScrcpySession();
    const bool stopped = QTest::qWaitFor(
        [this] {
            return std::none_of(m_phones.cbegin(), m_phones.cend(),
                                [](const auto &phone) { return phone->device->running(); });
        },
        kReadyMs);
    if (!stopped)
        std::fprintf(stderr, "bench_devicegrid: a phone's session did not stop\n");
    GroupTest::settle();
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    Options options;
    if (arguments.contains(QLatin1String("--help")) || !parseOptions(arguments, options)) {
        printUsage();
        return arguments.contains(QLatin1String("--help")) ? 0 : 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_devicegrid draws in real windows: run it under an X server.\n");
        printUsage();
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    KorvanTest::IsolatedEnvironment environment;
    QCoreApplication::setOrganizationName(QStringLiteral("Korvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvan-Bench"));
    // Both video items run on the OpenGL scene graph, as on this platform's program.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    // The program's default: no diagnostic output, whose formatting would be
    // measured with the rest.
    KorvanLogging::setDiagnosticsEnabled(false);
    QLoggingCategory::setFilterRules(QStringLiteral("korvan.*.debug=false\nkorvan.*.info=false"));
    UserSession::setDefaultCredentialStore(std::make_shared<GroupTest::MemoryCredentialStore>());
    KorvanQml::registerInterfaceTypes();

    Bench bench(options);
    QString error;
    if (!bench.setUp(error)) {
        std::fprintf(stderr, "bench_devicegrid: %s\n", qPrintable(error));
        return 1;
    }
    bench.run();
    return 0;
}
