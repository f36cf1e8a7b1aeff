#pragma once

#include "automation/KorvanZizoNodeHandlers.h"
#include "automation/KorvanZizoRunResult.h"
#include "automation/KorvanZizoStepDetail.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace KorvanZizo {

class KorvanZizoRunner;

// Nested flow calls stop at this depth; the top flow is depth 0.
inline constexpr int kMaxZizoCallDepth = 8;

// The profile's "settings" as one run reads them; malformed values fall back
// to these defaults.
struct KorvanZizoRunSettings
{
    double defaultMinScore = 0.82;
    QJsonObject stuckRecovery;
    QJsonObject stuckDetection;
    bool showNodeRuntimeDetails = true;
    bool showRuntimeParameters = false;
    bool showGestures = true;
    bool showNavigationOverlay = false;
    QPointF overlayCenter{0.76, 0.24};
    double overlayOpacity = 0.92;
    double overlayWidthRatio = 0.46;
    bool overlayCollapsed = false;
};

KorvanZizoRunSettings readRunSettings(const QJsonObject &profile);

// State of one interpretZizo call; a nested call has its own.
struct KorvanZizoFlowCall
{
    const KorvanZizoRunner &runner;
    const KorvanZizoNodeHandlers &handlers;
    QJsonObject profile;
    QJsonObject zizo;
    int callDepth = 0;
    QJsonObject runInputs;
    KorvanZizoRunResult result;
    QHash<QString, QJsonObject> nodeTable;
    QString zizoId;
    QString zizoName;
    KorvanZizoRunSettings settings;
    // Image asset id -> template file path, and -> display name.
    QHash<QString, QString> templatePaths;
    QHash<QString, QString> assetNames;
    QJsonObject variables;
};

// One node while it runs: what the handler reads, and what it leaves.
struct KorvanZizoNodeRun
{
    QJsonObject node;
    QString nodeId;
    QString nodeName;
    QString nodeType;
    QJsonObject params;
    KorvanZizoStepDetail step;

    int outcome = OutcomeFailure;
    QString errorText;
    void succeed() { outcome = OutcomeSuccess; }
    void fail(const QString &text)
    {
        outcome = OutcomeFailure;
        errorText = text;
    }
    // Set by deciding nodes: the next node whatever the transitions say.
    std::optional<QString> nextNodeId;
    bool endFlow = false;
    bool noFailureTransition = false;
    bool endAutomation = false;
    // A handler that records its own inputs sets these: its step's inputData
    // then stands instead of the parameter snapshot (otherwise it is laid over
    // the snapshot), and its runtimeParams, when raw parameters are recorded,
    // instead of the raw params.
    bool ownInputData = false;
    bool ownRuntimeParams = false;
    // The summary the diagnostic node-finish log shows instead of the step's,
    // where the step's would show typed text.
    std::optional<QString> diagnosticSummary;

    // Collections of the nested runs the node made.
    QStringList nestedExecutedNodes;
    qint64 nestedDroppedExecutedNodes = 0;
    QList<KorvanZizoStepDetail> nestedStepDetails;
    qint64 nestedDroppedStepDetails = 0;
    KorvanZizoNodeOutputTable nestedNodeOutputs;
    qint64 nestedCompletedCount = 0;
};

// Runs one flow of a profile node by node, with the engine's node families.
KorvanZizoRunResult interpretZizo(const KorvanZizoRunner &runner, const QJsonObject &profile, const QJsonObject &zizo,
                                  int callDepth, const QJsonObject &runInputs);
// The same with a given dispatch table (nested calls pass theirs on).
KorvanZizoRunResult interpretZizo(const KorvanZizoRunner &runner, const QJsonObject &profile, const QJsonObject &zizo,
                                  int callDepth, const QJsonObject &runInputs, const KorvanZizoNodeHandlers &handlers);

// The trimmed text target of the outcome's key in the node's "transitions".
QString outcomeTransitionTarget(const QJsonObject &node, int outcome);

} // namespace KorvanZizo
