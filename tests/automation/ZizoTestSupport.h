#pragma once

// Recording fakes for the Zizo engine's services and a scripted node family,
// so the interpreter frame can be driven without any phone.

#include "automation/KorvanZizoInterpreter.h"
#include "automation/KorvanZizoMonotonicClock.h"
#include "automation/KorvanZizoNodeHandlers.h"
#include "automation/KorvanZizoRunner.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtTest/QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace ZizoTest {

// Time moves only when the engine sleeps or the test advances it.
class FakeClock final : public KorvanZizo::KorvanZizoMonotonicClock
{
public:
    qint64 nowMs() const override { return m_now.load(); }
    void sleepMs(qint64 ms) const override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sleeps.append(ms);
        }
        m_now += ms;
    }
    void advance(qint64 ms) { m_now += ms; }
    QList<qint64> sleeps() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sleeps;
    }
    qint64 totalSlept() const
    {
        qint64 sum = 0;
        for (qint64 ms : sleeps())
            sum += ms;
        return sum;
    }

private:
    mutable std::atomic<qint64> m_now{1000};
    mutable std::mutex m_mutex;
    mutable QList<qint64> m_sleeps;
};

// What a scripted node does when it runs.
struct ScriptedStep
{
    int outcome = KorvanZizo::OutcomeSuccess;
    QString errorText;
    QJsonObject actionData;
    QString actionSummary;
    QJsonObject inputData;
    QJsonObject runtimeParams;
    bool ownInputData = false;
    bool ownRuntimeParams = false;
    std::optional<QString> nextNodeId;
    bool endFlow = false;
    bool endAutomation = false;
    bool noFailureTransition = false;
    bool stopped = false;
    qint64 advanceClockMs = 0;

    static ScriptedStep failing(const QString &error)
    {
        ScriptedStep step;
        step.outcome = KorvanZizo::OutcomeFailure;
        step.errorText = error;
        return step;
    }
};

// A node family for tests: every registered type runs the script of its node
// id (success without data when none is given) and records the order.
class ScriptedNodes
{
public:
    QMap<QString, ScriptedStep> scripts;
    QStringList calls;
    std::shared_ptr<FakeClock> clock;

    KorvanZizo::KorvanZizoNodeHandlers handlers(const QStringList &types)
    {
        KorvanZizo::KorvanZizoNodeHandlers table;
        addTo(table, types);
        return table;
    }

    // Adds the scripted types to a table, e.g. beside the engine's own families.
    void addTo(KorvanZizo::KorvanZizoNodeHandlers &table, const QStringList &types)
    {
        for (const QString &type : types) {
            table.insert(type, [this](KorvanZizo::KorvanZizoFlowCall &call, KorvanZizo::KorvanZizoNodeRun &node) {
                calls.append(node.nodeId);
                const ScriptedStep script = scripts.value(node.nodeId);
                if (clock && script.advanceClockMs > 0)
                    clock->advance(script.advanceClockMs);
                node.outcome = script.outcome;
                node.errorText = script.errorText;
                node.step.actionData = script.actionData;
                node.step.actionSummary = script.actionSummary;
                node.step.inputData = script.inputData;
                node.step.runtimeParams = script.runtimeParams;
                node.ownInputData = script.ownInputData;
                node.ownRuntimeParams = script.ownRuntimeParams;
                node.nextNodeId = script.nextNodeId;
                node.endFlow = script.endFlow;
                node.endAutomation = script.endAutomation;
                node.noFailureTransition = script.noFailureTransition;
                if (script.endAutomation)
                    call.result.endAutomationRequested = true;
                if (script.stopped)
                    call.result.stopped = true;
            });
        }
    }
};

// Records every step detail and location the runner hands out.
struct RunRecorder
{
    QList<KorvanZizo::KorvanZizoStepDetail> steps;
    QList<KorvanZizo::KorvanZizoDebugNodeLocation> before;
    QList<KorvanZizo::KorvanZizoDebugNodeLocation> started;
    QList<QDeadlineTimer> deadlines;
    int stopChecks = 0;

