#include "AccountTestEnvironment.h"
#include "account/Authentication.h"
#include "account/ScriptCommunity.h"
#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "keymapping/KeyMappingProfileManager.h"
#include "platform/CredentialStore.h"
#include "support/KorvanTestMain.h"
#include "support/fake_web_service/FakeWebService.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

namespace {

constexpr char kEmail[] = "community@example.com";
constexpr char kPassword[] = "pw-community-1";

QJsonObject keyMap()
{
    return QJsonObject{{"baseScreenWidth", 1080}, {"baseScreenHeight", 2400}, {"mappings", QJsonArray{}}};
}

} // namespace

// The script community against the stand-in service.
class ScriptCommunityTest : public QObject
{
    Q_OBJECT

    AccountTestEnvironment m_env;
    FakeWebService &m_service = m_env.service;
    QTemporaryDir m_dataRoot;
    ScriptCommunity m_community;

    static void signIn() { QVERIFY(AccountTestEnvironment::signIn(QLatin1String(kEmail), QLatin1String(kPassword))); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!KeyringSession::available())
            QSKIP("dbus-daemon or gnome-keyring-daemon is not installed");
        const QString error = m_env.start(QLatin1String(kEmail), QLatin1String(kPassword));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(m_dataRoot.isValid());
        AppConfig::instance()->setDataRootPath(m_dataRoot.path());
        m_service.addCommunityItem({"map-1", "mapping", "Racing", keyMap(), "someone"});
        m_service.addCommunityItem({"macro-1", "macro", "Daily login", QJsonObject{{"steps", QJsonArray{}}}, "x"});
        m_service.addCommunityItem({"script-1", "script", "../../evil.js", QStringLiteral("toast('hi');"), "x"});
    }

    void cleanup() { UserSession::instance()->signOut(); }

    void listsItemsByKind()
    {
        QSignalSpy finished(&m_community, &ScriptCommunity::listItemsFinished);
        m_community.listItems_async(QStringLiteral("mapping"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().at(0).toBool(), true);
        const QVariantList items = finished.first().at(4).toList();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().toMap().value("name").toString(), QStringLiteral("Racing"));
    }

    void downloadedKeyMapTakesAFreeName()
    {
        KeyMappingProfileManager *profiles = KeyMappingProfileManager::instance();
        QVERIFY(profiles->addProfile(QStringLiteral("Racing")));
        QSignalSpy finished(&m_community, &ScriptCommunity::downloadItemFinished);
        m_community.downloadItem_async(QStringLiteral("mapping"), QStringLiteral("map-1"));
        QVERIFY(finished.wait(5000));
        QVERIFY2(finished.first().at(0).toBool(), qPrintable(finished.first().at(2).toString()));
        QCOMPARE(finished.first().at(4).toString(), QStringLiteral("Racing (1)"));
        QVERIFY(profiles->hasProfile(QStringLiteral("Racing (1)")));
        QVERIFY(profiles->hasProfile(QStringLiteral("Racing")));
    }

    // Until the macro and script stores register, their kinds say so.
    void kindsWithoutAStoreAreNotAvailable()
    {
        ScriptCommunity community;
        QVERIFY(!community.isKindAvailable(QStringLiteral("macro")));
        QSignalSpy finished(&community, &ScriptCommunity::downloadItemFinished);
        const qsizetype before = m_service.requests().size();
        community.downloadItem_async(QStringLiteral("macro"), QStringLiteral("macro-1"));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toBool(), false);
        QVERIFY(!finished.first().at(2).toString().isEmpty());
        QCOMPARE(m_service.requests().size(), before);
    }

    void scriptNameCannotLeaveItsFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("parent folders") << "../../evil.js" << "evil.js";
        QTest::newRow("absolute") << "/etc/passwd" << "passwd";
        QTest::newRow("backslashes") << "..\\..\\evil.js" << "evil.js";
        QTest::newRow("only dots") << ".." << "";
        QTest::newRow("plain") << "farm helper.js" << "farm helper.js";
    }
    void scriptNameCannotLeaveItsFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(ScriptCommunity::safeFileName(name), safe);
    }

    // The script store receives a name that stays inside its folder.
    void downloadedScriptIsSavedUnderASafeName()
    {
        ScriptCommunity community;
        QStringList saved;
        community.setStore(QStringLiteral("script"),
                           {[&saved](const QString &name, const QJsonValue &content) -> std::optional<QString> {
                                saved << name + u'=' + content.toString();
                                return name;
                            },
                            {}});
        QSignalSpy finished(&community, &ScriptCommunity::downloadItemFinished);
        community.downloadItem_async(QStringLiteral("script"), QStringLiteral("script-1"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().at(0).toBool(), true);
        QCOMPARE(saved, QStringList{QStringLiteral("evil.js=toast('hi');")});
    }

    void sharingNeedsASignIn()
    {
        const qsizetype before = m_service.requests().size();
        QSignalSpy finished(&m_community, &ScriptCommunity::shareItemFinished);
        m_community.shareItem_async(QStringLiteral("mapping"), QStringLiteral("Racing"));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toBool(), false);
        QCOMPARE(m_service.requests().size(), before);

        signIn();
        const qsizetype items = m_service.communityItems().size();
        m_community.shareItem_async(QStringLiteral("mapping"), QStringLiteral("Racing (1)"));
        QVERIFY(finished.wait(5000));
        QVERIFY2(finished.last().at(0).toBool(), qPrintable(finished.last().at(2).toString()));
        QCOMPARE(m_service.communityItems().size(), items + 1);
        const FakeWebService::CommunityItem shared = m_service.communityItems().last();
        QCOMPARE(shared.kind, QStringLiteral("mapping"));
        QCOMPARE(shared.author, QLatin1String(kEmail));
        QCOMPARE(shared.content.toObject().value("baseScreenWidth").toInt(), 1080);
    }
};

KORVAN_TEST_MAIN(ScriptCommunityTest)
#include "tst_scriptcommunity.moc"
