#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class CredentialStore;

// The signed-in user. The id and e-mail live in the settings store
// "UserSession"; both tokens live in the credential store and in memory only.
class UserSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString userId READ userId NOTIFY loginStateChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY loginStateChanged)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY loginStateChanged)

public:
    static constexpr char kSettingsStore[] = "UserSession";
    static constexpr char kAccessTokenEntry[] = "user_session_access_token";
    static constexpr char kRefreshTokenEntry[] = "user_session_refresh_token";

    // `store` null: the platform's credential store.
    explicit UserSession(std::shared_ptr<CredentialStore> store = {}, QObject *parent = nullptr);
    ~UserSession() override;

    static UserSession *instance();
    // The credential store of the process-wide session, given before its first use.
    static void setDefaultCredentialStore(std::shared_ptr<CredentialStore> store);

    QString userId() const { return m_userId; }
    QString userEmail() const { return m_userEmail; }
    bool isLoggedIn() const;
    Q_INVOKABLE QString getToken() const { return m_accessToken; }

    // Keeps a new sign-in; returns false (and keeps nothing) when the
    // credential store refuses the tokens.
    bool signIn(const QString &userId, const QString &email, const QString &accessToken, const QString &refreshToken);
    Q_INVOKABLE void signOut();
    // Work refused for want of a sign-in asks the main window, which owns the
    // sign-in dialog, to open it; the caller does not wait for the answer.
    Q_INVOKABLE void requestSignIn() { Q_EMIT signInRequested(); }

    // Starts a refresh with the stored refresh token and returns at once.
    Q_INVOKABLE void refreshAccessTokenAsync();

    // Renewal for a request whose token `usedToken` met an expired sign-in:
    // `done(true, token)` with a token to repeat it with, or `done(false, {})`.
    // Requests arriving while a refresh runs wait for that refresh, so a
    // rotating refresh token is spent once.
    using RenewalDone = std::function<void(bool ok, const QString &token)>;
    void renewAccessToken(const QString &usedToken, QObject *context, RenewalDone done);

Q_SIGNALS:
    void loginStateChanged();
    void tokenRefreshFailed();
    void tokenRefreshed();
    void signInRequested();

private:
    struct Waiter
    {
        QPointer<QObject> context;
        RenewalDone done;
    };

    void load();
    void finishRefresh(bool ok);
    void clearStored();

    std::shared_ptr<CredentialStore> m_store;
    QString m_userId;
    QString m_userEmail;
    QString m_accessToken;
    QString m_refreshToken;
    bool m_refreshing = false;
    QList<Waiter> m_waiters;
};
