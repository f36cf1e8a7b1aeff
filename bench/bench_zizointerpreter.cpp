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
    // "failure" keeps the loop going even if a node fails.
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

// Runs the profile's first flow, kStepsPerRun steps at a time, through the
// engine's own families unless `handlers` are given.
void runSteps(benchmark::State &state, const QJsonObject &profile, const KorvanZizoNodeHandlers *handlers = nullptr)
{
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
    runSteps(state, branchesAndVariablesProfile());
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
    runSteps(state, branchesAndVariablesProfile(), &handlers);
}
BENCHMARK(interpreterStepsFrameOnly)->Unit(benchmark::kMillisecond);

// zizo.input -> var.counter -> zizo.output, leading back to its start when
// `looping`, as a flow called again and again does its work.
QJsonArray counterChildNodes(bool looping)
{
    const QJsonObject declarations{{"n", QJsonObject{{"valueType", "number"}, {"required", false}}}};
    const QJsonObject counterRef{{"source", "nodeOutput"}, {"nodeId", "count"}, {"path", "data.value"}};
    QJsonObject output{{"id", "out"}, {"name", "out"}, {"type", "zizo.output"},
                       {"params", QJsonObject{{"outputs", QJsonObject{{"k", QJsonObject{{"value", counterRef}}}}}}}};
    if (looping)
        output.insert("transitions", QJsonObject{{"success", "in"}});
    return QJsonArray{
        QJsonObject{{"id", "in"}, {"name", "in"}, {"type", "zizo.input"}, {"params", QJsonObject{{"inputs", declarations}}},
                    {"transitions", QJsonObject{{"success", "count"}}}},
        QJsonObject{{"id", "count"}, {"name", "count"}, {"type", "var.counter"}, {"params", QJsonObject{{"name", "k"}}},
                    {"transitions", QJsonObject{{"success", "out"}}}},
        output,
    };
}

// The three nodes as a sub-flow that zizo.repeat calls until the run stops.
void subflowRepeatSteps(benchmark::State &state)
{
    const QJsonObject caller{{"id", "main"}, {"name", "Main"}, {"startNodeId", "repeat"},
                             {"nodes", QJsonArray{QJsonObject{{"id", "repeat"}, {"name", "repeat"}, {"type", "zizo.repeat"},
                                                              {"params", QJsonObject{{"zizoId", "child"}, {"times", 1000000000}}}}}}};
    const QJsonObject child{{"id", "child"}, {"name", "Child"}, {"startNodeId", "in"}, {"nodes", counterChildNodes(false)}};
    runSteps(state, QJsonObject{{"version", 2}, {"transitionSemanticsVersion", 2}, {"name", "bench"},
                                       {"flows", QJsonArray{caller, child}}});
}
BENCHMARK(subflowRepeatSteps)->Unit(benchmark::kMillisecond);

// The same three nodes run flat, looping in one flow.
void flatLoopSteps(benchmark::State &state)
{
    const QJsonObject flat{{"id", "main"}, {"name", "Main"}, {"startNodeId", "in"}, {"nodes", counterChildNodes(true)}};
    runSteps(state, QJsonObject{{"version", 2}, {"transitionSemanticsVersion", 2}, {"name", "bench"},
                                       {"flows", QJsonArray{flat}}});
}
BENCHMARK(flatLoopSteps)->Unit(benchmark::kMillisecond);

} // namespace
