// The profile, node schema and generation-context tools through the official
// MCP SDK client, on real profile files in a temporary data root.

#include "ZizoToolsFixture.h"

#include "automation/KorvanZizoProfileStore.h"
#include "support/KorvanGuiTestMain.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>

using namespace KorvanZizo;
using namespace McpDeviceTest;

namespace {

const QString kNotInside = QStringLiteral("Profile path is not inside Korvan profiles directory");

QJsonObject validProfile(const QString &name)
{
    return waitingProfile(name, {}, 100);
}

void touch(const QString &path, const QDateTime &when)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

class TestMcpZizoProfiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listProfiles()
    {
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({}, 0));
        QCOMPARE(farm.client.structured("zizo.profile.list"),
                 (QJsonObject{{"success", true}, {"profilesDirectory", farm.profilesFolder()}, {"profiles", QJsonArray()}}));
        QVERIFY(!QFileInfo::exists(farm.profilesFolder()));

        const QDateTime base = QDateTime::currentDateTime().addSecs(-3600);
        const struct
        {
            const char *file;
            QByteArray content;
            int age;
        } files[] = {
            {"trimmed.json", R"({"name":"  X  "})", 5},
            {"a.b.json", R"({"name":7})", 1},
            {"P.JSON", R"({"name":""})", 3},
            {"broken.json", "{", 4},
            {"notes.txt", R"({"name":"notes"})", 0},
            {".hidden.json", R"({"name":"hidden"})", 0},
        };
        for (const auto &f : files)
            touch(farm.writeProfile(f.file, f.content), base.addSecs(-f.age));
        QDir().mkpath(farm.profilePath("sub"));
        QFile nested(farm.profilePath("sub/inner.json"));
        QVERIFY(nested.open(QIODevice::WriteOnly));
        QDir().mkpath(farm.profilePath("folder.json"));

