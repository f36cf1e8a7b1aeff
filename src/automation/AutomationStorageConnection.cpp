#include "automation/AutomationStorageConnection.h"

#include "automation/KorvanZizoDataValues.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>
#include <QtCore/QThread>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <atomic>

namespace KorvanZizo {

namespace {

const QString kDriver = QStringLiteral("QSQLITE");

// A phone's write waits this long for another run that holds the database,
// instead of failing at once with "database is locked".
const QString kConnectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");

const QString kCreateTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS automation_storage (scope TEXT NOT NULL,profile_id TEXT NOT NULL,"
    "device_serial TEXT NOT NULL,key TEXT NOT NULL,value_json TEXT NOT NULL,updated_at_ms INTEGER NOT NULL,"
    "PRIMARY KEY (scope, profile_id, device_serial, key))");

const QString kUpsert = QStringLiteral(
    "INSERT INTO automation_storage(scope, profile_id, device_serial, key, value_json, updated_at_ms) "
    "VALUES(:scope, :profile_id, :device_serial, :key, :value_json, :updated_at_ms) "
    "ON CONFLICT(scope, profile_id, device_serial, key) DO UPDATE SET value_json = excluded.value_json, "
    "updated_at_ms = excluded.updated_at_ms");

const QString kSelect = QStringLiteral(
    "SELECT value_json FROM automation_storage WHERE scope = :scope AND profile_id = :profile_id "
    "AND device_serial = :device_serial AND key = :key");

const QString kDefaultSlot = QStringLiteral("default");

std::atomic<quint64> connectionCounter{0};

void setError(QString *slot, const QString &text)
{
    if (slot)
        *slot = text;
}

QString orDefault(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? kDefaultSlot : trimmed;
}

// The slot columns of a request; the scope is normalised first.
struct StorageSlot
{
    QString scope;
    QString profileId;
    QString deviceSerial;
    QString key;
};

StorageSlot storageSlot(const QString &scope, const QString &profileId, const QString &deviceSerial,
                        const QString &trimmedKey)
{
    const QString normalized = normalizedAutomationStorageScope(scope);
    StorageSlot slot{normalized, kDefaultSlot, kDefaultSlot, trimmedKey};
    if (normalized == QLatin1String("profile"))
        slot.profileId = orDefault(profileId);
    else if (normalized == QLatin1String("device"))
        slot.deviceSerial = orDefault(deviceSerial);
    return slot;
}

void bindSlot(QSqlQuery &query, const StorageSlot &slot)
{
    query.bindValue(QStringLiteral(":scope"), slot.scope);
    query.bindValue(QStringLiteral(":profile_id"), slot.profileId);
    query.bindValue(QStringLiteral(":device_serial"), slot.deviceSerial);
    query.bindValue(QStringLiteral(":key"), slot.key);
}

// The key trimmed; an empty one fails before the database is touched.
bool usableKey(const QString &key, QString *trimmed, QString *error)
{
    *trimmed = key.trimmed();
    if (!trimmed->isEmpty())
        return true;
    setError(error, QStringLiteral("storage key is empty"));
    return false;
}

QJsonValue decodeValue(const QString &valueJson, bool *ok, QString *description)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson('[' + valueJson.toUtf8() + ']', &parseError);
    *ok = parseError.error == QJsonParseError::NoError && document.isArray() && !document.array().isEmpty();
    if (*ok)
        return document.array().first();
    if (parseError.error == QJsonParseError::NoError) {
        // An empty value_json parses as an empty array: no value at all.
        parseError.error = QJsonParseError::IllegalValue;
        parseError.offset = 0;
    }
    *description = parseError.errorString();
    return {};
}

} // namespace

AutomationStorageConnection::AutomationStorageConnection(const QString &databasePath)
    : m_databasePath(QDir::cleanPath(databasePath))
{
    const quint64 number = connectionCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    m_connectionName = QStringLiteral("automation-storage-%1-%2-%3")
                           .arg(quint64(qHash(m_databasePath, 0)))
                           .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()), 0, 16)
                           .arg(number);
}

