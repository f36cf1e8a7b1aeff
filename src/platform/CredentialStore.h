#pragma once

#include <QtCore/QString>

#include <memory>

// Secrets kept by the platform's credential store (the Secret Service on
// Linux), one entry per name within the program's service. Calls block until
// the store answers and are safe on any thread. Secret values are never
// logged, neither here nor by the implementations.
class CredentialStore
{
public:
    struct ReadResult
    {
        bool ok = false;     // the store answered (also when the entry is absent)
        bool found = false;  // the entry exists
        QString secret;
        QString error;       // why the store did not answer; never holds a secret
    };

    struct WriteResult
    {
        bool ok = false;
        QString error;
    };

    virtual ~CredentialStore() = default;

    virtual ReadResult read(const QString &name) = 0;
    virtual WriteResult write(const QString &name, const QString &secret) = 0;
    // Removing an entry that does not exist succeeds.
    virtual WriteResult remove(const QString &name) = 0;

    // The platform's store, with entries grouped under `service`.
    static std::unique_ptr<CredentialStore> createPlatformStore(const QString &service);
};
