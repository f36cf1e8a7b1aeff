// Key-value storage requests as a device run makes them (a connection of its
// own per request, through Qt Sql's SQLite driver) against the same work in
// bare SQLite calls on the same file, and bare calls on one kept connection.
// The 8-thread runs give requests per second while runs of many phones share
// the database.
#include "automation/AutomationStorageConnection.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace KorvanZizo;

namespace {

constexpr char kCreate[] =
    "CREATE TABLE IF NOT EXISTS automation_storage (scope TEXT NOT NULL,profile_id TEXT NOT NULL,"
    "device_serial TEXT NOT NULL,key TEXT NOT NULL,value_json TEXT NOT NULL,updated_at_ms INTEGER NOT NULL,"
    "PRIMARY KEY (scope, profile_id, device_serial, key))";
constexpr char kUpsert[] =
    "INSERT INTO automation_storage(scope, profile_id, device_serial, key, value_json, updated_at_ms) "
    "VALUES(:scope, :profile_id, :device_serial, :key, :value_json, :updated_at_ms) "
    "ON CONFLICT(scope, profile_id, device_serial, key) DO UPDATE SET value_json = excluded.value_json, "
    "updated_at_ms = excluded.updated_at_ms";
constexpr char kSelect[] =
    "SELECT value_json FROM automation_storage WHERE scope = :scope AND profile_id = :profile_id "
    "AND device_serial = :device_serial AND key = :key";
constexpr char kValueJson[] = "{\"count\":42,\"name\":\"farm\"}";
constexpr int kBusyTimeoutMs = 5000;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_zizostorage";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

// One database file for the whole run, with the slot already written.
const QString &databasePath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        ensureApplication();
        const QString file = dir.filePath(QStringLiteral("storage/automation.sqlite"));
        AutomationStorageConnection connection(file);
        writeAutomationStorageValue(connection, "device", "profile", "serial", "key",
                                    QJsonObject{{"count", 42}, {"name", "farm"}});
        return file;
    }();
    return path;
}

QString threadKey(const benchmark::State &state)
{
    return QStringLiteral("key-%1").arg(state.thread_index());
}

void storeSet(benchmark::State &state)
{
    const QString &path = databasePath();
    const QString key = threadKey(state);
    const QJsonObject value{{"count", 42}, {"name", "farm"}};
    for (auto _ : state) {
        AutomationStorageConnection connection(path);
        QString error;
        if (!writeAutomationStorageValue(connection, "device", "profile", "serial", key, value, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.SetItemsProcessed(state.iterations());
}

void storeGet(benchmark::State &state)
{
    const QString &path = databasePath();
    for (auto _ : state) {
        AutomationStorageConnection connection(path);
        QJsonValue value;
        bool found = false;
        QString error;
        if (!readAutomationStorageValue(connection, "device", "profile", "serial", "key", &value, &found, &error)
            || !found) {
            state.SkipWithError(qPrintable(error));
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}

sqlite3 *openBare(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        state.SkipWithError("open failed");
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
}

void bindSlot(sqlite3_stmt *statement, const QByteArray &key)
{
    sqlite3_bind_text(statement, 1, "device", -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, "default", -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 3, "serial", -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 4, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

bool bareSet(sqlite3 *db, const QByteArray &key)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, kUpsert, -1, &statement, nullptr) != SQLITE_OK)
        return false;
    bindSlot(statement, key);
    sqlite3_bind_text(statement, 5, kValueJson, -1, SQLITE_STATIC);
    sqlite3_bind_int64(statement, 6, QDateTime::currentMSecsSinceEpoch());
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
}

bool bareGet(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, kSelect, -1, &statement, nullptr) != SQLITE_OK)
        return false;
    bindSlot(statement, QByteArrayLiteral("key"));
    const int rc = sqlite3_step(statement);
    benchmark::DoNotOptimize(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return rc == SQLITE_ROW;
}

void bareSetPerRequest(benchmark::State &state)
{
    const QByteArray key = threadKey(state).toUtf8();
    for (auto _ : state) {
        sqlite3 *db = openBare(state);
        if (sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) != SQLITE_OK || !bareSet(db, key))
            state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations());
}

void bareGetPerRequest(benchmark::State &state)
{
    for (auto _ : state) {
        sqlite3 *db = openBare(state);
        if (sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) != SQLITE_OK || !bareGet(db))
            state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations());
}

void bareSetKeptConnection(benchmark::State &state)
{
    const QByteArray key = threadKey(state).toUtf8();
    sqlite3 *db = openBare(state);
    for (auto _ : state) {
        if (!bareSet(db, key))
            state.SkipWithError(sqlite3_errmsg(db));
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

void bareGetKeptConnection(benchmark::State &state)
{
    sqlite3 *db = openBare(state);
    for (auto _ : state) {
        if (!bareGet(db))
            state.SkipWithError(sqlite3_errmsg(db));
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(storeSet)->UseRealTime();
BENCHMARK(bareSetPerRequest)->UseRealTime();
BENCHMARK(bareSetKeptConnection)->UseRealTime();
BENCHMARK(storeGet)->UseRealTime();
BENCHMARK(bareGetPerRequest)->UseRealTime();
BENCHMARK(bareGetKeptConnection)->UseRealTime();
BENCHMARK(storeSet)->Threads(8)->UseRealTime();
BENCHMARK(storeGet)->Threads(8)->UseRealTime();
BENCHMARK(bareSetPerRequest)->Threads(8)->UseRealTime();
BENCHMARK(bareGetPerRequest)->Threads(8)->UseRealTime();
