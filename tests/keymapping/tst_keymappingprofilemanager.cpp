#include "KeyMappingFolderSupport.h"
#include "ProfileTestSupport.h"
#include "app/AppConfig.h"
#include "keymapping/KeyMappingFiles.h"
#include "keymapping/KeyMappingNames.h"
#include "keymapping/KeyMappingProfileManager.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <functional>
#include <utility>

using namespace KeyMappingFolder;

namespace {

const char kNameRule[] = "\"Name can only contain letters, numbers, _ or -.\"";

struct Store
{
    QTemporaryDir root;
    KeyMappingProfileManager manager{root.path() + QStringLiteral("/KeyMap")};
    QString index() const { return root.path() + QStringLiteral("/KeyMap/keymapping_index.json"); }
    QString profile(const QString &name) const
    {
        return root.path() + QStringLiteral("/KeyMap/profiles/") + KeyMappingFiles::profileFileName(name);
    }
    QString profilesFolder() const { return root.path() + QStringLiteral("/KeyMap/profiles"); }
    QStringList indexedNames() const
    {
        QStringList names;
        for (const QJsonValue &v : readObject(index()).value("profiles").toArray())
            names << v.toString();
        return names;
    }
    QString indexedCurrent() const { return readObject(index()).value("currentProfile").toString(); }
};

// Records the manager's signals in order.
struct ManagerLog
{
    explicit ManagerLog(KeyMappingProfileManager &manager)
    {
        auto record = [this](const char *name) { return [this, name] { events << QString::fromLatin1(name); }; };
        QObject::connect(&manager, &KeyMappingProfileManager::profilesChanged, &context, record("profiles"));
        QObject::connect(&manager, &KeyMappingProfileManager::currentProfileChanged, &context, record("current"));
        QObject::connect(&manager, &KeyMappingProfileManager::currentMappingsChanged, &context, record("mappings"));
        QObject::connect(&manager, &KeyMappingProfileManager::currentMouseMappingsChanged, &context, record("mouse"));
        QObject::connect(&manager, &KeyMappingProfileManager::currentGamepadMappingsChanged, &context, record("gamepad"));
        QObject::connect(&manager, &KeyMappingProfileManager::currentLayersChanged, &context, record("layers"));
        QObject::connect(&manager, &KeyMappingProfileManager::currentEditingLayerIndexChanged, &context,
                         record("editing"));
    }
    QStringList take() { return std::exchange(events, {}); }
    QStringList events;
    QObject context;
};

const QStringList kSwitchSignals{"current", "mappings", "mouse", "gamepad", "layers", "editing"};

QUrl writeImportFile(const QTemporaryDir &dir, const QString &fileName, const QByteArray &bytes)
{
    const QString path = dir.path() + QStringLiteral("/import/") + fileName;
    writeBytes(path, bytes);
    return QUrl::fromLocalFile(path);
}

QString errorCode(const QVariantMap &result)
{
    return result.value("error").toMap().value("code").toString();
}

const QByteArray kProfileJson = R"({"name":"Racing","id":"keymapping_0123abcd_4567_4abc_8def_0123456789ab",
    "baseScreenWidth":1080,"baseScreenHeight":2400,"version":"2.1",
    "layers":[{"name":"base","mappings":[{"keyCode":87,"keyDisplay":"W","type":0}]},{"name":"boss"}]})";

} // namespace

class TestKeyMappingProfileManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void singletonUsesSettingsFolder();
    void profileNamesInCollationOrder_data();
    void profileNamesInCollationOrder();
    void addProfile();
    void setCurrentProfile();
    void removeProfileChoosesSuccessor_data();
    void removeProfileChoosesSuccessor();
    void removeProfileRefusals();
    void removalFailureIsReported();
    void unwritableNewProfileIsNotAdded_data();
    void unwritableNewProfileIsNotAdded();
    void renameProfile();
    void renameFailures();
    void copyProfile();
    void copyRefusals();
    void facadeWithoutCurrentProfile();
    void facadeForwardsAndSaves();
    void typeAllowedQueries();
    void macroReferences();
    void importFreeNames_data();
    void importFreeNames();
    void importFromFile();
    void importTwiceBecomesCurrent();
    void importErrors_data();
    void importErrors();
    void importOddNamesStayInFolder();
    void importFromCommunity();
};

void TestKeyMappingProfileManager::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestKeyMappingProfileManager::singletonUsesSettingsFolder()
{
    KeyMappingProfileManager *manager = KeyMappingProfileManager::instance();
    QCOMPARE(KeyMappingProfileManager::instance(), manager);
    QCOMPARE(manager->getConfigFilePath(),
             AppConfig::instance()->getKeyMappingSavePath() + "/keymapping_index.json");
    QVERIFY(manager->addProfile("Single"));
    QVERIFY(QFileInfo::exists(AppConfig::instance()->getKeyMappingSavePath() + "/profiles/Single.json"));
    QVERIFY(manager->removeProfile("Single"));
}

