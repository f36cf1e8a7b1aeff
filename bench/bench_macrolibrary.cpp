// The macro library's two hot paths: the record operations that every input
// event of every phone is offered to, and the interface thread's share of a
// save of a large library.
#include "keymapping/KeyMappingProfileManager.h"
#include "macro/MacroManager.h"
#include "macro/MacroProfileJson.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kOffers = 100'000;
constexpr int kProfiles = 50;
constexpr int kEventsPerProfile = 5'000;

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "bench_macrolibrary";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

struct Application
{
    Application() { application(); }
};

struct Library : Application
{
    QTemporaryDir root;
    KeyMappingProfileManager keyMaps{root.path() + QStringLiteral("/KeyMap")};
    MacroManager manager{root.path() + QStringLiteral("/Macros"), &keyMaps};
};

// What an offer cannot avoid: looking at the phone's serial.
[[gnu::noinline]] bool compareSerialOnly(const QString &deviceSerial, int, int, double, double, int, int, int,
                                         const QString &, const QString &target)
{
    return deviceSerial == target;
}

void BM_OfferWhileIdle(benchmark::State &state)
{
    Library library;
    const QString serial = QStringLiteral("R58M1234567");
    const QString source = QStringLiteral("deviceView");
    for (auto _ : state) {
        for (int i = 0; i < kOffers; ++i)
            benchmark::DoNotOptimize(
                library.manager.recordMouseEvent(serial, 0, 5, 0.25, 0.5, 1, 1, 0, source));
    }
    state.SetItemsProcessed(state.iterations() * kOffers);
}

void BM_SerialCompareOnly(benchmark::State &state)
{
    const QString serial = QStringLiteral("R58M1234567");
    const QString target = QStringLiteral("R58M7654321");
    const QString source = QStringLiteral("deviceView");
    for (auto _ : state) {
        for (int i = 0; i < kOffers; ++i)
            benchmark::DoNotOptimize(compareSerialOnly(serial, 0, 5, 0.25, 0.5, 1, 1, 0, source, target));
    }
    state.SetItemsProcessed(state.iterations() * kOffers);
}

QVariantMap recordedEvent(int i)
{
    return {{QStringLiteral("kind"), QStringLiteral("mouse")},   {QStringLiteral("trackId"), 0},
            {QStringLiteral("absTimeMs"), i * 16},                 {QStringLiteral("eventType"), 5},
            {QStringLiteral("xRatio"), 0.25 + i * 1e-5},           {QStringLiteral("yRatio"), 0.5},
            {QStringLiteral("button"), 0},                         {QStringLiteral("buttons"), 1},
            {QStringLiteral("modifiers"), 0},                      {QStringLiteral("source"), QStringLiteral("deviceView")},
            {QStringLiteral("delayMs"), 16}};
}

QList<QVariantMap> recordedEvents()
{
    QList<QVariantMap> events;
    events.reserve(kEventsPerProfile);
    for (int i = 0; i < kEventsPerProfile; ++i)
        events.append(recordedEvent(i));
    return events;
}

// The interface thread's part of a save: everything before the worker writes.
void BM_SaveInterfaceThreadPart(benchmark::State &state)
{
    Library library;
    const QList<QVariantMap> events = recordedEvents();
    for (int p = 0; p < kProfiles; ++p) {
        const QString name = QStringLiteral("macro%1").arg(p);
        library.manager.addProfile(name);
        library.manager.getProfile(name)->loadEvents(events);
    }
    library.manager.flushPendingWrites();
    for (auto _ : state) {
        library.manager.saveToFile();
        library.manager.writePendingSave();
        state.PauseTiming();
        library.manager.flushPendingWrites();
        state.ResumeTiming();
    }
}

// The same documents, already built, serialised by QJsonDocument alone.
void BM_SerialiseDocumentsOnly(benchmark::State &state)
{
    const QJsonArray events = MacroProfileJson::eventsToJson(recordedEvents());
    QList<QJsonObject> documents;
    for (int p = 0; p < kProfiles; ++p) {
        QJsonObject document = MacroProfileJson::profileHeader(QString(), QStringLiteral("macro%1").arg(p), {});
        document.insert(QStringLiteral("events"), events);
        documents.append(document);
    }
    for (auto _ : state) {
        for (const QJsonObject &document : std::as_const(documents))
            benchmark::DoNotOptimize(QJsonDocument(document).toJson(QJsonDocument::Indented));
    }
}

} // namespace

BENCHMARK(BM_OfferWhileIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SerialCompareOnly)->Unit(benchmark::kMicrosecond);
// Each save writes some 60 MB: a few rounds are enough.
BENCHMARK(BM_SaveInterfaceThreadPart)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SerialiseDocumentsOnly)->Unit(benchmark::kMillisecond)->Iterations(5);
