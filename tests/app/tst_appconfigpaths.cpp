#include "app/AppConfig.h"
#include "app/WebAddress.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

namespace {

AppConfig *config()
{
    return AppConfig::instance();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void forgetSetting(const char *key)
{
    QSettings store(QStringLiteral("Korvan-Veviv"), QStringLiteral("Application"));
    store.remove(QStringLiteral("app_settings/") + QLatin1String(key));
    store.sync();
}

struct Address
{
    const char *name;
    const char *variable;
    const char *setting;
    QString (AppConfig::*get)() const;
    void (AppConfig::*set)(const QString &);
};

const Address kAddresses[] = {
    {"api", "KORVAN_API_BASE_URL", "api_base_url", &AppConfig::getApiBaseUrl, &AppConfig::setApiBaseUrl},
    {"ws", "KORVAN_WS_BASE_URL", "ws_base_url", &AppConfig::getWsBaseUrl, &AppConfig::setWsBaseUrl},
    {"web", "KORVAN_WEB_BASE_URL", "web_base_url", &AppConfig::getWebBaseUrl, &AppConfig::setWebBaseUrl},
    {"community", "KORVAN_COMMUNITY_BASE_URL", "community_base_url", &AppConfig::getCommunityBaseUrl,
     &AppConfig::setCommunityBaseUrl},
    {"stun", "KORVAN_WEBRTC_STUN_URL", "webrtc_stun_url", &AppConfig::getWebRtcStunUrl, &AppConfig::setWebRtcStunUrl},
};

} // namespace

class TestAppConfigPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dataFolders()
    {
        config()->setDataRootPath("/srv/farm data");
        QCOMPARE(config()->getDataRootPath(), "/srv/farm data");
        QCOMPARE(config()->getVideoSavePath(), "/srv/farm data/Videos");
        QCOMPARE(config()->getScreenshotSavePath(), "/srv/farm data/Screenshots");
        QCOMPARE(config()->getKeyMappingSavePath(), "/srv/farm data/KeyMap");
        QCOMPARE(config()->getMacroSavePath(), "/srv/farm data/Macros");
        QCOMPARE(config()->getAutoJsSavePath(), "/srv/farm data/AutoJS");
        QCOMPARE(config()->getCommonPhraseSavePath(), "/srv/farm data/CommonPhrase");
        QCOMPARE(config()->getDeviceNicknameSavePath(), "/srv/farm data/DeviceNickname");
        QCOMPARE(config()->getDeviceGroupSavePath(), "/srv/farm data/DeviceGroup");
        QVERIFY(!QFileInfo::exists("/srv/farm data"));
    }

    void shippedPrograms()
    {
        const QString appFolder = QCoreApplication::applicationDirPath();
        QCOMPARE(AppConfig::adbPath(), appFolder + "/third_party/adb/linux/adb");
        QCOMPARE(AppConfig::adbPath(), AppConfig::adbPath());
        QCOMPARE(AppConfig::scrcpyServerPath(), appFolder + "/../Resources/third_party/scrcpy-server-v3.3.4");
        QCOMPARE(AppConfig::gamepadBridgePath("x86"),
                 appFolder + "/../Resources/third_party/korvan-gamepad-bridge/x86/korvan_gamepad_bridge");
        QCOMPARE(AppConfig::gamepadBridgePath("arm64-v8a"),
                 appFolder + "/../Resources/third_party/korvan-gamepad-bridge/arm64-v8a/korvan_gamepad_bridge");
    }

