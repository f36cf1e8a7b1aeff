#include "account/MachineManager.h"

#include "KorvanBuildConfig.h"
#include "account/KVRequest.h"
#include "app/LogCategories.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

MachineManager::MachineManager(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<MachineInfo>("MachineInfo");
    qRegisterMetaType<QList<MachineInfo>>("QList<MachineInfo>");
}

MachineManager *MachineManager::instance()
{
    static MachineManager *const manager = new MachineManager;
    return manager;
}

QString MachineManager::machinesByEmailPath(const QString &userEmail)
{
    return QLatin1String(KorvanBuildConfig::kMachinesByEmailPath) + QStringLiteral("?userEmail=")
           + QString::fromLatin1(QUrl::toPercentEncoding(userEmail));
}

QList<MachineInfo> MachineManager::machinesFromData(const QJsonValue &data)
{
    QList<MachineInfo> machines;
    const QJsonArray list = data.toArray();
    for (const QJsonValue &element : list)
        machines.append(MachineInfo::fromJson(element.toObject()));
    return machines;
}

void MachineManager::getMachinesByEmail_async(const QString &token, const QString &userEmail)
{
    auto *request = new KVRequest(this);
    connect(request, &KVRequest::requestFinished, this, [this, request](bool success, const APIResponse &response) {
        request->deleteLater();
        m_machines = success ? machinesFromData(response.data) : QList<MachineInfo>();
        if (!success)
            qCWarning(logNet) << "Failed to load machine list by email:" << response.message;
        Q_EMIT getMachinesByEmailFinished(success, response.code, response.message, m_machines);
    });
    request->sendRequest(machinesByEmailPath(userEmail), {}, QStringLiteral("get"), token);
}
