#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace KorvanZizo {

// Each flow's entry (startNodeId names a zizo.input that leads on) and every
// transition target (not empty, not the node itself, a node of the same flow).
void appendTransitionValidationIssues(const QJsonObject &profile, QJsonArray *issues);

// Every zizo.run, zizo.repeat, zizo.until and zizo.forEach that names a flow
// from whose entry no executable node can be reached.
void appendCallableSubflowValidationIssues(const QJsonObject &profile, QJsonArray *issues);

} // namespace KorvanZizo
