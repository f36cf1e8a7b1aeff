// The key-mapping run time on its way to the phone: from a desktop event
// (a mapped key press or release, a mouse move re-aiming a held cast) to its
// touch written on the control socket and arrived at the phone's end, beside
// the same touches sent straight through the Controller's touch builder; and
// the time a key event spends inside the handler with 500 mappings in the
// active layer.
#include "app/AppConfig.h"
#include "device/control/Controller.h"
#include "support/MappedControlLink.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_keymapruntime";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    AppConfig::instance()->setKeymapCoordinateJitterEnabled(false);
    AppConfig::instance()->setKeymapDelayJitterEnabled(false);
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

MappingItem keyMapping(int key, int type)
{
    MappingItem item;
    item.id = createMappingId();
    item.keyCode = key;
    item.type = type;
    return item;
}

using MappedPhone = MappedControlLink;

// Calls emit(i) for each sample, 9 ms apart so that every flush is due at
// once, and reports the delay to the write and to the arrival of the
// message each call produces.
void measure(benchmark::State &state, MappedPhone &phone, int samples, const std::function<void(int)> &emit)
{
    std::vector<qint64> callAt;
    std::vector<double> toWrite;
    qint64 written = 0;
    const qsizetype before = phone.link.peer.messages().size();
    constexpr qint64 kTouchBytes = 32;
    const QMetaObject::Connection watch =
        QObject::connect(phone.link.socket.get(), &QTcpSocket::bytesWritten, [&](qint64 n) {
            const qint64 now = ControlSocketPeer::nowNs();
            written += n;
            while (qint64(toWrite.size()) < written / kTouchBytes && toWrite.size() < callAt.size())
                toWrite.push_back((now - callAt[toWrite.size()]) / 1000.0);
        });
    for (auto _ : state) {
        for (int i = 0; i < samples; ++i) {
            const qint64 start = ControlSocketPeer::nowNs();
            callAt.push_back(start);
            emit(i);
            // At least 9 ms apart, and only once this touch has arrived, so that
            // no two moves are ever queued together and merged.
            const qsizetype expected = before + i + 1;
            while (ControlSocketPeer::nowNs() - start < 9'000'000
                   || (phone.link.peer.messages().size() < expected
                       && ControlSocketPeer::nowNs() - start < 1'000'000'000))
                QCoreApplication::processEvents();
        }
        phone.link.peer.waitForMessages(before + samples, 5000);
    }
    QObject::disconnect(watch);
    const auto arrived = phone.link.peer.messages();
    std::vector<double> toArrival;
    for (size_t i = 0; i < callAt.size() && qsizetype(before + i) < arrived.size(); ++i)
        toArrival.push_back((arrived[before + qsizetype(i)].arrivalNs - callAt[i]) / 1000.0);
    if (toWrite.empty() || toArrival.size() != callAt.size()) {
        state.SkipWithError(QStringLiteral("%1 of %2 touches reached the phone")
                                .arg(toArrival.size())
                                .arg(callAt.size())
                                .toStdString());
        return;
    }
    state.counters["write_p50_us"] = percentile(toWrite, 0.50);
    state.counters["write_p99_us"] = percentile(toWrite, 0.99);
    state.counters["arrival_p50_us"] = percentile(toArrival, 0.50);
    state.counters["arrival_p99_us"] = percentile(toArrival, 0.99);
}

constexpr int kSamples = 400;

bool openLink(benchmark::State &state, MappedPhone &phone)
{
    if (phone.link.open())
        return true;
    state.SkipWithError("cannot connect a control socket");
    return false;
}

// Baseline: presses and releases of one finger straight through the touch builder.
void touchBuilderBaseline(benchmark::State &state)
{
    ensureApplication();
    MappedPhone phone;
    if (!openLink(state, phone))
        return;
    const quint64 id = phone.handler->acquirePointerId({TouchOriginKind::DirectPointer, QString(), -1});
    measure(state, phone, kSamples, [&](int i) {
        phone.link.controller->processMouseEvent(id, i % 2 ? 3 : 2, 0, 0, phone.link.showSize, 540, 1200);
    });
}
BENCHMARK(touchBuilderBaseline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void mappedKeyPressRelease(benchmark::State &state)
{
    ensureApplication();
    MappedPhone phone;
    if (!openLink(state, phone))
        return;
    phone.mapTouch(Qt::Key_A, 0.5, 0.5);
    measure(state, phone, kSamples, [&](int i) {
        phone.handler->handleKeyMapping(i % 2 ? 7 : 6, Qt::Key_A, 0, QString(), false);
    });
}
BENCHMARK(mappedKeyPressRelease)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void castReaimedByMouseMove(benchmark::State &state)
{
    ensureApplication();
    MappedPhone phone;
    if (!openLink(state, phone))
        return;
    MappingItem cast = keyMapping(Qt::Key_Q, MIT_MOUSE_DIRECTED_SWIPE);
    cast.data = MappingItemData::fromVariantMap(MIT_MOUSE_DIRECTED_SWIPE,
                                                {{QStringLiteral("centerX"), 0.5}, {QStringLiteral("centerY"), 0.8}});
    phone.profile.layerList()[0].mappings.append(cast);
    phone.handler->updateSystemCursorPos({0.5, 0.5});
    phone.handler->handleKeyMapping(6, Qt::Key_Q, 0, QString(), false);
    phone.link.peer.waitForMessages(1);
    measure(state, phone, kSamples, [&](int i) {
        phone.handler->updateSystemCursorPos(i % 2 ? QPointF(0.75, 0.5) : QPointF(0.5, 0.25));
    });
    phone.handler->handleKeyMapping(7, Qt::Key_Q, 0, QString(), false);
}
BENCHMARK(castReaimedByMouseMove)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One press and one release (one iteration) of the last of 500 mapped keys,
// touches not sent.
void handleKeyMappingWith500Mappings(benchmark::State &state)
{
    ensureApplication();
    MappedPhone phone;
    phone.sendTouches = false;
    for (int i = 0; i < 500; ++i)
        phone.mapTouch(0x10000 + i, 0.5, 0.5);
    const int last = 0x10000 + 499;
    for (auto _ : state) {
        benchmark::DoNotOptimize(phone.handler->handleKeyMapping(6, last, 0, QString(), false));
        benchmark::DoNotOptimize(phone.handler->handleKeyMapping(7, last, 0, QString(), false));
    }
}
BENCHMARK(handleKeyMappingWith500Mappings)->Unit(benchmark::kMicrosecond);

} // namespace
