#include "AccountTestEnvironment.h"

#include "account/Authentication.h"
#include "account/UserSession.h"
#include "platform/CredentialStore.h"

#include <QtTest/QSignalSpy>

QString AccountTestEnvironment::start(const QString &email, const QString &password)
{
    const QString error = keyring.start();
    if (!error.isEmpty())
        return error;
    UserSession::setDefaultCredentialStore(CredentialStore::createPlatformStore(QLatin1String(kCredentialService)));
    if (!service.listen())
        return QStringLiteral("the stand-in web service cannot listen");
    qputenv("KORVAN_API_BASE_URL", service.baseUrl().toUtf8());
    service.addAccount(email, password);
    return {};
}

bool AccountTestEnvironment::signIn(const QString &email, const QString &password)
{
    QSignalSpy finished(Authentication::instance(), &Authentication::loginFinished);
    Authentication::instance()->login_async(email, password);
    return finished.wait(10000) && finished.first().at(0).toBool();
}
