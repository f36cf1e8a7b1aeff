#include "automation/mcp/KorvanMcpZizoDemonstrations.h"

#include "automation/mcp/McpToolResult.h"

#include <QtCore/QMutex>
#include <QtCore/QStandardPaths>

namespace KorvanZizo {

namespace {

QMutex g_runnerLock;
PlannerDemonstrationOperationRunner g_runner;

PlannerDemonstrationOperationResult runtimeUnavailable(const QString &, const QJsonObject &)
{
    return {false, {}, QStringLiteral("runtime_unavailable")};
}

QString appDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// The argument when given; otherwise the fallback, or nothing when the
// fallback is undefined. Values keep their JSON types: the worker checks them.
void pass(QJsonObject &data, const QJsonObject &arguments, const QString &key,
          const QJsonValue &fallback = QJsonValue::Undefined)
{
    if (arguments.contains(key))
        data.insert(key, arguments.value(key));
    else if (!fallback.isUndefined())
        data.insert(key, fallback);
}

} // namespace

void setPlannerDemonstrationOperationRunner(PlannerDemonstrationOperationRunner runner)
{
    const QMutexLocker locker(&g_runnerLock);
    g_runner = std::move(runner);
}

PlannerDemonstrationOperationResult runPlannerDemonstrationOperation(const QString &operation,
                                                                     const QJsonObject &data)
{
    PlannerDemonstrationOperationRunner runner;
    {
        const QMutexLocker locker(&g_runnerLock);
        runner = g_runner;
    }
    return runner ? runner(operation, data) : runtimeUnavailable(operation, data);
}

QString recognitionTrainingAgentsRoot()
{
    return appDataFolder() + QStringLiteral("/recognition-training/agents");
}

QString recognitionTrainingAnalysisJobsRoot()
{
    return appDataFolder() + QStringLiteral("/recognition-training/analysis-jobs");
}

QJsonObject demonstrationToolFailure(const QString &errorCode)
{
    return {{QStringLiteral("success"), false},
            {QStringLiteral("errorCode"), errorCode},
            {QStringLiteral("errorMessage"),
             errorCode == QLatin1String("runtime_busy")
                 ? QStringLiteral("The Recognition Training runtime remained busy for 15 seconds.")
                 : QStringLiteral("Unable to read the requested demonstration data.")}};
}

QJsonObject demonstrationToolResult(const QString &toolName, const QJsonObject &arguments)
{
    const QString projectId = QStringLiteral("projectId");
    const QString demonstrationId = QStringLiteral("demonstrationId");
    QJsonObject data{{QStringLiteral("libraryRoot"), recognitionTrainingAgentsRoot()}};
    QString operation;
    const bool frame = toolName != QLatin1String("zizo.demonstration.get_context")
                    && toolName != QLatin1String("zizo.demonstration.list");
    if (toolName == QLatin1String("zizo.demonstration.get_context")) {
        operation = QStringLiteral("PrepareIdentity");
        data.insert(QStringLiteral("jobsRoot"), recognitionTrainingAnalysisJobsRoot());
        pass(data, arguments, projectId);
        pass(data, arguments, demonstrationId);
    } else if (toolName == QLatin1String("zizo.demonstration.list")) {
        operation = QStringLiteral("LibraryList");
        data.insert(QStringLiteral("jobsRoot"), recognitionTrainingAnalysisJobsRoot());
        pass(data, arguments, projectId, QJsonValue::Null);
    } else {
        operation = QStringLiteral("Frame");
        pass(data, arguments, projectId);
        pass(data, arguments, demonstrationId);
        pass(data, arguments, QStringLiteral("frameIndex"), QJsonValue::Null);
        pass(data, arguments, QStringLiteral("atUs"), QJsonValue::Null);
        pass(data, arguments, QStringLiteral("maxDimension"), 960);
        pass(data, arguments, QStringLiteral("maxBytes"), 524288);
    }

    const PlannerDemonstrationOperationResult outcome = runPlannerDemonstrationOperation(operation, data);
    if (!outcome.ok)
        return mcpErrorToolResult(demonstrationToolFailure(outcome.errorCode));
    QJsonObject structured = outcome.data;
    structured.insert(QStringLiteral("success"), true);
    return frame ? mcpImageToolResult(structured) : mcpSuccessToolResult(structured);
}

} // namespace KorvanZizo
