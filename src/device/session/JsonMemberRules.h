#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include <cmath>
#include <limits>

// The member rules of a viewer's JSON commands: a member that is absent or of
// another kind reads as the default; an integer must be a whole JSON number
// within 32 bits.
namespace JsonMemberRules {

inline bool readInt(const QJsonValue &value, int *result)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number
        || number < double(std::numeric_limits<int>::min()) || number > double(std::numeric_limits<int>::max()))
        return false;
    *result = int(number);
    return true;
}

inline int intMember(const QJsonObject &object, QLatin1StringView key, int fallback)
{
    int result = fallback;
    return readInt(object.value(key), &result) ? result : fallback;
}

inline double realMember(const QJsonObject &object, QLatin1StringView key, double fallback)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

inline QString textMember(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

inline bool boolMember(const QJsonObject &object, QLatin1StringView key, bool fallback)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

} // namespace JsonMemberRules
