#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <functional>

// The tools "zizo.demonstration.list", "zizo.demonstration.get_context" and
// "zizo.demonstration.get_frame": each call is one operation of the
// recognition-training planner worker. The desktop reads no training project
// itself; it sends the request and turns the worker's answer into the tool
// result, never passing on the worker's own error text or a local path.
namespace KorvanZizo {

// What one worker operation answered: ok with the worker's "data", or not ok
// with an error code of the planner-context contract.
struct PlannerDemonstrationOperationResult
{
    bool ok = false;
    QJsonObject data;
    QString errorCode;
};

// Runs one operation ("LibraryList", "PrepareIdentity" or "Frame") with its
// request data; blocks its thread (never the main thread) while the runtime
// lock and the worker take.
using PlannerDemonstrationOperationRunner =
    std::function<PlannerDemonstrationOperationResult(const QString &operation, const QJsonObject &data)>;

// The runner the tools call. Until the recognition-training runtime installs
// its own, every operation answers not ok with "runtime_unavailable". An
// empty runner puts that default back. Thread-safe.
void setPlannerDemonstrationOperationRunner(PlannerDemonstrationOperationRunner runner);
PlannerDemonstrationOperationResult runPlannerDemonstrationOperation(const QString &operation,
                                                                     const QJsonObject &data);

// "<application data>/recognition-training/agents" and ".../analysis-jobs".
QString recognitionTrainingAgentsRoot();
QString recognitionTrainingAnalysisJobsRoot();

// {"success": false, "errorCode", "errorMessage"}: the busy text for
// "runtime_busy", one fixed text for every other code.
QJsonObject demonstrationToolFailure(const QString &errorCode);
// The finished MCP tool result of one demonstration tool call. Pool thread.
QJsonObject demonstrationToolResult(const QString &toolName, const QJsonObject &arguments);

} // namespace KorvanZizo
