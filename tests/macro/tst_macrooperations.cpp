#include "MacroTestSupport.h"
#include "keymapping/KeyMappingFiles.h"
#include "keymapping/MappingItemType.h"
#include "support/ChildScenario.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QLocale>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

using namespace MacroTest;

namespace {

const char kRootVariable[] = "KORVAN_MACRO_TEST_ROOT";
const char kDelayVariable[] = "KORVAN_MACRO_TEST_DELAY_US";

QString scenarioRoot()
{
    return qEnvironmentVariable(kRootVariable);
}

// The play-macro mappings of a key map as stored on disk: "id/name" each.
QStringList storedMacroMappings(const DataRoot &root, const QString &keyMap)
{
    QStringList found;
    const QJsonObject profile =
        readObject(root.root.path() + QStringLiteral("/KeyMap/profiles/") + KeyMappingFiles::profileFileName(keyMap));
    for (const QJsonValue &layer : profile.value("layers").toArray()) {
        for (const QJsonValue &mapping : layer.toObject().value("mappings").toArray()) {
            const QJsonObject m = mapping.toObject();
            if (m.value("type").toInt() == MIT_PLAY_MACRO)
                found << m.value("macroProfileId").toString() + u'/' + m.value("macroProfileName").toString();
        }
    }
    return found;
}

} // namespace

// Child: renames "Old" to "New" and dies at once (or after a few microseconds).
KORVAN_SCENARIO(renameThenKill)
{
    KeyMappingProfileManager keyMaps(scenarioRoot() + QStringLiteral("/KeyMap"));
    auto *library = new MacroManager(scenarioRoot() + QStringLiteral("/Macros"), &keyMaps);
    if (!library->renameProfile(QStringLiteral("Old"), QStringLiteral("New")))
        return 2;
    if (const int delay = qEnvironmentVariableIntValue(kDelayVariable))
        QThread::usleep(static_cast<unsigned long>(delay));
    ::kill(::getpid(), SIGKILL);
    return 3;
}

