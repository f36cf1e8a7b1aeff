#include "automation/KorvanZizoGraphValidation.h"

#include "automation/KorvanZizoFlowReachability.h"
#include "automation/KorvanZizoProfileValidator.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

namespace KorvanZizo {

namespace {

QString trimmedText(const QJsonObject &object, const QString &key)
{
    return object.value(key).toString().trimmed();
}

QJsonArray flowsOf(const QJsonObject &profile)
{
    return profile.value(QStringLiteral("flows")).toArray();
}

QJsonArray nodesOf(const QJsonObject &flow)
{
    return flow.value(QStringLiteral("nodes")).toArray();
}

struct FlowEntry
{
    QString zizoId;
    QString startId;
    QStringList nodeIds;
    QJsonObject startNode;
    qsizetype startPosition = -1;
    QString suggestedTarget;
};

FlowEntry scanFlow(const QJsonObject &flow, const QJsonArray &nodes)
{
    FlowEntry entry;
    entry.zizoId = trimmedText(flow, QStringLiteral("id"));
    entry.startId = trimmedText(flow, QStringLiteral("startNodeId"));
    for (qsizetype n = 0; n < nodes.size(); ++n) {
        const QJsonObject node = nodes.at(n).toObject();
        const QString id = trimmedText(node, QStringLiteral("id"));
        if (id.isEmpty())
            continue;
        if (!entry.nodeIds.contains(id))
            entry.nodeIds.append(id);
        if (id == entry.startId) {
            entry.startNode = node;
            entry.startPosition = n;
        } else if (entry.suggestedTarget.isEmpty()) {
            entry.suggestedTarget = id;
        }
    }
    return entry;
}

void appendEntryIssue(const FlowEntry &entry, const QString &flowPath, qsizetype nodeCount, QJsonArray *issues)
{
    const QString path = flowPath + QStringLiteral(".startNodeId");
    QJsonObject context{{QStringLiteral("zizoId"), entry.zizoId}};
    if (entry.startId.isEmpty()) {
        context.insert(QStringLiteral("suggestedAction"),
                       QStringLiteral("Set startNodeId to the zizo.input entry node id."));
        issues->append(validationIssue(path, QStringLiteral("zizo startNodeId is empty"), {}, {},
                                       QStringLiteral("zizo.emptyStartNodeId"), context));
        return;
    }
    if (entry.startPosition < 0) {
        context.insert(QStringLiteral("suggestedAction"),
                       QStringLiteral("Set startNodeId to an existing zizo.input node id."));
        issues->append(validationIssue(path, QStringLiteral("zizo startNodeId does not match any node"), entry.startId,
                                       {}, QStringLiteral("zizo.missingStartNode"), context));
        return;
    }
    context.insert(QStringLiteral("nodeId"), entry.startId);
    const QString type = trimmedText(entry.startNode, QStringLiteral("type"));
    if (type != QLatin1String("zizo.input")) {
        context.insert(QStringLiteral("nodeType"), type);
        context.insert(QStringLiteral("suggestedAction"),
                       QStringLiteral("Use a zizo.input node as the Zizo entrypoint."));
        issues->append(validationIssue(path, QStringLiteral("zizo startNodeId must point to a zizo.input node"),
                                       entry.startId, {}, QStringLiteral("zizo.invalidStartNodeType"), context));
        return;
    }
    const QString success =
        entry.startNode.value(QStringLiteral("transitions")).toObject().value(QStringLiteral("success")).toString();
    if (nodeCount > 1 && success.trimmed().isEmpty()) {
        context.insert(QStringLiteral("suggestedTarget"), entry.suggestedTarget);
        context.insert(QStringLiteral("suggestedAction"),
                       QStringLiteral("Set transitions.success on the zizo.input entry node to the first executable "
                                      "node id."));
        issues->append(validationIssue(
            flowPath + QStringLiteral(".nodes[%1].transitions.success").arg(entry.startPosition),
            QStringLiteral("zizo.input entry node must connect to the first executable node"), {},
            entry.suggestedTarget, QStringLiteral("zizo.missingEntrypointSuccess"), context));
    }
}

void appendTargetIssues(const FlowEntry &entry, const QJsonObject &node, const QString &nodePath, QJsonArray *issues)
{
    const QString nodeId = trimmedText(node, QStringLiteral("id"));
    const QJsonValue transitionsValue = node.value(QStringLiteral("transitions"));
    if (nodeId.isEmpty() || !transitionsValue.isObject())
        return;
    const QJsonObject transitions = transitionsValue.toObject();
    const QString success = trimmedText(transitions, QStringLiteral("success"));
    const QString failure = trimmedText(transitions, QStringLiteral("failure"));
    if (!success.isEmpty() && success == failure) {
        const QJsonObject context{
            {QStringLiteral("zizoId"), entry.zizoId},
            {QStringLiteral("nodeId"), nodeId},
            {QStringLiteral("transition"), QStringLiteral("failure")},
            {QStringLiteral("successTarget"), success},
            {QStringLiteral("suggestedAction"),
             QStringLiteral("Remove the failure transition unless explicit failure handling is required.")}};
        issues->append(validationIssue(nodePath + QStringLiteral(".transitions.failure"),
                                       QStringLiteral("failure points to the same target as success"), failure, {},
                                       QStringLiteral("transition.sameAsSuccess"), context));
    }
    for (auto it = transitions.constBegin(); it != transitions.constEnd(); ++it) {
        const QString raw = it.value().toString();
        const QString target = raw.trimmed();
        QString message;
        QString code;
        QString value = target;
        QString action;
        if (target.isEmpty()) {
            message = QStringLiteral("transition target is empty");
            code = QStringLiteral("transition.emptyTarget");
            value = raw;
            action = QStringLiteral("Remove the transition key when there is no next node.");
        } else if (target == nodeId) {
            message = QStringLiteral("transition points back to the same node");
            code = QStringLiteral("transition.selfTarget");
            action = QStringLiteral("Use a separate retry or loop node instead of a self-transition.");
        } else if (!entry.nodeIds.contains(target)) {
            message = QStringLiteral("transition target does not exist in this Zizo");
            code = QStringLiteral("transition.missingTarget");
            action = QStringLiteral("Point the transition to an existing node or remove the transition.");
        } else {
            continue;
        }
        const QJsonObject context{{QStringLiteral("zizoId"), entry.zizoId},
                                  {QStringLiteral("nodeId"), nodeId},
                                  {QStringLiteral("transition"), it.key()},
                                  {QStringLiteral("suggestedAction"), action}};
        issues->append(
            validationIssue(nodePath + QStringLiteral(".transitions.") + it.key(), message, value, {}, code, context));
    }
}

} // namespace

void appendTransitionValidationIssues(const QJsonObject &profile, QJsonArray *issues)
{
    if (!issues)
        return;
    const QJsonArray flows = flowsOf(profile);
    for (qsizetype f = 0; f < flows.size(); ++f) {
        const QJsonObject flow = flows.at(f).toObject();
        const QJsonArray nodes = nodesOf(flow);
        const QString flowPath = QStringLiteral("profile.flows[%1]").arg(f);
        const FlowEntry entry = scanFlow(flow, nodes);
        appendEntryIssue(entry, flowPath, nodes.size(), issues);
        for (qsizetype n = 0; n < nodes.size(); ++n)
            appendTargetIssues(entry, nodes.at(n).toObject(), flowPath + QStringLiteral(".nodes[%1]").arg(n), issues);
    }
}

void appendCallableSubflowValidationIssues(const QJsonObject &profile, QJsonArray *issues)
{
    if (!issues)
        return;
    const QJsonArray flows = flowsOf(profile);
    QHash<QString, bool> callable;
    for (const QJsonValue &value : flows) {
        const QJsonObject flow = value.toObject();
        const QString id = trimmedText(flow, QStringLiteral("id"));
        if (!id.isEmpty())
            callable.insert(id, isZizoCallable(flow));
    }
    for (qsizetype f = 0; f < flows.size(); ++f) {
        const QJsonObject flow = flows.at(f).toObject();
        const QString zizoId = trimmedText(flow, QStringLiteral("id"));
        const QJsonArray nodes = nodesOf(flow);
        for (qsizetype n = 0; n < nodes.size(); ++n) {
            const QJsonObject node = nodes.at(n).toObject();
            const QString type = trimmedText(node, QStringLiteral("type"));
            if (!isZizoFlowCallType(type))
                continue;
            const QString childId = trimmedText(node.value(QStringLiteral("params")).toObject(), QStringLiteral("zizoId"));
            const auto found = callable.constFind(childId);
            if (childId.isEmpty() || found == callable.constEnd() || found.value())
                continue;
            const QJsonObject context{
                {QStringLiteral("zizoId"), zizoId},
                {QStringLiteral("nodeId"), trimmedText(node, QStringLiteral("id"))},
                {QStringLiteral("nodeType"), type},
                {QStringLiteral("childZizoId"), childId},
                {QStringLiteral("suggestedAction"),
                 QStringLiteral("Connect the target Zizo Entry node to at least one executable node.")}};
            issues->append(validationIssue(
                QStringLiteral("profile.flows[%1].nodes[%2].params.zizoId").arg(f).arg(n),
                QStringLiteral("The target subflow has no executable node connected to Entry. Connect Entry to an "
                               "executable node before calling it."),
                childId, {}, QStringLiteral("zizoCall.noReachableExecutableNode"), context));
        }
    }
}

} // namespace KorvanZizo
