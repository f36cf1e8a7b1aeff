#include "automation/AutomationStorageConnection.h"
#include "support/ChildScenario.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlDatabase>

#include <atomic>
#include <thread>
#include <vector>

using namespace KorvanZizo;

namespace {

constexpr int kWriterThreads = 8;
constexpr int kWritesPerThread = 20;
constexpr int kSharedSlots = 3;
const char kDatabaseVariable[] = "KORVAN_STORAGE_TEST_DATABASE";
const char kWriterVariable[] = "KORVAN_STORAGE_TEST_WRITER";

// Runs the sqlite3 command on the database and gives its output.
QString sqlite3(const QString &database, const QString &statement)
{
    QProcess process;
    process.start(QStringLiteral(KORVAN_SQLITE3), {database, statement});
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return QStringLiteral("<sqlite3 failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString ownKey(int thread)
{
    return QStringLiteral("thread-%1").arg(thread);
}

QString sharedKey(int thread)
{
    return QStringLiteral("shared-%1").arg(thread % kSharedSlots);
}

QString sharedValue(const QString &writer, int thread, int write)
{
    return QStringLiteral("%1/%2/%3").arg(writer).arg(thread).arg(write);
}

// A folder in memory where the system has one: every write of the store ends
// in fsync calls, which on a busy disk make each request cost tens of
// milliseconds and the concurrent writers wait on the disk, not each other.
std::unique_ptr<QTemporaryDir> makeStorageFolder()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    if (memory.isDir() && memory.isWritable())
        return std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/korvan-storage-XXXXXX"));
    return std::make_unique<QTemporaryDir>();
}

bool hasStorageConnection()
{
    const QStringList names = QSqlDatabase::connectionNames();
    return std::any_of(names.cbegin(), names.cend(),
                       [](const QString &name) { return name.startsWith(QLatin1String("automation-storage-")); });
}

} // namespace

// One phone farm process: eight run threads, each writing its own slot with
// rising numbers and a slot shared with the other process, one connection
// per request as a device run does.
KORVAN_SCENARIO(storageWriter)
{
    const QString database = qEnvironmentVariable(kDatabaseVariable);
    const QString writer = qEnvironmentVariable(kWriterVariable);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriterThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 1; i <= kWritesPerThread; ++i) {
                QString error;
                {
                    AutomationStorageConnection connection(database);
                    if (!writeAutomationStorageValue(connection, "profile", writer, "serial", ownKey(t), i, &error)) {
                        ++failures;
                        qWarning("own slot write failed: %s", qPrintable(error));
                    }
                }
                AutomationStorageConnection connection(database);
                if (!writeAutomationStorageValue(connection, "global", writer, "serial", sharedKey(t),
                                                 sharedValue(writer, t, i), &error)) {
                    ++failures;
                    qWarning("shared slot write failed: %s", qPrintable(error));
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    return failures.load() == 0 ? 0 : 1;
}

class TestZizoAutomationStorage : public QObject
{
    Q_OBJECT

private:
    QString databasePath() const { return m_dir->filePath(QStringLiteral("Automation/storage/automation.sqlite")); }

    bool write(const QString &scope, const QString &profile, const QString &serial, const QString &key,
               const QJsonValue &value, QString *error = nullptr)
    {
        AutomationStorageConnection connection(databasePath());
        return writeAutomationStorageValue(connection, scope, profile, serial, key, value, error);
    }

    // The value found, or undefined when there is none.
    QJsonValue read(const QString &scope, const QString &profile, const QString &serial, const QString &key,
                    QString *error = nullptr, bool *ok = nullptr)
    {
        AutomationStorageConnection connection(databasePath());
        QJsonValue value(QJsonValue::Undefined);
        bool found = false;
        const bool read = readAutomationStorageValue(connection, scope, profile, serial, key, &value, &found, error);
        if (ok)
            *ok = read;
        return found ? value : QJsonValue(QJsonValue::Undefined);
    }

    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    void init()
    {
        m_dir = makeStorageFolder();
        QVERIFY(m_dir->isValid());
    }

    void tableAsCreated()
    {
        QVERIFY(write("profile", "p", "s", "k", 1));
        QCOMPARE(sqlite3(databasePath(), ".schema"),
                 QStringLiteral("CREATE TABLE automation_storage (scope TEXT NOT NULL,profile_id TEXT NOT NULL,"
                                "device_serial TEXT NOT NULL,key TEXT NOT NULL,value_json TEXT NOT NULL,"
                                "updated_at_ms INTEGER NOT NULL,PRIMARY KEY (scope, profile_id, device_serial, key));"));
    }

    void connectionNames()
    {
        AutomationStorageConnection first(m_dir->filePath("a/../b.sqlite"));
        AutomationStorageConnection second(m_dir->filePath("b.sqlite"));
        QCOMPARE(first.databasePath(), m_dir->filePath("b.sqlite"));
        const QRegularExpression shape(QStringLiteral("^automation-storage-(\\d+)-([0-9a-f]+)-(\\d+)$"));
        const QRegularExpressionMatch a = shape.match(first.connectionName());
        const QRegularExpressionMatch b = shape.match(second.connectionName());
        QVERIFY2(a.hasMatch(), qPrintable(first.connectionName()));
        QVERIFY(b.hasMatch());
        QCOMPARE(a.captured(1), QString::number(qHash(m_dir->filePath("b.sqlite"), 0)));
        QCOMPARE(a.captured(1), b.captured(1));
        QCOMPARE(a.captured(2), b.captured(2));
        QCOMPARE(b.captured(3).toULongLong(), a.captured(3).toULongLong() + 1);
        QVERIFY(!QSqlDatabase::contains(first.connectionName()));
    }

    void keysAreTrimmed()
    {
        QVERIFY(write("profile", "p", "s", " k ", "spaced"));
        QVERIFY(write("profile", "p", "s", "k", "plain"));
        QCOMPARE(read("profile", "p", "s", "\tk"), QJsonValue("plain"));
        QCOMPARE(sqlite3(databasePath(), "SELECT count(*) FROM automation_storage"), QStringLiteral("1"));
    }

    void blankKeysTouchNothing()
    {
        QString error;
        QVERIFY(!write("profile", "p", "s", "   ", 1, &error));
        QCOMPARE(error, QStringLiteral("storage key is empty"));
        bool found = true;
        AutomationStorageConnection connection(databasePath());
        QVERIFY(!readAutomationStorageValue(connection, "global", "p", "s", "", nullptr, &found, &error));
        QCOMPARE(error, QStringLiteral("storage key is empty"));
        QVERIFY(!found);
        QVERIFY(!QFileInfo::exists(QFileInfo(databasePath()).absolutePath()));
    }

    void scopes_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("capitalised") << "Device" << "device";
        QTest::newRow("blanks around") << " GLOBAL " << "global";
        QTest::newRow("other word") << "flow" << "profile";
        QTest::newRow("plural") << "profiles" << "profile";
        QTest::newRow("empty") << "" << "profile";
    }
    void scopes()
    {
        QFETCH(QString, scope);
        QFETCH(QString, normalized);
        QCOMPARE(normalizedAutomationStorageScope(scope), normalized);
        QVERIFY(write(scope, "p", "s", "k", scope));
        QCOMPARE(sqlite3(databasePath(), "SELECT scope || '|' || value_json FROM automation_storage"),
                 normalized + QStringLiteral("|\"") + scope + QLatin1Char('"'));
    }

    void slotsAreSharedByScope()
    {
        QVERIFY(write("device", "profile_a", " phone-1 ", "d", "device value"));
        QVERIFY(write("profile", "profile_a", "phone-1", "p", "profile value"));
        QVERIFY(write("global", "profile_a", "phone-1", "g", "global value"));

        // Device values follow the phone across profiles.
        QCOMPARE(read("device", "profile_b", "phone-1", "d"), QJsonValue("device value"));
        QVERIFY(read("device", "profile_a", "phone-2", "d").isUndefined());
        // Profile values follow the profile across phones.
        QCOMPARE(read("profile", "profile_a", "phone-2", "p"), QJsonValue("profile value"));
        QVERIFY(read("profile", "profile_b", "phone-1", "p").isUndefined());
        QCOMPARE(read("global", "profile_b", "phone-2", "g"), QJsonValue("global value"));
        QVERIFY(read("device", "profile_a", "phone-1", "p").isUndefined());

        QCOMPARE(sqlite3(databasePath(), "SELECT scope, profile_id, device_serial FROM automation_storage ORDER BY scope"),
                 QStringLiteral("device|default|phone-1\nglobal|default|default\nprofile|profile_a|default"));

        // Runs without a profile id share the "default" profile slot.
        QVERIFY(write("profile", "", "phone-1", "anonymous", 1));
        QCOMPARE(read("profile", "  ", "phone-9", "anonymous"), QJsonValue(1));
    }

    void valueEncoding_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("text") << QJsonValue("abc") << "\"abc\"";
        QTest::newRow("array") << QJsonValue(QJsonArray{1, 2}) << "[1,2]";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "null";
        QTest::newRow("object") << QJsonValue(QJsonObject{{"b", false}, {"a", "é\n"}}) << "{\"a\":\"é\\n\",\"b\":false}";
        QTest::newRow("number") << QJsonValue(2.5) << "2.5";
    }
    void valueEncoding()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, stored);
        QVERIFY(write("global", "p", "s", "k", value));
        QCOMPARE(sqlite3(databasePath(), "SELECT value_json FROM automation_storage"), stored);
        QString error;
        bool ok = false;
        QCOMPARE(read("global", "p", "s", "k", &error, &ok), value);
        QVERIFY2(ok, qPrintable(error));
    }

    void rewritingKeepsOneRow()
    {
        QVERIFY(write("device", "p", "s", "k", 1));
        const qint64 first = sqlite3(databasePath(), "SELECT updated_at_ms FROM automation_storage").toLongLong();
        QVERIFY(write("device", "q", "s", "k", 2));
        QCOMPARE(sqlite3(databasePath(), "SELECT count(*) || ' ' || value_json FROM automation_storage"),
                 QStringLiteral("1 2"));
        QVERIFY(sqlite3(databasePath(), "SELECT updated_at_ms FROM automation_storage").toLongLong() >= first);
        QVERIFY(first > 1700000000000);
    }

    void missingAndTamperedValues()
    {
        bool ok = false;
        QVERIFY(read("profile", "p", "s", "never", nullptr, &ok).isUndefined());
        QVERIFY(ok);

        QVERIFY(write("profile", "p", "s", "k", "fine"));
        for (const char *tampered : {"not json", ""}) {
            QCOMPARE(sqlite3(databasePath(), QStringLiteral("UPDATE automation_storage SET value_json = '%1'")
                                                 .arg(QLatin1String(tampered))),
                     QString());
            AutomationStorageConnection connection(databasePath());
            QJsonValue value("untouched");
            bool found = false;
            QString error;
            QVERIFY(!readAutomationStorageValue(connection, "profile", "p", "s", "k", &value, &found, &error));
            QVERIFY2(error.startsWith(QStringLiteral("storage value_json parse failed: ")), qPrintable(error));
            QVERIFY(error.size() > QStringLiteral("storage value_json parse failed: ").size());
            QVERIFY(found);
            QCOMPARE(value, QJsonValue("untouched"));
        }
    }

    void folderThatCannotBeMade()
    {
        QFile blocker(m_dir->filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString folder = m_dir->filePath("blocker/storage");
        AutomationStorageConnection connection(folder + QStringLiteral("/automation.sqlite"));
        QString error;
        QVERIFY(!writeAutomationStorageValue(connection, "global", "p", "s", "k", 1, &error));
        QCOMPARE(error, QStringLiteral("failed to create automation storage directory: %1").arg(folder));
        bool found = true;
        QVERIFY(!readAutomationStorageValue(connection, "global", "p", "s", "k", nullptr, &found, &error));
        QCOMPARE(error, QStringLiteral("failed to create automation storage directory: %1").arg(folder));
        QVERIFY(!found);
    }

    void connectionsAreReleased()
    {
        KorvanTest::LogCapture log;
        for (int i = 0; i < 500; ++i) {
            QString error;
            QVERIFY2(write("device", "p", "s", QStringLiteral("k%1").arg(i % 7), i, &error), qPrintable(error));
            bool ok = false;
            QCOMPARE(read("device", "p", "s", QStringLiteral("k%1").arg(i % 7), &error, &ok), QJsonValue(i));
        }
        QVERIFY(!hasStorageConnection());
        const QStringList lines = log.lines();
        QVERIFY2(std::none_of(lines.cbegin(), lines.cend(),
                              [](const QString &line) { return line.contains(QLatin1String("still in use")); }),
                 qPrintable(lines.join(QLatin1Char('\n'))));
    }

    void twoProcessesWriteAtOnce()
    {
        const QStringList writers{"farm-a", "farm-b"};
        std::vector<KorvanTest::ChildResult> results(writers.size());
        std::vector<std::thread> children;
        for (qsizetype w = 0; w < writers.size(); ++w) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kDatabaseVariable), databasePath());
            environment.insert(QString::fromLatin1(kWriterVariable), writers.at(w));
            children.emplace_back([&results, w, environment] {
                results[w] = KorvanTest::runScenario(QStringLiteral("storageWriter"), environment, 120000);
            });
        }
        for (std::thread &child : children)
            child.join();
        for (const KorvanTest::ChildResult &result : results) {
            QVERIFY(result.finished);
            QVERIFY2(result.exitCode == 0, result.standardError.constData());
        }

        for (const QString &writer : writers) {
            for (int t = 0; t < kWriterThreads; ++t)
                QCOMPARE(read("profile", writer, "any", ownKey(t)), QJsonValue(kWritesPerThread));
        }
        for (int slot = 0; slot < kSharedSlots; ++slot) {
            QStringList lastValues;
            for (const QString &writer : writers) {
                for (int t = slot; t < kWriterThreads; t += kSharedSlots)
                    lastValues.append(sharedValue(writer, t, kWritesPerThread));
            }
            const QJsonValue value = read("global", "x", "y", sharedKey(slot));
            QVERIFY2(lastValues.contains(value.toString()), qPrintable(value.toString()));
        }
        QCOMPARE(sqlite3(databasePath(), "SELECT count(*) FROM automation_storage"),
                 QString::number(writers.size() * kWriterThreads + kSharedSlots));
    }
};

KORVAN_TEST_MAIN(TestZizoAutomationStorage)
#include "tst_zizoautomationstorage.moc"
