#include "account/Authentication.h"

#include "KorvanBuildConfig.h"
#include "account/CurrentMachine.h"
#include "account/KVRequest.h"
#include "account/UserSession.h"
#include "app/LogCategories.h"

#include <QtCore/QJsonObject>

namespace {

constexpr int kServiceOk = 200;
constexpr char kPlatform[] = "linux";

} // namespace

Authentication::Authentication(QObject *parent)
    : QObject(parent)
{
}

Authentication *Authentication::instance()
{
    static Authentication *const authentication = new Authentication;
    return authentication;
}

void Authentication::login_async(const QString &email, const QString &password)
{
    CurrentMachine *machine = CurrentMachine::instance();
    const QJsonObject body{{QStringLiteral("email"), email.trimmed()},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("machineId"), machine->machineId()},
                           {QStringLiteral("platform"), QLatin1String(kPlatform)},
                           {QStringLiteral("productName"), machine->productName()},
                           {QStringLiteral("hostName"), machine->hostName()}};
    auto *request = new KVRequest(this);
    connect(request, &KVRequest::requestFinished, this,
            [this, request, email = email.trimmed()](bool success, const APIResponse &response) {
                request->deleteLater();
                const QJsonObject data = response.data.toObject();
                const QString userId = data.value(QStringLiteral("userId")).toVariant().toString();
                const QString access = data.value(QStringLiteral("accessToken")).toString();
                const QString refresh = data.value(QStringLiteral("refreshToken")).toString();
                const QString account = data.value(QStringLiteral("email")).toString(email);
                bool ok = success && response.code == kServiceOk && !userId.isEmpty() && !access.isEmpty();
                if (ok && !UserSession::instance()->signIn(userId, account, access, refresh))
                    ok = false;
                if (!ok)
                    qCWarning(logNet) << "Sign-in failed:" << response.code << response.message;
                Q_EMIT loginFinished(ok, response.code, response.message);
            });
    request->sendRequest(QLatin1String(KorvanBuildConfig::kLoginPath), body, QStringLiteral("post"));
}

void Authentication::register_async(const QString &email, const QString &password)
{
    const QJsonObject body{{QStringLiteral("email"), email.trimmed()}, {QStringLiteral("password"), password}};
    auto *request = new KVRequest(this);
    connect(request, &KVRequest::requestFinished, this,
            [this, request, email, password](bool success, const APIResponse &response) {
                request->deleteLater();
                const bool ok = success && response.code == kServiceOk;
                if (!ok)
                    qCWarning(logNet) << "Registration failed:" << response.code << response.message;
                Q_EMIT registerFinished(ok, response.code, response.message);
                if (ok)
                    login_async(email, password);
            });
    request->sendRequest(QLatin1String(KorvanBuildConfig::kRegisterPath), body, QStringLiteral("post"));
}

void Authentication::logout()
{
    UserSession *session = UserSession::instance();
    const QString token = session->getToken();
    if (!token.isEmpty()) {
        // The service forgets the tokens; the local sign-out does not wait for it.
        auto *request = new KVRequest(this);
        connect(request, &KVRequest::requestFinished, request, &QObject::deleteLater);
        request->sendRequest(QLatin1String(KorvanBuildConfig::kLogoutPath), {}, QStringLiteral("post"), token);
    }
    session->signOut();
}