AutomationStorageConnection::~AutomationStorageConnection()
{
    if (m_connectionName.isEmpty() || !QSqlDatabase::contains(m_connectionName))
        return;
    {
        // Every handle must be gone before the name is removed, or the driver
        // warns that the connection is still in use.
        QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
        if (database.isValid() && database.isOpen())
            database.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool ensureAutomationStorageDatabase(AutomationStorageConnection &connection, QString *error)
{
    const QString folder = QFileInfo(connection.databasePath()).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        setError(error, QStringLiteral("failed to create automation storage directory: %1").arg(folder));
        return false;
    }
    QSqlDatabase database = QSqlDatabase::contains(connection.connectionName())
        ? QSqlDatabase::database(connection.connectionName())
        : QSqlDatabase::addDatabase(kDriver, connection.connectionName());
    if (!database.isOpen()) {
        database.setDatabaseName(connection.databasePath());
        database.setConnectOptions(kConnectOptions);
        if (!database.open()) {
            setError(error, QStringLiteral("failed to open automation storage database: %1")
                                .arg(database.lastError().text()));
            return false;
        }
    }
    QSqlQuery query(database);
    if (!query.exec(kCreateTable)) {
        setError(error, QStringLiteral("failed to create automation_storage table: %1").arg(query.lastError().text()));
        return false;
    }
    return true;
}

QString normalizedAutomationStorageScope(const QString &scope)
{
    const QString normalized = scope.trimmed().toLower();
    if (normalized == QLatin1String("device") || normalized == QLatin1String("global"))
        return normalized;
    return QStringLiteral("profile");
}

bool writeAutomationStorageValue(AutomationStorageConnection &connection, const QString &scope,
                                 const QString &profileId, const QString &deviceSerial, const QString &key,
                                 const QJsonValue &value, QString *error)
{
    QString trimmedKey;
    if (!usableKey(key, &trimmedKey, error) || !ensureAutomationStorageDatabase(connection, error))
        return false;
    QSqlQuery query(QSqlDatabase::database(connection.connectionName(), false));
    const bool ran = [&] {
        if (!query.prepare(kUpsert))
            return false;
        bindSlot(query, storageSlot(scope, profileId, deviceSerial, trimmedKey));
        query.bindValue(QStringLiteral(":value_json"), compactJsonElementText(value));
        query.bindValue(QStringLiteral(":updated_at_ms"), QDateTime::currentMSecsSinceEpoch());
        return query.exec();
    }();
    if (!ran) {
        setError(error, QStringLiteral("failed to write automation storage value: %1").arg(query.lastError().text()));
        return false;
    }
    return true;
}

bool readAutomationStorageValue(AutomationStorageConnection &connection, const QString &scope,
                                const QString &profileId, const QString &deviceSerial, const QString &key,
                                QJsonValue *value, bool *found, QString *error)
{
    if (found)
        *found = false;
    QString trimmedKey;
    if (!usableKey(key, &trimmedKey, error) || !ensureAutomationStorageDatabase(connection, error))
        return false;
    QSqlQuery query(QSqlDatabase::database(connection.connectionName(), false));
    query.setForwardOnly(true);
    const bool ran = [&] {
        if (!query.prepare(kSelect))
            return false;
        bindSlot(query, storageSlot(scope, profileId, deviceSerial, trimmedKey));
        return query.exec();
    }();
    if (!ran) {
        setError(error, QStringLiteral("failed to read automation storage value: %1").arg(query.lastError().text()));
        return false;
    }
    if (!query.next())
        return true;
    if (found)
        *found = true;
    bool ok = false;
    QString description;
    const QJsonValue stored = decodeValue(query.value(0).toString(), &ok, &description);
    if (!ok) {
        setError(error, QStringLiteral("storage value_json parse failed: %1").arg(description));
        return false;
    }
    if (value)
        *value = stored;
    return true;
}

} // namespace KorvanZizo