// Numbers in names sort by their value and letters regardless of case, also
// where the locale's collator knows no numeric order (C, POSIX).
void TestKeyMappingProfileManager::profileNamesInCollationOrder_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("C.UTF-8") << QLocale(QStringLiteral("C.UTF-8"));
    QTest::newRow("POSIX") << QLocale(QStringLiteral("POSIX"));
}

void TestKeyMappingProfileManager::profileNamesInCollationOrder()
{
    QFETCH(QLocale, locale);
    const QLocale previous;
    QLocale::setDefault(locale);
    const auto restore = qScopeGuard([&previous] { QLocale::setDefault(previous); });
    Store store;
    const QStringList added{"b",    "A",     "Profile_10",   "Profile_2",   "apple",     "Banana",
                            "v1_9", "v1_10", "Profile_1_20", "Profile_1_3", "Profile_03"};
    for (const QString &name : added)
        QVERIFY(store.manager.addProfile(name));
    QCOMPARE(store.manager.profileNames(), (QStringList{"A", "apple", "b", "Banana", "Profile_1_3", "Profile_1_20",
                                                       "Profile_2", "Profile_03", "Profile_10", "v1_9", "v1_10"}));
    QCOMPARE(store.indexedNames(), added);
}

void TestKeyMappingProfileManager::addProfile()
{
    Store store;
    ManagerLog log(store.manager);
    QVERIFY(store.manager.addProfile("  Racing  "));
    QCOMPARE(log.take(), QStringList{"profiles"});
    QVERIFY(store.manager.hasProfile("Racing"));
    QVERIFY(!store.manager.currentProfile());
    QVERIFY(QFileInfo::exists(store.profile("Racing")));
    QCOMPARE(store.indexedNames(), QStringList{"Racing"});

    QTest::ignoreMessage(QtWarningMsg, "Profile already exists: \"Racing\"");
    QVERIFY(!store.manager.addProfile("Racing"));
    QVERIFY(store.manager.addProfile("racing"));
    QTest::ignoreMessage(QtWarningMsg, QByteArray("KeyMappingProfileManager::addProfile: ") + kNameRule);
    QVERIFY(!store.manager.addProfile("my profile"));
    QTest::ignoreMessage(QtWarningMsg, "Profile name cannot be empty");
    QVERIFY(!store.manager.addProfile("   "));
    QVERIFY(store.manager.addProfile(QString::fromUtf8("\xE9\x85\x8D\xE7\xBD\xAE_2-x")));
    QCOMPARE(store.manager.profileNames().size(), 3);
    QCOMPARE(log.take(), (QStringList{"profiles", "profiles"}));
    QVERIFY(!store.manager.hasProfile(" Racing"));
    QVERIFY(!store.manager.getProfile("RACING"));
}

void TestKeyMappingProfileManager::setCurrentProfile()
{
    Store store;
    QVERIFY(store.manager.addProfile("A"));
    QVERIFY(store.manager.addProfile("B"));
    ManagerLog log(store.manager);
    store.manager.setCurrentProfile(store.manager.getProfile("B"));
    QCOMPARE(log.take(), kSwitchSignals);
    QCOMPARE(store.indexedCurrent(), QStringLiteral("B"));

    // The same profile again: no signal and no write.
    QVERIFY(QFile::remove(store.index()));
    store.manager.setCurrentProfile(store.manager.getProfile("B"));
    QVERIFY(log.events.isEmpty());
    QVERIFY(!QFileInfo::exists(store.index()));

    // Changes of the current profile reach the manager's signals, others' do not.
    KeyMappingProfile *b = store.manager.getProfile("B");
    QVERIFY(b->addMapping(Qt::Key_A, 0, "A", 0.5, 0.5));
    QVERIFY(b->addLayer("two", 0));
    QCOMPARE(log.take(), (QStringList{"mappings", "mouse", "gamepad", "layers", "editing"}));
    QVERIFY(store.manager.getProfile("A")->addMapping(Qt::Key_A, 0, "A", 0.5, 0.5));
    QVERIFY(log.events.isEmpty());

    store.manager.setCurrentProfile(store.manager.getProfile("A"));
    log.take();
    QVERIFY(b->addMapping(Qt::Key_B, 0, "B", 0.5, 0.5));
    QVERIFY(log.events.isEmpty());
    store.manager.setCurrentProfile(nullptr);
    QCOMPARE(log.take(), kSwitchSignals);
    QCOMPARE(store.indexedCurrent(), QString());
}

