#pragma once

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <functional>

namespace KorvanZizo {

// The outside AI client programs as the interface shows them: whether each is
// installed and holds the server's registration, with one-click connect and
// disconnect run on the global thread pool (one operation per client at a
// time).
class KorvanMcpClientConnector : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList clients READ clients NOTIFY clientsChanged)

public:
    KorvanMcpClientConnector(std::function<QString()> endpointProvider, std::function<QString()> tokenProvider,
                             QObject *parent);

    QVariantList clients() const { return m_clients; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void connectClient(const QString &clientId);
    Q_INVOKABLE void disconnectClient(const QString &clientId);

    // Rewrites every installed client that holds a registration; called by
    // the server right after it stored and announced a new access token.
    void reconnectConfiguredClients();

Q_SIGNALS:
    void clientsChanged();
    void operationFinished(const QString &clientId, bool succeeded, const QString &errorMessage);

private:
    void runOperation(const QString &clientId, bool connect);

    std::function<QString()> m_endpointProvider;
    std::function<QString()> m_tokenProvider;
    QVariantList m_clients;
    QSet<QString> m_busyClients;
};

} // namespace KorvanZizo
