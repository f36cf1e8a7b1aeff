#pragma once

#include "automation/KorvanZizoStepDetail.h"

#include <QtCore/QString>

class QJsonArray;
class QJsonValue;

namespace KorvanZizo {

class KorvanZizoNodeHandlers;

// A whole number from a param: absent or null gives fallback, an operand
// object (with "source") is resolved, anything else is read as it is. Errors
// "<name> must be numeric: <text>" and "<name> must be an integer: <text>".
bool resolveIntegerOperand(const QJsonValue &param, const KorvanZizoNodeOutputTable &outputs, qint64 fallback,
                           const QString &name, qint64 *result, QString *error);

// Fills the {name} placeholders of the template from the value rows
// {"name", "value" operand}; there is no escape for a literal brace.
bool renderTextTemplate(const QString &templateText, const QJsonArray &rows, const KorvanZizoNodeOutputTable &outputs,
                        QString *text, QString *error);

// data.text, data.textTemplate and data.indexOf.
void addDataTextNodes(KorvanZizoNodeHandlers &table);

} // namespace KorvanZizo