        const QJsonArray profiles = farm.client.structured("zizo.profile.list").value("profiles").toArray();
        QStringList listed;
        for (const QJsonValue &entry : profiles) {
            const QJsonObject profile = entry.toObject();
            listed << profile.value("name").toString() + '=' + QFileInfo(profile.value("profilePath").toString()).fileName();
            QCOMPARE(QFileInfo(profile.value("profilePath").toString()).absolutePath(), farm.profilesFolder());
            const QString modified = profile.value("modifiedAt").toString();
            QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$)").match(modified).hasMatch(), qPrintable(modified));
        }
        QCOMPARE(listed, (QStringList{"a.b=a.b.json", "P=P.JSON", "broken=broken.json", "X=trimmed.json"}));
        QCOMPARE(profiles.at(0).toObject().value("modifiedAt").toString(),
                 base.addSecs(-1).toString("yyyy-MM-ddTHH:mm:ss.zzz"));
    }

    void getProfile()
    {
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({}, 0));
        // Stored as it is, even though it would not pass validation.
        const QByteArray stored = R"({"name":"raw","flows":"not an array","extra":{"kept":true}})";
        const QString raw = farm.writeProfile("raw.json", stored);
        farm.writeProfile("broken.json", QByteArray("{\"name\":"));
        QTemporaryDir outside;
        QFile::copy(raw, outside.filePath("raw.json"));
        QVERIFY(QFile::link(outside.filePath("raw.json"), farm.profilePath("outward.json")));
        QVERIFY(QFile::link(outside.path(), farm.profilePath("outdir")));
        QVERIFY(QFile::link(raw, farm.profilePath("inward.json")));
        const QString automation = QFileInfo(farm.profilesFolder()).absolutePath();
        QFile::copy(raw, automation + "/x.json");
        QDir().mkpath(automation + "/Profiles");
        QFile::copy(raw, automation + "/Profiles/x.json");

        const QJsonObject got = farm.client.structured("zizo.profile.get", {{"profilePath", " " + raw + " "}});
        QCOMPARE(got, (QJsonObject{{"success", true}, {"profilePath", raw}, {"profile", parsedJson(QString::fromUtf8(stored))}}));
        QCOMPARE(farm.client.structured("zizo.profile.get", {{"profilePath", farm.profilesFolder() + "/sub/../raw.json"}})
                     .value("profilePath").toString(), raw);
        QCOMPARE(farm.client.structured("zizo.profile.get", {{"profilePath", farm.profilePath("inward.json")}})
                     .value("profile").toObject().value("name").toString(), QStringLiteral("raw"));

        const struct
        {
            QJsonValue path;
            QString error;
        } refusals[] = {
            {"", "profilePath is required"},
            {"   ", "profilePath is required"},
            {7, "profilePath is required"},
            {farm.profilesFolder() + "/../x.json", kNotInside},
            {automation + "/Profiles/x.json", kNotInside},
            {farm.profilePath("outward.json"), kNotInside},
            {farm.profilePath("outdir/raw.json"), kNotInside},
            {outside.filePath("raw.json"), kNotInside},
        };
        for (const auto &r : refusals) {
            const QJsonObject answer = farm.client.call("zizo.profile.get", {{"profilePath", r.path}});
            QVERIFY2(errorText(answer) == r.error, qPrintable(r.path.toString() + " -> " + errorText(answer)));
        }
        // The reader's failures reach the client without the path.
        const QJsonObject invalid = farm.client.call("zizo.profile.get", {{"profilePath", farm.profilePath("broken.json")}});
        QVERIFY2(errorText(invalid).startsWith("Invalid JSON: "), qPrintable(errorText(invalid)));
        QCOMPARE(invalid.value("structuredContent").toObject().keys(), (QStringList{"errorMessage", "success"}));
        QVERIFY(errorText(farm.client.call("zizo.profile.get", {{"profilePath", farm.profilesFolder()}}))
                    .startsWith("Failed to open JSON file: "));
    }

    void validateProfile()
    {
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({}, 0));
        for (const QJsonValue &notAnObject : {QJsonValue(QJsonArray{1}), QJsonValue("text"), QJsonValue(QJsonValue::Null)}) {
            const QJsonObject answer = farm.client.call("zizo.profile.validate", {{"profile", notAnObject}});
            QCOMPARE(answer.value("structuredContent").toObject(),
                     parsedJson(R"({"success":false,"errorMessage":"profile object is required"})"));
        }
        QCOMPARE(errorText(farm.client.call("zizo.profile.validate", {})), QStringLiteral("profile object is required"));

        const QJsonObject noFlows = farm.client.call("zizo.profile.validate", {{"profile", QJsonObject{{"name", "x"}}}})
                                        .value("structuredContent").toObject();
        QCOMPARE(noFlows.value("errorMessage").toString(),
                 QStringLiteral("profile.flows is invalid: Profile must contain a flows array"));
        QCOMPARE(noFlows.value("validationErrors").toArray().at(0).toObject().value("fieldPath").toString(),
                 QStringLiteral("profile.flows"));

        QJsonObject badName = validProfile("two words");
        const QJsonObject named = farm.client.call("zizo.profile.validate", {{"profile", badName}}).value("structuredContent").toObject();
        QCOMPARE(named.value("success").toBool(true), false);
        QCOMPARE(named.value("validationErrors").toArray().at(0).toObject().value("fieldPath").toString(), QStringLiteral("profile.name"));

        QCOMPARE(farm.client.structured("zizo.profile.validate", {{"profile", validProfile("daily")}}),
                 parsedJson(R"({"success":true,"errorMessage":""})"));
    }

    void saveProfile()
    {
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({}, 0));
        QSignalSpy saved(&fixture.server, &KorvanMCPServer::profileSavedByMcp);

        // A failed validation leaves nothing behind, not even the folder.
        QJsonObject noFlows = validProfile("daily");
        noFlows.remove("flows");
        const QJsonObject refused = farm.client.call("zizo.profile.save", {{"profile", noFlows}}).value("structuredContent").toObject();
        QVERIFY(refused.value("validationErrors").isArray());
        QVERIFY(!QFileInfo::exists(farm.profilesFolder()));

        // A new profile without an id comes back with the one the store gave it.
        const QJsonObject first = farm.client.structured("zizo.profile.save", {{"profile", validProfile("daily")}});
        QCOMPARE(first.value("profilePath").toString(), farm.profilePath("daily.json"));
        QVERIFY(first.value("profile").toObject().value("id").toString().startsWith("profile_"));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.at(0).at(0).toString(), farm.profilePath("daily.json"));

        farm.writeProfile("shout.json", validProfile("SHOUT"));
        QCOMPARE(errorText(farm.client.call("zizo.profile.save", {{"profile", validProfile("shout")}})),
                 QStringLiteral("Profile already exists: shout. Pass profilePath to update the existing profile."));
        farm.writeProfile("weekly.json", validProfile("Other"));
        QCOMPARE(farm.client.structured("zizo.profile.save", {{"profileName", " weekly "}, {"profile", validProfile("ignored")}})
                     .value("profilePath").toString(),
                 farm.profilePath("weekly_2.json"));
        QCOMPARE(KorvanZizoProfileStore::loadZizoFromFile(farm.profilePath("weekly_2.json")).profile.value("name").toString(),
                 QStringLiteral("weekly"));
        // An empty profile name takes the name given beside it.
        QCOMPARE(farm.client.structured("zizo.profile.save", {{"profileName", "fromName"}, {"profile", validProfile("")}})
                     .value("profile").toObject().value("name").toString(),
                 QStringLiteral("fromName"));

        const QString marked = QStringLiteral("cafe\u0301");
        const QJsonObject accented = farm.client.structured("zizo.profile.save", {{"profile", validProfile(marked)}});
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(marked.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
        QCOMPARE(accented.value("profilePath").toString(), farm.profilePath("cafe__" + digest + ".json"));
        QCOMPARE(accented.value("profile").toObject().value("name").toString(), marked);

        const struct
        {
            QJsonObject arguments;
            QString error;
        } refusals[] = {
            {{{"profile", QJsonArray()}}, "profile object is required"},
            {{{"profile", validProfile("")}}, "profileName or profile.name is required for a new profile"},
            {{{"profileName", "two words"}, {"profile", validProfile("")}}, "Name can only contain letters, numbers, _ or -."},
            {{{"profilePath", farm.profilePath("x.txt")}, {"profile", validProfile("x")}}, "Profile path must end with .json"},
            {{{"profilePath", farm.profilesFolder() + "/../x.txt"}, {"profile", validProfile("x")}}, kNotInside},
            {{{"profilePath", farm.profilesFolder() + "/../x.json"}, {"profile", validProfile("x")}}, kNotInside},
        };
        for (const auto &r : refusals)
            QCOMPARE(errorText(farm.client.call("zizo.profile.save", r.arguments)), r.error);

        // Updating a named file needs overwrite once it exists.
        const QString daily = farm.profilePath("daily.json");
        const QJsonObject kept = farm.client.call("zizo.profile.save", {{"profilePath", daily}, {"profile", validProfile("changed")}})
                                     .value("structuredContent").toObject();
        QCOMPARE(kept, (QJsonObject{{"success", false}, {"profilePath", daily},
                                    {"errorMessage", "Profile already exists. Pass overwrite=true when updating profilePath."}}));
        QCOMPARE(farm.client.call("zizo.profile.save", {{"profilePath", daily}, {"overwrite", "true"}, {"profile", validProfile("changed")}})
                     .value("isError").toBool(), true);
        saved.clear();
        const QJsonObject replaced = farm.client.structured(
            "zizo.profile.save", {{"profilePath", farm.profilesFolder() + "/./daily.json"}, {"overwrite", true}, {"profileName", "x"},
                                  {"profile", validProfile("changed")}});
        QCOMPARE(replaced.value("profilePath").toString(), daily);
        QCOMPARE(replaced.value("profile").toObject().value("name").toString(), QStringLiteral("changed"));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.at(0).at(0).toString(), daily);
        // A new file at a named path needs no overwrite; capitals in the suffix are fine.
        QVERIFY(farm.client.structured("zizo.profile.save", {{"profilePath", farm.profilePath("Upper.JSON")}, {"profile", validProfile("u")}})
                    .value("success").toBool());

        // Links inside the folder must not lead writes out of it.
        QTemporaryDir outside;
        QVERIFY(QFile::link(outside.path(), farm.profilePath("outdir")));
        QFile::copy(daily, outside.filePath("target.json"));
        QVERIFY(QFile::link(outside.filePath("target.json"), farm.profilePath("outward.json")));
        for (const QString &path : {farm.profilePath("outdir/new.json"), farm.profilePath("outward.json")}) {
            QCOMPARE(errorText(farm.client.call("zizo.profile.save", {{"profilePath", path}, {"overwrite", true}, {"profile", validProfile("x")}})),
                     kNotInside);
        }
        QCOMPARE(QDir(outside.path()).entryList(QDir::Files), QStringList{"target.json"});
    }

    void schemaAndGenerationContext()
    {
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({}, 0));
        const QJsonObject schema = farm.client.structured("zizo.profile.get_node_schema").value("schema").toObject();
        QCOMPARE(schema.value("schemaVersion").toString(), QStringLiteral("2026-06-11"));
        QCOMPARE(schema.value("profileVersion").toInt(), 2);
        QCOMPARE(schema.value("transitionSemanticsVersion").toInt(), 2);
        QVERIFY(schema.value("nodeTypes").toArray().size() > 50);

        AppConfig::instance()->setLocale("fr_CA");
        const QJsonObject context = farm.client.structured("zizo.profile.get_generation_context");
        QCOMPARE(context.size(), 11);
        QCOMPARE(context.value("workflow").toArray().size(), 12);
        QCOMPARE(context.value("workflow").toArray().at(11).toString(), QStringLiteral("Call zizo.profile.validate before zizo.profile.save."));
        const QJsonObject runtime = context.value("runtimeTargetPolicy").toObject();
        QCOMPARE(runtime.value("zizoOnboard").toObject().value("recognizedPhrases").toArray().size(), 7);
        QCOMPARE(runtime.value("zizoOnboard").toObject().value("recognizedPhrases").toArray().at(2).toString(),
                 QStringLiteral("手机本机运行"));
        QCOMPARE(runtime.value("contractRuntimeKeys").toObject(), parsedJson(R"({"desktop":"desktop","androidAgent":"android"})"));
        QCOMPARE(context.value("displayLanguage").toObject(), parsedJson(R"({"locale":"fr_CA","source":"AppConfig.getLocale"})"));
        const QJsonObject defaults = context.value("profileDefaults").toObject();
        QCOMPARE(defaults.value("settings").toObject(), KorvanZizoProfileStore::defaultProfileSettings());
        QCOMPARE(defaults.value("settings").toObject().value("defaultNodeDelayMs").toInt(), 500);
        QCOMPARE(context.value("machineFieldPolicy").toObject().value("fields").toArray().size(), 10);

        AppConfig::instance()->setLocale("de_DE");
        QCOMPARE(farm.client.structured("zizo.profile.get_generation_context").value("displayLanguage").toObject().value("locale").toString(),
                 QStringLiteral("de_DE"));
    }
};

KORVAN_GUI_TEST_MAIN(TestMcpZizoProfiles)
#include "tst_mcpzizoprofiles.moc"
