#include "account/UserSession.h"

#include "KorvanBuildConfig.h"
#include "account/KVRequest.h"
#include "app/AppConfig.h"
#include "app/LogCategories.h"
#include "platform/CredentialStore.h"

#include <QtCore/QJsonObject>
#include <QtCore/QMutex>
#include <QtCore/QSettings>
#include <QtCore/QTimer>

namespace {

constexpr char kUserIdKey[] = "userId";
constexpr char kUserEmailKey[] = "userEmail";
// Where earlier versions kept the tokens in clear.
constexpr char kLegacyAccessTokenKey[] = "accessToken";
constexpr char kLegacyRefreshTokenKey[] = "refreshToken";
// The service's code of a completed request.
constexpr int kServiceOk = 200;

QMutex g_defaultStoreLock;
std::shared_ptr<CredentialStore> g_defaultStore;

QSettings sessionSettings()
{
    return QSettings(QLatin1String(AppConfig::kOrganization), QLatin1String(UserSession::kSettingsStore));
}

} // namespace

UserSession::UserSession(std::shared_ptr<CredentialStore> store, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
{
    if (!m_store)
        m_store = CredentialStore::createPlatformStore(QLatin1String(AppConfig::kOrganization));
    load();
}

UserSession::~UserSession() = default;

UserSession *UserSession::instance()
{
    static UserSession *const session = [] {
        std::shared_ptr<CredentialStore> store;
        {
            QMutexLocker locker(&g_defaultStoreLock);
            store = g_defaultStore;
        }
        return new UserSession(std::move(store));
    }();
    return session;
}

void UserSession::setDefaultCredentialStore(std::shared_ptr<CredentialStore> store)
{
    QMutexLocker locker(&g_defaultStoreLock);
    g_defaultStore = std::move(store);
}

bool UserSession::isLoggedIn() const
{
    return !m_userId.isEmpty() && !m_accessToken.isEmpty();
}

void UserSession::load()
{
    QSettings settings = sessionSettings();
    m_userId = settings.value(QLatin1String(kUserIdKey)).toString();
    m_userEmail = settings.value(QLatin1String(kUserEmailKey)).toString();

    // Tokens an earlier version left in clear move into the credential store
    // and leave the settings once they are stored.
    const struct { const char *legacyKey; const char *entry; } legacy[] = {
        {kLegacyAccessTokenKey, kAccessTokenEntry}, {kLegacyRefreshTokenKey, kRefreshTokenEntry}};
    for (const auto &item : legacy) {
        const QString clear = settings.value(QLatin1String(item.legacyKey)).toString();
        if (clear.isEmpty())
            continue;
        const CredentialStore::WriteResult moved = m_store->write(QLatin1String(item.entry), clear);
        if (moved.ok) {
            settings.remove(QLatin1String(item.legacyKey));
            qCInfo(logNet) << "Session token" << item.entry << "moved from the settings store to the credential store";
        } else {
            qCWarning(logNet) << "Session token" << item.entry << "could not be moved to the credential store:"
                              << moved.error;
        }
    }
    settings.sync();

    if (m_userId.isEmpty())
        return;
    const CredentialStore::ReadResult access = m_store->read(QLatin1String(kAccessTokenEntry));
    const CredentialStore::ReadResult refresh = m_store->read(QLatin1String(kRefreshTokenEntry));
    if (!access.ok || !refresh.ok)
        qCWarning(logNet) << "Session tokens could not be read from the credential store:"
                          << (access.ok ? refresh.error : access.error);
    m_accessToken = access.secret;
    m_refreshToken = refresh.secret;
}

bool UserSession::signIn(const QString &userId, const QString &email, const QString &accessToken,
                         const QString &refreshToken)
{
    const CredentialStore::WriteResult access = m_store->write(QLatin1String(kAccessTokenEntry), accessToken);
    const CredentialStore::WriteResult refresh =
        access.ok ? m_store->write(QLatin1String(kRefreshTokenEntry), refreshToken) : access;
    if (!access.ok || !refresh.ok) {
        qCWarning(logNet) << "Sign-in not kept: the credential store refused the tokens:" << refresh.error;
        m_store->remove(QLatin1String(kAccessTokenEntry));
        return false;
    }
    m_userId = userId;
    m_userEmail = email;
    m_accessToken = accessToken;
    m_refreshToken = refreshToken;
    QSettings settings = sessionSettings();
    settings.setValue(QLatin1String(kUserIdKey), userId);
    settings.setValue(QLatin1String(kUserEmailKey), email);
    settings.sync();
    Q_EMIT loginStateChanged();
    return true;
}

void UserSession::clearStored()
{
    QSettings settings = sessionSettings();
    settings.remove(QLatin1String(kUserIdKey));
    settings.remove(QLatin1String(kUserEmailKey));
    settings.sync();
    for (const char *entry : {kAccessTokenEntry, kRefreshTokenEntry}) {
        const CredentialStore::WriteResult removed = m_store->remove(QLatin1String(entry));
        if (!removed.ok)
            qCWarning(logNet) << "Session token" << entry << "could not be removed:" << removed.error;
    }
}

void UserSession::signOut()
{
    const bool wasSignedIn = isLoggedIn() || !m_userId.isEmpty();
    m_userId.clear();
    m_userEmail.clear();
    m_accessToken.clear();
    m_refreshToken.clear();
    clearStored();
    if (wasSignedIn)
        Q_EMIT loginStateChanged();
}

void UserSession::refreshAccessTokenAsync()
{
    if (m_refreshing)
        return;
    if (m_refreshToken.isEmpty()) {
        Q_EMIT tokenRefreshFailed();
        return;
    }
    m_refreshing = true;
    auto *request = new KVRequest(this);
    connect(request, &KVRequest::requestFinished, this, [this, request](bool success, const APIResponse &response) {
        request->deleteLater();
        const QJsonObject data = response.data.toObject();
        const QString access = data.value(QStringLiteral("accessToken")).toString();
        const QString refresh = data.value(QStringLiteral("refreshToken")).toString();
        if (success && response.code == kServiceOk && !access.isEmpty()) {
            const QString newRefresh = refresh.isEmpty() ? m_refreshToken : refresh;
            const bool stored = m_store->write(QLatin1String(kAccessTokenEntry), access).ok
                                && m_store->write(QLatin1String(kRefreshTokenEntry), newRefresh).ok;
            if (!stored)
                qCWarning(logNet) << "Refreshed session tokens could not be saved in the credential store";
            m_accessToken = access;
            m_refreshToken = newRefresh;
            finishRefresh(true);
            return;
        }
        // Without the service's own answer (code 0) the network failed: the
        // session stays, a later request tries again.
        const bool refused = response.code != 0;
        qCWarning(logNet) << "Access token refresh failed:" << response.code << response.message
                          << (refused ? "(signing out)" : "(session kept)");
        if (refused)
            signOut();
        finishRefresh(false);
    });
    request->sendRequest(QLatin1String(KorvanBuildConfig::kRefreshPath),
                         QJsonObject{{QStringLiteral("refreshToken"), m_refreshToken}}, QStringLiteral("post"));
}

void UserSession::finishRefresh(bool ok)
{
    m_refreshing = false;
    const QList<Waiter> waiters = std::exchange(m_waiters, {});
    const QString token = ok ? m_accessToken : QString();
    for (const Waiter &waiter : waiters) {
        if (waiter.context)
            waiter.done(ok, token);
    }
    if (ok)
        Q_EMIT tokenRefreshed();
    else
        Q_EMIT tokenRefreshFailed();
}

void UserSession::renewAccessToken(const QString &usedToken, QObject *context, RenewalDone done)
{
    // Another request renewed the session meanwhile: repeat with its token.
    if (!m_refreshing && !m_accessToken.isEmpty() && m_accessToken != usedToken) {
        QTimer::singleShot(0, context, [done, token = m_accessToken] { done(true, token); });
        return;
    }
    if (!m_refreshing && m_refreshToken.isEmpty()) {
        QTimer::singleShot(0, context, [done] { done(false, {}); });
        return;
    }
    m_waiters.append(Waiter{context, std::move(done)});
    refreshAccessTokenAsync();
}
