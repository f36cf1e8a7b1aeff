#include "KeyMappingFolderSupport.h"
#include "keymapping/KeyMappingFiles.h"
#include "keymapping/KeyMappingProfileManager.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

using namespace KeyMappingFolder;

namespace {

// A key-mapping folder in a temporary data root.
struct Folder
{
    QTemporaryDir root;
    QString path() const { return root.path() + QStringLiteral("/KeyMap"); }
    QString index() const { return path() + QStringLiteral("/keymapping_index.json"); }
    QString profiles() const { return path() + QStringLiteral("/profiles"); }
    QString profile(const QString &fileName) const { return profiles() + u'/' + fileName; }
    QString legacy() const { return path() + QStringLiteral("/keymappings.json"); }
};

QByteArray indexBytes(const QString &current, const QStringList &names)
{
    QByteArray list;
    for (qsizetype i = 0; i < names.size(); ++i)
        list += "        \"" + names[i].toUtf8() + '"' + (i + 1 < names.size() ? ",\n" : "\n");
    return "{\n    \"currentProfile\": \"" + current.toUtf8() + "\",\n    \"profiles\": ["
           + "\n" + list + "    ],\n    \"version\": \"2.0\"\n}\n";
}

QJsonObject profileObject(const QString &name, const QString &id = QString())
{
    QJsonObject object{{"version", "2.1"}, {"name", name}, {"baseScreenWidth", 1080},
                       {"baseScreenHeight", 2400},
                       {"layers", QJsonArray{QJsonObject{{"id", "layer-a"}, {"name", "layer-1"},
                                                         {"mappings", QJsonArray{QJsonObject{
                                                              {"keyCode", 65}, {"keyDisplay", "A"}, {"type", 0}}}}}}}};
    if (!id.isEmpty())
        object.insert("id", id);
    return object;
}

const QString kGoodId = QStringLiteral("keymapping_0123abcd_4567_4abc_8def_0123456789ab");

} // namespace

class TestKeyMappingFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileNames_data();
    void fileNames();
    void storedIds_data();
    void storedIds();
    void saveWritesIndexByteExact();
    void profileFileContent();
    void restartSeesEveryChange();
    void emptyIndexLoadsNothing();
    void recoversUnlistedProfiles();
    void missingListedFileKeptUntilNextSave();
    void unknownCurrentProfile();
    void replacesBadIds();
    void refusedAndCorruptProfileFiles();
    void flatFileWrittenBackLayered();
    void corruptIndexKeptAside();
    void profileFilesWithoutIndex();
    void namesSharingAFileName();
    void oneFailedWriteStopsNothing();
    void reloadReleasesOldProfilesSafely();
    void legacyMigration();
    void legacyMigratedOnce();
    void legacyNotMigrated_data();
    void legacyNotMigrated();
};

void TestKeyMappingFiles::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("padded") << " My Game " << "My_Game.json";
    QTest::newRow("reserved runs") << "a/b?c" << "a_b_c.json";
    QTest::newRow("colon and space") << " Race: Pro " << "Race__Pro.json";
    QTest::newRow("every reserved character") << "a\\/:*?\"<>|b" << "a_b.json";
    QTest::newRow("whitespace runs") << "a \t\n b" << "a_b.json";
    QTest::newRow("blank") << "  " << "unnamed-profile.json";
    QTest::newRow("empty") << "" << "unnamed-profile.json";
    QTest::newRow("parent folder") << "../../x" << ".._.._x.json";
    QTest::newRow("case kept") << "Racing" << "Racing.json";
    QTest::newRow("other scripts") << QString::fromUtf8("\xE9\x85\x8D\xE7\xBD\xAE (2)")
                                   << QString::fromUtf8("\xE9\x85\x8D\xE7\xBD\xAE_(2).json");
}

void TestKeyMappingFiles::fileNames()
{
    QFETCH(QString, name);
    QTEST(KeyMappingFiles::profileFileName(name), "fileName");
}

void TestKeyMappingFiles::storedIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("valid");
    QTest::newRow("good") << kGoodId << true;
    QTest::newRow("padded") << " " + kGoodId + " " << true;
    QTest::newRow("upper case") << kGoodId.toUpper().replace("KEYMAPPING", "keymapping") << false;
    QTest::newRow("no prefix") << kGoodId.mid(11) << false;
    QTest::newRow("hyphens") << QString(kGoodId).replace('_', '-').replace("keymapping-", "keymapping_") << false;
    QTest::newRow("not version 4") << QString(kGoodId).replace("_4abc_", "_1abc_") << false;
    QTest::newRow("new id") << KeyMappingProfile::newProfileId() << true;
}