void TestKeyMappingProfileManager::removeProfileChoosesSuccessor_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("successor");
    QTest::newRow("first of three") << QStringList{"A", "B", "C"} << "A" << "B";
    QTest::newRow("third of three") << QStringList{"A", "B", "C"} << "C" << "A";
    QTest::newRow("second of three") << QStringList{"A", "B", "C"} << "B" << "A";
    QTest::newRow("the only one") << QStringList{"A"} << "A" << "";
}

void TestKeyMappingProfileManager::removeProfileChoosesSuccessor()
{
    QFETCH(QStringList, names);
    QFETCH(QString, removed);
    QFETCH(QString, successor);
    Store store;
    for (const QString &name : names)
        QVERIFY(store.manager.addProfile(name));
    store.manager.setCurrentProfile(store.manager.getProfile(removed));
    ManagerLog log(store.manager);

    QVERIFY(store.manager.removeProfile(removed));
    QCOMPARE(log.take(), kSwitchSignals + QStringList{"profiles"});
    QCOMPARE(store.manager.currentProfile() ? store.manager.currentProfile()->name() : QString(), successor);
    QCOMPARE(store.indexedCurrent(), successor);
    QVERIFY(!QFileInfo::exists(store.profile(removed)));
    QVERIFY(!store.indexedNames().contains(removed));
    QCOMPARE(store.indexedNames().size(), names.size() - 1);
}

void TestKeyMappingProfileManager::removeProfileRefusals()
{
    Store store;
    QVERIFY(store.manager.addProfile("Racing"));
    QTest::ignoreMessage(QtWarningMsg, "Profile not found: \" Racing\"");
    QVERIFY(!store.manager.removeProfile(" Racing"));
    QVERIFY(store.manager.hasProfile("Racing"));

    // A profile whose file is already gone is still removed.
    QVERIFY(QFile::remove(store.profile("Racing")));
    QVERIFY(store.manager.removeProfile("Racing"));
    QVERIFY(store.indexedNames().isEmpty());
}

void TestKeyMappingProfileManager::removalFailureIsReported()
{
    Store store;
    QVERIFY(store.manager.addProfile("Stuck"));
    QVERIFY(store.manager.addProfile("Other"));
    store.manager.setCurrentProfile(store.manager.getProfile("Stuck"));
    // A non-empty folder in the file's place cannot be removed as a file.
    const QString path = store.profile("Stuck");
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkpath(path + "/inside"));
    ManagerLog log(store.manager);

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Failed to remove profile file: \".*/profiles/Stuck.json\"$"));
    QVERIFY(!store.manager.removeProfile("Stuck"));
    QVERIFY(store.manager.hasProfile("Stuck"));
    QCOMPARE(store.manager.currentProfile()->name(), QStringLiteral("Stuck"));
    QVERIFY(log.events.isEmpty());
    QCOMPARE(store.indexedNames(), (QStringList{"Stuck", "Other"}));
}

void TestKeyMappingProfileManager::unwritableNewProfileIsNotAdded_data()
{
    QTest::addColumn<bool>("copy");
    QTest::newRow("added") << false;
    QTest::newRow("copied") << true;
}

// A profile whose file cannot be written would be gone at the next start, so
// adding or copying it fails instead of reporting success.
void TestKeyMappingProfileManager::unwritableNewProfileIsNotAdded()
{
    QFETCH(bool, copy);
    Store store;
    QVERIFY(store.manager.addProfile("Source"));
    // A folder in the new file's place cannot be written as a file.
    QVERIFY(QDir().mkpath(store.profile("Blocked") + "/inside"));
    ManagerLog log(store.manager);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to write profile file: \".*/profiles/Blocked.json\""));
    QVERIFY(!(copy ? store.manager.copyProfile("Source", "Blocked") : store.manager.addProfile("Blocked")));
    QVERIFY(!store.manager.hasProfile("Blocked"));
    QCOMPARE(store.manager.profileNames(), QStringList{"Source"});
    QVERIFY(log.events.isEmpty());
    QCOMPARE(store.indexedNames(), QStringList{"Source"});
}

