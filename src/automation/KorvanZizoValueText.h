#pragma once

#include <QtCore/QString>

class QJsonValue;

namespace KorvanZizo {

// Text form of a JSON value wherever the engine shows, compares or parses a
// value as text: strings unchanged, booleans as "true"/"false", numbers in the
// printf form %.15g, objects and arrays as compact JSON, null and undefined as
// empty text.
QString jsonValueText(const QJsonValue &value);

// A text is a number when, trimmed, it reads completely as a C-locale decimal
// floating-point number (sign, digits, point, exponent). Hexadecimal, "inf"
// and "nan" are not numbers.
bool parseNumberText(const QString &text, double *number);

// A JSON value reads as a number through its jsonValueText, so "5" and 5 agree.
bool jsonValueNumber(const QJsonValue &value, double *number);

// |(a + 1) - (b + 1)| * 10^12 <= min(|a + 1|, |b + 1|).
bool nearlyEqual(double a, double b);

// x is nearly equal to floor(x) taken as a 32-bit signed integer; numbers
// beyond that range are never whole.
bool isWholeNumber(double x);

} // namespace KorvanZizo
