#pragma once

#include "automation/KorvanZizoStepDetail.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace KorvanZizo {

class KorvanZizoNodeHandlers;

// zizo.run, zizo.repeat, zizo.until and zizo.forEach: calls of another flow of
// the same profile, one call depth deeper, on the same thread.
void addCallNodes(KorvanZizoNodeHandlers &table);

// A calling node keeps the "outputs" of this many of its latest calls; its
// counters still count every call.
inline constexpr qsizetype kMaxRetainedCallOutputs = 10000;

// The call input object from "inputMode", "inputs" and "inputObject"; false
// with an error text when it cannot be built.
bool resolveCallInputs(const QJsonObject &params, const KorvanZizoNodeOutputTable &outputs, QJsonObject *inputs,
                       QString *error);
// The calling node's params with the built call inputs in place of the
// operands they came from.
QJsonObject callParamsWithInputs(const QJsonObject &params, const QJsonObject &inputs);

} // namespace KorvanZizo