void TestKeyMappingProfileManager::renameProfile()
{
    Store store;
    QVERIFY(store.manager.addProfile("A"));
    QVERIFY(store.manager.addProfile("B"));
    store.manager.setCurrentProfile(store.manager.getProfile("A"));
    KeyMappingProfile *a = store.manager.getProfile("A");
    const QString id = a->profileId();
    ManagerLog log(store.manager);

    // Same name after trimming: true at once, nothing looked up or written.
    QVERIFY(QFile::remove(store.index()));
    QVERIFY(store.manager.renameProfile("A", "  A  "));
    QVERIFY(store.manager.renameProfile("Missing", "Missing "));
    QVERIFY(!QFileInfo::exists(store.index()));

    QVERIFY(store.manager.renameProfile(" A ", "Alpha"));
    QCOMPARE(log.take(), QStringList{"profiles"});
    QCOMPARE(store.manager.currentProfile(), a);
    QCOMPARE(a->name(), QStringLiteral("Alpha"));
    QCOMPARE(a->profileId(), id);
    QVERIFY(!QFileInfo::exists(store.profile("A")));
    QCOMPARE(readObject(store.profile("Alpha")).value("name").toString(), QStringLiteral("Alpha"));
    QCOMPARE(store.indexedNames(), (QStringList{"Alpha", "B"}));
    QCOMPARE(store.indexedCurrent(), QStringLiteral("Alpha"));

    QTest::ignoreMessage(QtWarningMsg, "renameProfile: new name cannot be empty");
    QVERIFY(!store.manager.renameProfile("Alpha", " "));
    QTest::ignoreMessage(QtWarningMsg, QByteArray("KeyMappingProfileManager::renameProfile: ") + kNameRule);
    QVERIFY(!store.manager.renameProfile("Alpha", "a:b"));
    QTest::ignoreMessage(QtWarningMsg, "renameProfile: name already exists: \"B\"");
    QVERIFY(!store.manager.renameProfile("Alpha", "B"));
    QTest::ignoreMessage(QtWarningMsg, "renameProfile: profile not found: \"Nobody\"");
    QVERIFY(!store.manager.renameProfile("Nobody", "Somebody"));
    QVERIFY(log.events.isEmpty());
}

void TestKeyMappingProfileManager::renameFailures()
{
    Store store;
    QVERIFY(store.manager.addProfile("A"));
    // A non-empty folder where the renamed file would go.
    QVERIFY(QDir().mkpath(store.profile("New") + "/inside"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to write profile file: \".*/New.json\""));
    QTest::ignoreMessage(QtWarningMsg, "renameProfile: failed to save renamed profile: \"New\"");
    QVERIFY(!store.manager.renameProfile("A", "New"));
    QVERIFY(store.manager.hasProfile("A"));
    QVERIFY(QFileInfo(store.profile("A")).isFile());
    QCOMPARE(store.indexedNames(), QStringList{"A"});
}

void TestKeyMappingProfileManager::copyProfile()
{
    Store store;
    QVERIFY(store.manager.addProfile("Source"));
    KeyMappingProfile *source = store.manager.getProfile("Source");
    source->setBaseScreenSize(QSize(720, 1600));
    QVERIFY(source->addLayer("two", 0));
    QVERIFY(source->addLayer("three", 0));
    source->layerList()[0].mappings = {keyItem(Qt::Key_F, MIT_SWITCH_LAYER), keyItem(Qt::Key_A)};
    source->layerList()[0].mappings[1].zizoProfileId = "z1";
    source->layerList()[2].mouseMappings = {mouseItem(1)};
    source->layerList()[1].gamepadMappings = {padItem(GamepadInputButton, 3)};
    source->cycleActiveLayer();
    ManagerLog log(store.manager);

    QVERIFY(store.manager.copyProfile(" Source ", " Copy "));
    QCOMPARE(log.take(), QStringList{"profiles"});
    const KeyMappingProfile *copy = store.manager.getProfile("Copy");
    QVERIFY(copy);
    QVERIFY(copy->profileId() != source->profileId());
    QVERIFY(KeyMappingFiles::isValidStoredProfileId(copy->profileId()));
    QCOMPARE(copy->baseScreenSize(), QSize(720, 1600));
    QCOMPARE(copy->activeLayerIndex(), 0);
    QCOMPARE(copy->editingLayerIndex(), 0);
    QCOMPARE(copy->layerList().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const KeyMappingLayer &from = source->layerList()[i];
        KeyMappingLayer to = copy->layerList()[i];
        QCOMPARE(to.name, from.name);
        QVERIFY(to.id != from.id);
        // Every field but the ids is kept, the Zizo reference and Switch Layer included.
        QCOMPARE(to.mappings.size(), from.mappings.size());
        for (qsizetype j = 0; j < to.mappings.size(); ++j) {
            QVERIFY(to.mappings[j].id != from.mappings[j].id);
            to.mappings[j].id = from.mappings[j].id;
        }
        for (qsizetype j = 0; j < to.mouseMappings.size(); ++j)
            to.mouseMappings[j].id = from.mouseMappings.value(j).id;
        for (qsizetype j = 0; j < to.gamepadMappings.size(); ++j)
            to.gamepadMappings[j].id = from.gamepadMappings.value(j).id;
        to.id = from.id;
        QCOMPARE(to, from);
    }
    QVERIFY(QFileInfo::exists(store.profile("Copy")));
    QCOMPARE(store.indexedNames(), (QStringList{"Source", "Copy"}));

    // A source without layers gives a copy with the default layer.
    source->layerList().clear();
    QVERIFY(store.manager.copyProfile("Source", "Empty"));
    QCOMPARE(store.manager.getProfile("Empty")->getLayers().size(), 1);
    QCOMPARE(store.manager.getProfile("Empty")->layerList()[0].name, QStringLiteral("layer-1"));
}