void TestKeyMappingFiles::storedIds()
{
    QFETCH(QString, id);
    QTEST(KeyMappingFiles::isValidStoredProfileId(id), "valid");
}

void TestKeyMappingFiles::saveWritesIndexByteExact()
{
    Folder folder;
    KeyMappingProfileManager manager(folder.path());
    QVERIFY(manager.saveToFile());
    QCOMPARE(readBytes(folder.index()), indexBytes(QString(), {}));

    QVERIFY(manager.addProfile(QStringLiteral("Zeta")));
    QVERIFY(manager.addProfile(QStringLiteral("alpha")));
    QCOMPARE(readBytes(folder.index()), indexBytes(QString(), {"Zeta", "alpha"}));
    manager.setCurrentProfile(manager.getProfile(QStringLiteral("alpha")));
    QCOMPARE(readBytes(folder.index()), indexBytes("alpha", {"Zeta", "alpha"}));
    QCOMPARE(entries(folder.profiles()), (QStringList{"Zeta.json", "alpha.json"}));
    QCOMPARE(entries(folder.path()), (QStringList{"keymapping_index.json", "profiles"}));
}

void TestKeyMappingFiles::profileFileContent()
{
    Folder folder;
    KeyMappingProfileManager manager(folder.path());
    QVERIFY(manager.addProfile(QStringLiteral("Racing")));
    KeyMappingProfile *profile = manager.getProfile(QStringLiteral("Racing"));
    QVERIFY(profile->addMappingWithType(Qt::Key_W, 0, QStringLiteral("W"), MIT_TOUCH, {{"x", 0.5}}));

    const QByteArray bytes = readBytes(folder.profile("Racing.json"));
    const QJsonObject stored = QJsonDocument::fromJson(bytes).object();
    QCOMPARE(stored.keys(), (QStringList{"baseScreenHeight", "baseScreenWidth", "id", "layers", "name", "version"}));
    QCOMPARE(stored.value("version").toString(), QStringLiteral("2.1"));
    QCOMPARE(stored.value("id").toString(), profile->profileId());
    QCOMPARE(stored.value("baseScreenWidth").toInt(), -1);
    QCOMPARE(stored.value("baseScreenHeight").toInt(), -1);
    const QJsonObject layer = stored.value("layers").toArray().at(0).toObject();
    QCOMPARE(layer.keys(), (QStringList{"gamepadMappings", "id", "mappings", "mouseMappings", "name"}));
    QCOMPARE(layer.value("mappings").toArray().at(0).toObject(),
             QJsonObject::fromVariantMap(mappingItemToVariantMap(profile->layerList()[0].mappings[0])));
    // Indented by four spaces, keys in order, as the document writer lays them out.
    QCOMPARE(bytes, QJsonDocument(stored).toJson(QJsonDocument::Indented));
    QVERIFY(bytes.startsWith("{\n    \"baseScreenHeight\": -1,\n"));
}

