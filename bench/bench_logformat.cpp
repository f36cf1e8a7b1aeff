// The per-message work of the diagnostic log handler, which every thread pays
// for each message it logs while diagnostics are on.
#include "app/LogLineFormat.h"

#include <QtCore/QDateTime>

#include <benchmark/benchmark.h>

namespace {

void formatPlainMessage(benchmark::State &state)
{
    const QString message = QStringLiteral("VideoDemuxer drained packets: 80 serial=192.168.1.20:5555 backlog=3");
    for (auto _ : state) {
        const QString prefix = LogLineFormat::linePrefix(QDateTime::currentDateTime(), QtDebugMsg, "korvan.share");
        QStringList lines = LogLineFormat::messageLines(LogLineFormat::restoreEscapedUtf8(message));
        for (QString &line : lines)
            line.prepend(prefix);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(formatPlainMessage);

void restoreEscapedText(benchmark::State &state)
{
    const QString message = QStringLiteral(R"(OCR text: \xe4\xbd\xa0\xe5\xa5\xbd, region max 0xff, xe4xbdxa0)");
    for (auto _ : state)
        benchmark::DoNotOptimize(LogLineFormat::restoreEscapedUtf8(message));
}
BENCHMARK(restoreEscapedText);

} // namespace
