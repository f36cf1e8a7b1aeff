#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QLocale>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtTest/QSignalSpy>

#include <functional>
#include <thread>
#include <vector>

namespace {

AppConfig *config()
{
    return AppConfig::instance();
}

// Another handle on the same store, as a second program part would have.
void removeStored(const QString &key)
{
    QSettings store(QStringLiteral("Korvan-Veviv"), QStringLiteral("Application"));
    store.remove(QStringLiteral("app_settings/") + key);
    store.sync();
}

QString stored(const QString &key)
{
    return config()->getAppSetting(key, QStringLiteral("<absent>"));
}

} // namespace

class TestAppConfigSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Must run first: nothing has been written to the store yet.
    void freshStoreDefaults()
    {
        AppConfig *c = config();
        QCOMPARE(c->getDiagnosticLoggingEnabled(), true);
        QCOMPARE(KorvanLogging::diagnosticsEnabled(), true);
        QCOMPARE(c->getLocale(), QLocale::system().name());
        QCOMPARE(c->getThemeId(), "graphiteBlue");
        QCOMPARE(c->getAppearanceMode(), "system");
        QCOMPARE(c->getDisplayBrightness(), 0.0);
        QCOMPARE(c->getDisplaySaturation(), 1.0);
        QCOMPARE(c->getVideoRendererBackend(), "native");
        QCOMPARE(c->getEffectiveVideoRendererBackend(), "native");
        QCOMPARE(c->getAntiDetectionEnabled(), false);
        QCOMPARE(c->getKeymapCoordinateJitterPercent(), 2);
        QCOMPARE(c->getGroupControlBaseDelayMs(), 0);
        QCOMPARE(c->getDataRootPath(),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Korvan-Veviv");
        QCOMPARE(c->property("videoRendererNativeAvailable").toBool(), true);
        QCOMPARE(c->property("diagnosticLoggingAvailable").toBool(), true);
        QCOMPARE(c->property("currentVersion").toString(), "4.12.0");
    }

    void storedTextReadsThroughTheTypedGetters_data()
    {
        using Getter = std::function<QVariant()>;
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Getter>("getter");
        QTest::addColumn<QVariant>("expected");
        const Getter brightness = [] { return QVariant(config()->getDisplayBrightness()); };
        const Getter saturation = [] { return QVariant(config()->getDisplaySaturation()); };
        const Getter appearance = [] { return QVariant(config()->getAppearanceMode()); };
        const Getter renderer = [] { return QVariant(config()->getVideoRendererBackend()); };
        const Getter effective = [] { return QVariant(config()->getEffectiveVideoRendererBackend()); };
        const Getter percent = [] { return QVariant(config()->getMacroDelayJitterPercent()); };
        const Getter antiDetection = [] { return QVariant(config()->getAntiDetectionEnabled()); };

        QTest::newRow("brightness above range") << "display_brightness" << "0.4" << brightness << QVariant(0.25);
        QTest::newRow("brightness below range") << "display_brightness" << "-3" << brightness << QVariant(-0.25);
        QTest::newRow("brightness in range") << "display_brightness" << "0.15" << brightness << QVariant(0.15);
        QTest::newRow("brightness not a number") << "display_brightness" << "nan" << brightness << QVariant(0.0);
        QTest::newRow("saturation not a number") << "display_saturation" << "abc" << saturation << QVariant(0.0);
        QTest::newRow("saturation above range") << "display_saturation" << "7" << saturation << QVariant(2.0);
        QTest::newRow("appearance trimmed and lowered") << "appearance_mode" << "  Dark " << appearance << QVariant("dark");
        QTest::newRow("appearance unknown") << "appearance_mode" << "sepia" << appearance << QVariant("system");
        QTest::newRow("renderer OpenGL") << "video_renderer_backend" << "OpenGL" << renderer << QVariant("opengl");
        QTest::newRow("effective follows") << "video_renderer_backend" << " opengl" << effective << QVariant("opengl");
        QTest::newRow("renderer unknown") << "video_renderer_backend" << "vulkan" << renderer << QVariant("native");
        QTest::newRow("effective of unknown") << "video_renderer_backend" << "metal" << effective << QVariant("native");
        QTest::newRow("percent not a number") << "macro_delay_jitter_percent" << "abc" << percent << QVariant(0);
        QTest::newRow("percent past 32 bits") << "macro_delay_jitter_percent" << "99999999999" << percent << QVariant(0);
        QTest::newRow("percent negative kept") << "macro_delay_jitter_percent" << "-7" << percent << QVariant(-7);
        QTest::newRow("boolean is case-sensitive") << "anti_detection_enabled" << "True" << antiDetection << QVariant(false);
        QTest::newRow("boolean true") << "anti_detection_enabled" << "true" << antiDetection << QVariant(true);
    }
    void storedTextReadsThroughTheTypedGetters()
    {
        using Getter = std::function<QVariant()>;
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(Getter, getter);
        QFETCH(QVariant, expected);
        config()->setAppSetting(key, text);
        QCOMPARE(getter(), expected);
    }

    void settersStoreNormalisedText_data()
    {
        using Setter = std::function<void()>;
        QTest::addColumn<Setter>("setter");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("brightness clamped") << Setter([] { config()->setDisplayBrightness(-1); }) << "display_brightness" << "-0.25";
        QTest::newRow("brightness two decimals") << Setter([] { config()->setDisplayBrightness(0.1234); }) << "display_brightness" << "0.12";
        QTest::newRow("saturation clamped") << Setter([] { config()->setDisplaySaturation(2.5); }) << "display_saturation" << "2.00";
        QTest::newRow("saturation as real") << Setter([] { config()->setDisplaySaturation(1); }) << "display_saturation" << "1.00";
        QTest::newRow("negative delay stored as zero") << Setter([] { config()->setGroupControlBaseDelayMs(-50); }) << "group_control_base_delay_ms" << "0";
        QTest::newRow("percent not limited") << Setter([] { config()->setKeymapCoordinateJitterPercent(150); }) << "keymap_coordinate_jitter_percent" << "150";
        QTest::newRow("boolean false") << Setter([] { config()->setMacroCoordinateJitterEnabled(false); }) << "macro_coordinate_jitter_enabled" << "false";
        QTest::newRow("appearance lowered") << Setter([] { config()->setAppearanceMode("LIGHT"); }) << "appearance_mode" << "light";
        QTest::newRow("renderer normalised") << Setter([] { config()->setVideoRendererBackend(" OpenGL "); }) << "video_renderer_backend" << "opengl";
        QTest::newRow("locale unchanged") << Setter([] { config()->setLocale("pt_BR"); }) << "locale" << "pt_BR";
        QTest::newRow("address trimmed") << Setter([] { config()->setWsBaseUrl("  wss://example.test/ws "); }) << "ws_base_url" << "wss://example.test/ws";
        QTest::newRow("migration notice") << Setter([] { config()->setMigrationNoticeDone(); }) << "migration_notice_done" << "true";
    }
    void settersStoreNormalisedText()
    {
        using Setter = std::function<void()>;
        QFETCH(Setter, setter);
        QFETCH(QString, key);
        QFETCH(QString, text);
        config()->setAppSetting(key, "something else");
        setter();
        QCOMPARE(stored(key), text);
    }

    void everyWriteReachesTheDiskAtOnce()
    {
        config()->setAppSetting("written_through", "on disk");
        QSettings fileView(QSettings(QStringLiteral("Korvan-Veviv"), QStringLiteral("Application")).fileName(),
                           QSettings::IniFormat);
        QCOMPARE(fileView.value("app_settings/written_through").toString(), "on disk");

        config()->setAppSetting("device_brightness_cache/abc:5555", "0.7");
        QSettings again(fileView.fileName(), QSettings::IniFormat);
        again.beginGroup("app_settings");
        QVERIFY(again.childGroups().contains("device_brightness_cache"));
    }

    void changeSignals()
    {
        AppConfig *c = config();
        QSignalSpy changed(c, &AppConfig::appSettingChanged);
        QSignalSpy brightness(c, &AppConfig::displayBrightnessChanged);
        c->setDisplayBrightness(0.1);
        c->setDisplayBrightness(0.1);
        QCOMPARE(brightness.count(), 2);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0), QVariantList({"display_brightness", "0.10"}));

        changed.clear();
        c->setAppSetting("anything", "same");
        c->setAppSetting("anything", "same");
        QCOMPARE(changed.count(), 2);

        c->setAppearanceMode("light");
        QSignalSpy appearance(c, &AppConfig::appearanceModeChanged);
        changed.clear();
        c->setAppearanceMode(" LIGHT ");
        QCOMPARE(appearance.count(), 0);
        QCOMPARE(changed.count(), 0);
        c->setAppearanceMode("dark");
        QCOMPARE(appearance.count(), 1);

        c->setVideoRendererBackend("native");
        QSignalSpy renderer(c, &AppConfig::videoRendererBackendChanged);
        c->setVideoRendererBackend("anything else");
        QCOMPARE(renderer.count(), 0);
        QVERIFY(c->setProperty("videoRendererBackend", "opengl"));
        QCOMPARE(renderer.count(), 1);
        QCOMPARE(c->property("effectiveVideoRendererBackend").toString(), "opengl");

        QSignalSpy saturation(c, &AppConfig::displaySaturationChanged);
        QVERIFY(c->setProperty("displaySaturation", 0.5));
        QCOMPARE(saturation.count(), 1);
        QCOMPARE(stored("display_saturation"), "0.50");
    }

    void generalJitterSwitchesFollowTheMasterUntilWritten()
    {
        AppConfig *c = config();
        for (const char *key : {"coordinate_jitter_enabled", "delay_jitter_enabled"})
            removeStored(QLatin1String(key));
        c->setAntiDetectionEnabled(true);
        QVERIFY(c->getCoordinateJitterEnabled());
        QVERIFY(c->getDelayJitterEnabled());
        c->setAntiDetectionEnabled(false);
        QVERIFY(!c->getCoordinateJitterEnabled());

        c->setAppSetting("delay_jitter_enabled", QString());
        c->setAntiDetectionEnabled(true);
        QVERIFY(c->getDelayJitterEnabled());

        c->setCoordinateJitterEnabled(false);
        c->setAntiDetectionEnabled(true);
        QVERIFY(!c->getCoordinateJitterEnabled());
    }

    void disablingAntiDetectionKeepsAmountsAndGeneralSwitches()
    {
        AppConfig *c = config();
        c->setAntiDetectionEnabled(true);
        c->setKeymapCoordinateJitterEnabled(true);
        c->setKeymapDelayJitterEnabled(true);
        c->setMacroCoordinateJitterEnabled(true);
        c->setMacroDelayJitterEnabled(true);
        c->setGroupControlCoordinateJitterEnabled(true);
        c->setCoordinateJitterEnabled(true);
        c->setKeymapDelayJitterPercent(9);
        c->setGroupControlBaseDelayMs(120);

        QSignalSpy changed(c, &AppConfig::appSettingChanged);
        c->disableAntiDetectionSettings();
        QStringList keys;
        for (const QList<QVariant> &signal : changed) {
            keys << signal.at(0).toString();
            QCOMPARE(signal.at(1).toString(), "false");
        }
        QCOMPARE(keys, QStringList({"anti_detection_enabled", "keymap_coordinate_jitter_enabled",
                                    "keymap_delay_jitter_enabled", "macro_coordinate_jitter_enabled",
                                    "macro_delay_jitter_enabled", "group_control_coordinate_jitter_enabled"}));
        QVERIFY(!c->getAntiDetectionEnabled());
        QVERIFY(!c->getGroupControlCoordinateJitterEnabled());
        QCOMPARE(c->getKeymapDelayJitterPercent(), 9);
        QCOMPARE(c->getGroupControlBaseDelayMs(), 120);
        QVERIFY(c->getCoordinateJitterEnabled());
    }

    void diagnosticsSwitchTakesEffectAtOnce()
    {
        config()->setDiagnosticLoggingEnabled(false);
        QCOMPARE(stored("diagnostic_logging_enabled"), "false");
        QVERIFY(!KorvanLogging::diagnosticsEnabled());
        config()->setDiagnosticLoggingEnabled(true);
        QVERIFY(KorvanLogging::diagnosticsEnabled());
    }

    void accessFromManyThreads()
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < 100; ++i) {
                    config()->setAppSetting("shared_key", QString::number(t));
                    config()->getDisplayBrightness();
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QVERIFY(QStringList({"0", "1", "2", "3"}).contains(stored("shared_key")));
    }
};

KORVAN_TEST_MAIN(TestAppConfigSettings)
#include "tst_appconfigsettings.moc"
