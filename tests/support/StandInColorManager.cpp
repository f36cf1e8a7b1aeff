#include "support/StandInColorManager.h"

#include <QtCore/QHash>

namespace {

using Palette = std::array<const char *, StandInColorManager::kTokenCount>;

// Token order: accentPrimary, iconAccent, accentHover, accentPressed, surfaceApp,
// surfacePanel, surfaceSubtle, surfaceInteractive, surfaceOverlay, textPrimary,
// textSecondary, textMuted, textOnAccent, borderDefault, borderStrong,
// borderAccent, statusSuccess, statusWarning, statusDanger, statusInfo.
const QHash<QString, Palette> &palettes()
{
    static const QHash<QString, Palette> table = {
        {QStringLiteral("graphiteBlue.dark"),
         {"#4C8DFF", "#8EC2FF", "#6AA3FF", "#3B78E6", "#0D1117", "#151B23", "#1B2430", "#1A2C45", "#CC04070B",
          "#F2F6FC", "#AAB6C7", "#748194", "#09111C", "#2A3442", "#394658", "#4C8DFF", "#49C774", "#D9A441",
          "#E16B6B", "#748194"}},
        {QStringLiteral("graphiteBlue.light"),
         {"#2F6FE5", "#2F6FE5", "#3F7FF2", "#255BC2", "#F6F8FB", "#FFFFFF", "#EEF2F7", "#E6EDF7", "#660D1726",
          "#172033", "#4F5D73", "#7A8798", "#FFFFFF", "#D7DEE8", "#B8C4D4", "#8FB4F4", "#2E9B61", "#B7791F",
          "#C94A4A", "#3F7CBF"}},
        {QStringLiteral("classicGreen.dark"),
         {"#16A085", "#41C7AE", "#1ABC9C", "#12846E", "#0B0F0D", "#131916", "#1A221E", "#12332E", "#CC050708",
          "#F3F7F4", "#A9B6AE", "#6F7C74", "#08110C", "#29332D", "#36423A", "#16A085", "#16A085", "#E0A43A",
          "#D95C5C", "#6D7C74"}},
        {QStringLiteral("classicGreen.light"),
         {"#0F8F78", "#0F8F78", "#14A68C", "#0B715F", "#F5FAF8", "#FFFFFF", "#EEF6F3", "#E3F0EC", "#66101A18",
          "#12231E", "#536A62", "#7B8E87", "#FFFFFF", "#D2E2DC", "#AFC9C0", "#8FCDBE", "#238A5D", "#B7791F",
          "#C94A4A", "#2A8F7B"}},
    };
    return table;
}

} // namespace

StandInColorManager::StandInColorManager(QObject *parent)
    : QObject(parent)
{
    apply(QStringLiteral("graphiteBlue"), QStringLiteral("dark"));
}

QStringList StandInColorManager::availableThemeIds() const
{
    return {QStringLiteral("graphiteBlue"), QStringLiteral("classicGreen")};
}

void StandInColorManager::setCurrentThemeId(const QString &themeId)
{
    const QString id = availableThemeIds().contains(themeId.trimmed()) ? themeId.trimmed()
                                                                       : QStringLiteral("graphiteBlue");
    apply(id, m_mode);
}

void StandInColorManager::setAppearanceMode(const QString &appearanceMode)
{
    const QString mode = appearanceMode.trimmed().toLower();
    const bool known = mode == QLatin1String("dark") || mode == QLatin1String("light");
    apply(m_themeId, known ? mode : QStringLiteral("system"));
}

void StandInColorManager::setPlatformDark(bool dark)
{
    m_platformDark = dark;
    if (m_mode == QLatin1String("system"))
        apply(m_themeId, m_mode);
}

void StandInColorManager::apply(const QString &themeId, const QString &mode)
{
    const QString effective = mode == QLatin1String("system")
                                  ? (m_platformDark ? QStringLiteral("dark") : QStringLiteral("light"))
                                  : mode;
    if (themeId == m_themeId && mode == m_mode && effective == m_effective)
        return;
    m_themeId = themeId;
    m_mode = mode;
    m_effective = effective;
    const Palette &palette = palettes().value(themeId + QLatin1Char('.') + effective);
    for (int i = 0; i < kTokenCount; ++i)
        m_colors[i] = QColor::fromString(QLatin1String(palette[i]));
    Q_EMIT themeChanged();
}
