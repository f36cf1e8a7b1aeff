// Interpreter steps per second on flows of cheap nodes, so that changes to
// the node loop, step details or operand resolution show up as a slowdown.
#include "automation/KorvanZizoInterpreter.h"
#include "automation/KorvanZizoRunner.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <benchmark/benchmark.h>

using namespace KorvanZizo;

namespace {

constexpr qint64 kStepsPerRun = 10000;

QJsonObject loopNode(const QString &id, const QString &type, const QString &next, const QJsonObject &params,
                     const QJsonObject &extraTransitions = {})
{
    // "failure" keeps the loop going while a type has no node family yet.
    QJsonObject transitions{{"success", next}, {"failure", next}};
    for (auto it = extraTransitions.constBegin(); it != extraTransitions.constEnd(); ++it)
        transitions.insert(it.key(), it.value());
    return QJsonObject{{"id", id}, {"name", id}, {"type", type}, {"params", params}, {"transitions", transitions}};
}

// A counter loop of variables and branches, as a looping automation has.
QJsonObject branchesAndVariablesProfile()
{
    const QJsonObject counterRef{{"source", "nodeOutput"}, {"nodeId", "count"}, {"path", "data.value"}, {"valueType", "number"}};
    const QJsonArray nodes{
        loopNode("set", "var.set", "count", QJsonObject{{"name", "limit"}, {"value", 1000000}}),
        loopNode("count", "var.counter", "check", QJsonObject{{"name", "n"}, {"delta", 1}}),
        loopNode("check", "zizo.branch", "read",
                 QJsonObject{{"condition", QJsonObject{{"type", "compare"}, {"left", counterRef}, {"operator", "<"},
                                                       {"right", QJsonObject{{"source", "literal"}, {"value", 1000000}}}}}},
                 QJsonObject{{"true", "read"}, {"false", "read"}}),
        loopNode("read", "var.get", "count", QJsonObject{{"name", "n"}}),
    };
    return QJsonObject{{"version", 2},
                       {"transitionSemanticsVersion", 2},
                       {"name", "bench"},
                       {"flows", QJsonArray{QJsonObject{{"id", "main"}, {"name", "Main"}, {"startNodeId", "set"}, {"nodes", nodes}}}}};
}

void runSteps(benchmark::State &state, const KorvanZizoNodeHandlers *handlers)
{
    const QJsonObject profile = branchesAndVariablesProfile();
    const QJsonObject flow = profile["flows"].toArray().first().toObject();
    qint64 steps = 0;
    KorvanZizoRunner runner;
    runner.setStepDetailCallback([&steps](const KorvanZizoStepDetail &) { ++steps; });
    runner.setStopRequested([&steps] { return steps >= kStepsPerRun; });
    qint64 total = 0;
    for (auto _ : state) {
        steps = 0;
        KorvanZizoRunResult result =
            handlers ? interpretZizo(runner, profile, flow, 0, {}, *handlers) : runner.runWithDuration(profile, flow, {});
        benchmark::DoNotOptimize(result);
        total += steps;
    }
    state.SetItemsProcessed(total);
    state.counters["steps/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

// The profile as the engine runs it today, with its own node families.
void interpreterStepsWithEngineNodes(benchmark::State &state)
{
    runSteps(state, nullptr);
}
BENCHMARK(interpreterStepsWithEngineNodes)->Unit(benchmark::kMillisecond);

// The node loop alone: every node succeeds at once without doing anything.
void interpreterStepsFrameOnly(benchmark::State &state)
{
    KorvanZizoNodeHandlers handlers;
    for (const char *type : {"var.set", "var.counter", "zizo.branch", "var.get"})
        handlers.insert(QString::fromLatin1(type), [](KorvanZizoFlowCall &, KorvanZizoNodeRun &node) {
            node.outcome = OutcomeSuccess;
        });
    runSteps(state, &handlers);
}
BENCHMARK(interpreterStepsFrameOnly)->Unit(benchmark::kMillisecond);

} // namespace