void TestKeyMappingProfileManager::copyRefusals()
{
    Store store;
    QVERIFY(store.manager.addProfile("A"));
    QVERIFY(store.manager.addProfile("B"));
    QTest::ignoreMessage(QtWarningMsg, "Profile copy names cannot be empty");
    QVERIFY(!store.manager.copyProfile("A", " "));
    QTest::ignoreMessage(QtWarningMsg, QByteArray("KeyMappingProfileManager::copyProfile: ") + kNameRule);
    QVERIFY(!store.manager.copyProfile("A", "a b"));
    QTest::ignoreMessage(QtWarningMsg, "Source and new profile names must be different: \"A\"");
    QVERIFY(!store.manager.copyProfile("A", " A"));
    QTest::ignoreMessage(QtWarningMsg, "Source profile not found for copy: \"Z\"");
    QVERIFY(!store.manager.copyProfile("Z", "Y"));
    QTest::ignoreMessage(QtWarningMsg, "Target profile already exists: \"B\"");
    QVERIFY(!store.manager.copyProfile("A", "B"));
    QCOMPARE(store.manager.profileNames(), (QStringList{"A", "B"}));
}

void TestKeyMappingProfileManager::facadeWithoutCurrentProfile()
{
    Store store;
    KeyMappingProfileManager &m = store.manager;
    QCOMPARE(m.currentLayer0SwitchLayerButton(), -1);
    QCOMPARE(m.currentEditingLayerIndex(), 0);
    QVERIFY(m.currentMappings().isEmpty());
    QVERIFY(m.currentMouseMappings().isEmpty());
    QVERIFY(m.currentGamepadMappings().isEmpty());
    QVERIFY(m.currentLayers().isEmpty());
    m.setCurrentEditingLayerIndex(1);
    QVERIFY(!m.renameCurrentLayer(0, "x"));
    QVERIFY(!m.addCurrentLayer("x", 0));
    QVERIFY(!m.removeCurrentLayer(0));
    QVERIFY(!m.moveCurrentLayer(0, 1));

    const struct
    {
        const char *warning;
        std::function<bool()> call;
    } cases[] = {
        {"Cannot add keyboard mapping without current profile", [&] { return m.addCurrentKeyboardMapping(65, 0, "A", 0, {}); }},
        {"Cannot update keyboard mapping without current profile", [&] { return m.updateCurrentKeyboardMapping(0, 65, 0, "A", 0, {}); }},
        {"Cannot add gamepad mapping without current profile", [&] { return m.addCurrentGamepadMapping(0, 0, "A", 0, {}); }},
        {"Cannot update gamepad mapping without current profile", [&] { return m.updateCurrentGamepadMapping(0, 0, 0, "A", 0, {}); }},
        {"Cannot add mouse mapping without current profile", [&] { return m.addCurrentMouseMapping(1, "L", 0, {}); }},
        {"Cannot update mouse mapping without current profile", [&] { return m.updateCurrentMouseMapping(0, 1, "L", 0, {}); }},
    };
    for (const auto &c : cases) {
        QTest::ignoreMessage(QtWarningMsg, c.warning);
        QVERIFY(!c.call());
    }
}

void TestKeyMappingProfileManager::facadeForwardsAndSaves()
{
    Store store;
    KeyMappingProfileManager &m = store.manager;
    QVERIFY(m.addProfile("P"));
    m.setCurrentProfile(m.getProfile("P"));
    QVERIFY(m.addCurrentLayer("two", 0));
    QCOMPARE(m.currentEditingLayerIndex(), 1);
    m.setCurrentEditingLayerIndex(0);
    QVERIFY(m.addCurrentGamepadMapping(GamepadInputButton, 1, "B", MIT_SWITCH_LAYER, {}));
    QCOMPARE(m.currentLayer0SwitchLayerButton(), 1);
    QVERIFY(m.addCurrentMouseMapping(MouseButtonLeft, "Left", MIT_TOUCH, {}));
    QVERIFY(m.updateCurrentMouseMapping(0, MouseButtonRight, "Right", MIT_TOUCH, {}));
    QVERIFY(m.addCurrentKeyboardMapping(Qt::Key_W, 0, "W", MIT_TOUCH, {}));
    QVERIFY(m.updateCurrentKeyboardMapping(0, Qt::Key_S, 0, "S", MIT_TOUCH, {}));
    QVERIFY(m.updateCurrentGamepadMapping(0, GamepadInputButton, 2, "X", MIT_SWITCH_LAYER, {}));
    QVERIFY(m.renameCurrentLayer(1, "boss"));
    QVERIFY(m.moveCurrentLayer(1, 0));
    QCOMPARE(m.currentEditingLayerIndex(), 1);
    QCOMPARE(m.currentMappings().size(), 1);
    QCOMPARE(m.currentMouseMappings().at(0).toMap().value("button").toInt(), int(MouseButtonRight));
    QVERIFY(m.removeCurrentLayer(0));
    QCOMPARE(m.currentLayers().size(), 1);

    // Every edit was written to the profile's file at once.
    KeyMappingProfileManager restarted(store.root.path() + "/KeyMap");
    QVERIFY(restarted.loadFromFile());
    QCOMPARE(restarted.getProfile("P")->layerList(), m.getProfile("P")->layerList());
    QCOMPARE(restarted.currentLayer0SwitchLayerButton(), 2);
}

