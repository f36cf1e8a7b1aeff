#include "AccountTestEnvironment.h"
#include "account/ScriptCommunity.h"
#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "keymapping/KeyMappingProfileManager.h"
#include "macro/AutoJsScriptStore.h"
#include "macro/MacroManager.h"
#include "macro/MacroProfile.h"
#include "qml/CommunityStores.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

namespace {

constexpr char kEmail[] = "stores@example.com";
constexpr char kPassword[] = "pw-stores-1";

QJsonObject tapMacro()
{
    return QJsonObject{{"id", "macro_x"},
                       {"name", "Daily_login"},
                       {"repeatEnabled", true},
                       {"repeatIntervalMs", 250},
                       {"repeatCount", 3},
                       {"events", QJsonArray{QJsonObject{{"type", "touch"}, {"time", 0}, {"x", 0.5}, {"y", 0.25}}}}};
}

} // namespace

// Macros and scripts going to and from the community through the library
// and the script folder, against the stand-in service.
class CommunityStoresTest : public QObject
{
    Q_OBJECT

    AccountTestEnvironment m_env;
    FakeWebService &m_service = m_env.service;
    QTemporaryDir m_dataRoot;
    std::unique_ptr<KeyMappingProfileManager> m_keyMaps;
    std::unique_ptr<MacroManager> m_macros;
    ScriptCommunity m_community;

    bool download(const QString &kind, const QString &id, QString *savedName)
    {
        QSignalSpy finished(&m_community, &ScriptCommunity::downloadItemFinished);
        m_community.downloadItem_async(kind, id);
        if (finished.isEmpty() && !finished.wait(5000))
            return false;
        *savedName = finished.first().at(4).toString();
        return finished.first().at(0).toBool();
    }

    bool share(const QString &kind, const QString &name)
    {
        QSignalSpy finished(&m_community, &ScriptCommunity::shareItemFinished);
        m_community.shareItem_async(kind, name);
        if (finished.isEmpty() && !finished.wait(5000))
            return false;
        return finished.first().at(0).toBool();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!KeyringSession::available())
            QSKIP("dbus-daemon or gnome-keyring-daemon is not installed");
        const QString error = m_env.start(QLatin1String(kEmail), QLatin1String(kPassword));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(m_dataRoot.isValid());
        AppConfig::instance()->setDataRootPath(m_dataRoot.path());
        m_keyMaps = std::make_unique<KeyMappingProfileManager>(m_dataRoot.filePath("KeyMap"));
        m_macros = std::make_unique<MacroManager>(m_dataRoot.filePath("Macros"), m_keyMaps.get());
        KorvanQml::installCommunityStores(&m_community, m_macros.get(), &AutoJsScriptStore::instance());
        m_service.addCommunityItem({"macro-1", "macro", "Daily_login", tapMacro(), "x"});
        m_service.addCommunityItem({"macro-2", "macro", "Broken", QJsonObject{{"steps", QJsonArray{}}}, "x"});
        m_service.addCommunityItem({"script-1", "script", "../../farm.js", QStringLiteral("toast('hi');"), "x"});
        QVERIFY(AccountTestEnvironment::signIn(QLatin1String(kEmail), QLatin1String(kPassword)));
    }

    void cleanupTestCase() { UserSession::instance()->signOut(); }

    void bothKindsAreAvailable()
    {
        QVERIFY(m_community.isKindAvailable(QStringLiteral("macro")));
        QVERIFY(m_community.isKindAvailable(QStringLiteral("script")));
    }

    // A downloaded macro takes a free name and keeps its events and repeat;
    // sharing it back sends the same profile.
    void aMacroRoundTrips()
    {
        QVERIFY(m_macros->addProfile(QStringLiteral("Daily_login")));
        QString saved;
        QVERIFY(download(QStringLiteral("macro"), QStringLiteral("macro-1"), &saved));
        QCOMPARE(saved, QStringLiteral("Daily_login (1)"));
        const MacroProfile *profile = m_macros->getProfile(saved);
        QVERIFY(profile);
        QCOMPARE(profile->eventList().size(), 1);
        QCOMPARE(profile->eventList().first().value("x").toDouble(), 0.5);
        QCOMPARE(profile->repeatCount(), 3);

        QVERIFY(share(QStringLiteral("macro"), saved));
        const FakeWebService::CommunityItem shared = m_service.communityItems().last();
        QCOMPARE(shared.kind, QStringLiteral("macro"));
        const QJsonObject content = shared.content.toObject();
        QCOMPARE(content.value("name").toString(), saved);
        QCOMPARE(content.value("events").toArray().size(), 1);
        QCOMPARE(content.value("repeatIntervalMs").toInt(), 250);
    }

    void whatIsNotAMacroOrALocalItemIsRefused()
    {
        const QStringList before = m_macros->profileNames();
        QString saved;
        QVERIFY(!download(QStringLiteral("macro"), QStringLiteral("macro-2"), &saved));
        QCOMPARE(m_macros->profileNames(), before);
        const qsizetype items = m_service.communityItems().size();
        QVERIFY(!share(QStringLiteral("macro"), QStringLiteral("No such macro")));
        QVERIFY(!share(QStringLiteral("script"), QStringLiteral("no such script")));
        QCOMPARE(m_service.communityItems().size(), items);
    }

    // A script lands in the script folder under the last part of its name,
    // without a doubled extension, and is shared with its text.
    void aScriptRoundTrips()
    {
        QString saved;
        QVERIFY(download(QStringLiteral("script"), QStringLiteral("script-1"), &saved));
        QCOMPARE(saved, QStringLiteral("farm"));
        const QString path = AutoJsScriptStore::instance().scriptFilePath(saved);
        QVERIFY(path.startsWith(m_dataRoot.path()));
        QVERIFY(path.endsWith(QLatin1String("/farm.js")));
        QCOMPARE(AutoJsScriptStore::instance().readScript(saved), QStringLiteral("toast('hi');"));

        QVERIFY(share(QStringLiteral("script"), saved));
        const FakeWebService::CommunityItem shared = m_service.communityItems().last();
        QCOMPARE(shared.kind, QStringLiteral("script"));
        QCOMPARE(shared.content.toString(), QStringLiteral("toast('hi');"));
    }
};

KORVAN_TEST_MAIN(CommunityStoresTest)
#include "tst_communitystores.moc"
