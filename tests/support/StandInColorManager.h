#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtGui/QColor>

#include <array>

// Stand-in for the colour-theme service while the interface tests run: the
// same properties and one change signal, with the "graphiteBlue" and
// "classicGreen" palettes, the three appearance modes and a platform colour
// scheme that the test switches.
class StandInColorManager : public QObject
{
    Q_OBJECT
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
    static constexpr int kTokenCount = 20;

    explicit StandInColorManager(QObject *parent = nullptr);

    QString currentThemeId() const { return m_themeId; }
    QString appearanceMode() const { return m_mode; }
    QString effectiveAppearance() const { return m_effective; }
    bool isDark() const { return m_effective == QLatin1String("dark"); }
    QStringList availableThemeIds() const;

    QColor accentPrimary() const { return m_colors[0]; }
    QColor iconAccent() const { return m_colors[1]; }
    QColor accentHover() const { return m_colors[2]; }
    QColor accentPressed() const { return m_colors[3]; }
    QColor surfaceApp() const { return m_colors[4]; }
    QColor surfacePanel() const { return m_colors[5]; }
    QColor surfaceSubtle() const { return m_colors[6]; }
    QColor surfaceInteractive() const { return m_colors[7]; }
    QColor surfaceOverlay() const { return m_colors[8]; }
    QColor textPrimary() const { return m_colors[9]; }
    QColor textSecondary() const { return m_colors[10]; }
    QColor textMuted() const { return m_colors[11]; }
    QColor textOnAccent() const { return m_colors[12]; }
    QColor borderDefault() const { return m_colors[13]; }
    QColor borderStrong() const { return m_colors[14]; }
    QColor borderAccent() const { return m_colors[15]; }
    QColor statusSuccess() const { return m_colors[16]; }
    QColor statusWarning() const { return m_colors[17]; }
    QColor statusDanger() const { return m_colors[18]; }
    QColor statusInfo() const { return m_colors[19]; }

    Q_INVOKABLE void setCurrentThemeId(const QString &themeId);
    Q_INVOKABLE void setAppearanceMode(const QString &appearanceMode);
    // What the platform's colour-scheme notification does.
    Q_INVOKABLE void setPlatformDark(bool dark);

Q_SIGNALS:
    void themeChanged();

private:
    void apply(const QString &themeId, const QString &mode);

    QString m_themeId;
    QString m_mode;
    QString m_effective;
    bool m_platformDark = true;
    std::array<QColor, kTokenCount> m_colors;
};
