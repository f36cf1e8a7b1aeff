#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

// Reading rules shared by the mapping readers: a missing key takes its default,
// a present value goes through Qt's variant conversion, so a value that does
// not convert reads as 0 (false, empty) rather than as the default.
namespace MappingValueRead {

inline double readDouble(const QVariantMap &map, const QString &key, double defaultValue)
{
    const auto it = map.constFind(key);
    return it == map.cend() ? defaultValue : it->toDouble();
}

inline int readInt(const QVariantMap &map, const QString &key, int defaultValue)
{
    const auto it = map.constFind(key);
    return it == map.cend() ? defaultValue : it->toInt();
}

inline bool readBool(const QVariantMap &map, const QString &key, bool defaultValue)
{
    const auto it = map.constFind(key);
    return it == map.cend() ? defaultValue : it->toBool();
}

inline QString readString(const QVariantMap &map, const QString &key)
{
    return map.value(key).toString();
}

// The upper bound when the value is above it, else at least the lower bound.
// A value that is not a number ends at the lower bound, never inside the data.
inline double clampRange(double value, double lower, double upper)
{
    if (value > upper)
        return upper;
    return value >= lower ? value : lower;
}

inline int clampRange(int value, int lower, int upper)
{
    if (value > upper)
        return upper;
    return value >= lower ? value : lower;
}

} // namespace MappingValueRead
