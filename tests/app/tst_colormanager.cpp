#include "app/AppConfig.h"
#include "app/ColorManager.h"
#include "support/KorvanGuiTestMain.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QMetaProperty>
#include <QtCore/QSettings>
#include <QtTest/QSignalSpy>

#include <memory>

namespace {

const QStringList kTokens = {"accentPrimary", "iconAccent",     "accentHover",    "accentPressed",
                             "surfaceApp",    "surfacePanel",   "surfaceSubtle",  "surfaceInteractive",
                             "surfaceOverlay", "textPrimary",   "textSecondary",  "textMuted",
                             "textOnAccent",  "borderDefault",  "borderStrong",   "borderAccent",
                             "statusSuccess", "statusWarning",  "statusDanger",   "statusInfo"};

// The platform's colour scheme as the test sets it.
struct FakePlatform
{
    Qt::ColorScheme scheme = Qt::ColorScheme::Dark;
};

void storeSetting(const QString &key, const QString &value)
{
    AppConfig::instance()->setAppSetting(key, value);
}

QString storedSetting(const QString &key)
{
    return AppConfig::instance()->getAppSetting(key, QStringLiteral("<absent>"));
}

} // namespace

class TestColorManager : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakePlatform> m_platform;

    std::unique_ptr<ColorManager> makeManager()
    {
        auto platform = m_platform;
        return std::make_unique<ColorManager>([platform] { return platform->scheme; });
    }

