#pragma once

// The automation key-value store: one SQLite file ("storage/automation.sqlite"
// under the automation root) holding the table automation_storage, reached
// through Qt Sql's SQLite driver with one connection per request.

#include <QtCore/QJsonValue>
#include <QtCore/QString>

namespace KorvanZizo {

// One named driver connection to the database file, used on the thread that
// made it. Every record gets a name of its own; making one opens nothing, and
// destroying it closes the connection and removes the name from the driver.
class AutomationStorageConnection
{
public:
    explicit AutomationStorageConnection(const QString &databasePath);
    ~AutomationStorageConnection();
    AutomationStorageConnection(const AutomationStorageConnection &) = delete;
    AutomationStorageConnection &operator=(const AutomationStorageConnection &) = delete;

    const QString &databasePath() const { return m_databasePath; }
    const QString &connectionName() const { return m_connectionName; }

private:
    QString m_databasePath;
    QString m_connectionName;
};

// Creates the database folder, opens the connection and creates the table.
bool ensureAutomationStorageDatabase(AutomationStorageConnection &connection, QString *error = nullptr);

// "device" and "global" (any case, trimmed) stay; everything else is "profile".
QString normalizedAutomationStorageScope(const QString &scope);

bool writeAutomationStorageValue(AutomationStorageConnection &connection, const QString &scope,
                                 const QString &profileId, const QString &deviceSerial, const QString &key,
                                 const QJsonValue &value, QString *error = nullptr);

// True when the query ran and a found row's value parsed; *found tells
// whether there was a row, and *value is written only for one.
bool readAutomationStorageValue(AutomationStorageConnection &connection, const QString &scope,
                                const QString &profileId, const QString &deviceSerial, const QString &key,
                                QJsonValue *value = nullptr, bool *found = nullptr, QString *error = nullptr);

} // namespace KorvanZizo
