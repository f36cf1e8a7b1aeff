#pragma once

#include <QtCore/QSettings>
#include <QtCore/QString>

namespace KorvanTest {

// Korvan's main window at the screen's top-left corner, 1280 x 800, with the
// device drawer pinned at 300 pixels (where the program tests click), and the
// device feature tour marked as seen: it would lie over the phones' pictures
// (Settings > Feature Tour shows it again). Written to the settings of the
// current user environment before Korvan starts.
inline void presetMainWindow()
{
    QSettings settings(QStringLiteral("Korvan-Veviv"), QStringLiteral("Application"));
    const auto set = [&settings](const char *key, const QString &value) {
        settings.setValue(QStringLiteral("app_settings/") + QLatin1String(key), value);
    };
    set("mainWindowX", QStringLiteral("0"));
    set("mainWindowY", QStringLiteral("0"));
    set("mainWindowWidth", QStringLiteral("1280"));
    set("mainWindowHeight", QStringLiteral("800"));
    set("mainWindowGeometryFormat", QStringLiteral("content"));
    set("deviceDrawerPinned", QStringLiteral("true"));
    set("deviceDrawerWidth", QStringLiteral("300"));
    set("featureTour/deviceBasicsV1", QStringLiteral("true"));
}

} // namespace KorvanTest
