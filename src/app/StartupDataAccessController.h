#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QTimer;

// Checks, before the main window opens, that the data root folder (or, while
// it does not exist yet, its nearest existing parent) can be opened, listed,
// written and searched. The check runs on a detached thread of its own and
// has no time limit; the main thread polls its result and never waits for it.
class StartupDataAccessController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)

public:
    enum class State { Idle = 0, Checking = 1, Failed = 2, Ready = 3, Cancelled = 4 };
    Q_ENUM(State)

    struct ProbeResult
    {
        enum Status : qint32 { Accessible = 0, PermissionDenied = 1, NotDirectory = 2, Unavailable = 3 };
        qint32 status = Accessible;
        qint32 nativeError = 0; // the system error number behind the status
    };

    using ProbeFunction = std::function<ProbeResult(const std::string &)>;

    static constexpr int kPollIntervalMs = 25;

    explicit StartupDataAccessController(const QString &dataRootPath, QObject *parent = nullptr,
                                         ProbeFunction probe = {});
    ~StartupDataAccessController() override;

    State state() const { return m_state; }
    bool checking() const { return m_state == State::Checking; }
    bool failed() const { return m_state == State::Failed; }
    QString message() const { return m_message; }

    Q_INVOKABLE void begin();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void requestExit();

    // Opens, lists and checks read, write and search access with system calls
    // only; a missing folder is judged by its nearest existing ancestor.
    static ProbeResult defaultProbe(const std::string &path);

Q_SIGNALS:
    void changed();
    void readyToLaunch();
    void exitRequested();

private:
    // Shared with the probe thread; whichever side lets go last frees it.
    struct PendingProbe
    {
        std::atomic<bool> done{false};
        ProbeResult result;
    };

    void startProbe();
    void poll();
    void fail(ProbeResult result);

    State m_state = State::Idle;
    QString m_message;
    std::string m_path;
    ProbeFunction m_probe;
    QTimer *m_pollTimer = nullptr;
    std::shared_ptr<PendingProbe> m_pending;
};
