#pragma once

#include "automation/KorvanZizoStepDetail.h"

#include <QtCore/QList>
#include <QtCore/QString>

class QJsonObject;
class QJsonValue;

namespace KorvanZizo {

class KorvanZizoNodeHandlers;

// One ordering row of data.sort: a relative path inside each item.
struct KorvanZizoSortKey
{
    QString field = QStringLiteral("$");
    bool descending = false;
};

// Whether item meets one data.filter condition. False with the error set when
// the condition cannot be evaluated (its value operand fails, or a numeric
// operator meets a non-number).
bool matchFilterCondition(const QJsonObject &condition, const QJsonValue &item,
                          const KorvanZizoNodeOutputTable &outputs, bool *matched, QString *error);

// True when a must come before b: for each key in order, an item lacking the
// field comes first ascending and last descending; two present fields compare
// as numbers when both read as numbers, else as texts by UTF-16 code unit.
bool sortKeyLess(const QList<KorvanZizoSortKey> &keys, const QJsonValue &a, const QJsonValue &b);

// data.filter and data.sort.
void addDataQueryNodes(KorvanZizoNodeHandlers &table);

} // namespace KorvanZizo
