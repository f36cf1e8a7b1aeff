#include "automation/mcp/KorvanMcpClientConnector.h"

#include "automation/mcp/McpClientCatalogue.h"
#include "automation/mcp/McpClientConfig.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFuture>
#include <QtCore/QThreadPool>
#include <QtCore/QVariantMap>

#include <algorithm>

namespace KorvanZizo {

namespace {

QString stateText(bool installed, ConfigStatus status)
{
    if (!installed)
        return QStringLiteral("notInstalled");
    switch (status) {
    case ConfigStatus::Configured:
        return QStringLiteral("connected");
    case ConfigStatus::Outdated:
        return QStringLiteral("outdated");
    case ConfigStatus::NotConfigured:
        break;
    }
    return QStringLiteral("notConnected");
}

} // namespace

KorvanMcpClientConnector::KorvanMcpClientConnector(std::function<QString()> endpointProvider,
                                                   std::function<QString()> tokenProvider, QObject *parent)
    : QObject(parent)
    , m_endpointProvider(std::move(endpointProvider))
    , m_tokenProvider(std::move(tokenProvider))
{
}

void KorvanMcpClientConnector::refresh()
{
    const QString url = m_endpointProvider();
    const QString token = m_tokenProvider();
    QVariantList records;
    for (const McpClientDescriptor &client : mcpClientCatalogue()) {
        const bool installed = client.isInstalled();
        const ConfigStatus status = readClientStatus(client.id, url, token);
        records.append(QVariantMap{
            {QStringLiteral("clientId"), client.id},
            {QStringLiteral("displayName"), client.displayName},
            {QStringLiteral("installed"), installed},
            {QStringLiteral("state"), stateText(installed, status)},
            {QStringLiteral("busy"), m_busyClients.contains(client.id)},
            {QStringLiteral("restartTarget"), restartTargetText(client.restartTarget)},
        });
    }
    std::stable_partition(records.begin(), records.end(), [](const QVariant &record) {
        return record.toMap().value(QStringLiteral("installed")).toBool();
    });
    m_clients = records;
    Q_EMIT clientsChanged();
}

void KorvanMcpClientConnector::connectClient(const QString &clientId)
{
    runOperation(clientId, true);
}

void KorvanMcpClientConnector::disconnectClient(const QString &clientId)
{
    runOperation(clientId, false);
}

void KorvanMcpClientConnector::reconnectConfiguredClients()
{
    refresh();
    const QVariantList records = m_clients;
    for (const QVariant &record : records) {
        const QVariantMap map = record.toMap();
        const QString state = map.value(QStringLiteral("state")).toString();
        if (state == QLatin1String("outdated") || state == QLatin1String("connected"))
            runOperation(map.value(QStringLiteral("clientId")).toString(), true);
    }
}

void KorvanMcpClientConnector::runOperation(const QString &clientId, bool connect)
{
    if (m_busyClients.contains(clientId))
        return;
    m_busyClients.insert(clientId);
    refresh();
    const QString url = m_endpointProvider();
    const QString token = m_tokenProvider();
    // The job gets copies only; its continuation runs on this object's thread
    // and is dropped once this object is gone.
    QtConcurrent::run(QThreadPool::globalInstance(), &performOperation, clientId, connect, url, token)
        .then(this, [this, clientId](const OperationResult &result) {
            m_busyClients.remove(clientId);
            refresh();
            Q_EMIT operationFinished(clientId, result.succeeded, result.errorMessage);
        });
}

} // namespace KorvanZizo