void TestKeyMappingProfileManager::typeAllowedQueries()
{
    Store store;
    const KeyMappingProfileManager &m = store.manager;
    QVERIFY(m.isMouseMappingTypeAllowed(8, 9));
    QVERIFY(!m.isMouseMappingTypeAllowed(8, 0));
    QVERIFY(!m.isMouseMappingTypeAllowed(0, 0));
    QVERIFY(m.isMouseMappingTypeAllowed(6, 16));
    QVERIFY(!m.isGamepadMappingTypeAllowed(4, 0));
    QVERIFY(m.isGamepadMappingTypeAllowed(3, 12));
    QVERIFY(!m.isKeyboardMappingTypeAllowed(24));
    QVERIFY(!m.isKeyboardMappingTypeAllowed(-1));
    QList<int> keyboard;
    for (int t = -2; t < 30; ++t) {
        if (m.isKeyboardMappingTypeAllowed(t))
            keyboard << t;
    }
    QCOMPARE(keyboard, (QList<int>{0, 1, 2, 5, 6, 7, 17, 18, 19, 20, 23}));
    QCOMPARE(m.defaultLayerName(2), QStringLiteral("layer-3"));
    QCOMPARE(m.keyDisplayText(Qt::Key_A, 0, "a"), KeyMappingNames::keyDisplayText(Qt::Key_A, 0, "a"));
}

void TestKeyMappingProfileManager::macroReferences()
{
    Store store;
    KeyMappingProfileManager &m = store.manager;
    QVERIFY(m.addProfile("P"));
    QVERIFY(m.addProfile("Q"));
    QVERIFY(m.getProfile("P")->addMappingWithType(Qt::Key_1, 0, "1", MIT_PLAY_MACRO, {{"macroProfileName", "Loot"}}));
    QVERIFY(m.getProfile("Q")->addMappingWithType(Qt::Key_1, 0, "1", MIT_PLAY_MACRO,
                                                  {{"macroProfileId", "m1"}, {"macroProfileName", "Loot"}}));
    QVERIFY(QFile::remove(store.index()));

    // Nothing to do: no index write.
    QCOMPARE(m.repairMacroProfileReferences({{" ", "m1"}, {"Loot", "  "}}), 0);
    QCOMPARE(m.removeMacroProfileReferences("m9", "Unused"), 0);
    QCOMPARE(m.renameMacroProfileReferences("m9", "Unused", "Other"), 0);
    QVERIFY(!QFileInfo::exists(store.index()));

    QCOMPARE(m.repairMacroProfileReferences({{" Loot ", " m1 "}}), 1);
    QVERIFY(QFileInfo::exists(store.index()));
    QCOMPARE(readObject(store.profile("P")).value("layers").toArray().at(0).toObject()
                 .value("mappings").toArray().at(0).toObject().value("macroProfileId").toString(),
             QStringLiteral("m1"));
    QCOMPARE(m.renameMacroProfileReferences("m1", "Loot", "Gold"), 2);
    QCOMPARE(m.getProfile("Q")->layerList()[0].mappings[0].macroProfileName, QStringLiteral("Gold"));
    QCOMPARE(m.removeMacroProfileReferences("m1", QString()), 2);
    QVERIFY(m.getProfile("P")->layerList()[0].mappings.isEmpty());
    QVERIFY(readObject(store.profile("Q")).value("layers").toArray().at(0).toObject()
                .value("mappings").toArray().isEmpty());
}