void TestKeyMappingFiles::restartSeesEveryChange()
{
    Folder folder;
    {
        KeyMappingProfileManager manager(folder.path());
        QVERIFY(!manager.loadFromFile());
        QVERIFY(manager.addProfile(QStringLiteral("A")));
        QVERIFY(manager.addProfile(QStringLiteral("B")));
        QVERIFY(manager.copyProfile(QStringLiteral("A"), QStringLiteral("C")));
        QVERIFY(manager.renameProfile(QStringLiteral("B"), QStringLiteral("B2")));
        QVERIFY(manager.removeProfile(QStringLiteral("A")));
        manager.setCurrentProfile(manager.getProfile(QStringLiteral("C")));
        QVERIFY(manager.addCurrentLayer(QStringLiteral("boss"), 0));
        QVERIFY(manager.addCurrentKeyboardMapping(Qt::Key_Q, 0, QStringLiteral("Q"), MIT_SWIPE, {{"endX", 0.9}}));
        QVERIFY(manager.addCurrentGamepadMapping(GamepadInputStick, 0, QStringLiteral("LS"), MIT_STICK_MOVE, {}));
        KeyMappingProfile *b2 = manager.getProfile(QStringLiteral("B2"));
        b2->setBaseScreenSize(QSize(1080, 2340));
        QVERIFY(b2->addMouseMappingWithType(MouseButtonRight, QStringLiteral("Right"), MIT_TOUCH, {}));
    }
    KeyMappingProfileManager first(folder.path());
    QVERIFY(first.loadFromFile());
    KeyMappingProfileManager restarted(folder.path());
    QSignalSpy profiles(&restarted, &KeyMappingProfileManager::profilesChanged);
    QSignalSpy current(&restarted, &KeyMappingProfileManager::currentProfileChanged);
    QVERIFY(restarted.loadFromFile());
    QCOMPARE(profiles.count(), 1);
    QCOMPARE(current.count(), 1);
    QCOMPARE(restarted.profileNames(), (QStringList{"B2", "C"}));
    QCOMPARE(restarted.currentProfile()->name(), QStringLiteral("C"));
    QCOMPARE(restarted.currentLayers().size(), 2);
    QCOMPARE(restarted.currentEditingLayerIndex(), 0); // not stored
    const KeyMappingProfile *c = restarted.getProfile(QStringLiteral("C"));
    QCOMPARE(c->layerList(), first.getProfile(QStringLiteral("C"))->layerList());
    QCOMPARE(c->layerList()[1].mappings.size(), 1);
    QCOMPARE(c->layerList()[1].mappings[0].data.swipe().endX, 0.9);
    QCOMPARE(c->layerList()[1].gamepadMappings.size(), 1);
    QCOMPARE(c->profileId(), first.getProfile(QStringLiteral("C"))->profileId());
    const KeyMappingProfile *b2 = restarted.getProfile(QStringLiteral("B2"));
    QCOMPARE(b2->baseScreenSize(), QSize(1080, 2340));
    QCOMPARE(b2->layerList()[0].mouseMappings.size(), 1);
    QCOMPARE(entries(folder.profiles()), (QStringList{"B2.json", "C.json"}));
}

void TestKeyMappingFiles::emptyIndexLoadsNothing()
{
    Folder folder;
    writeBytes(folder.index(), indexBytes(QString(), {}));
    QDir().mkpath(folder.profiles());
    KeyMappingProfileManager manager(folder.path());
    QSignalSpy current(&manager, &KeyMappingProfileManager::currentProfileChanged);
    QVERIFY(manager.loadFromFile());
    QVERIFY(manager.profileNames().isEmpty());
    QVERIFY(!manager.currentProfile());
    QCOMPARE(current.count(), 0);
    QVERIFY(entries(folder.profiles()).isEmpty());
    QCOMPARE(readBytes(folder.index()), indexBytes(QString(), {}));
}

void TestKeyMappingFiles::recoversUnlistedProfiles()
{
    Folder folder;
    writeBytes(folder.index(), indexBytes("Listed", {"Listed"}));
    writeObject(folder.profile("Listed.json"), profileObject("Listed", kGoodId));
    writeObject(folder.profile("aaa.json"), profileObject("Found"));
    QJsonObject nameless = profileObject("x");
    nameless.remove("name");
    writeObject(folder.profile("Nameless.JSON"), nameless);
    writeBytes(folder.profile("notes.txt"), "not a profile");

    KeyMappingProfileManager manager(folder.path());
    QVERIFY(manager.loadFromFile());
    for (const char *name : {"Listed", "Found", "Nameless"})
        QVERIFY2(manager.getProfile(QString::fromLatin1(name)), name);
    QCOMPARE(manager.currentProfile()->name(), QStringLiteral("Listed"));
    // Unlisted profiles come after the listed ones, in file-name order.
    const QJsonArray listed = readObject(folder.index()).value("profiles").toArray();
    QCOMPARE(listed, (QJsonArray{"Listed", "Found", "Nameless"}));
    QVERIFY(QFileInfo::exists(folder.profile("Found.json")));
    QCOMPARE(manager.getProfile("Listed")->profileId(), kGoodId);
}

void TestKeyMappingFiles::missingListedFileKeptUntilNextSave()
{
    Folder folder;
    const QByteArray index = indexBytes("Gone", {"Gone", "Here"});
    writeBytes(folder.index(), index);
    writeObject(folder.profile("Here.json"), profileObject("Here", kGoodId));
    KeyMappingProfileManager manager(folder.path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Profile file missing: \".*/profiles/Gone.json\"$"));
    QVERIFY(manager.loadFromFile());
    QCOMPARE(manager.profileNames(), QStringList{"Here"});
    QCOMPARE(manager.currentProfile()->name(), QStringLiteral("Here"));
    QCOMPARE(readBytes(folder.index()), index);
    QVERIFY(manager.saveToFile());
    QCOMPARE(readBytes(folder.index()), indexBytes("Here", {"Here"}));
}

