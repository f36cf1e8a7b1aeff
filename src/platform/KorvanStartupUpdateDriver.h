#pragma once

#include "platform/SoftwareUpdateBridge.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

// The update framework a driver-backed bridge runs on (on macOS, Sparkle): it
// reads the feed the driver names, downloads, verifies and installs, and calls
// the driver's delegate answers and user-driver steps on the main thread.
class SoftwareUpdateEngine
{
public:
    virtual ~SoftwareUpdateEngine() = default;
    virtual bool sessionInProgress() const = 0;
    // Starts the framework; called once per process. False with a reason on failure.
    virtual bool start(QString *error) = 0;
    // A user-initiated check of the feed.
    virtual void checkForUpdates() = 0;
};

// A software update bridge over an update framework, with the program's own
// user driver: while a start-up update runs it answers the framework itself
// (no windows) and reports the steps through the start-up callbacks; otherwise
// the framework's standard windows lead (startupMode() is false and the engine
// hands its calls to them).
class KorvanStartupUpdateDriver final : public SoftwareUpdateBridge
{
public:
    using EngineFactory = std::function<std::unique_ptr<SoftwareUpdateEngine>(KorvanStartupUpdateDriver &)>;
    using Cancellation = std::function<void()>;

    enum class Choice { Install, Dismiss };
    struct AppcastItem
    {
        QString versionString;
        bool informationOnly = false;
        bool majorUpgrade = false;
    };

    // A feed check that hangs is cancelled after this long.
    static constexpr int kFeedWatchdogMs = 15000;

    // The engine is created on the first update request.
    KorvanStartupUpdateDriver(QString provider, EngineFactory engineFactory, int feedWatchdogMs = kFeedWatchdogMs);
    ~KorvanStartupUpdateDriver() override;

    QString provider() const override { return m_provider; }
    bool startStartupUpdate(const QString &feedUrl, const QString &targetVersion, StartupCallbacks callbacks,
                            QString *error) override;
    bool startUpdate(const QString &feedUrl, QString *error) override;
    void cancelStartupUpdate() override;

    bool startupMode() const { return m_startupMode; }

    // Delegate answers.
    QString feedUrl() const { return m_feedUrl; }
    bool mayPerformUpdateCheck(QString *error) const;
    // The framework ended an update cycle; `error` is empty when it gave none.
    void didFinishUpdateCycle(const QString &error);

    // User-driver steps, meaningful while startupMode() is true.
    void showUserInitiatedUpdateCheck(Cancellation cancellation);
    Choice showUpdateFound(const AppcastItem &item);
    void showUpdateReleaseNotesFailedToDownload(const QString &error);
    void showUpdateNotFound(const QString &error);
    void showUpdaterError(const QString &error);
    void showDownloadInitiated(Cancellation cancellation);
    void showDownloadDidReceiveExpectedContentLength(quint64 length);
    void showDownloadDidReceiveDataOfLength(quint64 length);
    void showDownloadDidStartExtractingUpdate();
    void showExtractionReceivedProgress(double progress);
    Choice showReadyToInstallAndRelaunch();
    void showInstallingUpdate();
    void dismissUpdateInstallation();

private:
    static bool refuse(QString *error, const QString &reason);
    bool ensureEngine();
    // Checks the feed address and creates the engine; the address in absolute
    // form is kept in m_pendingFeedUrl.
    bool prepare(const QString &feedUrl, const QString &invalidFeedReason, QString *error);
    bool startEngineAndCheck(QString *error);
    void reportPhase(StartupPhase phase);
    void reportProgress(double progress);

    QString m_provider;
    EngineFactory m_engineFactory;
    int m_feedWatchdogMs;
    std::unique_ptr<SoftwareUpdateEngine> m_engine;

    StartupCallbacks m_callbacks;
    bool m_startupMode = false;
    bool m_checking = false;
    bool m_started = false;
    bool m_checkingFeed = false;
    QString m_feedUrl;
    QString m_pendingFeedUrl;
    QString m_targetVersion;
    Cancellation m_cancellation;
    quint64 m_generation = 0;
    quint64 m_expectedLength = 0;
    quint64 m_receivedLength = 0;
    // Lets a watchdog tell whether the driver still exists when it fires.
    std::shared_ptr<KorvanStartupUpdateDriver *> m_alive;
};
