#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace KorvanZizo {

// Whether a node other than zizo.input (or an untyped node) can be reached
// from the flow's start node along its transitions; a flow without one does
// nothing when it is called. Ids and types are trimmed; of nodes sharing an id
// the last one counts. Every node is expanded at most once, so cycles end.
bool isZizoCallable(const QJsonObject &zizo);

// zizo.run, zizo.repeat, zizo.until and zizo.forEach: the types that call
// another flow named by their "zizoId".
bool isZizoFlowCallType(const QString &type);

} // namespace KorvanZizo
