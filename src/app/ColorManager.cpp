#include "app/ColorManager.h"

#include "app/AppConfig.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>

namespace {

constexpr char kDefaultThemeId[] = "graphiteBlue";
constexpr char kFallbackPaletteKey[] = "graphiteBlue.dark";

struct PaletteSource
{
    const char *key;
    std::array<const char *, ThemePalette::kTokenCount> colors;
};

// Colours in token order. Eight hexadecimal digits carry the alpha first.
const PaletteSource kPaletteSources[] = {
    {"graphiteBlue.dark",
     {"#4C8DFF", "#8EC2FF", "#6AA3FF", "#3B78E6", "#0D1117", "#151B23", "#1B2430", "#1A2C45", "#CC04070B", "#F2F6FC", "#AAB6C7", "#748194", "#09111C", "#2A3442", "#394658", "#4C8DFF", "#49C774", "#D9A441", "#E16B6B", "#748194"}},
    {"graphiteBlue.light",
     {"#2F6FE5", "#2F6FE5", "#3F7FF2", "#255BC2", "#F6F8FB", "#FFFFFF", "#EEF2F7", "#E6EDF7", "#660D1726", "#172033", "#4F5D73", "#7A8798", "#FFFFFF", "#D7DEE8", "#B8C4D4", "#8FB4F4", "#2E9B61", "#B7791F", "#C94A4A", "#3F7CBF"}},
    {"classicGreen.dark",
     {"#16A085", "#41C7AE", "#1ABC9C", "#12846E", "#0B0F0D", "#131916", "#1A221E", "#12332E", "#CC050708", "#F3F7F4", "#A9B6AE", "#6F7C74", "#08110C", "#29332D", "#36423A", "#16A085", "#16A085", "#E0A43A", "#D95C5C", "#6D7C74"}},
    {"classicGreen.light",
     {"#0F8F78", "#0F8F78", "#14A68C", "#0B715F", "#F5FAF8", "#FFFFFF", "#EEF6F3", "#E3F0EC", "#66101A18", "#12231E", "#536A62", "#7B8E87", "#FFFFFF", "#D2E2DC", "#AFC9C0", "#8FCDBE", "#238A5D", "#B7791F", "#C94A4A", "#2A8F7B"}},
    {"warmAmber.dark",
     {"#E0A43A", "#F5CD7D", "#EBB85B", "#C78E2E", "#14110D", "#1D1812", "#282118", "#3A2612", "#CC090603", "#FAF6EF", "#C6B8A2", "#8E816F", "#17110A", "#3A3024", "#4A3D2E", "#E0A43A", "#74C16A", "#E0A43A", "#D46A5F", "#8E816F"}},
    {"warmAmber.light",
     {"#B97818", "#B97818", "#C98A2A", "#8F5F12", "#FAF7F1", "#FFFFFF", "#F4EEE4", "#ECE2D2", "#661B1306", "#2A2116", "#675A49", "#8E7F6A", "#FFFFFF", "#E2D6C4", "#C9B797", "#D4A958", "#2E9B61", "#B97818", "#C94A4A", "#9A6A20"}},
    {"rosySmoke.dark",
     {"#BE50B4", "#E49ADC", "#D86CCD", "#A8439F", "#161214", "#211A1E", "#2C2228", "#382334", "#CC0A0708", "#F8F1F4", "#CDBCC4", "#8F7B84", "#140C10", "#47343C", "#5A424C", "#BE50B4", "#79C287", "#E1A24C", "#D96B7D", "#8F7B84"}},
    {"rosySmoke.light",
     {"#B546A9", "#B546A9", "#C95BBE", "#93378A", "#FBF7FA", "#FFFFFF", "#F5EEF3", "#EDE2EA", "#661B0E18", "#2A1B24", "#665464", "#8E7C8A", "#FFFFFF", "#E4D5DF", "#CBAFBE", "#D39ACC", "#2E9B61", "#B7791F", "#C94A5D", "#A24A98"}},
    {"cherryPlum.dark",
     {"#9B59B6", "#D2B4DE", "#AF7AC5", "#884EA0", "#140F15", "#1E1720", "#281E2B", "#32203B", "#CC08060A", "#FAF2FA", "#D3BDD1", "#907F91", "#130A12", "#46364A", "#5A4560", "#9B59B6", "#73C07D", "#E1A24C", "#DA679A", "#907F91"}},
    {"cherryPlum.light",
     {"#8546A3", "#8546A3", "#9A5AB4", "#6D3685", "#FAF7FB", "#FFFFFF", "#F3ECF6", "#EADFF0", "#66180E1D", "#24192A", "#62536A", "#897990", "#FFFFFF", "#E0D2E6", "#C2A9CF", "#C49AD4", "#2E9B61", "#B7791F", "#C94A73", "#7E55B8"}},
    {"cyberViolet.dark",
     {"#7C3AED", "#00E5FF", "#8B5CF6", "#5B21B6", "#111119", "#181824", "#1E1E2D", "#25253A", "#CC080810", "#F4F4FF", "#A8A8C8", "#69699E", "#FFFFFF", "#29213F", "#3C2A66", "#4A3F7A", "#22C55E", "#FBBF24", "#EF4444", "#6D5DD3"}},
    {"cyberViolet.light",
     {"#6D40D8", "#0D8FA6", "#7A55E5", "#5232B2", "#F7F7FC", "#FFFFFF", "#F0F0FA", "#E7E4F6", "#66120F22", "#1C1930", "#5C5875", "#848096", "#FFFFFF", "#D8D5EA", "#C2BBDD", "#B7ABEA", "#2E9B61", "#B7791F", "#C94A4A", "#5D55C8"}},
};

QStyleHints *platformStyleHints()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::styleHints() : nullptr;
}