    void attach(KorvanZizo::KorvanZizoRunner &runner, std::function<bool(int)> stopAfter = {},
                std::function<bool(const KorvanZizo::KorvanZizoDebugNodeLocation &)> allow = {})
    {
        runner.setStepDetailCallback([this](const KorvanZizo::KorvanZizoStepDetail &step) { steps.append(step); });
        runner.setBeforeNodeCallback(
            [this, allow](const KorvanZizo::KorvanZizoDebugNodeLocation &location, QDeadlineTimer deadline) {
                before.append(location);
                deadlines.append(deadline);
                return allow ? allow(location) : true;
            });
        runner.setNodeStartedCallback(
            [this](const KorvanZizo::KorvanZizoDebugNodeLocation &location) { started.append(location); });
        if (stopAfter) {
            runner.setStopRequested([this, stopAfter] { return stopAfter(++stopChecks); });
        }
    }
};

inline QJsonObject node(const QString &id, const QString &type, const QJsonObject &transitions = {},
                        const QJsonObject &params = {})
{
    QJsonObject object{{"id", id}, {"name", id.toUpper()}, {"type", type}, {"params", params}};
    if (!transitions.isEmpty())
        object.insert("transitions", transitions);
    return object;
}

inline QJsonObject flow(const QString &id, const QString &startNodeId, const QJsonArray &nodes)
{
    return QJsonObject{{"id", id}, {"name", id + " flow"}, {"startNodeId", startNodeId}, {"nodes", nodes}};
}

inline QJsonObject profile(const QJsonArray &flows, int semantics = 2, const QJsonObject &settings = {})
{
    QJsonObject object{{"version", 2}, {"name", "test"}, {"flows", flows}};
    if (semantics > 0)
        object.insert("transitionSemanticsVersion", semantics);
    if (!settings.isEmpty())
        object.insert("settings", settings);
    return object;
}

// The engine's node families plus scripted "test.step" nodes, run on a fake
// clock with every step detail recorded.
struct FamilyHarness
{
    ScriptedNodes nodes;
    KorvanZizo::KorvanZizoNodeHandlers handlers;
    KorvanZizo::KorvanZizoRunner runner;
    std::shared_ptr<FakeClock> clock;
    RunRecorder recorder;

    void reset()
    {
        nodes = ScriptedNodes();
        clock = std::make_shared<FakeClock>();
        nodes.clock = clock;
        handlers = KorvanZizo::KorvanZizoNodeHandlers::standard();
        nodes.addTo(handlers, {QStringLiteral("test.step")});
        runner = KorvanZizo::KorvanZizoRunner();
        runner.setMonotonicClock(clock);
        recorder = RunRecorder();
        recorder.attach(runner);
    }

    // Runs the profile's first flow at depth 0.
    KorvanZizo::KorvanZizoRunResult run(const QJsonObject &profileObject, const QJsonObject &inputs = {}) const
    {
        const QJsonObject first = profileObject.value(QStringLiteral("flows")).toArray().first().toObject();
        return KorvanZizo::interpretZizo(runner, profileObject, first, 0, inputs, handlers);
    }
};

// The last recorded step detail of the node, or an empty one.
inline KorvanZizo::KorvanZizoStepDetail stepOf(const KorvanZizo::KorvanZizoRunResult &result, const QString &nodeId)
{
    for (qsizetype i = result.stepDetails.size() - 1; i >= 0; --i) {
        if (result.stepDetails.at(i).nodeId == nodeId)
            return result.stepDetails.at(i);
    }
    return {};
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the bytes as they are, making missing folders.
inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QJsonObject readFixture(const QString &name)
{
    QFile file(QStringLiteral(KORVAN_ZIZO_FIXTURES) + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace ZizoTest
