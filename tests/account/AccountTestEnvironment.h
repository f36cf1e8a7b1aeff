#pragma once

#include "KeyringSession.h"
#include "support/fake_web_service/FakeWebService.h"

#include <QtCore/QString>

// What the account tests run against: a real keyring that the process-wide
// session keeps its tokens in, and the stand-in web service with one account.
class AccountTestEnvironment
{
public:
    static constexpr char kCredentialService[] = "Korvan-Veviv-Test";

    // Empty on success, else why not.
    QString start(const QString &email, const QString &password);
    // Signs the process-wide session in through the program's own path.
    static bool signIn(const QString &email, const QString &password);

    KeyringSession keyring;
    FakeWebService service;
};
