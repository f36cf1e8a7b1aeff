#pragma once

#include "account/MachineInfo.h"

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

// The computers bound to an account, looked up by the account's e-mail.
class MachineManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit MachineManager(QObject *parent = nullptr);

    static MachineManager *instance();

    // The request path for an e-mail: the e-mail percent-encoded as the query value.
    static QString machinesByEmailPath(const QString &userEmail);

    // One machine per element when the data is a list; none otherwise.
    static QList<MachineInfo> machinesFromData(const QJsonValue &data);

    Q_INVOKABLE void getMachinesByEmail_async(const QString &token, const QString &userEmail);
    QList<MachineInfo> machines() const { return m_machines; }

Q_SIGNALS:
    void getMachinesByEmailFinished(bool success, int code, const QString &message, const QList<MachineInfo> &machines);

private:
    QList<MachineInfo> m_machines;
};
