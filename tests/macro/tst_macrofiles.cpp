#include "MacroTestSupport.h"
#include "macro/MacroProfileJson.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>

#include <sys/inotify.h>
#include <unistd.h>

using namespace MacroTest;

namespace {

const QByteArray kGoldenIndex = QByteArrayLiteral(R"({
    "currentProfile": "Farm",
    "profiles": [
        {
            "file": "Farm.json",
            "id": "macro_0123abcd_4567_4abc_8def_0123456789ab",
            "name": "Farm"
        },
        {
            "file": "Quiet.json",
            "id": "macro_11111111_2222_4333_9444_555555555555",
            "name": "Quiet"
        }
    ],
    "version": "2.0"
}
)");

const QByteArray kGoldenFarm = QByteArrayLiteral(R"({
    "events": [
        {
            "absTimeMs": 0,
            "button": 1,
            "buttons": 1,
            "delayMs": 0,
            "eventType": 2,
            "kind": "mouse",
            "modifiers": 0,
            "source": "deviceView",
            "trackId": 0,
            "xRatio": 0.25,
            "yRatio": 0.5
        },
        {
            "delayMs": 40,
            "eventType": 6,
            "key": 65,
            "kind": "key",
            "modifiers": 0,
            "source": "deviceView",
            "text": "a"
        }
    ],
    "id": "macro_0123abcd_4567_4abc_8def_0123456789ab",
    "name": "Farm",
    "repeatCount": 3,
    "repeatEnabled": true,
    "repeatIntervalMs": 500,
    "version": "1.1"
}
)");

// The same documents written compactly, as another program might.
QByteArray compact(const QByteArray &indented)
{
    return QJsonDocument::fromJson(indented).toJson(QJsonDocument::Compact);
}

// Counts the complete writes of each file name in a folder.
class WriteWatch
{
public:
    explicit WriteWatch(const QStringList &folders)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        for (const QString &folder : folders)
            m_folders.insert(inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE),
                             folder);
    }
    ~WriteWatch() { ::close(m_fd); }
    // "<folder>/<name>" -> number of writes seen so far.
    QHash<QString, int> writes()
    {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0)
                    ++m_writes[m_folders.value(event->wd) + u'/' + QFile::decodeName(event->name)];
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return m_writes;
    }

private:
    int m_fd = -1;
    QHash<int, QString> m_folders;
    QHash<QString, int> m_writes;
};

} // namespace

class TestMacroFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyFolderFirstStart()
    {
        DataRoot root;
        auto library = root.open();
        QVERIFY(library->profileNames().isEmpty());
        QVERIFY(!library->loadFromFile());
        QVERIFY(QFileInfo(root.profiles()).isDir());
        DataRoot::settle(*library);
        QVERIFY(entries(root.macros()).isEmpty());
        QVERIFY(entries(root.profiles()).isEmpty());
        QCOMPARE(library->getConfigFilePath(), root.index());
    }

    // Other programs read these files directly: the layout is exact.
    void goldenFilesAfterStart()
    {
        DataRoot root;
        writeBytes(root.index(), compact(kGoldenIndex).replace("\"currentProfile\":\"Farm\"", "\"currentProfile\":\"\""));
        writeBytes(root.profile("Farm.json"), compact(kGoldenFarm));
        writeBytes(root.profile("Quiet.json"),
                   R"({"id":"macro_11111111_2222_4333_9444_555555555555","name":"Quiet","events":[]})");
        const QByteArray before = readBytes(root.index());

        auto library = root.open();
        QCOMPARE(library->currentProfile(), library->getProfile("Farm"));
        QCOMPARE(library->currentProfile()->id(), kIdA);
        QCOMPARE(library->currentProfile()->eventAt(1).value("key").toInt(), 65);
        // Nothing is written until the event loop has run for a while.
        QTest::qWait(100);
        QCOMPARE(readBytes(root.index()), before);
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(root.index()), kGoldenIndex, scaled(5000));
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(root.profile("Farm.json")), kGoldenFarm, scaled(5000));
        QTRY_VERIFY_WITH_TIMEOUT(readBytes(root.profile("Quiet.json")).contains("\"version\": \"1.1\""), scaled(5000));
        QCOMPARE(readObject(root.profile("Quiet.json")).value("repeatCount").toInt(), 1);
    }

    void stoppedCurrentNameLeavesNoneAndWritesNothing()
    {
        DataRoot root;
        writeBytes(root.index(), R"({"currentProfile":"Gone","profiles":[{"name":"Farm","file":"Farm.json"}]})");
        writeBytes(root.profile("Farm.json"), R"({"events":[]})");
        auto library = root.open();
        QCOMPARE(library->profileNames(), QStringList{"Farm"});
        QVERIFY(!library->currentProfile());
        DataRoot::settle(*library);
        QCOMPARE(readBytes(root.index()), QByteArray(R"({"currentProfile":"Gone","profiles":[{"name":"Farm","file":"Farm.json"}]})"));
    }

    void unlistedProfileFileLoadsUnderItsName()
    {
        DataRoot root;
        writeBytes(root.index(), R"({"currentProfile":"","profiles":[]})");
        writeBytes(root.profile("Foo.json"), R"({"name":"Other","repeatCount":-4,"events":[{"kind":"key"},7]})");
        writeBytes(root.profile("Bar.json"), R"({"repeatCount":2.5,"events":[]})");
        auto library = root.open();
        QCOMPARE(library->profileNames(), (QStringList{"Bar", "Foo"}));
        QCOMPARE(library->getProfile("Foo")->eventCount(), 1);
        QCOMPARE(library->getProfile("Foo")->repeatCount(), 0);
        QCOMPARE(library->getProfile("Bar")->repeatCount(), 1);
        QVERIFY(MacroManager::isValidProfileId(library->getProfile("Foo")->id()));
        DataRoot::settle(*library);
        QCOMPARE(readObject(root.index()).value("profiles").toArray().size(), 2);
        QCOMPARE(readObject(root.profile("Foo.json")).value("name").toString(), QStringLiteral("Foo"));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::newRow("plain") << "Farm" << "Farm";
        QTest::newRow("separators") << "a\\b/c:d*e?f\"g<h>i|j" << "a_b_c_d_e_f_g_h_i_j";
        QTest::newRow("white space runs") << " a \t\n b " << "a_b";
        QTest::newRow("blank") << "   " << "unnamed_macro";
        QTest::newRow("dots and case kept") << "..Ab.c" << "..Ab.c";
        QTest::newRow("other scripts kept") << "宏 一" << "宏_一";
    }
    void fileNames()
    {
        QFETCH(QString, name);
        QTEST(MacroProfileJson::fileBaseName(name), "base");
    }

    void clashingNamesGetNumberedFiles()
    {
        DataRoot root;
        auto library = root.open();
        for (const char *name : {"a b", "a:b", "a  b"})
            QVERIFY(library->importProfileFromJson(QString::fromUtf8(name), QJsonObject{{"events", QJsonArray()}}));
        DataRoot::settle(*library);
        QStringList files;
        for (const QJsonValue &entry : readObject(root.index()).value("profiles").toArray())
            files << entry.toObject().value("name").toString() + u'=' + entry.toObject().value("file").toString();
        QCOMPARE(files, (QStringList{"a b=a_b.json", "a:b=a_b_2.json", "a  b=a_b_3.json"}));
        QCOMPARE(entries(root.profiles()), (QStringList{"a_b.json", "a_b_2.json", "a_b_3.json"}));
    }

    void duplicateIdsRenewed()
    {
        DataRoot root;
        const QByteArray withIdA = QJsonDocument(QJsonObject{{"id", kIdA}, {"events", QJsonArray()}}).toJson();
        writeBytes(root.profile("A.json"), withIdA);
        writeBytes(root.profile("B.json"), withIdA);
        writeBytes(root.profile("C.json"), R"({"id":"macro_12","events":[]})");
        const QJsonObject entry{{"name", "C"}, {"file", "C.json"}, {"id", kIdB}};
        writeBytes(root.index(), QJsonDocument(QJsonObject{{"profiles", QJsonArray{entry}}}).toJson());
        auto library = root.open();
        QCOMPARE(library->getProfile("A")->id(), kIdA);
        const QString renewed = library->getProfile("B")->id();
        QVERIFY(MacroManager::isValidProfileId(renewed));
        QVERIFY(renewed != kIdA);
        // An invalid id in the file gives way to the index's.
        QCOMPARE(library->getProfile("C")->id(), kIdB);
        DataRoot::settle(*library);
        QCOMPARE(readObject(root.profile("B.json")).value("id").toString(), renewed);
    }

    // A burst of changes is one save: each file is written exactly once.
    void burstIsOneWriteOfEachFile()
    {
        DataRoot root;
        auto library = root.open();
        QVERIFY(library->addProfile("One"));
        QVERIFY(library->addProfile("Two"));
        library->setCurrentProfile(library->getProfile("One"));
        DataRoot::settle(*library);

        WriteWatch watch({root.macros(), root.profiles()});
        MacroProfile *one = library->currentProfile();
        for (int i = 1; i <= 10; ++i) {
            if (i % 2)
                one->setRepeatIntervalMs(i);
            else
                one->addEvent({{"kind", "key"}, {"key", i}});
        }
        QTRY_COMPARE_WITH_TIMEOUT(readObject(root.profile("One.json")).value("repeatIntervalMs").toInt(), 9,
                                  scaled(5000));
        DataRoot::settle(*library);
        const QHash<QString, int> writes = watch.writes();
        QCOMPARE(writes.value(root.index()), 1);
        QCOMPARE(writes.value(root.profile("One.json")), 1);
        QCOMPARE(writes.value(root.profile("Two.json")), 1);
        QCOMPARE(readObject(root.profile("One.json")).value("events").toArray().size(), 5);
    }

    // An index entry naming a file elsewhere is not used: nothing outside
    // the profiles folder is read, written or deleted.
    void indexFileOutsideProfilesIsIgnored()
    {
        DataRoot root;
        const QString outside = root.root.path() + QStringLiteral("/x.json");
        writeBytes(outside, R"({"events":[{"kind":"key"}],"id":"keep"})");
        writeBytes(root.index(), R"({"currentProfile":"Evil","profiles":[{"name":"Evil","file":"../../x.json"},)"
                                 R"({"name":"Odd","file":"sub/y.json"},{"name":"Txt","file":"t.txt"}]})");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Ignoring macro index entry .*\"Evil\""));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Ignoring macro index entry .*\"Odd\""));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Ignoring macro index entry .*\"Txt\""));
        auto library = root.open();
        QVERIFY(library->profileNames().isEmpty());
        QVERIFY(library->addProfile("Evil"));
        DataRoot::settle(*library);
        QVERIFY(library->renameProfile("Evil", "Good"));
        DataRoot::settle(*library);
        QVERIFY(library->removeProfile("Good"));
        DataRoot::settle(*library);
        QCOMPARE(readBytes(outside), QByteArray(R"({"events":[{"kind":"key"}],"id":"keep"})"));
        QCOMPARE(entries(root.root.path()), QStringList{"x.json"});
        QVERIFY(entries(root.profiles()).isEmpty());
    }

    // An unreadable index is moved aside; its profile files still load.
    void corruptIndexMovedAside()
    {
        DataRoot root;
        writeBytes(root.index(), "{\"profiles\": [");
        writeBytes(root.profile("Foo.json"), R"({"events":[]})");
        writeBytes(root.profile("Bad.json"), "not json");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unreadable JSON document moved aside"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to parse macro index:"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unreadable JSON document moved aside"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to parse macro profile file:.*Bad.json"));
        auto library = root.open();
        QCOMPARE(library->profileNames(), QStringList{"Foo"});
        DataRoot::settle(*library);
        const QStringList folder = entries(root.macros());
        QCOMPARE(folder.size(), 2);
        QCOMPARE(folder.at(0), QStringLiteral("macro_index.json"));
        QVERIFY(folder.at(1).startsWith("macro_index.json.corrupt-"));
        QVERIFY(entries(root.profiles()).at(0).startsWith("Bad.json.corrupt-"));
    }

    void reloadDropsOldProfilesLater()
    {
        DataRoot root;
        auto library = root.open();
        QVERIFY(library->addProfile("Farm"));
        DataRoot::settle(*library);
        QPointer<MacroProfile> held = library->getProfile("Farm");
        QSignalSpy profiles(library.get(), &MacroManager::profilesChanged);
        QVERIFY(library->loadFromFile());
        QCOMPARE(profiles.size(), 1);
        QVERIFY(held); // still valid until control returns to the event loop
        QVERIFY(library->getProfile("Farm") != held);
        QTRY_VERIFY(!held);
    }

    void unwritableFolderOnlyWarns()
    {
        DataRoot root;
        auto library = root.open();
        QVERIFY(library->addProfile("Farm"));
        DataRoot::settle(*library);
        QFile::setPermissions(root.profiles(), QFile::ReadOwner | QFile::ExeOwner);
        QFile::setPermissions(root.macros(), QFile::ReadOwner | QFile::ExeOwner);
        if (QFileInfo(root.macros()).isWritable())
            QSKIP("running with rights that ignore folder permissions");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to open macro config file for writing:.*macro_index.json"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to open macro config file for writing:.*Farm.json"));
        library->getProfile("Farm")->setRepeatCount(4);
        QVERIFY(library->saveToFile());
        DataRoot::settle(*library);
        QFile::setPermissions(root.macros(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(root.profiles(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

KORVAN_TEST_MAIN(TestMacroFiles)
#include "tst_macrofiles.moc"