Qt::ColorScheme platformColorScheme()
{
    const QStyleHints *hints = platformStyleHints();
    return hints ? hints->colorScheme() : Qt::ColorScheme::Unknown;
}

} // namespace

ColorManager *ColorManager::instance()
{
    // Created on first use and kept until the process ends.
    static ColorManager *const manager = new ColorManager;
    return manager;
}

ColorManager::ColorManager(ColorSchemeQuery colorSchemeQuery, QObject *parent)
    : QObject(parent)
    , m_colorSchemeQuery(colorSchemeQuery ? std::move(colorSchemeQuery) : ColorSchemeQuery(&platformColorScheme))
    , m_palettes(buildPalettes())
{
    AppConfig *config = AppConfig::instance();
    m_currentThemeId = normalizeThemeId(config->getThemeId());
    m_appearanceMode = normalizeAppearanceMode(config->getAppearanceMode());
    m_effectiveAppearance = computeEffectiveAppearance(m_appearanceMode);
    takePalette(resolvePalette(m_currentThemeId, m_effectiveAppearance));

    // The scheme the notification carries is not used: it is read again.
    if (QStyleHints *hints = platformStyleHints())
        connect(hints, &QStyleHints::colorSchemeChanged, this, [this] { handlePlatformColorSchemeChange(); });
}

QList<ThemePalette> ColorManager::buildPalettes()
{
    QList<ThemePalette> palettes;
    palettes.reserve(std::size(kPaletteSources));
    for (const PaletteSource &source : kPaletteSources) {
        ThemePalette palette;
        palette.key = QLatin1String(source.key);
        for (int i = 0; i < ThemePalette::kTokenCount; ++i)
            palette.colors[i] = QColor::fromString(QLatin1String(source.colors[i]));
        palettes.append(palette);
    }
    return palettes;
}

QStringList ColorManager::availableThemeIds() const
{
    QStringList ids;
    for (const ThemePalette &palette : m_palettes) {
        const QString id = palette.key.section(u'.', 0, 0);
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

QString ColorManager::normalizeThemeId(const QString &themeId) const
{
    QString id = themeId.trimmed();
    if (id.endsWith(QLatin1String(".light")) || id.endsWith(QLatin1String(".dark")))
        id = id.section(u'.', 0, 0);
    for (const ThemePalette &palette : m_palettes) {
        if (palette.key == id || palette.key.startsWith(id + u'.'))
            return id;
    }
    return QLatin1String(kDefaultThemeId);
}

QString ColorManager::normalizeAppearanceMode(const QString &appearanceMode)
{
    const QString mode = appearanceMode.trimmed().toLower();
    if (mode == QLatin1String("dark") || mode == QLatin1String("light") || mode == QLatin1String("system"))
        return mode;
    return QStringLiteral("system");
}

QString ColorManager::computeEffectiveAppearance(const QString &appearanceMode) const
{
    if (appearanceMode == QLatin1String("dark") || appearanceMode == QLatin1String("light"))
        return appearanceMode;
    // An unknown scheme counts as dark.
    return m_colorSchemeQuery() == Qt::ColorScheme::Light ? QStringLiteral("light") : QStringLiteral("dark");
}

ThemePalette ColorManager::resolvePalette(const QString &themeId, const QString &effectiveAppearance) const
{
    const QString candidates[] = {themeId + u'.' + effectiveAppearance, themeId, themeId + QLatin1String(".dark"),
                                  QLatin1String(kFallbackPaletteKey)};
    for (const QString &key : candidates) {
        for (const ThemePalette &palette : m_palettes) {
            if (palette.key == key)
                return palette;
        }
    }
    return m_palettes.constFirst();
}

void ColorManager::takePalette(const ThemePalette &palette)
{
    m_currentPaletteKey = palette.key;
    m_colors = palette.colors;
}

void ColorManager::setCurrentThemeId(const QString &themeId)
{
    const QString id = normalizeThemeId(themeId);
    const ThemePalette palette = resolvePalette(id, m_effectiveAppearance);
    if (id == m_currentThemeId && palette.key == m_currentPaletteKey)
        return;
    m_currentThemeId = id;
    takePalette(palette);
    AppConfig::instance()->setThemeId(id);
    Q_EMIT themeChanged();
}

void ColorManager::setAppearanceMode(const QString &appearanceMode)
{
    const QString mode = normalizeAppearanceMode(appearanceMode);
    const QString effective = computeEffectiveAppearance(mode);
    const ThemePalette palette = resolvePalette(m_currentThemeId, effective);
    if (mode == m_appearanceMode && effective == m_effectiveAppearance && palette.key == m_currentPaletteKey)
        return;
    m_appearanceMode = mode;
    m_effectiveAppearance = effective;
    takePalette(palette);
    AppConfig::instance()->setAppearanceMode(mode);
    Q_EMIT themeChanged();
}

void ColorManager::handlePlatformColorSchemeChange()
{
    if (m_appearanceMode != QLatin1String("system"))
        return;
    const QString effective = computeEffectiveAppearance(m_appearanceMode);
    if (effective == m_effectiveAppearance)
        return;
    m_effectiveAppearance = effective;
    takePalette(resolvePalette(m_currentThemeId, m_effectiveAppearance));
    Q_EMIT themeChanged();
}

QString ColorManager::themeDisplayNameKey(const QString &themeId) const
{
    static const char *const kKnownIds[] = {"graphiteBlue", "classicGreen", "rosySmoke",
                                            "cherryPlum",   "warmAmber",    "cyberViolet"};
    for (const char *known : kKnownIds) {
        if (themeId == QLatin1String(known))
            return QLatin1String("theme.") + themeId;
    }
    return QStringLiteral("theme.graphiteBlue");
}
