#include "platform/CredentialStore.h"

#include "platform/ThreadHandOver.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QObject>
#include <QtCore/QMetaObject>
#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtCore/QWaitCondition>

#include <qt6keychain/keychain.h>

namespace {

// A store that never answers (a prompt nobody sees, a hung daemon) must not
// hang its caller for ever.
constexpr int kAnswerTimeoutMs = 30000;

// QtKeychain runs its jobs one after another through a queue that is not
// thread-safe and that belongs to the thread of its first use. Every job of
// the process therefore runs on this one thread, which keeps its event loop
// (and the GLib context the Secret Service library answers on) until the
// process ends.
QObject *keychainContext()
{
    static QObject *const context = [] {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("KeychainThread"));
        thread->start();
        auto *object = new QObject;
        object->moveToThread(thread);
        return object;
    }();
    return context;
}

struct JobOutcome
{
    QMutex mutex;
    QWaitCondition answered;
    bool done = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString secret;
};

enum class JobKind { Read, Write, Remove };

// Runs one job on the keychain thread and waits for its answer.
std::shared_ptr<JobOutcome> runJob(JobKind kind, const QString &service, const QString &name, const QString &secret)
{
    auto outcome = std::make_shared<JobOutcome>();
    auto start = [=] {
        acceptHandOver(outcome.get());
        QKeychain::Job *job = nullptr;
        switch (kind) {
        case JobKind::Read:
            job = new QKeychain::ReadPasswordJob(service);
            break;
        case JobKind::Write: {
            auto *write = new QKeychain::WritePasswordJob(service);
            write->setTextData(secret);
            job = write;
            break;
        }
        case JobKind::Remove:
            job = new QKeychain::DeletePasswordJob(service);
            break;
        }
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(name);
        QObject::connect(job, &QKeychain::Job::finished, job, [outcome, kind](QKeychain::Job *finished) {
            QMutexLocker locker(&outcome->mutex);
            outcome->error = finished->error();
            outcome->errorString = finished->errorString();
            if (kind == JobKind::Read && finished->error() == QKeychain::NoError)
                outcome->secret = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
            outcome->done = true;
            outcome->answered.wakeAll();
        });
        job->start();
    };

    // The call and the outcome it shares cross to the keychain thread.
    announceHandOver(outcome.get());
    QMetaObject::invokeMethod(keychainContext(), start, Qt::QueuedConnection);

    QMutexLocker locker(&outcome->mutex);
    QDeadlineTimer deadline(kAnswerTimeoutMs);
    while (!outcome->done) {
        if (!waitOnCondition(outcome->answered, outcome->mutex, deadline))
            break;
    }
    return outcome;
}

QString describe(const JobOutcome &outcome)
{
    if (!outcome.done)
        return QStringLiteral("the credential store did not answer within %1 ms").arg(kAnswerTimeoutMs);
    return outcome.errorString.isEmpty() ? QStringLiteral("credential store error %1").arg(int(outcome.error))
                                         : outcome.errorString;
}

class KeychainCredentialStore final : public CredentialStore
{
public:
    explicit KeychainCredentialStore(const QString &service)
        : m_service(service)
    {
    }

    ReadResult read(const QString &name) override
    {
        const auto outcome = runJob(JobKind::Read, m_service, name, {});
        QMutexLocker locker(&outcome->mutex);
        ReadResult result;
        if (outcome->done && outcome->error == QKeychain::NoError) {
            result.ok = true;
            result.found = true;
            result.secret = outcome->secret;
        } else if (outcome->done && outcome->error == QKeychain::EntryNotFound) {
            result.ok = true;
        } else {
            result.error = describe(*outcome);
        }
        return result;
    }

    WriteResult write(const QString &name, const QString &secret) override
    {
        const auto outcome = runJob(JobKind::Write, m_service, name, secret);
        QMutexLocker locker(&outcome->mutex);
        if (outcome->done && outcome->error == QKeychain::NoError)
            return {true, {}};
        return {false, describe(*outcome)};
    }

    WriteResult remove(const QString &name) override
    {
        const auto outcome = runJob(JobKind::Remove, m_service, name, {});
        QMutexLocker locker(&outcome->mutex);
        if (outcome->done
            && (outcome->error == QKeychain::NoError || outcome->error == QKeychain::EntryNotFound))
            return {true, {}};
        return {false, describe(*outcome)};
    }

private:
    QString m_service;
};

} // namespace

std::unique_ptr<CredentialStore> CredentialStore::createPlatformStore(const QString &service)
{
    return std::make_unique<KeychainCredentialStore>(service);
}
