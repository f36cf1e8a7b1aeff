#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

// Sign-in, registration and sign-out against the web service. The password
// goes only into the request body: it is never logged or kept.
class Authentication : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Authentication(QObject *parent = nullptr);

    static Authentication *instance();

    Q_INVOKABLE void login_async(const QString &email, const QString &password);
    // Signs in with the same e-mail and password when the account is made.
    Q_INVOKABLE void register_async(const QString &email, const QString &password);
    Q_INVOKABLE void logout();

Q_SIGNALS:
    void loginFinished(bool success, int code, const QString &message);
    void registerFinished(bool success, int code, const QString &message);
};