void TestKeyMappingFiles::unknownCurrentProfile()
{
    Folder folder;
    const QByteArray index = indexBytes("Nobody", {"B", "A"});
    writeBytes(folder.index(), index);
    writeObject(folder.profile("A.json"), profileObject("A", kGoodId));
    writeObject(folder.profile("B.json"),
                profileObject("B", QString(kGoodId).replace("0123456789ab", "0123456789ac")));
    KeyMappingProfileManager manager(folder.path());
    QVERIFY(manager.loadFromFile());
    QCOMPARE(manager.currentProfile()->name(), QStringLiteral("B"));
    QCOMPARE(readBytes(folder.index()), index);
}

void TestKeyMappingFiles::replacesBadIds()
{
    Folder folder;
    writeBytes(folder.index(), indexBytes("A", {"A", "B"}));
    writeObject(folder.profile("A.json"), profileObject("A", kGoodId.toUpper().replace("KEYMAPPING", "keymapping")));
    writeObject(folder.profile("B.json"), profileObject("B", kGoodId));
    KeyMappingProfileManager manager(folder.path());
    QVERIFY(manager.loadFromFile());
    const QString newId = manager.getProfile("A")->profileId();
    QVERIFY(KeyMappingFiles::isValidStoredProfileId(newId));
    QVERIFY(newId != kGoodId);
    QCOMPARE(readObject(folder.profile("A.json")).value("id").toString(), newId);
    QCOMPARE(readObject(folder.profile("B.json")).value("id").toString(), kGoodId);
}

void TestKeyMappingFiles::refusedAndCorruptProfileFiles()
{
    Folder folder;
    writeBytes(folder.index(), indexBytes("A", {"A", "Cast", "Broken"}));
    writeObject(folder.profile("A.json"), profileObject("A", kGoodId));
    const QJsonObject cast = parse(R"({"name":"Cast","mouseMappings":[{"type":20,"button":1}]})");
    writeObject(folder.profile("Cast.json"), cast);
    writeBytes(folder.profile("Broken.json"), "{ not json");

    KeyMappingProfileManager manager(folder.path());
    QTest::ignoreMessage(QtWarningMsg, "Rejecting key mapping profile: mouse-directed swipe only supports keyboard input");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unreadable JSON document moved aside: .*Broken.json"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to parse profile file: \".*/Broken.json\" \".+\"$"));
    QVERIFY(manager.loadFromFile());
    QCOMPARE(manager.profileNames(), QStringList{"A"});
    // The refused file stays as it was; the unparsable one is kept aside.
    QCOMPARE(readObject(folder.profile("Cast.json")), cast);
    const QStringList files = entries(folder.profiles());
    QCOMPARE(files.size(), 3);
    QVERIFY(files.contains("A.json") && files.contains("Cast.json"));
    QVERIFY(QRegularExpression("^Broken\\.json\\.corrupt-\\d{8}-\\d{6}$").match(files.filter("Broken").value(0)).hasMatch());
    QCOMPARE(readBytes(folder.profiles() + "/" + files.filter("Broken").value(0)), QByteArray("{ not json"));
}

void TestKeyMappingFiles::flatFileWrittenBackLayered()
{
    Folder folder;
    writeBytes(folder.index(), indexBytes("Flat", {"Flat"}));
    writeObject(folder.profile("Flat.json"), parse(R"({"id":"keymapping_0123abcd_4567_4abc_8def_0123456789ab","name":"Flat",
        "mappings":[{"keyCode":65,"keyDisplay":"A","type":0}],"mouseMappings":[{"button":2,"buttonDisplay":"Right","type":0}]})"));
    KeyMappingProfileManager manager(folder.path());
    QVERIFY(manager.loadFromFile());
    KeyMappingProfile *flat = manager.getProfile("Flat");
    QCOMPARE(flat->layerList().size(), 1);
    QCOMPARE(flat->layerList()[0].name, QStringLiteral("layer-1"));
    QCOMPARE(flat->baseScreenSize(), QSize(0, 0));
    QVERIFY(!readObject(folder.profile("Flat.json")).contains("layers"));
    QVERIFY(flat->removeMouseMapping(0));
    const QJsonObject written = readObject(folder.profile("Flat.json"));
    QCOMPARE(written.value("version").toString(), QStringLiteral("2.1"));
    QCOMPARE(written.value("layers").toArray().size(), 1);
    QVERIFY(!written.contains("mappings"));
}

