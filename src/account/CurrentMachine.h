#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

// This computer's identity towards the web service.
class CurrentMachine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString machineId READ machineId CONSTANT)

public:
    static constexpr char kMachineIdSetting[] = "identity/machineId";
    static constexpr char kUnregistered[] = "unregistered";

    // `systemRoot` is where the system's files are read ("/" in the program).
    explicit CurrentMachine(const QString &systemRoot = QStringLiteral("/"), QObject *parent = nullptr);

    static CurrentMachine *instance();

    // The setting "identity/machineId" of the application settings trimmed
    // when not empty, else the system's machine id (read once), else
    // "unregistered"; never empty.
    Q_INVOKABLE QString machineId() const;
    QString productName() const;
    QString hostName() const;

private:
    void readSystem() const;

    QString m_systemRoot;
    mutable bool m_systemRead = false;
    mutable QString m_systemId;
    mutable QString m_productName;
    mutable QString m_hostName;
};