private Q_SLOTS:
    void init()
    {
        m_platform = std::make_shared<FakePlatform>();
        storeSetting(QStringLiteral("theme_id"), QStringLiteral("graphiteBlue"));
        storeSetting(QStringLiteral("appearance_mode"), QStringLiteral("system"));
    }

    void interfaceShape()
    {
        const QMetaObject &meta = ColorManager::staticMetaObject;
        QStringList properties;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            properties.append(QString::fromLatin1(meta.property(i).name()));
        QCOMPARE(properties, QStringList({"currentThemeId", "appearanceMode", "effectiveAppearance", "isDark",
                                          "availableThemeIds"}) + kTokens);
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            QVERIFY(!property.isWritable());
            if (QByteArray(property.name()) == "availableThemeIds")
                QVERIFY(property.isConstant());
            else
                QCOMPARE(property.notifySignal().name(), QByteArray("themeChanged"));
        }
        QStringList methods;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            methods.append(QString::fromLatin1(meta.method(i).name()));
        QCOMPARE(methods, QStringList({"themeChanged", "setCurrentThemeId", "setAppearanceMode", "themeDisplayNameKey"}));
        QCOMPARE(QByteArray(meta.classInfo(meta.indexOfClassInfo("QML.Element")).value()), QByteArray("auto"));
        QCOMPARE(QByteArray(meta.classInfo(meta.indexOfClassInfo("QML.Singleton")).value()), QByteArray("true"));
    }

    void paletteTable()
    {
        const QList<ThemePalette> palettes = ColorManager::buildPalettes();
        QStringList keys;
        for (const ThemePalette &palette : palettes) {
            keys.append(palette.key);
            for (const QColor &color : palette.colors)
                QVERIFY2(color.isValid(), qPrintable(palette.key));
        }
        QCOMPARE(keys, QStringList({"graphiteBlue.dark", "graphiteBlue.light", "classicGreen.dark",
                                    "classicGreen.light", "warmAmber.dark", "warmAmber.light", "rosySmoke.dark",
                                    "rosySmoke.light", "cherryPlum.dark", "cherryPlum.light", "cyberViolet.dark",
                                    "cyberViolet.light"}));
        const auto manager = makeManager();
        QCOMPARE(manager->availableThemeIds(), QStringList({"graphiteBlue", "classicGreen", "warmAmber", "rosySmoke",
                                                            "cherryPlum", "cyberViolet"}));
    }

    void tokenValues_data()
    {
        QTest::addColumn<QString>("themeId");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        QTest::newRow("graphite dark accent") << "graphiteBlue" << "dark" << "accentPrimary" << "#4C8DFF";
        QTest::newRow("graphite light overlay") << "graphiteBlue" << "light" << "surfaceOverlay" << "#660D1726";
        QTest::newRow("green dark info") << "classicGreen" << "dark" << "statusInfo" << "#6D7C74";
        QTest::newRow("green light border") << "classicGreen" << "light" << "borderStrong" << "#AFC9C0";
        QTest::newRow("amber dark panel") << "warmAmber" << "dark" << "surfacePanel" << "#1D1812";
        QTest::newRow("amber light info") << "warmAmber" << "light" << "statusInfo" << "#9A6A20";
        QTest::newRow("rosy dark icon") << "rosySmoke" << "dark" << "iconAccent" << "#E49ADC";
        QTest::newRow("rosy light danger") << "rosySmoke" << "light" << "statusDanger" << "#C94A5D";
        QTest::newRow("plum dark overlay") << "cherryPlum" << "dark" << "surfaceOverlay" << "#CC08060A";
        QTest::newRow("plum light pressed") << "cherryPlum" << "light" << "accentPressed" << "#6D3685";
        QTest::newRow("violet dark on accent") << "cyberViolet" << "dark" << "textOnAccent" << "#FFFFFF";
        QTest::newRow("violet light icon") << "cyberViolet" << "light" << "iconAccent" << "#0D8FA6";
        QTest::newRow("violet light last token") << "cyberViolet" << "light" << "statusInfo" << "#5D55C8";
    }

    void tokenValues()
    {
        QFETCH(QString, themeId);
        QFETCH(QString, mode);
        QFETCH(QString, token);
        QFETCH(QString, expected);
        const auto manager = makeManager();
        manager->setAppearanceMode(mode);
        manager->setCurrentThemeId(themeId);
        QCOMPARE(manager->currentPaletteKey(), themeId + u'.' + mode);
        const QColor color = manager->property(token.toLatin1()).value<QColor>();
        QCOMPARE(color, QColor::fromString(expected));
    }

    void overlayAlphaComesFirst()
    {
        const auto manager = makeManager();
        manager->setAppearanceMode(QStringLiteral("dark"));
        QCOMPARE(manager->surfaceOverlay().alpha(), 204);
        QCOMPARE(manager->surfaceOverlay().rgb() & 0xFFFFFF, 0x04070Bu);
        manager->setAppearanceMode(QStringLiteral("light"));
        QCOMPARE(manager->surfaceOverlay().alpha(), 102);
    }

    void themeIdNormalisation_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("known") << "warmAmber" << "warmAmber";
        QTest::newRow("variant suffix light") << "cyberViolet.light" << "cyberViolet";
        QTest::newRow("variant suffix dark") << "rosySmoke.dark" << "rosySmoke";
        QTest::newRow("blanks") << "  rosySmoke \t" << "rosySmoke";
        QTest::newRow("capital first letter") << "RosySmoke" << "graphiteBlue";
        QTest::newRow("unknown") << "neonPink" << "graphiteBlue";
        QTest::newRow("empty") << "" << "graphiteBlue";
        QTest::newRow("capitalised suffix is kept") << "warmAmber.Light" << "graphiteBlue";
        QTest::newRow("full key without known suffix") << "cherryPlum.sepia" << "graphiteBlue";
    }

    void themeIdNormalisation()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(makeManager()->normalizeThemeId(input), expected);
    }

    void appearanceModeNormalisation_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dark capitals") << "DARK" << "dark";
        QTest::newRow("light blanks") << " light " << "light";
        QTest::newRow("system") << "System" << "system";
        QTest::newRow("other word") << "sepia" << "system";
        QTest::newRow("empty") << "" << "system";
    }

    void appearanceModeNormalisation()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(ColorManager::normalizeAppearanceMode(input), expected);
    }

    void effectiveAppearanceFollowsThePlatformScheme_data()
    {
        QTest::addColumn<Qt::ColorScheme>("scheme");
        QTest::addColumn<QString>("expected");
        QTest::newRow("light") << Qt::ColorScheme::Light << "light";
        QTest::newRow("dark") << Qt::ColorScheme::Dark << "dark";
        QTest::newRow("unknown counts as dark") << Qt::ColorScheme::Unknown << "dark";
    }

    void effectiveAppearanceFollowsThePlatformScheme()
    {
        QFETCH(Qt::ColorScheme, scheme);
        QFETCH(QString, expected);
        m_platform->scheme = scheme;
        const auto manager = makeManager();
        QCOMPARE(manager->effectiveAppearance(), expected);
        QCOMPARE(manager->isDark(), expected == QLatin1String("dark"));
        QCOMPARE(manager->computeEffectiveAppearance(QStringLiteral("light")), QStringLiteral("light"));
        QCOMPARE(manager->computeEffectiveAppearance(QStringLiteral("dark")), QStringLiteral("dark"));
    }

    void paletteResolution()
    {
        const auto manager = makeManager();
        QCOMPARE(manager->resolvePalette(QStringLiteral("warmAmber"), QStringLiteral("light")).key, "warmAmber.light");
        QCOMPARE(manager->resolvePalette(QStringLiteral("warmAmber.light"), QStringLiteral("dark")).key,
                 "warmAmber.light");
        QCOMPARE(manager->resolvePalette(QStringLiteral("warmAmber"), QStringLiteral("sepia")).key, "warmAmber.dark");
        QCOMPARE(manager->resolvePalette(QStringLiteral("nothing"), QStringLiteral("light")).key, "graphiteBlue.dark");
    }

    void constructionReadsSettingsWithoutRewriting()
    {
        storeSetting(QStringLiteral("theme_id"), QStringLiteral("warmAmber.light"));
        storeSetting(QStringLiteral("appearance_mode"), QStringLiteral("  Sepia "));
        QSignalSpy settingWrites(AppConfig::instance(), &AppConfig::appSettingChanged);
        const auto manager = makeManager();
        QCOMPARE(manager->currentThemeId(), "warmAmber");
        QCOMPARE(manager->appearanceMode(), "system");
        QCOMPARE(manager->currentPaletteKey(), "warmAmber.dark");
        QCOMPARE(settingWrites.count(), 0);
        QCOMPARE(storedSetting(QStringLiteral("theme_id")), "warmAmber.light");
    }

    void setCurrentThemeId()
    {
        const auto manager = makeManager();
        QSignalSpy changed(manager.get(), &ColorManager::themeChanged);
        QSignalSpy settingWrites(AppConfig::instance(), &AppConfig::appSettingChanged);

        manager->setCurrentThemeId(QStringLiteral("cyberViolet.light"));
        QCOMPARE(manager->currentThemeId(), "cyberViolet");
        QCOMPARE(manager->currentPaletteKey(), "cyberViolet.dark");
        QCOMPARE(manager->accentPrimary(), QColor::fromString("#7C3AED"));
        QCOMPARE(storedSetting(QStringLiteral("theme_id")), "cyberViolet");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(settingWrites.count(), 1);

        manager->setCurrentThemeId(QStringLiteral(" cyberViolet "));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(settingWrites.count(), 1);

        manager->setCurrentThemeId(QStringLiteral("CyberViolet"));
        QCOMPARE(manager->currentThemeId(), "graphiteBlue");
        QCOMPARE(storedSetting(QStringLiteral("theme_id")), "graphiteBlue");
        QCOMPARE(changed.count(), 2);
    }

    void setAppearanceMode()
    {
        storeSetting(QStringLiteral("appearance_mode"), QStringLiteral("dark"));
        m_platform->scheme = Qt::ColorScheme::Dark;
        const auto manager = makeManager();
        QSignalSpy changed(manager.get(), &ColorManager::themeChanged);

        // Same colours, but the mode itself changes: stored and announced once.
        const QColor before = manager->surfaceApp();
        manager->setAppearanceMode(QStringLiteral("system"));
        QCOMPARE(manager->appearanceMode(), "system");
        QCOMPARE(manager->surfaceApp(), before);
        QCOMPARE(storedSetting(QStringLiteral("appearance_mode")), "system");
        QCOMPARE(changed.count(), 1);

        manager->setAppearanceMode(QStringLiteral("LIGHT"));
        QCOMPARE(manager->appearanceMode(), "light");
        QCOMPARE(manager->effectiveAppearance(), "light");
        QCOMPARE(manager->currentPaletteKey(), "graphiteBlue.light");
        QCOMPARE(changed.count(), 2);

        manager->setAppearanceMode(QStringLiteral("light"));
        QCOMPARE(changed.count(), 2);

        manager->setAppearanceMode(QStringLiteral("anything"));
        QCOMPARE(manager->appearanceMode(), "system");
        QCOMPARE(manager->effectiveAppearance(), "dark");
        QCOMPARE(changed.count(), 3);
    }

    void platformSwitch_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("follows");
        QTest::newRow("system follows") << "system" << true;
        QTest::newRow("dark ignores") << "dark" << false;
        QTest::newRow("light ignores") << "light" << false;
    }

    void platformSwitch()
    {
        QFETCH(QString, mode);
        QFETCH(bool, follows);
        storeSetting(QStringLiteral("theme_id"), QStringLiteral("classicGreen"));
        storeSetting(QStringLiteral("appearance_mode"), mode);
        m_platform->scheme = Qt::ColorScheme::Dark;
        const auto manager = makeManager();
        const QString paletteBefore = manager->currentPaletteKey();
        QSignalSpy changed(manager.get(), &ColorManager::themeChanged);
        QSignalSpy settingWrites(AppConfig::instance(), &AppConfig::appSettingChanged);

        m_platform->scheme = Qt::ColorScheme::Light;
        manager->handlePlatformColorSchemeChange();
        if (follows) {
            QCOMPARE(manager->effectiveAppearance(), "light");
            QCOMPARE(manager->isDark(), false);
            QCOMPARE(manager->currentPaletteKey(), "classicGreen.light");
            QCOMPARE(manager->surfaceApp(), QColor::fromString("#F5FAF8"));
            QCOMPARE(changed.count(), 1);
        } else {
            QCOMPARE(manager->currentPaletteKey(), paletteBefore);
            QCOMPARE(changed.count(), 0);
        }
        // A notification without a real change announces nothing.
        manager->handlePlatformColorSchemeChange();
        QCOMPARE(changed.count(), follows ? 1 : 0);
        QCOMPARE(settingWrites.count(), 0);
    }

    void displayNameKeys_data()
    {
        QTest::addColumn<QString>("themeId");
        QTest::addColumn<QString>("expected");
        for (const char *id : {"graphiteBlue", "classicGreen", "warmAmber", "rosySmoke", "cherryPlum", "cyberViolet"})
            QTest::newRow(id) << QString::fromLatin1(id) << QStringLiteral("theme.") + QString::fromLatin1(id);
        QTest::newRow("leading blank") << " classicGreen" << "theme.graphiteBlue";
        QTest::newRow("unknown") << "sepia" << "theme.graphiteBlue";
    }

    void displayNameKeys()
    {
        QFETCH(QString, themeId);
        QFETCH(QString, expected);
        QCOMPARE(makeManager()->themeDisplayNameKey(themeId), expected);
    }

    void processInstanceUsesThePlatform()
    {
        ColorManager *manager = ColorManager::instance();
        QCOMPARE(manager, ColorManager::instance());
        QVERIFY(manager->effectiveAppearance() == QLatin1String("dark")
                || manager->effectiveAppearance() == QLatin1String("light"));
        QCOMPARE(manager->parent(), nullptr);
    }
};

KORVAN_GUI_TEST_MAIN(TestColorManager)
#include "tst_colormanager.moc"