void TestKeyMappingFiles::corruptIndexKeptAside()
{
    Folder folder;
    writeBytes(folder.index(), "{\"currentProfile\": \"A\", \"profiles\": [");
    writeObject(folder.profile("A.json"), profileObject("A", kGoodId));
    writeObject(folder.legacy(), parse(R"({"profiles":{"Old":[]}})"));

    KeyMappingProfileManager manager(folder.path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unreadable JSON document moved aside: .*keymapping_index.json"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to parse key mapping index file: \".+\"$"));
    QVERIFY(manager.loadFromFile());
    QCOMPARE(manager.profileNames(), QStringList{"A"}); // recovered, not migrated
    QCOMPARE(readBytes(folder.index()), indexBytes("A", {"A"}));
    const QStringList aside = entries(folder.path()).filter("corrupt");
    QCOMPARE(aside.size(), 1);
    QVERIFY(aside.first().startsWith("keymapping_index.json.corrupt-"));
    QCOMPARE(readBytes(folder.path() + "/" + aside.first()), QByteArray("{\"currentProfile\": \"A\", \"profiles\": ["));
    QVERIFY(!QFileInfo::exists(folder.profile("Old.json")));
}

void TestKeyMappingFiles::profileFilesWithoutIndex()
{
    // Profile files without an index are current data, never replaced by a
    // migration of the older single file.
    Folder folder;
    writeObject(folder.profile("A.json"), profileObject("A", kGoodId));
    writeObject(folder.legacy(), parse(R"({"currentProfile":"A","profiles":{"A":[],"Old":[]}})"));
    KeyMappingProfileManager manager(folder.path());
    QVERIFY(manager.loadFromFile());
    QCOMPARE(manager.profileNames(), QStringList{"A"});
    QCOMPARE(manager.getProfile("A")->layerList()[0].mappings.size(), 1);
    QCOMPARE(readBytes(folder.index()), indexBytes("A", {"A"}));
    const QJsonArray layers = readObject(folder.profile("A.json")).value("layers").toArray();
    QCOMPARE(layers.size(), 1);
    QCOMPARE(layers.at(0).toObject().value("mappings").toArray().size(), 1);
}

void TestKeyMappingFiles::namesSharingAFileName()
{
    Folder folder;
    writeBytes(folder.index(), indexBytes("", {}));
    writeObject(folder.profile("x.json"), profileObject("a b", kGoodId));
    const QJsonObject second = profileObject("a_b", kGoodId);
    writeObject(folder.profile("y.json"), second);
    for (int start = 0; start < 2; ++start) {
        KeyMappingProfileManager manager(folder.path());
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Skipping profile whose name or file is taken: \"a_b\" \".*/y.json\"$"));
        QVERIFY(manager.loadFromFile());
        QCOMPARE(manager.profileNames(), QStringList{"a b"});
        QCOMPARE(readObject(folder.profile("a_b.json")).value("name").toString(), QStringLiteral("a b"));
        QCOMPARE(readObject(folder.profile("y.json")), second);
    }

    KeyMappingProfileManager manager(folder.path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Skipping profile"));
    QVERIFY(manager.loadFromFile());
    // Validated names that would take an existing profile's file are refused.
    QVERIFY(manager.addProfile("other"));
    QTest::ignoreMessage(QtWarningMsg, "Profile file name already used by profile: \"a b\"");
    QVERIFY(!manager.addProfile("a_b"));
    QTest::ignoreMessage(QtWarningMsg, "Profile file name already used by profile: \"a b\"");
    QVERIFY(!manager.copyProfile("other", "a_b"));
    QTest::ignoreMessage(QtWarningMsg, "Profile file name already used by profile: \"a b\"");
    QVERIFY(!manager.renameProfile("other", "a_b"));
    QCOMPARE(readObject(folder.profile("a_b.json")).value("name").toString(), QStringLiteral("a b"));
    QVERIFY(QFileInfo::exists(folder.profile("other.json")));
    // Renaming onto its own file is fine, and keeps that one file.
    QVERIFY(manager.renameProfile("a b", "a_b"));
    QCOMPARE(readObject(folder.profile("a_b.json")).value("name").toString(), QStringLiteral("a_b"));
}