// Child: changes a macro and quits the event loop 10 ms later, ending the
// process without any destructor, as a program that quits does.
KORVAN_SCENARIO(changeThenQuit)
{
    KeyMappingProfileManager keyMaps(scenarioRoot() + QStringLiteral("/KeyMap"));
    auto *library = new MacroManager(scenarioRoot() + QStringLiteral("/Macros"), &keyMaps);
    MacroProfile *profile = library->getProfile(QStringLiteral("Farm"));
    if (!profile)
        return 2;
    profile->setRepeatCount(7);
    profile->addEvent({{QStringLiteral("kind"), QStringLiteral("key")}});
    if (!library->addProfile(QStringLiteral("Late")))
        return 3;
    QTimer::singleShot(10, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    std::_Exit(0);
}

class TestMacroOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void addRefusals()
    {
        DataRoot root;
        auto library = root.open();
        QSignalSpy profiles(library.get(), &MacroManager::profilesChanged);
        QVERIFY(library->addProfile("  Farm  "));
        QVERIFY(MacroManager::isValidProfileId(library->getProfile("Farm")->id()));
        QVERIFY(!library->currentProfile());
        QVERIFY(!library->addProfile("   "));
        QVERIFY(!library->addProfile("Farm"));
        QTest::ignoreMessage(QtWarningMsg, "MacroManager::addProfile: Name can only contain letters, numbers, _ or -.");
        QVERIFY(!library->addProfile("a b"));
        QCOMPARE(profiles.size(), 1);
    }

    void renameRefusals()
    {
        DataRoot root;
        auto library = root.open();
        QVERIFY(library->addProfile("Farm"));
        QVERIFY(library->addProfile("Mine"));
        QVERIFY(library->importProfileFromJson("x y", QJsonObject{{"events", QJsonArray()}}));
        QSignalSpy profiles(library.get(), &MacroManager::profilesChanged);
        QTest::ignoreMessage(QtWarningMsg, "MacroManager::renameProfile: new name cannot be empty");
        QVERIFY(!library->renameProfile("Farm", "  "));
        QTest::ignoreMessage(QtWarningMsg, "MacroManager::renameProfile: Name can only contain letters, numbers, _ or -.");
        QVERIFY(!library->renameProfile("Farm", "a:b"));
        QVERIFY(library->renameProfile(" Farm ", "Farm"));
        QTest::ignoreMessage(QtWarningMsg, "MacroManager::renameProfile: name already exists: \"Mine\"");
        QVERIFY(!library->renameProfile("Farm", "Mine"));
        QTest::ignoreMessage(QtWarningMsg, "MacroManager::renameProfile: profile not found: \"Gone\"");
        QVERIFY(!library->renameProfile("Gone", "Other"));
        // An imported name outside the rules can only leave them.
        QTest::ignoreMessage(QtWarningMsg, "MacroManager::renameProfile: Name can only contain letters, numbers, _ or -.");
        QVERIFY(!library->renameProfile("x y", "x y"));
        QCOMPARE(profiles.size(), 0);
    }

    void removeChoosesSuccessor_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("current");
        QTest::newRow("first of three") << QStringList{"A", "B", "C"} << "A" << "B";
        QTest::newRow("third of three") << QStringList{"A", "B", "C"} << "C" << "A";
        QTest::newRow("only one") << QStringList{"A"} << "A" << "";
    }
    void removeChoosesSuccessor()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, removed);
        DataRoot root;
        auto library = root.open();
        for (const QString &name : names)
            QVERIFY(library->addProfile(name));
        library->setCurrentProfile(library->getProfile(removed));
        DataRoot::settle(*library);
        QVERIFY(!library->removeProfile(removed.toLower()));
        QVERIFY(!library->removeProfile(u' ' + removed));
        QVERIFY(library->removeProfile(removed));
        QTEST(library->currentProfile() ? library->currentProfile()->name() : QString(), "current");
        QVERIFY(!library->hasProfile(removed));
        DataRoot::settle(*library);
        QVERIFY(!QFileInfo::exists(root.profile(removed + ".json")));
        QCOMPARE(entries(root.profiles()).size(), names.size() - 1);
    }

    // A file that cannot be deleted keeps the profile, and it stays current.
    void removalFailureKeepsCurrent()
    {
        DataRoot root;
        auto library = root.open();
        QVERIFY(library->addProfile("Farm"));
        QVERIFY(library->addProfile("Other"));
        library->setCurrentProfile(library->getProfile("Farm"));
        DataRoot::settle(*library);
        QVERIFY(QFile::remove(root.profile("Farm.json")));
        writeBytes(root.profile("Farm.json/blocker"), "x"); // a folder cannot be removed as a file
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
                                               "^MacroManager::removeProfileFile: failed to remove profile file:.*Farm.json"));
        QVERIFY(!library->removeProfile("Farm"));
        QVERIFY(library->hasProfile("Farm"));
        QCOMPARE(library->currentProfile(), library->getProfile("Farm"));
    }

    void keyMapsFollowRemovalAndRename()
    {
        DataRoot root;
        auto library = root.open();
        QVERIFY(library->addProfile("Loot"));
        QVERIFY(library->addProfile("Walk"));
        const QString loot = library->getProfile("Loot")->id();
        const QString walk = library->getProfile("Walk")->id();
        QVERIFY(root.keyMaps.addProfile("P"));
        KeyMappingProfile *keyMap = root.keyMaps.getProfile("P");
        QVERIFY(keyMap->addMappingWithType(Qt::Key_1, 0, "1", MIT_PLAY_MACRO, {{"macroProfileName", "Loot"}}));
        QVERIFY(keyMap->addMappingWithType(Qt::Key_2, 0, "2", MIT_PLAY_MACRO,
                                           {{"macroProfileId", walk}, {"macroProfileName", "Walk"}}));
        QVERIFY(keyMap->addMappingWithType(Qt::Key_3, 0, "3", MIT_PLAY_MACRO,
                                           {{"macroProfileId", loot}, {"macroProfileName", "Old"}}));

        QVERIFY(library->renameProfile("Loot", "Gold"));
        QCOMPARE(storedMacroMappings(root, "P"), (QStringList{"/Gold", walk + "/Walk", loot + "/Gold"}));
        QVERIFY(library->removeProfile("Walk"));
        QCOMPARE(storedMacroMappings(root, "P"), (QStringList{"/Gold", loot + "/Gold"}));
        // The next start fills in the id of the mapping that named it only.
        library.reset();
        library = root.open();
        QCOMPARE(storedMacroMappings(root, "P"), (QStringList{loot + "/Gold", loot + "/Gold"}));
    }

    void renameMovesTheFile()
    {
        DataRoot root;
        auto library = root.open();
        QVERIFY(library->addProfile("Old"));
        DataRoot::settle(*library);
        QSignalSpy profiles(library.get(), &MacroManager::profilesChanged);
        QVERIFY(library->renameProfile("Old", "New"));
        QCOMPARE(profiles.size(), 1);
        DataRoot::settle(*library);
        QCOMPARE(entries(root.profiles()), QStringList{"New.json"});
        QCOMPARE(readObject(root.index()).value("profiles").toArray().at(0).toObject().value("file").toString(),
                 QStringLiteral("New.json"));
    }

    // The new name's plain file belongs to the old name until the rename is
    // written: the profile moves to a free one, with its events.
    void renameOntoTheOldFileName()
    {
        DataRoot root;
        auto library = root.open();
        QVERIFY(library->importProfileFromJson("a b", QJsonObject{{"events", QJsonArray{QJsonObject{{"kind", "key"}}}}}));
        QVERIFY(library->renameProfile("a b", "a_b"));
        DataRoot::settle(*library);
        QCOMPARE(entries(root.profiles()), QStringList{"a_b_2.json"});
        QCOMPARE(readObject(root.profile("a_b_2.json")).value("events").toArray().size(), 1);
        library.reset();
        library = root.open();
        QCOMPARE(library->profileNames(), QStringList{"a_b"});
    }

    void listingsAndLookups()
    {
        DataRoot root;
        auto library = root.open();
        for (const char *name : {"m2", "M10", "m1"})
            QVERIFY(library->addProfile(QString::fromLatin1(name)));
        QCOMPARE(library->profileNames(), (QStringList{"m1", "m2", "M10"}));
        const QVariantList options = library->profileOptions();
        QCOMPARE(options.size(), 3);
        QCOMPARE(options.at(2).toMap().value("name").toString(), QStringLiteral("M10"));
        QCOMPARE(options.at(2).toMap().value("id").toString(), library->getProfile("M10")->id());

        MacroProfile *m2 = library->getProfile("m2");
        QCOMPARE(library->getProfileById("  " + m2->id() + " "), m2);
        QVERIFY(!library->getProfileById("  "));
        QCOMPARE(library->resolveProfileReference(QString(), " m2 "), m2);
        QCOMPARE(library->resolveProfileReference(m2->id(), "m1"), m2);
        QCOMPARE(library->resolveProfileReference(kIdA, "m1"), library->getProfile("m1"));
        QVERIFY(!library->getProfile(" m2"));
        QVERIFY(library->currentEvents().isEmpty());
    }

    void normalizeProfileId()
    {
        QSet<QString> ids{kIdB};
        QCOMPARE(MacroManager::normalizeProfileId(" " + kIdA + " ", &ids), kIdA);
        QVERIFY(ids.contains(kIdA));
        for (const QString &candidate : {kIdB, QStringLiteral("macro_12"), QString(), kIdA.toUpper()}) {
            const QString fresh = MacroManager::normalizeProfileId(candidate, &ids);
            QVERIFY2(MacroManager::isValidProfileId(fresh), qPrintable(fresh));
            QVERIFY(fresh != candidate);
            QVERIFY(ids.contains(fresh));
        }
        QCOMPARE(ids.size(), 6);
    }

    void currentProfileSignals()
    {
        DataRoot root;
        auto library = root.open();
        QVERIFY(library->addProfile("Farm"));
        MacroProfile *farm = library->getProfile("Farm");
        QSignalSpy current(library.get(), &MacroManager::currentProfileChanged);
        QSignalSpy events(library.get(), &MacroManager::currentEventsChanged);
        library->setCurrentProfile(farm);
        library->setCurrentProfile(farm);
        QCOMPARE(current.size(), 1);
        QCOMPARE(events.size(), 1);
        for (int i = 0; i < 5; ++i)
            farm->addEvent({{"kind", "key"}});
        // A burst gives one notice 50 ms after its first change.
        QTRY_COMPARE(events.size(), 2);
        QTest::qWait(80);
        QCOMPARE(events.size(), 2);
        QCOMPARE(library->currentEvents().size(), 5);
    }

    // Killed at once after a rename, the library still has the macro.
    void killedAfterRename_data()
    {
        QTest::addColumn<int>("delayUs");
        for (int delay : {0, 200, 1000, 5000})
            QTest::newRow(qPrintable(QStringLiteral("%1 us").arg(delay))) << delay;
    }
    void killedAfterRename()
    {
        QFETCH(int, delayUs);
        DataRoot root;
        {
            auto library = root.open();
            QVERIFY(library->addProfile("Old"));
            library->getProfile("Old")->loadEvents(QList<QVariantMap>{QVariantMap{{"kind", "key"}, {"key", 1}}});
            QVERIFY(library->saveToFile());
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kRootVariable, root.root.path());
        environment.insert(kDelayVariable, QString::number(delayUs));
        const KorvanTest::ChildResult child = KorvanTest::runScenario("renameThenKill", environment);
        QVERIFY(child.finished);
        QCOMPARE(child.exitCode, -1); // killed
        auto library = root.open();
        MacroProfile *macro = library->getProfile("New") ? library->getProfile("New") : library->getProfile("Old");
        QVERIFY2(macro, qPrintable(library->profileNames().join(',')));
        QCOMPARE(macro->eventCount(), 1);
    }

    void quitShortlyAfterChangeKeepsIt()
    {
        DataRoot root;
        {
            auto library = root.open();
            QVERIFY(library->addProfile("Farm"));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kRootVariable, root.root.path());
        const KorvanTest::ChildResult child = KorvanTest::runScenario("changeThenQuit", environment);
        QVERIFY(child.finished);
        QCOMPARE(child.exitCode, 0);
        auto library = root.open();
        QVERIFY(library->hasProfile("Late"));
        QCOMPARE(library->getProfile("Farm")->repeatCount(), 7);
        QCOMPARE(library->getProfile("Farm")->eventCount(), 1);
    }
};

KORVAN_TEST_MAIN(TestMacroOperations)
#include "tst_macrooperations.moc"