void TestKeyMappingProfileManager::importFreeNames_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList{"Racing"} << " Farm " << "Farm";
    QTest::newRow("taken") << QStringList{"Racing", "Racing (1)"} << "Racing" << "Racing (2)";
    QTest::newRow("numbered taken") << QStringList{"Racing", "Racing (1)"} << "Racing (1)" << "Racing (2)";
    QTest::newRow("counts on") << QStringList{"Racing (7)"} << "Racing (7)" << "Racing (8)";
    QTest::newRow("number too large") << QStringList{"R (99999999999)"} << "R (99999999999)" << "R (1)";
    QTest::newRow("number alone") << QStringList{" (3)"} << "(3)" << "(3) (1)";
    QTest::newRow("case differs") << QStringList{"racing"} << "Racing" << "Racing";
    QTest::newRow("taken by file name") << QStringList{"a b"} << "a_b" << "a_b (1)";
    QTest::newRow("file of the next number taken") << QStringList{"x", "x_(1)"} << "x" << "x (2)";
    QTest::newRow("blank") << QStringList{} << "  " << "";
}

void TestKeyMappingProfileManager::importFreeNames()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    Store store;
    for (const QString &taken : existing)
        QVERIFY(store.manager.createProfile(taken, false));
    QTEST(store.manager.uniqueImportedProfileName(name), "expected");
}

void TestKeyMappingProfileManager::importFromFile()
{
    Store store;
    QVERIFY(store.manager.addProfile("Other"));
    store.manager.setCurrentProfile(store.manager.getProfile("Other"));
    const QUrl url = writeImportFile(store.root, "racing.JSON", kProfileJson);
    ManagerLog log(store.manager);

    const QVariantMap result = store.manager.importProfileFromFile(url);
    QCOMPARE(result.value("status").toString(), QStringLiteral("success"));
    QVERIFY(!result.contains("error"));
    QCOMPARE(result.value("data").toMap(),
             (QVariantMap{{"sourceFileName", "racing.JSON"}, {"profileName", "Racing"}}));
    QCOMPARE(log.take(), QStringList({"profiles", "profiles"}) + kSwitchSignals);

    KeyMappingProfile *racing = store.manager.currentProfile();
    QCOMPARE(racing->name(), QStringLiteral("Racing"));
    QVERIFY(racing->profileId() != "keymapping_0123abcd_4567_4abc_8def_0123456789ab");
    QVERIFY(KeyMappingFiles::isValidStoredProfileId(racing->profileId()));
    QCOMPARE(racing->baseScreenSize(), QSize(1080, 2400));
    QCOMPARE(racing->layerList().size(), 2);
    QCOMPARE(racing->layerList()[0].mappings.size(), 1);
    QCOMPARE(store.indexedCurrent(), QStringLiteral("Racing"));
    QCOMPARE(readObject(store.profile("Racing")).value("layers").toArray().size(), 2);
}

void TestKeyMappingProfileManager::importTwiceBecomesCurrent()
{
    Store store;
    const QUrl url = writeImportFile(store.root, "pad.json", R"({"name":"  ","gamepadMappings":[{"inputType":0,"button":1,"type":0}]})");
    QCOMPARE(store.manager.importProfileFromFile(url).value("data").toMap().value("profileName").toString(),
             QStringLiteral("pad"));
    const QVariantMap second = store.manager.importProfileFromFile(url);
    QCOMPARE(second.value("data").toMap().value("profileName").toString(), QStringLiteral("pad (1)"));
    QCOMPARE(store.manager.currentProfile()->name(), QStringLiteral("pad (1)"));
    // A flat object lands in one layer.
    const KeyMappingProfile *pad = store.manager.currentProfile();
    QCOMPARE(pad->layerList().size(), 1);
    QCOMPARE(pad->layerList()[0].name, QStringLiteral("layer-1"));
    QCOMPARE(pad->layerList()[0].gamepadMappings.size(), 1);
    QCOMPARE(pad->baseScreenSize(), QSize(0, 0));
    QVERIFY(QFileInfo::exists(store.profile("pad (1)")));
    QCOMPARE(store.indexedNames(), (QStringList{"pad", "pad (1)"}));
}

void TestKeyMappingProfileManager::importErrors_data()
{
    QTest::addColumn<QString>("fileName"); // "" : a non-local URL; "/" : a folder
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("warning");

    QTest::newRow("not local") << "" << QByteArray() << "keymapping.import.invalid_file"
                               << "KeyMappingProfileManager::importProfileFromFile: invalid local file URL";
    QTest::newRow("folder") << "/" << QByteArray() << "keymapping.import.file_not_found"
                            << "KeyMappingProfileManager::importProfileFromFile: file not found";
    QTest::newRow("text file") << "p.txt" << kProfileJson << "keymapping.import.invalid_file"
                               << "KeyMappingProfileManager::importProfileFromFile: unsupported file type";
    QTest::newRow("array") << "p.json" << QByteArray("[]") << "keymapping.import.invalid_json"
                           << "KeyMappingProfileManager::importProfileFromFile: invalid JSON";
    QTest::newRow("broken") << "p.json" << QByteArray("{\"name\":") << "keymapping.import.invalid_json"
                            << "KeyMappingProfileManager::importProfileFromFile: invalid JSON";
    QTest::newRow("no mapping lists") << "p.json" << QByteArray(R"({"name":"x","layers":{}})")
                                      << "keymapping.import.invalid_profile"
                                      << "KeyMappingProfileManager::importProfileFromFile: not a keymapping profile";
    QTest::newRow("mouse-directed swipe on the mouse") << "p.json"
        << QByteArray(R"({"name":"x","mouseMappings":[{"button":1,"type":20}]})") << "keymapping.import.failed"
        << "Rejecting key mapping profile: mouse-directed swipe only supports keyboard input";
    QTest::newRow("no name at all") << ".json" << QByteArray(R"({"mappings":[]})") << "keymapping.import.failed"
                                    << "KeyMappingProfileManager::importProfileFromFile: profile import failed";
}

