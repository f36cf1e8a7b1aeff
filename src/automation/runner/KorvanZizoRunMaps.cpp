#include "automation/runner/KorvanZizoRunMaps.h"

#include "automation/KorvanZizoProfileStore.h"
#include "automation/KorvanZizoProfileValidator.h"
#include "automation/runner/KorvanZizoDebugSession.h"

#include <QtCore/QVariantList>

#include <algorithm>
#include <limits>

namespace KorvanZizo {

namespace {

const QString kInvalidSubflowCall = QStringLiteral("The automation profile contains an invalid subflow call.");

void insertRect(QVariantMap &map, const QString &prefix, const QRect &rect)
{
    map.insert(prefix + QStringLiteral("X"), rect.x());
    map.insert(prefix + QStringLiteral("Y"), rect.y());
    map.insert(prefix + QStringLiteral("Width"), rect.width());
    map.insert(prefix + QStringLiteral("Height"), rect.height());
}

// The match fields a step and each of its template candidates share.
template <typename Match> void insertMatch(QVariantMap &map, const Match &match)
{
    map.insert(QStringLiteral("assetId"), match.assetId);
    map.insert(QStringLiteral("assetName"), match.assetName);
    map.insert(QStringLiteral("templatePath"), match.templatePath);
    map.insert(QStringLiteral("matchScore"), match.matchScore);
    map.insert(QStringLiteral("matchTopLeftX"), match.matchTopLeft.x());
    map.insert(QStringLiteral("matchTopLeftY"), match.matchTopLeft.y());
    map.insert(QStringLiteral("clickX"), match.click.x());
    map.insert(QStringLiteral("clickY"), match.click.y());
    map.insert(QStringLiteral("frameWidth"), match.frameSize.width());
    map.insert(QStringLiteral("frameHeight"), match.frameSize.height());
    map.insert(QStringLiteral("templateWidth"), match.templateSize.width());
    map.insert(QStringLiteral("templateHeight"), match.templateSize.height());
    insertRect(map, QStringLiteral("searchRect"), match.searchRect);
    map.insert(QStringLiteral("matchMode"), match.matchMode);
    map.insert(QStringLiteral("matchScale"), match.matchScale);
}

QVariantMap candidateMap(const KorvanZizoStepCandidate &candidate)
{
    QVariantMap map;
    insertMatch(map, candidate);
    map.insert(QStringLiteral("selected"), candidate.selected);
    map.insert(QStringLiteral("matched"), candidate.matched);
    map.insert(QStringLiteral("errorMessage"), candidate.errorMessage);
    return map;
}

QVariantMap ocrResultMap(const KorvanZizoVisionOcrTextResult &text)
{
    QVariantMap map;
    map.insert(QStringLiteral("text"), text.text);
    map.insert(QStringLiteral("confidence"), text.confidence);
    insertRect(map, QStringLiteral("textRect"), text.rect);
    map.insert(QStringLiteral("centerX"), text.center.x());
    map.insert(QStringLiteral("centerY"), text.center.y());
    return map;
}

QVariantMap nodeOutputsMap(const KorvanZizoNodeOutputTable &outputs)
{
    QVariantMap map;
    for (auto it = outputs.cbegin(); it != outputs.cend(); ++it) {
        map.insert(it.key(), QVariantMap{{QStringLiteral("nodeId"), it->nodeId},
                                         {QStringLiteral("status"), stepStatusName(it->status)},
                                         {QStringLiteral("data"), it->data.toVariantMap()},
                                         {QStringLiteral("errorMessage"), it->message}});
    }
    return map;
}

// The counts and lists of a run under both key families.
void insertRunLists(QVariantMap &map, int completed, const QString &failedId, const QStringList &executed,
                    const QVariantList &details)
{
    map.insert(QStringLiteral("completedNodeCount"), completed);
    map.insert(QStringLiteral("failedNodeId"), failedId);
    map.insert(QStringLiteral("executedNodes"), executed);
    map.insert(QStringLiteral("nodeDetails"), details);
    map.insert(QStringLiteral("completedStepCount"), completed);
    map.insert(QStringLiteral("failedStepId"), failedId);
    map.insert(QStringLiteral("executedSteps"), executed);
    map.insert(QStringLiteral("stepDetails"), details);
}

} // namespace

bool precheckProfileFile(const QString &profilePath, QString *errorMessage)
{
    const KorvanZizoProfileLoadResult load = KorvanZizoProfileStore::loadZizoFromFile(profilePath);
    if (!load.ok) {
        if (errorMessage)
            *errorMessage = load.error;
        return false;
    }
    return precheckProfile(load.profile, errorMessage);
}

bool precheckProfile(const QJsonObject &profile, QString *errorMessage)
{
    KorvanZizoProfileValidationOptions options;
    options.validateCallableSubflows = true;
    const QJsonArray issues = validateKorvanZizoProfile(profile, options);
    if (issues.isEmpty())
        return true;
    if (errorMessage)
        *errorMessage = firstKorvanZizoProfileValidationError(issues, kInvalidSubflowCall);
    return false;
}

QVariantMap stepDetailMap(const KorvanZizoStepDetail &step)
{
    QVariantMap map;
    map.insert(QStringLiteral("zizoId"), step.zizoId);
    map.insert(QStringLiteral("zizoName"), step.zizoName);
    map.insert(QStringLiteral("callDepth"), step.callDepth);
    map.insert(QStringLiteral("nodeId"), step.nodeId);
    map.insert(QStringLiteral("nodeName"), step.nodeName);
    map.insert(QStringLiteral("nodeType"), step.nodeType);
    map.insert(QStringLiteral("stepId"), step.nodeId);
    map.insert(QStringLiteral("stepName"), step.nodeName);
    map.insert(QStringLiteral("stepType"), step.nodeType);
    map.insert(QStringLiteral("outcome"), stepOutcomeName(step.outcome));
    map.insert(QStringLiteral("success"), step.success);
    map.insert(QStringLiteral("detected"), step.detected);
    map.insert(QStringLiteral("clicked"), step.clicked);
    map.insert(QStringLiteral("timedOut"), step.timedOut);
    map.insert(QStringLiteral("errorMessage"), step.errorMessage);
    map.insert(QStringLiteral("startedAtMs"), step.startedAtMs);
    map.insert(QStringLiteral("finishedAtMs"), step.finishedAtMs);
    insertMatch(map, step);
    map.insert(QStringLiteral("roiX"), step.roi.x());
    map.insert(QStringLiteral("roiY"), step.roi.y());
    map.insert(QStringLiteral("roiWidth"), step.roi.width());
    map.insert(QStringLiteral("roiHeight"), step.roi.height());
    map.insert(QStringLiteral("positionX"), step.position.x());
    map.insert(QStringLiteral("positionY"), step.position.y());
    map.insert(QStringLiteral("fromX"), step.from.x());
    map.insert(QStringLiteral("fromY"), step.from.y());
    map.insert(QStringLiteral("toX"), step.to.x());
    map.insert(QStringLiteral("toY"), step.to.y());
    map.insert(QStringLiteral("actionSummary"), step.actionSummary);
    map.insert(QStringLiteral("actionData"), step.actionData.toVariantMap());
    map.insert(QStringLiteral("metadata"), step.metadata.toVariantMap());
    map.insert(QStringLiteral("inputData"), step.inputData.toVariantMap());
    map.insert(QStringLiteral("runtimeParams"), step.runtimeParams.toVariantMap());
    map.insert(QStringLiteral("outputData"), stepDetailOutput(step).toVariantMap());
    map.insert(QStringLiteral("runtimeLogLevel"), step.runtimeLogLevel);
    map.insert(QStringLiteral("ocrLanguage"), step.ocrLanguage);
    map.insert(QStringLiteral("ocrResultLevel"), step.ocrResultLevel);
    QVariantList ocrResults;
    for (const KorvanZizoVisionOcrTextResult &text : step.ocrResults)
        ocrResults.append(ocrResultMap(text));
    map.insert(QStringLiteral("ocrResults"), ocrResults);
    map.insert(QStringLiteral("durationMs"), step.durationMs);
    map.insert(QStringLiteral("elapsedMs"), step.elapsedMs);
    map.insert(QStringLiteral("attempts"), step.attempts);
    QVariantList candidates;
    for (const KorvanZizoStepCandidate &candidate : step.candidates)
        candidates.append(candidateMap(candidate));
    map.insert(QStringLiteral("candidates"), candidates);
    return map;
}

QVariantMap runSummaryMap(const KorvanZizoDebugRunResult &result)
{
    const KorvanZizoRunResult &run = result.deviceRunResult.outcome;
    QVariantMap map;
    map.insert(QStringLiteral("success"), result.success);
    map.insert(QStringLiteral("stopped"), run.stopped);
    map.insert(QStringLiteral("endAutomationRequested"), run.endAutomationRequested);
    map.insert(QStringLiteral("deviceFound"), result.deviceFound);
    map.insert(QStringLiteral("deviceSerial"), result.deviceSerial);
    map.insert(QStringLiteral("profilePath"), result.profilePath);
    map.insert(QStringLiteral("errorMessage"), result.errorMessage);
    QVariantList details;
    details.reserve(run.stepDetails.size());
    for (const KorvanZizoStepDetail &step : run.stepDetails)
        details.append(stepDetailMap(step));
    // A count past 32 bits (a loop running for weeks) is shown at the limit.
    const int completed = int(std::min<qint64>(run.completedNodeCount, std::numeric_limits<int>::max()));
    insertRunLists(map, completed, run.failedNodeId, run.executedNodes, details);
    const QVariantMap outputs = nodeOutputsMap(run.nodeOutputs);
    map.insert(QStringLiteral("nodeOutputs"), outputs);
    map.insert(QStringLiteral("stepOutputs"), outputs);
    return map;
}

QVariantMap runFailureMap(const QString &deviceSerial, const QString &profilePath, const QString &errorMessage)
{
    QVariantMap map;
    map.insert(QStringLiteral("success"), false);
    map.insert(QStringLiteral("deviceFound"), false);
    map.insert(QStringLiteral("deviceSerial"), deviceSerial);
    map.insert(QStringLiteral("profilePath"), profilePath);
    map.insert(QStringLiteral("errorMessage"), errorMessage);
    insertRunLists(map, 0, QString(), QStringList(), QVariantList());
    return map;
}

QVariantMap debugNodeStateMap(const KorvanZizoDebugNodeLocation &location, KorvanZizoDebugNodePhase phase,
                              const QString &deviceSerial, const QString &profilePath)
{
    return QVariantMap{{QStringLiteral("deviceSerial"), deviceSerial},
                       {QStringLiteral("profilePath"), profilePath},
                       {QStringLiteral("zizoId"), location.zizoId},
                       {QStringLiteral("zizoName"), location.zizoName},
                       {QStringLiteral("nodeId"), location.nodeId},
                       {QStringLiteral("nodeName"), location.nodeName},
                       {QStringLiteral("nodeType"), location.nodeType},
                       {QStringLiteral("callDepth"), location.callDepth},
                       {QStringLiteral("phase"), debugNodePhaseName(phase)}};
}

QVariantMap debugNodeDetailMap(const KorvanZizoStepDetail &step, const KorvanZizoDebugNodeLocation &entered,
                               const QString &deviceSerial, const QString &profilePath)
{
    QVariantMap map = stepDetailMap(step);
    map.insert(QStringLiteral("deviceSerial"), deviceSerial);
    map.insert(QStringLiteral("profilePath"), profilePath);
    map.insert(QStringLiteral("zizoId"), entered.zizoId);
    map.insert(QStringLiteral("zizoName"), entered.zizoName);
    map.insert(QStringLiteral("callDepth"), entered.callDepth);
    return map;
}

} // namespace KorvanZizo