    // For every address: environment over setting over built-in default.
    void addressOverrides_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kAddresses)); ++i)
            QTest::newRow(kAddresses[i].name) << i;
    }
    void addressOverrides()
    {
        QFETCH(int, index);
        const Address &a = kAddresses[index];
        AppConfig *c = config();
        qunsetenv(a.variable);
        forgetSetting(a.setting);
        const QString builtIn = (c->*a.get)();
        QVERIFY(!builtIn.isEmpty());

        qputenv(a.variable, "   ");
        QCOMPARE((c->*a.get)(), builtIn);

        (c->*a.set)("  https://setting.test/base  ");
        QCOMPARE((c->*a.get)(), "https://setting.test/base");

        qputenv(a.variable, "http://127.0.0.1:8080/env ");
        QCOMPARE((c->*a.get)(), "http://127.0.0.1:8080/env");

        qunsetenv(a.variable);
        (c->*a.set)(QString());
        QCOMPARE((c->*a.get)(), QString());

        forgetSetting(a.setting);
        QCOMPARE((c->*a.get)(), builtIn);
    }

    void builtInDefaultsAreAbsoluteAddresses()
    {
        for (const Address &a : kAddresses) {
            qunsetenv(a.variable);
            forgetSetting(a.setting);
        }
        QVERIFY(config()->getApiBaseUrl().startsWith("https://"));
        QVERIFY(config()->getWsBaseUrl().startsWith("wss://"));
        QVERIFY(config()->getWebBaseUrl().startsWith("https://"));
        QVERIFY(config()->getCommunityBaseUrl().startsWith("https://"));
        QVERIFY(config()->getWebRtcStunUrl().startsWith("stun://"));
        QVERIFY(config()->getWebRtcStunUrl().endsWith(":3478"));
    }

    void environmentLabels()
    {
        forgetSetting("api_base_url");
        QCOMPARE(config()->buildMode(), "Release Build");
        QCOMPARE(config()->apiEnvironment(), "Production Server");
        qputenv("KORVAN_API_BASE_URL", "http://127.0.0.1:9000/api");
        QCOMPARE(config()->apiEnvironment(), "Development Server");
        qunsetenv("KORVAN_API_BASE_URL");
    }

    void localizedPages_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("expected");
        QTest::newRow("traditional chinese guide") << "https://web.test/" << "zh_TW" << "/guide/intro/"
                                                   << "https://web.test/zh-TW/guide/intro/";
        QTest::newRow("dash form of zh-tw") << "https://web.test" << "ZH-tw" << "pricing" << "https://web.test/zh-TW/pricing/";
        QTest::newRow("zh_Hant is simplified") << "https://web.test" << "zh_Hant" << "account" << "https://web.test/zh-CN/account/";
        QTest::newRow("korean") << "https://web.test///" << "ko_KR" << "pricing" << "https://web.test/ko/pricing/";
        QTest::newRow("portuguese falls back to english") << "https://web.test" << "pt_BR" << "changelog"
                                                          << "https://web.test/en/changelog/";
        QTest::newRow("thai") << "https://web.test" << " th_TH " << "remote/join" << "https://web.test/th/remote/join/";
        QTest::newRow("slashes around the route") << "https://web.test" << "en_US" << "///account///"
                                                  << "https://web.test/en/account/";
        QTest::newRow("empty base") << "" << "ja_JP" << "guide" << "/ja/guide/";
    }
    void localizedPages()
    {
        QFETCH(QString, base);
        QFETCH(QString, locale);
        QFETCH(QString, route);
        QFETCH(QString, expected);
        QCOMPARE(WebAddress::localizedUrl(base, locale, route).value_or("<rejected>"), expected);
    }

    void unsupportedRoutesGiveTheBareBase()
    {
        qunsetenv("KORVAN_WEB_BASE_URL");
        config()->setWebBaseUrl("https://web.test/");
        for (const char *route : {"help", "Guide", "guides", "remote"}) {
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("Unsupported localized KorvanWeb route: \"%1\"").arg(route)));
            QCOMPARE(config()->getLocalizedWebUrl("de_DE", route), "https://web.test/");
        }
        QCOMPARE(config()->getLocalizedWebUrl("ja_JP", "guide/setup"), "https://web.test/ja/guide/setup/");
    }

    void legacyData()
    {
        const QString legacy = AppConfig::legacyDataPath();
        QCOMPARE(legacy, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + "/KV");
        QTemporaryDir root;
        config()->setDataRootPath(root.path());
        forgetSetting("migration_notice_done");

        QVERIFY(!config()->hasLegacyDesktopPaths());
        QVERIFY(!config()->migrateLegacyData());

        writeFile(legacy + "/Macros/macro_index.json", "legacy index");
        writeFile(legacy + "/KeyMap/profiles/game.json", "legacy profile");
        writeFile(legacy + "/.DS_Store", "folder metadata");
        writeFile(legacy + "/Macros/.hidden", "hidden");
        writeFile(root.path() + "/Macros/macro_index.json", "current index");
        writeFile(root.path() + "/Macros/mine.json", "kept");
        QVERIFY(config()->hasLegacyDesktopPaths());

        QVERIFY(config()->migrateLegacyData());
        QCOMPARE(readFile(root.path() + "/Macros/macro_index.json"), "legacy index");
        QCOMPARE(readFile(root.path() + "/KeyMap/profiles/game.json"), "legacy profile");
        QCOMPARE(readFile(root.path() + "/Macros/mine.json"), "kept");
        QVERIFY(!QFileInfo::exists(root.path() + "/.DS_Store"));
        QVERIFY(!QFileInfo::exists(root.path() + "/Macros/.hidden"));
        QVERIFY(QFileInfo::exists(legacy + "/Macros/macro_index.json"));

        config()->setMigrationNoticeDone();
        QVERIFY(!config()->hasLegacyDesktopPaths());
        QVERIFY(config()->migrateLegacyData());
        QDir(legacy).removeRecursively();
    }

    void legacyCopyStopsAtAFailure()
    {
        const QString legacy = AppConfig::legacyDataPath();
        QTemporaryDir root;
        config()->setDataRootPath(root.path());
        writeFile(legacy + "/Screenshots/shot.jpg", "jpeg");
        // A file stands where the copy needs a folder.
        writeFile(root.path() + "/Screenshots", "in the way");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to copy: .*shot\\.jpg\" -> .*Screenshots/shot\\.jpg\"$"));
        QVERIFY(!config()->migrateLegacyData());
        QCOMPARE(readFile(root.path() + "/Screenshots"), "in the way");
        QDir(legacy).removeRecursively();
    }
};

KORVAN_TEST_MAIN(TestAppConfigPaths)
#include "tst_appconfigpaths.moc"