void TestKeyMappingProfileManager::importErrors()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, warning);
    Store store;
    QUrl url = QUrl(QStringLiteral("https://example.invalid/p.json"));
    if (fileName == "/") {
        QVERIFY(QDir().mkpath(store.root.path() + "/import/dir.json"));
        url = QUrl::fromLocalFile(store.root.path() + "/import/dir.json");
    } else if (!fileName.isEmpty()) {
        url = writeImportFile(store.root, fileName, content);
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(warning)));
    if (warning.startsWith("Rejecting"))
        QTest::ignoreMessage(QtWarningMsg, "KeyMappingProfileManager::importProfileFromFile: profile import failed \"p.json\"");
    const QVariantMap result = store.manager.importProfileFromFile(url);
    QCOMPARE(result.value("status").toString(), QStringLiteral("error"));
    QTEST(errorCode(result), "code");
    QCOMPARE(result.value("data").toMap().value("sourceFileName").toString(),
             fileName.isEmpty() ? QString() : url.fileName());
    QVERIFY(store.manager.profileNames().isEmpty());
    QVERIFY(!store.manager.currentProfile());
}

void TestKeyMappingProfileManager::importOddNamesStayInFolder()
{
    Store store;
    for (const char *name : {"../../escape", "a/b\\c:d", "..", "Race: Pro", "x\ny"}) {
        QString imported;
        QVERIFY(store.manager.importProfileFromJson(QString::fromUtf8(name), QJsonDocument::fromJson(kProfileJson).object(),
                                                    &imported));
        QCOMPARE(imported, QString::fromUtf8(name).trimmed());
    }
    QCOMPARE(entries(store.root.path() + "/KeyMap"), (QStringList{"keymapping_index.json", "profiles"}));
    QCOMPARE(entries(store.root.path()), QStringList{"KeyMap"});
    QCOMPARE(entries(store.profilesFolder()),
             (QStringList{"...json", ".._.._escape.json", "Race__Pro.json", "a_b_c_d.json", "x_y.json"}));

    // A restart finds every one of them under its name.
    KeyMappingProfileManager restarted(store.root.path() + "/KeyMap");
    QVERIFY(restarted.loadFromFile());
    QCOMPARE(restarted.profileNames().size(), 5);
    QVERIFY(restarted.hasProfile("a/b\\c:d"));
    QVERIFY(restarted.hasProfile("x\ny"));
}

void TestKeyMappingProfileManager::importFromCommunity()
{
    Store store;
    QVERIFY(store.manager.addProfile("Farm"));
    store.manager.setCurrentProfile(store.manager.getProfile("Farm"));
    const QJsonObject object = QJsonDocument::fromJson(kProfileJson).object();
    QVERIFY(!store.manager.importProfileFromJson(QString(), object, nullptr));
    QVERIFY(!store.manager.importProfileFromJson("X", QJsonObject(), nullptr));
    QTest::ignoreMessage(QtWarningMsg, "Rejecting key mapping profile: gamepad skill stick requires gamepad stick input");
    QVERIFY(!store.manager.importProfileFromJson("X", parse(R"({"mappings":[{"type":21}]})"), nullptr));

    QSignalSpy profiles(&store.manager, &KeyMappingProfileManager::profilesChanged);
    QString imported;
    QVERIFY(store.manager.importProfileFromJson("Farm", object, &imported));
    QCOMPARE(imported, QStringLiteral("Farm (1)"));
    QCOMPARE(store.manager.currentProfile()->name(), QStringLiteral("Farm"));
    QCOMPARE(profiles.count(), 2);
    QVERIFY(store.manager.importProfileFromJson("Farm", object, nullptr));
    QCOMPARE(store.indexedNames(), (QStringList{"Farm", "Farm (1)", "Farm (2)"}));
}

KORVAN_TEST_MAIN(TestKeyMappingProfileManager)
#include "tst_keymappingprofilemanager.moc"
