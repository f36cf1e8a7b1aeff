#pragma once

// Value operations the data nodes share: reading a path inside an item,
// loose equality, kind names and the compact texts used in summaries and in
// the key-value store.

#include <QtCore/QString>

class QJsonValue;

namespace KorvanZizo {

// Reads a dotted path inside root: "" and "$" give root; an array piece is
// "length" or an element index, an object piece a key. True when the walk
// finished (the value may be null); false, with value untouched, when it
// stopped. Never fails otherwise.
bool readRelativePath(const QJsonValue &root, const QString &path, QJsonValue *value = nullptr);

// Equal as numbers (nearly equal) when both texts read as numbers, otherwise
// equal texts (case-sensitive).
bool valuesLooselyEqual(const QJsonValue &a, const QJsonValue &b);

// "array", "object", "string", "number", "boolean", "null" or "undefined".
QString jsonKindName(const QJsonValue &value);

// The compact JSON text of value written as an array element: strings in
// quotes with JSON escapes, undefined as null.
QString compactJsonElementText(const QJsonValue &value);

// compactJsonElementText cut to 157 characters plus "..." past 160.
QString summaryValueText(const QJsonValue &value);

} // namespace KorvanZizo
