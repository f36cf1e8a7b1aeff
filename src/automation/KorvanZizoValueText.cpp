#include "automation/KorvanZizoValueText.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

#include <cmath>
#include <limits>

namespace KorvanZizo {

namespace {

// Whole numbers below 10^15 in magnitude print the same in %.15g as plain
// integers and read back exactly; counters and indexes are mostly these, and
// formatting them directly is far cheaper than printf.
bool isPlainInteger(double x)
{
    return std::abs(x) < 1e15 && x == std::trunc(x) && !(x == 0.0 && std::signbit(x));
}

} // namespace

QString jsonValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        if (isPlainInteger(value.toDouble()))
            return QString::number(qint64(value.toDouble()));
        return QString::asprintf("%.15g", value.toDouble());
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// [sign] (digits [. digits*] | . digits) [(e|E) [sign] digits]
bool isDecimalNumberText(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    qsizetype mantissaDigits = 0;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            ++i;
        qsizetype exponentDigits = 0;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return i == n;
}

} // namespace

bool parseNumberText(const QString &text, double *number)
{
    const QString trimmed = text.trimmed();
    if (!isDecimalNumberText(trimmed))
        return false;
    bool ok = false;
    const double parsed = trimmed.toLatin1().toDouble(&ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    if (number)
        *number = parsed;
    return true;
}

bool jsonValueNumber(const QJsonValue &value, double *number)
{
    if (value.isDouble() && isPlainInteger(value.toDouble())) {
        if (number)
            *number = value.toDouble();
        return true;
    }
    return parseNumberText(jsonValueText(value), number);
}

bool nearlyEqual(double a, double b)
{
    const double pa = a + 1.0;
    const double pb = b + 1.0;
    return std::abs(pa - pb) * 1000000000000.0 <= std::min(std::abs(pa), std::abs(pb));
}

bool isWholeNumber(double x)
{
    if (!std::isfinite(x))
        return false;
    const double floored = std::floor(x);
    if (floored < double(std::numeric_limits<qint32>::min()) || floored > double(std::numeric_limits<qint32>::max()))
        return false;
    return nearlyEqual(x, double(qint32(floored)));
}

} // namespace KorvanZizo
