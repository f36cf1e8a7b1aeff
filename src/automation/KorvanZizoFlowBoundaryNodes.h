#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

namespace KorvanZizo {

class KorvanZizoNodeHandlers;

// zizo.input, zizo.output, zizo.return, zizo.stop and zizo.wait: where a flow
// takes its inputs, hands values to its caller, ends, ends the automation, or
// pauses.
void addFlowBoundaryNodes(KorvanZizoNodeHandlers &table);

// The default of a flow input's value type ("any", "bool", "string",
// "number", "object", "array", "point", "rect", "pointOrRect"); an empty text
// for any other name.
QJsonValue defaultValueForType(const QString &valueType);
// Whether the value is of the value type; an unknown type matches nothing.
bool valueMatchesType(const QJsonValue &value, const QString &valueType);

// A whole-number parameter: a JSON number truncated toward zero and limited
// to the 64-bit range; anything else (absent, null, text, bool) gives the
// fallback.
qint64 readIntegerParam(const QJsonObject &params, const QString &key, qint64 fallback);

} // namespace KorvanZizo
