#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>

// One colour theme in one variant: its key ("<theme id>.<dark|light>") and
// its colours in token order.
struct ThemePalette
{
    static constexpr int kTokenCount = 20;
    QString key;
    std::array<QColor, kTokenCount> colors;
};

// Decides every themed colour of the interface: six themes, each in a dark and
// a light variant, picked by the appearance mode ("light", "dark" or "system",
// which follows the platform's colour scheme). One themeChanged per change.
// Lives on the main thread.
class ColorManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentThemeId READ currentThemeId NOTIFY themeChanged)
    Q_PROPERTY(QString appearanceMode READ appearanceMode NOTIFY themeChanged)
    Q_PROPERTY(QString effectiveAppearance READ effectiveAppearance NOTIFY themeChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY themeChanged)
    Q_PROPERTY(QStringList availableThemeIds READ availableThemeIds CONSTANT)
    Q_PROPERTY(QColor accentPrimary READ accentPrimary NOTIFY themeChanged)
    Q_PROPERTY(QColor iconAccent READ iconAccent NOTIFY themeChanged)
    Q_PROPERTY(QColor accentHover READ accentHover NOTIFY themeChanged)
    Q_PROPERTY(QColor accentPressed READ accentPressed NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceApp READ surfaceApp NOTIFY themeChanged)
    Q_PROPERTY(QColor surfacePanel READ surfacePanel NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceSubtle READ surfaceSubtle NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceInteractive READ surfaceInteractive NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceOverlay READ surfaceOverlay NOTIFY themeChanged)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY themeChanged)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY themeChanged)
    Q_PROPERTY(QColor textMuted READ textMuted NOTIFY themeChanged)
    Q_PROPERTY(QColor textOnAccent READ textOnAccent NOTIFY themeChanged)
    Q_PROPERTY(QColor borderDefault READ borderDefault NOTIFY themeChanged)
    Q_PROPERTY(QColor borderStrong READ borderStrong NOTIFY themeChanged)
    Q_PROPERTY(QColor borderAccent READ borderAccent NOTIFY themeChanged)
    Q_PROPERTY(QColor statusSuccess READ statusSuccess NOTIFY themeChanged)
    Q_PROPERTY(QColor statusWarning READ statusWarning NOTIFY themeChanged)
    Q_PROPERTY(QColor statusDanger READ statusDanger NOTIFY themeChanged)
    Q_PROPERTY(QColor statusInfo READ statusInfo NOTIFY themeChanged)

public:
    enum Token {
        AccentPrimary = 0,
        IconAccent,
        AccentHover,
        AccentPressed,
        SurfaceApp,
        SurfacePanel,
        SurfaceSubtle,
        SurfaceInteractive,
        SurfaceOverlay,
        TextPrimary,
        TextSecondary,
        TextMuted,
        TextOnAccent,
        BorderDefault,
        BorderStrong,
        BorderAccent,
        StatusSuccess,
        StatusWarning,
        StatusDanger,
        StatusInfo
    };

    // Answers the platform's colour scheme; the platform style hints when empty.
    using ColorSchemeQuery = std::function<Qt::ColorScheme()>;

    static ColorManager *instance();
    explicit ColorManager(ColorSchemeQuery colorSchemeQuery = {}, QObject *parent = nullptr);

    QString currentThemeId() const { return m_currentThemeId; }
    QString appearanceMode() const { return m_appearanceMode; }
    QString effectiveAppearance() const { return m_effectiveAppearance; }
    bool isDark() const { return m_effectiveAppearance == QLatin1String("dark"); }
    QStringList availableThemeIds() const;
    QString currentPaletteKey() const { return m_currentPaletteKey; }
    QColor accentPrimary() const { return m_colors[AccentPrimary]; }
    QColor iconAccent() const { return m_colors[IconAccent]; }
    QColor accentHover() const { return m_colors[AccentHover]; }
    QColor accentPressed() const { return m_colors[AccentPressed]; }
    QColor surfaceApp() const { return m_colors[SurfaceApp]; }
    QColor surfacePanel() const { return m_colors[SurfacePanel]; }
    QColor surfaceSubtle() const { return m_colors[SurfaceSubtle]; }
    QColor surfaceInteractive() const { return m_colors[SurfaceInteractive]; }
    QColor surfaceOverlay() const { return m_colors[SurfaceOverlay]; }
    QColor textPrimary() const { return m_colors[TextPrimary]; }
    QColor textSecondary() const { return m_colors[TextSecondary]; }
    QColor textMuted() const { return m_colors[TextMuted]; }
    QColor textOnAccent() const { return m_colors[TextOnAccent]; }
    QColor borderDefault() const { return m_colors[BorderDefault]; }
    QColor borderStrong() const { return m_colors[BorderStrong]; }
    QColor borderAccent() const { return m_colors[BorderAccent]; }
    QColor statusSuccess() const { return m_colors[StatusSuccess]; }
    QColor statusWarning() const { return m_colors[StatusWarning]; }
    QColor statusDanger() const { return m_colors[StatusDanger]; }
    QColor statusInfo() const { return m_colors[StatusInfo]; }

    Q_INVOKABLE void setCurrentThemeId(const QString &themeId);
    Q_INVOKABLE void setAppearanceMode(const QString &appearanceMode);
    Q_INVOKABLE QString themeDisplayNameKey(const QString &themeId) const;

    static QList<ThemePalette> buildPalettes();
    QString normalizeThemeId(const QString &themeId) const;
    static QString normalizeAppearanceMode(const QString &appearanceMode);
    QString computeEffectiveAppearance(const QString &appearanceMode) const;
    ThemePalette resolvePalette(const QString &themeId, const QString &effectiveAppearance) const;

    // Called when the platform reports a colour-scheme switch; only mode
    // "system" follows it.
    void handlePlatformColorSchemeChange();

Q_SIGNALS:
    void themeChanged();

private:
    void takePalette(const ThemePalette &palette);

    ColorSchemeQuery m_colorSchemeQuery;
    QList<ThemePalette> m_palettes;
    QString m_currentThemeId;
    QString m_appearanceMode;
    QString m_effectiveAppearance;
    QString m_currentPaletteKey;
    std::array<QColor, ThemePalette::kTokenCount> m_colors;
};
