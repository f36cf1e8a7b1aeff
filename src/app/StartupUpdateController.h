#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

class QTimer;

// Decides, before the main window opens, whether this client must or can
// update: asks for the application information under a time limit, compares
// the offered version with the running one, lets the updater install an offered
// update, and either opens the way to the main window (readyToLaunch) or stops
// with a message from which the user can retry or, unless the update is
// mandatory, continue. Main thread only.
class StartupUpdateController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)

public:
    enum class State { Idle = 0, Checking = 1, Installing = 2, Failed = 3, Ready = 4 };

    // What an answer of the service leads to.
    enum class Decision { Launch, Install, Unverified, NotInstallable };
    // `mandatory` is the answer's flag or an earlier answer's. An offered
    // version equal to or older than the running one always launches: the
    // running build is already what the service offers.
    static Decision decide(const QString &currentVersion, const QString &offeredVersion, bool installable,
                           const QString &updaterTargetVersion);

    StartupUpdateController(QObject *parent, int timeoutMs);
    ~StartupUpdateController() override;

    State state() const { return m_state; }
    bool mandatory() const { return m_mandatory; }
    QString message() const { return m_message; }
    bool failed() const { return m_state == State::Failed; }
    bool canContinue() const { return m_state == State::Failed && !m_mandatory; }

    void begin(bool checkForUpdates);
    void failCheck();
    void handleAppInfo(const QString &currentVersion, const QString &offeredVersion, bool mandatory, bool installable,
                       const QString &updaterTargetVersion);
    void handleUpdaterStatus(const QString &updaterState, const QString &updaterMessage);

    Q_INVOKABLE void retry();
    Q_INVOKABLE void continueWithoutUpdate();

Q_SIGNALS:
    void changed();
    void checkRequested();
    void installRequested();
    void readyToLaunch();

private:
    void startCheck();
    void fail(const QString &message);
    void launch();

    State m_state = State::Idle;
    bool m_mandatory = false;
    QString m_message;
    QTimer *m_timeLimit = nullptr;
};
