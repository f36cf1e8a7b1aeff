// The control channel of one or many phones: messages per second through the
// Controller's queue, the sender thread's batches and the socket writes, and
// the latency a Controller call adds before its bytes are written to the
// socket. Each phone's control socket ends in a 127.0.0.1 reader thread.
#include "device/control/Controller.h"
#include "support/ControlLink.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_controlchannel";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

using Phone = ControlLink;

ControlMsg touch(quint64 pointer, qint32 action, int x, int y)
{
    ControlMsg m(ControlMsgType::InjectTouchEvent);
    m.setTouchEvent(pointer, action, 1, action == AndroidMotionAction::Up ? 0 : 1,
                    QRect(x, y, 1080, 2340), action == AndroidMotionAction::Up ? 0.0f : 1.0f);
    return m;
}

// Taps of ten fingers: downs and ups are never merged, so every message
// reaches the socket.
void throughput(benchmark::State &state)
{
    ensureApplication();
    const int phoneCount = int(state.range(0));
    constexpr int kMessagesPerPhone = 240;
    std::vector<std::unique_ptr<Phone>> phones;
    for (int i = 0; i < phoneCount; ++i) {
        phones.push_back(std::make_unique<Phone>());
        if (!phones.back()->open()) {
            state.SkipWithError("cannot connect a control socket");
            return;
        }
    }
    QList<ControlMsg> burst;
    for (int i = 0; i < kMessagesPerPhone / 2; ++i) {
        burst.append(touch(1 + i % 10, AndroidMotionAction::Down, 100 + i, 200 + i));
        burst.append(touch(1 + i % 10, AndroidMotionAction::Up, 100 + i, 200 + i));
    }
    const qint64 bytesPerRound = qint64(burst.constFirst().serialize().size()) * burst.size();

    qint64 round = 0;
    for (auto _ : state) {
        ++round;
        for (auto &phone : phones)
            for (const ControlMsg &m : burst)
                phone->controller->sendControlMessage(m, false, true);
        for (;;) {
            QCoreApplication::processEvents();
            if (std::all_of(phones.cbegin(), phones.cend(), [&](const auto &p) {
                    return p->peer.bytesReceived() >= round * bytesPerRound;
                }))
                break;
        }
    }
    state.counters["messages_per_s"] = benchmark::Counter(
        double(state.iterations()) * phoneCount * kMessagesPerPhone, benchmark::Counter::kIsRate);
}
BENCHMARK(throughput)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// From the Controller call to the moment its bytes are written to the
// socket (bytesWritten) and to their arrival on the phone's end. gapUs is the
// pause between calls: 9000 leaves every flush due at once, 1000 is a
// 1 kHz stream that the flush interval holds back.
void addedLatency(benchmark::State &state)
{
    ensureApplication();
    const int gapUs = int(state.range(0));
    const int samples = gapUs >= 5000 ? 400 : 2000;
    Phone phone;
    if (!phone.open()) {
        state.SkipWithError("cannot connect a control socket");
        return;
    }
    std::vector<qint64> callAt;
    std::vector<double> toWrite;
    std::vector<double> toArrival;
    qint64 written = 0;
    const qint64 messageBytes = touch(1, 0, 0, 0).serialize().size();
    QObject::connect(phone.socket.get(), &QTcpSocket::bytesWritten, [&](qint64 n) {
        const qint64 now = ControlSocketPeer::nowNs();
        written += n;
        while (qint64(toWrite.size()) < written / messageBytes && toWrite.size() < callAt.size())
            toWrite.push_back((now - callAt[toWrite.size()]) / 1000.0);
    });

    for (auto _ : state) {
        for (int i = 0; i < samples; ++i) {
            const qint64 start = ControlSocketPeer::nowNs();
            callAt.push_back(start);
            phone.controller->sendControlMessage(touch(1 + i % 10, i % 2 ? AndroidMotionAction::Up
                                                                         : AndroidMotionAction::Down,
                                                       i, i),
                                                 false, true);
            while (ControlSocketPeer::nowNs() - start < qint64(gapUs) * 1000)
                QCoreApplication::processEvents();
        }
        phone.peer.waitForMessages(samples, 5000);
    }
    const auto arrived = phone.peer.messages();
    for (size_t i = 0; i < std::min(size_t(arrived.size()), callAt.size()); ++i)
        toArrival.push_back((arrived[qsizetype(i)].arrivalNs - callAt[i]) / 1000.0);
    if (toWrite.empty() || toArrival.empty()) {
        state.SkipWithError("no message reached the socket");
        return;
    }
    state.counters["write_p50_us"] = percentile(toWrite, 0.50);
    state.counters["write_p99_us"] = percentile(toWrite, 0.99);
    state.counters["arrival_p50_us"] = percentile(toArrival, 0.50);
    state.counters["arrival_p99_us"] = percentile(toArrival, 0.99);
}
BENCHMARK(addedLatency)->Arg(9000)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
