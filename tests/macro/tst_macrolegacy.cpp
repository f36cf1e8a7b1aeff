#include "MacroTestSupport.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>

using namespace MacroTest;

namespace {

// Two profiles with the same valid id; "Walk" holds a number among its events;
// a blank key and a value that is not an object are not migrated.
const QByteArray kLegacy = QByteArrayLiteral(R"({
  "currentProfile": " Walk ",
  "profiles": {
    "Walk": {"id": "macro_0123abcd_4567_4abc_8def_0123456789ab", "repeatEnabled": true, "repeatCount": 4,
             "events": [{"kind": "key", "key": 65, "delayMs": 0}, 12, {"kind": "key", "key": 66, "delayMs": 30}]},
    "Farm": {"id": "macro_0123abcd_4567_4abc_8def_0123456789ab", "repeatIntervalMs": 250,
             "events": [{"kind": "mouse", "xRatio": 0.5}]},
    "  ": {"events": []},
    "Broken": 5
  }
})");

QStringList indexNames(const DataRoot &root)
{
    QStringList names;
    for (const QJsonValue &entry : readObject(root.index()).value("profiles").toArray())
        names << entry.toObject().value("name").toString() + u'=' + entry.toObject().value("file").toString();
    return names;
}

} // namespace

class TestMacroLegacy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void migratesLegacyFile()
    {
        DataRoot root;
        writeBytes(root.legacy(), kLegacy);
        auto library = root.open();

        // Files written at once, in key order, the legacy file untouched.
        QCOMPARE(readBytes(root.legacy()), kLegacy);
        QCOMPARE(indexNames(root), (QStringList{"Farm=Farm.json", "Walk=Walk.json"}));
        QCOMPARE(readObject(root.index()).value("currentProfile").toString(), QStringLiteral("Walk"));
        const QJsonObject walkFile = readObject(root.profile("Walk.json"));
        QCOMPARE(walkFile.value("events").toArray().size(), 3);
        QCOMPARE(walkFile.value("events").toArray().at(1).toInt(), 12);
        QCOMPARE(walkFile.value("repeatCount").toInt(), 4);
        QCOMPARE(readObject(root.profile("Farm.json")).value("id").toString(), kIdA);
        QVERIFY(readObject(root.profile("Walk.json")).value("id").toString() != kIdA);

        // In memory: a profile for every member, numbers skipped from events.
        QCOMPARE(library->profileNames(), (QStringList{"", "Broken", "Farm", "Walk"}));
        QCOMPARE(library->currentProfile(), library->getProfile("Walk"));
        QCOMPARE(library->getProfile("Walk")->eventCount(), 2);
        QVERIFY(library->getProfile("Walk")->repeatEnabled());
        QCOMPARE(library->getProfile("Farm")->id(), kIdA);
        QCOMPARE(library->getProfile("Farm")->repeatIntervalMs(), 250);

        DataRoot::settle(*library);
        QCOMPARE(readBytes(root.legacy()), kLegacy);
        // A blank name has no index entry; its file comes back under its own name.
        library.reset();
        library = root.open();
        QCOMPARE(library->profileNames(), (QStringList{"Broken", "Farm", "unnamed_macro", "Walk"}));
    }

    void unparsableIndexUsesLegacyFile()
    {
        DataRoot root;
        writeBytes(root.legacy(), kLegacy);
        writeBytes(root.index(), "{");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unreadable JSON document moved aside"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to parse macro index:"));
        auto library = root.open();
        QCOMPARE(indexNames(root), (QStringList{"Farm=Farm.json", "Walk=Walk.json"}));
        QVERIFY(library->hasProfile("Walk"));
    }

    // A profile of the legacy file that the library lost comes back once.
    void recoversMissingProfile()
    {
        DataRoot root;
        writeBytes(root.legacy(), kLegacy);
        writeBytes(root.index(), R"({"version":"2.0","currentProfile":"Farm","extra":1,)"
                                 R"("profiles":[{"name":"Farm","file":"Farm.json"}]})");
        writeBytes(root.profile("Farm.json"), R"({"events":[]})");
        auto library = root.open();
        QCOMPARE(library->profileNames(), (QStringList{"Farm", "Walk"}));
        QCOMPARE(library->getProfile("Walk")->eventCount(), 2);
        QCOMPARE(library->getProfile("Walk")->id(), kIdA);
        QCOMPARE(indexNames(root), (QStringList{"Farm=Farm.json", "Walk=Walk.json"}));
        QCOMPARE(readObject(root.index()).value("extra").toInt(), 1);
        QCOMPARE(readBytes(root.legacy()), kLegacy);
    }

    // A legacy name provided by an unlisted profile file is not restored.
    void unlistedFileProvidesLegacyName()
    {
        DataRoot root;
        writeBytes(root.legacy(), kLegacy);
        writeBytes(root.index(), R"({"profiles":[{"name":"Farm","file":"Farm.json"}]})");
        writeBytes(root.profile("Farm.json"), R"({"events":[]})");
        writeBytes(root.profile("Walk.json"), R"({"events":[{"kind":"key"}]})");
        auto library = root.open();
        QCOMPARE(library->getProfile("Walk")->eventCount(), 1);
        QCOMPARE(entries(root.profiles()), (QStringList{"Farm.json", "Walk.json"}));
    }

    // Once taken over, a removed macro stays removed.
    void removedMacroStaysRemoved()
    {
        DataRoot root;
        writeBytes(root.legacy(), kLegacy);
        {
            auto library = root.open();
            QVERIFY(library->removeProfile("Walk"));
        }
        auto library = root.open();
        QVERIFY(!library->hasProfile("Walk"));
        QVERIFY(library->hasProfile("Farm"));
        QVERIFY(!QFileInfo::exists(root.profile("Walk.json")));
        library.reset();
        library = root.open();
        QVERIFY(!library->hasProfile("Walk"));
    }

    // Migration never writes over a file it does not list.
    void migrationKeepsUnlistedFiles()
    {
        DataRoot root;
        writeBytes(root.legacy(), kLegacy);
        writeBytes(root.profile("Walk.json"), "keep me");
        auto library = root.open();
        QCOMPARE(readBytes(root.profile("Walk.json")), QByteArray("keep me"));
        QCOMPARE(indexNames(root), (QStringList{"Farm=Farm.json", "Walk=Walk_2.json"}));
        QCOMPARE(readObject(root.profile("Walk_2.json")).value("repeatCount").toInt(), 4);
    }

    void unreadableLegacyFile()
    {
        DataRoot root;
        writeBytes(root.legacy(), "[1, 2]");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to parse legacy macro config:"));
        auto library = root.open();
        QVERIFY(library->profileNames().isEmpty());
        QCOMPARE(readBytes(root.legacy()), QByteArray("[1, 2]"));
        QVERIFY(!QFileInfo::exists(root.index()));
    }
};

KORVAN_TEST_MAIN(TestMacroLegacy)
#include "tst_macrolegacy.moc"
