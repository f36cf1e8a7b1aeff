#include "app/SettingValue.h"

#include <cmath>

namespace SettingValue {

QString fromBool(bool value)
{
    return QLatin1String(value ? kTrue : kFalse);
}

bool toBool(const QString &text)
{
    return text == QLatin1String(kTrue);
}

int toInt(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

double toReal(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QString fromReal(double value)
{
    return QString::number(value, 'f', 2);
}

QString normalizeAppearanceMode(const QString &mode)
{
    const QString normalized = mode.trimmed().toLower();
    if (normalized == QLatin1String("light") || normalized == QLatin1String("dark"))
        return normalized;
    return QStringLiteral("system");
}

} // namespace SettingValue

QString normalizeVideoRendererBackend(const QString &backend)
{
    return backend.trimmed().toLower() == QLatin1String("opengl") ? QStringLiteral("opengl")
                                                                  : QStringLiteral("native");
}
