#pragma once

#include "automation/KorvanZizoStepDetail.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

namespace KorvanZizo {

class KorvanZizoNodeHandlers;

// zizo.branch and data.compare, which choose their "true" or "false"
// transition, and var.set, var.get and var.counter on the flow's variables.
void addBranchAndVariableNodes(KorvanZizoNodeHandlers &table);

// A branch condition {"type", "operator", "left", "right"} against the node
// outputs; false with an error text when it cannot be decided.
bool evaluateBranchCondition(const QJsonValue &condition, const KorvanZizoNodeOutputTable &outputs, bool *result,
                             QString *error);
// One branch operand as text: an operand object, a "${nodeId.data.path}"
// reference, or a plain value.
bool resolveBranchOperand(const QJsonValue &operand, const KorvanZizoNodeOutputTable &outputs, QString *text,
                          QString *error);
// The node's "transitions" entry for the key, trimmed; empty when absent or
// not text.
QString transitionTarget(const QJsonObject &node, const QString &key);

} // namespace KorvanZizo
