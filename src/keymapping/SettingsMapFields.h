#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <cstdint>

// Reading rules shared by the mapping readers: a missing key takes its default,
// a present value goes through Qt's variant conversion, so a value that does
// not convert reads as 0 (false, empty) rather than as the default. Settings
// layouts are described once as field tables, which drive both directions.
namespace SettingsMapFields {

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

// One f64 field of a layout: its map key, member, reading default and, when
// clamped, its bounds.
template<typename Layout>
struct RealField
{
    QStringView key;
    double Layout::*member;
    double defaultValue;
    bool clamped = false;
    double lower = 0.0;
    double upper = 0.0;
};

// One i32 field of a layout: its map key, member and reading default.
template<typename Layout>
struct IntegerField
{
    QStringView key;
    std::int32_t Layout::*member;
    int defaultValue;
};

template<typename Layout, typename Fields>
void writeFields(QVariantMap &map, const Layout &layout, const Fields &fields)
{
    for (const auto &field : fields)
        map.insert(field.key.toString(), layout.*(field.member));
}

template<typename Layout, std::size_t N>
void readFields(const QVariantMap &map, Layout &layout, const RealField<Layout> (&fields)[N])
{
    for (const RealField<Layout> &field : fields) {
        const double value = readDouble(map, field.key.toString(), field.defaultValue);
        layout.*(field.member) = field.clamped ? clampRange(value, field.lower, field.upper) : value;
    }
}

template<typename Layout, std::size_t N>
void readFields(const QVariantMap &map, Layout &layout, const IntegerField<Layout> (&fields)[N])
{
    for (const IntegerField<Layout> &field : fields)
        layout.*(field.member) = readInt(map, field.key.toString(), field.defaultValue);
}

} // namespace SettingsMapFields
