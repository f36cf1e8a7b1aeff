#pragma once

// What node handlers share: resolving a value param against the call's node
// outputs, and ending the node in success (data keys and summary) or failure
// (one error text, no data).

#include "automation/KorvanZizoInterpreter.h"
#include "automation/KorvanZizoValueOperands.h"

namespace KorvanZizo {

inline void succeedNode(KorvanZizoNodeRun &node, const QJsonObject &data, const QString &summary)
{
    node.outcome = OutcomeSuccess;
    node.step.actionData = data;
    node.step.actionSummary = summary;
}

inline void failNode(KorvanZizoNodeRun &node, const QString &error)
{
    node.outcome = OutcomeFailure;
    node.errorText = error;
}

// Resolves an operand; its error fails the node.
inline bool resolveNodeOperand(const KorvanZizoFlowCall &call, KorvanZizoNodeRun &node, const QJsonValue &operand,
                               QJsonValue *value)
{
    QString error;
    if (resolveValueOperand(operand, call.result.nodeOutputs, value, &error))
        return true;
    failNode(node, error);
    return false;
}

// Resolves params[key]; an absent key gives the undefined value.
inline bool resolveNodeParam(const KorvanZizoFlowCall &call, KorvanZizoNodeRun &node, const QString &key,
                             QJsonValue *value)
{
    return resolveNodeOperand(call, node, node.params.value(key), value);
}

inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace KorvanZizo