void TestKeyMappingFiles::oneFailedWriteStopsNothing()
{
    Folder folder;
    KeyMappingProfileManager manager(folder.path());
    QVERIFY(manager.addProfile("A"));
    QVERIFY(manager.addProfile("B"));
    QVERIFY(manager.addProfile("C"));
    // A folder in B's place: its file cannot be written.
    QVERIFY(QFile::remove(folder.profile("B.json")));
    QVERIFY(QDir().mkpath(folder.profile("B.json") + "/inside"));
    QVERIFY(QFile::remove(folder.profile("C.json")));
    QVERIFY(QFile::remove(folder.index()));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to write profile file: \".*/B.json\""));
    QVERIFY(!manager.saveToFile());
    QVERIFY(QFileInfo(folder.profile("C.json")).isFile());
    QCOMPARE(readBytes(folder.index()), indexBytes("", {"A", "B", "C"}));
}

void TestKeyMappingFiles::reloadReleasesOldProfilesSafely()
{
    Folder folder;
    KeyMappingProfileManager manager(folder.path());
    QVERIFY(manager.addProfile("A"));
    manager.setCurrentProfile(manager.getProfile("A"));
    QPointer<KeyMappingProfile> old = manager.currentProfile();
    const QByteArray stored = readBytes(folder.profile("A.json"));
    QSignalSpy currentMappings(&manager, &KeyMappingProfileManager::currentMappingsChanged);

    QVERIFY(manager.loadFromFile());
    QVERIFY(manager.currentProfile() != old);
    // Whoever still holds the old profile may use it until the event loop runs;
    // its changes reach neither its file nor the manager's signals.
    QVERIFY(old);
    const int afterLoad = currentMappings.count();
    QVERIFY(old->addMappingWithType(Qt::Key_A, 0, "A", MIT_TOUCH, {}));
    QCOMPARE(currentMappings.count(), afterLoad);
    QCOMPARE(readBytes(folder.profile("A.json")), stored);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!old);

    // A reload that finds nothing tells the interface the current profile is gone.
    QVERIFY(QFile::remove(folder.profile("A.json")));
    QSignalSpy current(&manager, &KeyMappingProfileManager::currentProfileChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Profile file missing: "));
    QVERIFY(manager.loadFromFile());
    QCOMPARE(current.count(), 1);
    QVERIFY(!manager.currentProfile());

    // The same for a removed profile.
    QVERIFY(manager.addProfile("B"));
    QPointer<KeyMappingProfile> removed = manager.getProfile("B");
    QVERIFY(manager.removeProfile("B"));
    QVERIFY(removed);
    QVERIFY(removed->addMappingWithType(Qt::Key_B, 0, "B", MIT_TOUCH, {}));
    QVERIFY(!QFileInfo::exists(folder.profile("B.json")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!removed);
}

void TestKeyMappingFiles::legacyMigration()
{
    Folder folder;
    const QByteArray legacy = QJsonDocument(parse(R"({
        "currentProfile": " B ",
        "profiles": {
            "B": {"mappings": [{"keyCode": 66, "keyDisplay": "B", "type": 0}, 5],
                  "mouseMappings": [{"button": 1, "buttonDisplay": "Left", "type": 4}],
                  "gamepadMappings": [{"inputType": 0, "button": 2, "type": 4},
                                      {"inputType": 0, "button": 3, "type": 0}],
                  "baseScreenWidth": 1080, "baseScreenHeight": 2400},
            "A": [{"keyCode": 65, "keyDisplay": "A", "type": 4}, {"keyCode": 66, "type": 0}],
            "  ": [],
            "C": "neither"
        }})")).toJson();
    writeBytes(folder.legacy(), legacy);
    KeyMappingProfileManager manager(folder.path());
    QSignalSpy profiles(&manager, &KeyMappingProfileManager::profilesChanged);
    QSignalSpy current(&manager, &KeyMappingProfileManager::currentProfileChanged);
    QTest::ignoreMessage(QtWarningMsg, "Removing keyboard mapping with unsupported type from layer 0 \"\" \"A\" 4");
    QTest::ignoreMessage(QtWarningMsg, "Removing mouse mapping with unsupported source from layer 0 \"\" \"Left\" 4");
    QVERIFY(manager.loadFromFile());
    QCOMPARE(profiles.count(), 1);
    QCOMPARE(current.count(), 1);

    QCOMPARE(manager.profileNames(), (QStringList{"A", "B", "C"}));
    QCOMPARE(manager.currentProfile()->name(), QStringLiteral("B"));
    const KeyMappingProfile *a = manager.getProfile("A");
    const KeyMappingProfile *b = manager.getProfile("B");
    QCOMPARE(a->layerList().size(), 1);
    QCOMPARE(a->layerList()[0].name, QStringLiteral("layer-1"));
    QCOMPARE(a->layerList()[0].mappings.size(), 1);
    QCOMPARE(a->baseScreenSize(), QSize(-1, -1));
    QCOMPARE(b->baseScreenSize(), QSize(1080, 2400));
    QCOMPARE(b->layerList()[0].mappings.size(), 1);
    QVERIFY(b->layerList()[0].mouseMappings.isEmpty());
    QCOMPARE(b->layerList()[0].gamepadMappings.size(), 1);
    QCOMPARE(b->layerList()[0].gamepadMappings[0].button, 3);

    QCOMPARE(readBytes(folder.index()), indexBytes("B", {"A", "B", "C"}));
    QCOMPARE(readObject(folder.profile("A.json")).value("baseScreenWidth").toInt(), -1);
    QSet<QString> ids;
    for (const QString name : {"A", "B", "C"}) {
        const QString id = readObject(folder.profile(name + ".json")).value("id").toString();
        QVERIFY(KeyMappingFiles::isValidStoredProfileId(id));
        ids.insert(id);
    }
    QCOMPARE(ids.size(), 3);
    QCOMPARE(readBytes(folder.legacy()), legacy);
}

void TestKeyMappingFiles::legacyMigratedOnce()
{
    Folder folder;
    writeObject(folder.legacy(), parse(R"({"currentProfile":"Z","profiles":{"X":[],"Z":[],"a b":[],"a_b":[]}})"));
    {
        KeyMappingProfileManager manager(folder.path());
        QTest::ignoreMessage(QtWarningMsg,
                             "Renaming migrated profile whose file name is taken: \"a_b\" -> \"a_b (1)\"");
        QVERIFY(manager.loadFromFile());
        QCOMPARE(manager.currentProfile()->name(), QStringLiteral("Z"));
        QCOMPARE(entries(folder.profiles()), (QStringList{"X.json", "Z.json", "a_b.json", "a_b_(1).json"}));
        QVERIFY(manager.removeProfile("X"));
    }
    writeObject(folder.legacy(), parse(R"({"currentProfile":"New","profiles":{"New":[]}})"));
    KeyMappingProfileManager restarted(folder.path());
    QVERIFY(restarted.loadFromFile());
    QCOMPARE(restarted.currentProfile()->name(), QStringLiteral("Z"));
    QVERIFY(!restarted.hasProfile("New"));
    QVERIFY(!restarted.hasProfile("X"));
}

void TestKeyMappingFiles::legacyNotMigrated_data()
{
    QTest::addColumn<QByteArray>("legacy");
    QTest::newRow("profiles as an array") << QByteArray(R"({"profiles":["A"]})");
    QTest::newRow("no profiles") << QByteArray(R"({"currentProfile":"A"})");
    QTest::newRow("not JSON") << QByteArray("{");
    QTest::newRow("an array") << QByteArray("[]");
}

void TestKeyMappingFiles::legacyNotMigrated()
{
    QFETCH(QByteArray, legacy);
    Folder folder;
    writeBytes(folder.legacy(), legacy);
    KeyMappingProfileManager manager(folder.path());
    QVERIFY(manager.addProfile("Kept"));
    QVERIFY(QFile::remove(folder.index()));
    QVERIFY(QFile::remove(folder.profile("Kept.json")));
    if (legacy == "{" || legacy == "[]")
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to parse legacy keymapping file: "));
    QVERIFY(!manager.loadFromFile());
    QCOMPARE(manager.profileNames(), QStringList{"Kept"});
    QCOMPARE(readBytes(folder.legacy()), legacy);
    QVERIFY(!QFileInfo::exists(folder.index()));
}

KORVAN_TEST_MAIN(TestKeyMappingFiles)
#include "tst_keymappingfiles.moc"
