#include "automation/KorvanZizoInterpreter.h"

#include "automation/KorvanZizoMonotonicClock.h"
#include "automation/KorvanZizoProfileDocument.h"
#include "automation/KorvanZizoRedaction.h"
#include "automation/KorvanZizoRunner.h"
#include "automation/KorvanZizoValueOperands.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <cmath>
#include <limits>

namespace KorvanZizo {

namespace {

const QString kStoppedByUser = QStringLiteral("Automation stopped by user");
constexpr qsizetype kRuntimeInputsSummaryLimit = 600;
constexpr qsizetype kRuntimeInputsSummaryKept = 597;

bool boolSetting(const QJsonObject &group, const QString &key, bool fallback)
{
    const QJsonValue value = group.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

double numberSetting(const QJsonObject &group, const QString &key, double fallback)
{
    const QJsonValue value = group.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

QString transitionKey(int outcome)
{
    switch (outcome) {
    case OutcomeSuccess:
        return QStringLiteral("success");
    case OutcomeNoResult:
        return QStringLiteral("noResult");
    case OutcomeFailure:
        return QStringLiteral("failure");
    default:
        break;
    }
    return {};
}

qint64 wallClockMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

void endStopped(KorvanZizoRunResult &result, const QString &nodeId)
{
    result.stopped = true;
    result.success = false;
    result.failedNodeId = nodeId;
    result.errorMessage = kStoppedByUser;
}

bool prepareZizo(KorvanZizoFlowCall &call, QString *error)
{
    const QJsonValue nodesValue = call.zizo.value(QStringLiteral("nodes"));
    const QJsonArray nodes = nodesValue.toArray();
    if (!nodesValue.isArray() || nodes.isEmpty()) {
        *error = QStringLiteral("Zizo must contain a non-empty nodes array");
        return false;
    }
    call.nodeTable.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const QJsonValue entry = nodes.at(i);
        if (!entry.isObject()) {
            *error = QStringLiteral("Zizo node is not an object: node_%1").arg(i);
            return false;
        }
        const QJsonObject node = entry.toObject();
        const QString id = node.value(QStringLiteral("id")).toString().trimmed();
        if (id.isEmpty()) {
            *error = QStringLiteral("Zizo node id is empty at index %1").arg(i);
            return false;
        }
        if (call.nodeTable.contains(id)) {
            *error = QStringLiteral("Duplicate flow node id: %1").arg(id);
            return false;
        }
        call.nodeTable.insert(id, node);
    }
    if (call.zizo.value(QStringLiteral("startNodeId")).toString().trimmed().isEmpty()) {
        *error = QStringLiteral("Zizo startNodeId is empty");
        return false;
    }
    call.settings = readRunSettings(call.profile);
    call.zizoId = call.zizo.value(QStringLiteral("id")).toString().trimmed();
    call.zizoName = call.zizo.value(QStringLiteral("name")).toString().trimmed();

    const QJsonArray assets = call.profile.value(QStringLiteral("assets")).toArray();
    for (const QJsonValue &entry : assets) {
        const QJsonObject asset = entry.toObject();
        const QString id = asset.value(QStringLiteral("id")).toString().trimmed();
        if (id.isEmpty() || asset.value(QStringLiteral("type")).toString() != QLatin1String("image"))
            continue;
        const QJsonValue path = asset.value(QStringLiteral("path"));
        if (!path.toString().trimmed().isEmpty())
            call.templatePaths.insert(id, path.toString());
        const QString name = asset.value(QStringLiteral("name")).toString().trimmed();
        call.assetNames.insert(id, name.isEmpty() ? id : name);
    }
    return true;
}

QString runtimeInputsSummary(const QJsonObject &runInputs)
{
    QString text = QString::fromUtf8(QJsonDocument(runInputs).toJson(QJsonDocument::Compact));
    if (text.size() > kRuntimeInputsSummaryLimit)
        text = text.left(kRuntimeInputsSummaryKept) + QStringLiteral("...");
    return text;
}

void emitStepDetail(KorvanZizoFlowCall &call, const KorvanZizoStepDetail &recorded)
{
    appendStepDetail(call.result, recorded);
    if (call.runner.stepDetailCallback())
        call.runner.stepDetailCallback()(recorded);
}

void addRuntimeParametersDetail(KorvanZizoFlowCall &call)
{
    const QJsonObject &profile = call.profile;
    KorvanZizoStepDetail step;
    step.nodeId = QStringLiteral("runtime_parameters");
    step.nodeName = QStringLiteral("Runtime Parameters");
    step.nodeType = QStringLiteral("runtime.parameters");
    step.success = true;
    step.startedAtMs = step.finishedAtMs = wallClockMs();
    step.zizoId = call.zizoId;
    step.zizoName = call.zizoName;
    step.callDepth = 0;
    const QString zizoIdText = call.zizo.value(QStringLiteral("id")).toString();
    step.actionData = QJsonObject{
        {QStringLiteral("profileName"), profile.value(QStringLiteral("name")).toString()},
        {QStringLiteral("profileVersion"), profile.value(QStringLiteral("version"))},
        {QStringLiteral("defaultZizoId"), profile.value(QStringLiteral("defaultZizoId")).toString()},
        {QStringLiteral("zizoId"), zizoIdText},
        {QStringLiteral("zizoName"), call.zizo.value(QStringLiteral("name")).toString()},
        {QStringLiteral("startNodeId"), call.zizo.value(QStringLiteral("startNodeId")).toString()},
        {QStringLiteral("nodeCount"), call.zizo.value(QStringLiteral("nodes")).toArray().size()},
        {QStringLiteral("assetCount"), profile.value(QStringLiteral("assets")).toArray().size()},
        {QStringLiteral("runtimeInputCount"), call.runInputs.size()},
        {QStringLiteral("runtimeInputs"), call.runInputs},
    };
    step.actionSummary = QStringLiteral("zizo=%1 inputs=%2").arg(zizoIdText, runtimeInputsSummary(call.runInputs));
    redactStepDetailSecrets(step);
    emitStepDetail(call, step);
}

// The pause a finished node asks for before the next one: only its own
// "delayMs", a JSON number truncated to whole milliseconds.
bool delayBeforeNextNode(KorvanZizoFlowCall &call, const KorvanZizoNodeRun &run, const QString &nextNodeId)
{
    const QJsonValue delayValue = run.node.value(QStringLiteral("delayMs"));
    if (!delayValue.isDouble())
        return true;
    const double delay = std::trunc(delayValue.toDouble());
    if (!std::isfinite(delay) || delay < 1.0)
        return true;
    const qint64 delayMs = delay > double(std::numeric_limits<qint32>::max()) * 1000.0
        ? qint64(std::numeric_limits<qint32>::max()) * 1000
        : qint64(delay);
    KV_DEBUG(logAutomation) << "automation node delay" << "nodeId" << run.nodeId << "nextNodeId" << nextNodeId
                            << "delayMs" << delayMs;
    if (!call.runner.waitWithStopChecks(delayMs)) {
        endStopped(call.result, nextNodeId);
        return false;
    }
    return true;
}

void fillFinishedStep(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run, const QJsonObject &snapshot, int outcome,
                      qint64 startedAtMs, qint64 startedMonotonicMs)
{
    KorvanZizoStepDetail &step = run.step;
    step.outcome = outcome;
    step.zizoId = call.zizoId;
    step.zizoName = call.zizoName;
    step.callDepth = call.callDepth;
    if (!run.ownInputData && step.inputData.isEmpty()) {
        step.inputData = snapshot;
    } else if (!run.ownInputData) {
        // Action nodes add the values they used on top of the snapshot.
        QJsonObject merged = snapshot;
        for (auto it = step.inputData.constBegin(); it != step.inputData.constEnd(); ++it)
            merged.insert(it.key(), it.value());
        step.inputData = merged;
    }
    if (call.settings.showNodeRuntimeDetails) {
        if (!run.ownRuntimeParams)
            step.runtimeParams = run.params;
        step.runtimeLogLevel = QStringLiteral("verbose");
    } else {
        step.runtimeParams = QJsonObject();
    }
    step.startedAtMs = startedAtMs;
    step.finishedAtMs = std::max(startedAtMs, wallClockMs());
    if (step.elapsedMs < 1)
        step.elapsedMs = std::max<qint64>(0, call.runner.monotonicClock().nowMs() - startedMonotonicMs);
}

void mergeNested(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run, bool includeExecuted)
{
    if (includeExecuted)
        appendExecutedNodes(call.result, run.nestedExecutedNodes, run.nestedDroppedExecutedNodes);
    copyNodeOutputs(call.result.nodeOutputs, run.nestedNodeOutputs);
    appendStepDetails(call.result, run.nestedStepDetails, run.nestedDroppedStepDetails);
    call.result.completedNodeCount += run.nestedCompletedCount;
}

} // namespace

KorvanZizoRunSettings readRunSettings(const QJsonObject &profile)
{
    KorvanZizoRunSettings settings;
    const QJsonObject root = profile.value(QStringLiteral("settings")).toObject();
    settings.defaultMinScore = numberSetting(root, QStringLiteral("defaultMinScore"), settings.defaultMinScore);
    const QJsonObject navigation = root.value(QStringLiteral("navigation")).toObject();
    settings.stuckRecovery = navigation.value(QStringLiteral("stuckRecovery")).toObject();
    settings.stuckDetection = navigation.value(QStringLiteral("stuckDetection")).toObject();
    const QJsonObject runtimeLog = root.value(QStringLiteral("runtimeLog")).toObject();
    settings.showNodeRuntimeDetails =
        boolSetting(runtimeLog, QStringLiteral("showNodeRuntimeDetails"), settings.showNodeRuntimeDetails);
    settings.showRuntimeParameters =
        boolSetting(runtimeLog, QStringLiteral("showRuntimeParameters"), settings.showRuntimeParameters);
    const QJsonObject feedback = root.value(QStringLiteral("visualFeedback")).toObject();
    settings.showGestures = boolSetting(feedback, QStringLiteral("showGestures"), settings.showGestures);
    settings.showNavigationOverlay =
        boolSetting(feedback, QStringLiteral("showNavigationOverlay"), settings.showNavigationOverlay);
    const QJsonObject overlay = feedback.value(QStringLiteral("navigationOverlay")).toObject();
    const QJsonObject center = overlay.value(QStringLiteral("center")).toObject();
    settings.overlayCenter = QPointF(numberSetting(center, QStringLiteral("x"), settings.overlayCenter.x()),
                                     numberSetting(center, QStringLiteral("y"), settings.overlayCenter.y()));
    settings.overlayOpacity = numberSetting(overlay, QStringLiteral("opacity"), settings.overlayOpacity);
    settings.overlayWidthRatio = numberSetting(overlay, QStringLiteral("widthRatio"), settings.overlayWidthRatio);
    settings.overlayCollapsed = boolSetting(overlay, QStringLiteral("collapsed"), settings.overlayCollapsed);
    return settings;
}

QString outcomeTransitionTarget(const QJsonObject &node, int outcome)
{
    const QJsonObject transitions = node.value(QStringLiteral("transitions")).toObject();
    return transitions.value(transitionKey(outcome)).toString().trimmed();
}

KorvanZizoRunResult interpretZizo(const KorvanZizoRunner &runner, const QJsonObject &profile, const QJsonObject &zizo,
                                  int callDepth, const QJsonObject &runInputs)
{
    return interpretZizo(runner, profile, zizo, callDepth, runInputs, KorvanZizoNodeHandlers::standard());
}

KorvanZizoRunResult interpretZizo(const KorvanZizoRunner &runner, const QJsonObject &profile, const QJsonObject &zizo,
                                  int callDepth, const QJsonObject &runInputs, const KorvanZizoNodeHandlers &handlers)
{
    if (callDepth > kMaxZizoCallDepth) {
        KorvanZizoRunResult refused;
        const QJsonValue id = zizo.value(QStringLiteral("id"));
        refused.failedNodeId = id.isString() ? id.toString() : QStringLiteral("zizo");
        refused.errorMessage = QStringLiteral("zizo.run exceeded max call depth: %1").arg(kMaxZizoCallDepth);
        return refused;
    }

    KorvanZizoFlowCall call{runner, handlers, profile, zizo, callDepth, runInputs, {}, {}, {}, {}, {}, {}, {}, {}};
    KorvanZizoRunResult &result = call.result;
    QString preparationError;
    if (!prepareZizo(call, &preparationError)) {
        result.failedNodeId = QStringLiteral("profile");
        result.errorMessage = preparationError;
        return result;
    }
    if (callDepth == 0 && call.settings.showRuntimeParameters)
        addRuntimeParametersDetail(call);

    const KorvanZizoMonotonicClock &clock = runner.monotonicClock();
    QString currentNodeId = zizo.value(QStringLiteral("startNodeId")).toString().trimmed();
    for (;;) {
        if (runner.isStopRequested()) {
            endStopped(result, currentNodeId);
            return result;
        }
        const auto found = call.nodeTable.constFind(currentNodeId);
        if (found == call.nodeTable.constEnd()) {
            result.success = false;
            result.failedNodeId = currentNodeId;
            result.errorMessage = QStringLiteral("Zizo node is missing: %1").arg(currentNodeId);
            return result;
        }

        KorvanZizoNodeRun run;
        run.node = found.value();
        run.nodeId = currentNodeId;
        run.nodeName = run.node.value(QStringLiteral("name")).toString().trimmed();
        run.nodeType = run.node.value(QStringLiteral("type")).toString().trimmed();
        run.params = run.node.value(QStringLiteral("params")).toObject();
        const QJsonObject snapshot = resolveParameterOperands(run.params, result.nodeOutputs).toObject();

        const KorvanZizoDebugNodeLocation location{call.zizoId, call.zizoName, run.nodeId,
                                                   run.nodeName, run.nodeType, callDepth};
        if (runner.beforeNodeCallback() && !runner.beforeNodeCallback()(location, runner.runDeadline())) {
            endStopped(result, run.nodeId);
            return result;
        }
        if (runner.nodeStartedCallback())
            runner.nodeStartedCallback()(location);
        appendExecutedNode(result, run.nodeId);

        const qint64 startedAtMs = wallClockMs();
        const qint64 startedMonotonicMs = clock.nowMs();
        KV_DEBUG(logAutomation) << "automation node start" << "nodeId" << run.nodeId << "nodeName" << run.nodeName
                                << "nodeType" << run.nodeType;

        run.step.nodeId = run.nodeId;
        run.step.nodeName = run.nodeName;
        run.step.nodeType = run.nodeType;
        if (const KorvanZizoNodeHandler *handler = handlers.find(run.nodeType)) {
            (*handler)(call, run);
        } else {
            run.step.nodeType = QStringLiteral("invalid");
            run.outcome = OutcomeFailure;
            run.errorText = QStringLiteral("Unsupported node type: %1").arg(run.nodeType);
        }

        const int outcome = run.outcome == OutcomeNoResult ? OutcomeNoResult
                          : run.outcome == OutcomeSuccess  ? OutcomeSuccess
                                                           : OutcomeFailure;
        fillFinishedStep(call, run, snapshot, outcome, startedAtMs, startedMonotonicMs);

        if (outcome != OutcomeFailure) {
            KorvanZizoStepDetail recorded = run.step;
            recorded.success = true;
            redactStepDetailSecrets(recorded);
            appendStepDetail(result, recorded);
            ++result.completedNodeCount;
            logNodeFinish(recorded, run.endAutomation, run.diagnosticSummary);
            if (runner.stepDetailCallback())
                runner.stepDetailCallback()(recorded);
            result.nodeOutputs.insert(run.nodeId,
                                      makeNodeOutput(run.step, outcome == OutcomeSuccess ? StatusSuccess : StatusNoResult,
                                                     QString()));
            mergeNested(call, run, true);

            if (run.endAutomation || run.endFlow) {
                result.success = result.failedNodeId.isEmpty();
                return result;
            }
            const int semantics = KorvanZizoProfileDocument::transitionSemanticsVersion(profile);
            QString nextNodeId;
            if (run.nextNodeId) {
                nextNodeId = *run.nextNodeId;
            } else if (outcome == OutcomeNoResult && semantics <= 1) {
                nextNodeId = outcomeTransitionTarget(run.node, OutcomeFailure);
            } else if (outcome == OutcomeNoResult) {
                nextNodeId = outcomeTransitionTarget(run.node, OutcomeNoResult);
                if (nextNodeId.isEmpty())
                    nextNodeId = outcomeTransitionTarget(run.node, OutcomeSuccess);
            } else {
                nextNodeId = outcomeTransitionTarget(run.node, OutcomeSuccess);
            }
            if (!nextNodeId.isEmpty()) {
                if (!delayBeforeNextNode(call, run, nextNodeId))
                    return result;
                currentNodeId = nextNodeId;
                continue;
            }
            if (outcome == OutcomeNoResult && semantics <= 1) {
                result.success = false;
                result.failedNodeId = run.nodeId;
                result.errorMessage = QStringLiteral("Unhandled No Result outcome at node: %1").arg(run.nodeId);
            } else {
                result.success = result.failedNodeId.isEmpty();
            }
            return result;
        }

        run.step.success = false;
        run.step.errorMessage = run.errorText;
        KorvanZizoStepDetail recorded = run.step;
        redactStepDetailSecrets(recorded);
        appendStepDetail(result, recorded);
        logNodeFinish(recorded, false, run.diagnosticSummary);
        if (runner.stepDetailCallback())
            runner.stepDetailCallback()(recorded);
        appendExecutedNodes(result, run.nestedExecutedNodes, run.nestedDroppedExecutedNodes);
        result.nodeOutputs.insert(run.nodeId,
                                  makeNodeOutput(run.step, result.stopped ? StatusStopped : StatusFailure, run.errorText));
        mergeNested(call, run, false);

        if (result.stopped) {
            endStopped(result, run.nodeId);
            return result;
        }
        if (!run.noFailureTransition) {
            const QString nextNodeId = outcomeTransitionTarget(run.node, OutcomeFailure);
            if (!nextNodeId.isEmpty()) {
                if (!delayBeforeNextNode(call, run, nextNodeId))
                    return result;
                currentNodeId = nextNodeId;
                continue;
            }
        }
        if (result.failedNodeId.isEmpty()) {
            // The owner shows and logs this text: it gets the redacted form.
            result.failedNodeId = run.nodeId;
            result.errorMessage = recorded.errorMessage;
        }
        result.success = false;
        return result;
    }
}

} // namespace KorvanZizo
