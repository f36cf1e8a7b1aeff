#include "automation/KorvanZizoUiTreeNodes.h"

#include "automation/KorvanZizoNodeSupport.h"
#include "automation/KorvanZizoRunner.h"
#include "automation/KorvanZizoUiHierarchy.h"
#include "automation/KorvanZizoVisionNodes.h"

#include <QtCore/QJsonArray>

namespace KorvanZizo {

namespace {

// A dump without elements is an empty screen, not a failed read.
const QString kNoUsableNodes = QStringLiteral("ui.parse hierarchy has no usable nodes");
const QString kNothingMatched = QStringLiteral("ui.find did not match any UI element");

// The shared start of both nodes; false when the node has failed.
bool readHierarchy(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node, KorvanZizoUiParseResult *parsed)
{
    if (node.params.contains(QStringLiteral("roi"))) {
        failNode(node, QStringLiteral("%1 must not contain roi").arg(node.nodeType));
        return false;
    }
    const KorvanZizoRunner::UiParseExecutor &executor = call.runner.uiParseExecutor();
    if (!executor) {
        failNode(node, QStringLiteral("%1 executor is not configured").arg(node.nodeType));
        return false;
    }
    *parsed = executor();
    const bool emptyHierarchy = parsed->items.isEmpty() && parsed->errorMessage == kNoUsableNodes;
    if (!parsed->errorMessage.isEmpty() && !emptyHierarchy) {
        failNode(node, parsed->errorMessage);
        return false;
    }
    return true;
}

void setItems(KorvanZizoNodeRun &node, const QSize &frameSize, const QList<KorvanZizoUiNode> &items,
              const QString &summary)
{
    node.step.success = true;
    node.step.frameSize = frameSize;
    node.step.actionData = QJsonObject{{QStringLiteral("type"), node.nodeType},
                                       {QStringLiteral("items"), uiNodesToJson(items)}};
    node.step.actionSummary = summary;
}

void runUiParse(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    KorvanZizoUiParseResult parsed;
    if (!readHierarchy(call, node, &parsed))
        return;
    setItems(node, parsed.frameSize, parsed.items, QStringLiteral("items=%1").arg(parsed.items.size()));
    node.outcome = parsed.items.isEmpty() ? OutcomeNoResult : OutcomeSuccess;
}

void runUiFind(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    KorvanZizoUiParseResult parsed;
    if (!readHierarchy(call, node, &parsed))
        return;
    QList<KorvanZizoUiSelectorCondition> conditions;
    QStringList summaryParts;
    const QJsonObject selector = node.params.value(QStringLiteral("selector")).toObject();
    const QJsonArray entries = selector.value(QStringLiteral("conditions")).toArray();
    for (const QJsonValue &entry : entries) {
        const QJsonObject object = entry.toObject();
        const KorvanZizoUiSelectorCondition condition{readTrimmedParamText(object, QStringLiteral("field")),
                                                      readTrimmedParamText(object, QStringLiteral("op")),
                                                      readTrimmedParamText(object, QStringLiteral("value"))};
        conditions.append(condition);
        summaryParts.append(QStringLiteral("%1 %2 %3").arg(condition.field, condition.op, condition.value));
    }
    const QString conditionText = summaryParts.join(QStringLiteral(" && "));
    const KorvanZizoUiFindResult found = findUiNodes(parsed, conditions);
    if (found.found) {
        setItems(node, parsed.frameSize, found.items,
                 QStringLiteral("conditions=%1 matches=%2").arg(conditionText).arg(found.items.size()));
        node.outcome = OutcomeSuccess;
        return;
    }
    if (found.errorMessage.isEmpty() || found.errorMessage == kNothingMatched) {
        setItems(node, parsed.frameSize, {}, QStringLiteral("conditions=%1 matches=0").arg(conditionText));
        node.outcome = OutcomeNoResult;
        return;
    }
    failNode(node, found.errorMessage);
}

} // namespace

void addUiTreeNodes(KorvanZizoNodeHandlers &table)
{
    table.insert(QStringLiteral("ui.parse"), runUiParse);
    table.insert(QStringLiteral("ui.find"), runUiFind);
}

} // namespace KorvanZizo
