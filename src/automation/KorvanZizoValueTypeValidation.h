#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace KorvanZizo {

// Value types of node-output references and flow boundaries against the node
// schema: zizo.output declarations, then schema inputs fed by node outputs,
// then appendZizoBoundaryTypeValidationIssues. Nothing without "nodeTypes".
void appendNodeValueTypeValidationIssues(const QJsonObject &profile, const QJsonObject &schema, QJsonArray *issues);
// zizo.input declarations against "zizoBoundaryValueTypes", and inputs passed
// to a called flow against its zizo.input, in one pass in document order.
void appendZizoBoundaryTypeValidationIssues(const QJsonObject &profile, const QJsonObject &schema,
                                            QJsonArray *issues);

// The value type of output `path` of node `nodeId` of the flow; empty when it
// cannot be told.
QString resolvedNodeOutputValueType(const QJsonObject &profile, const QJsonObject &flow, const QString &nodeId,
                                    const QString &path, const QJsonObject &schema);
void appendNodeOutputTypeIssue(QJsonArray *issues, const QString &fieldPath, const QString &expectedType,
                               const QString &actualType, const QString &zizoId, const QString &nodeId,
                               const QString &sourceNodeId, const QString &sourcePath);

// First flow whose "id" equals zizoId exactly (an empty id matches the first
// flow without one), or an empty object.
QJsonObject zizoById(const QJsonObject &profile, const QString &zizoId);
// First "nodeTypes" entry whose "nodeType" equals nodeType exactly, or empty.
QJsonObject schemaNodeByType(const QJsonObject &schema, const QString &nodeType);

// "any" accepts every type, "pointOrRect" accepts "point" and "rect", any
// other expected type only itself.
bool valueTypeAccepts(const QString &expected, const QString &actual);

} // namespace KorvanZizo
