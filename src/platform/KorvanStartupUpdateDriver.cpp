#include "platform/KorvanStartupUpdateDriver.h"

#include <QtCore/QDebug>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <algorithm>

namespace {

bool isHttpsUrl(const QString &text, QUrl *url)
{
    const QUrl parsed(text, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("https"))
        return false;
    *url = parsed;
    return true;
}

} // namespace

KorvanStartupUpdateDriver::KorvanStartupUpdateDriver(QString provider, EngineFactory engineFactory, int feedWatchdogMs)
    : m_provider(std::move(provider))
    , m_engineFactory(std::move(engineFactory))
    , m_feedWatchdogMs(feedWatchdogMs)
    , m_alive(std::make_shared<KorvanStartupUpdateDriver *>(this))
{
}

KorvanStartupUpdateDriver::~KorvanStartupUpdateDriver() = default;

bool KorvanStartupUpdateDriver::ensureEngine()
{
    if (!m_engine && m_engineFactory)
        m_engine = m_engineFactory(*this);
    return m_engine != nullptr;
}

bool KorvanStartupUpdateDriver::refuse(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

bool KorvanStartupUpdateDriver::prepare(const QString &feedUrl, const QString &invalidFeedReason, QString *error)
{
    QUrl url;
    if (!isHttpsUrl(feedUrl, &url))
        return refuse(error, invalidFeedReason);
    if (!ensureEngine())
        return refuse(error, QStringLiteral("No update framework is available"));
    m_pendingFeedUrl = url.toString(QUrl::FullyEncoded);
    return true;
}

bool KorvanStartupUpdateDriver::startEngineAndCheck(QString *error)
{
    if (!m_started) {
        QString startError;
        if (!m_engine->start(&startError))
            return refuse(error, startError);
    }
    m_started = true;
    m_engine->checkForUpdates();
    return true;
}

bool KorvanStartupUpdateDriver::startStartupUpdate(const QString &feedUrl, const QString &targetVersion,
                                                   StartupCallbacks callbacks, QString *error)
{
    if (!QThread::isMainThread() || (m_engine && m_engine->sessionInProgress()))
        return refuse(error, QStringLiteral("Startup updater is busy or not on the main thread"));
    if (!prepare(feedUrl, QStringLiteral("Startup appcast URL is invalid"), error))
        return false;
    m_startupMode = true;
    m_feedUrl = m_pendingFeedUrl;
    m_targetVersion = targetVersion;
    m_callbacks = std::move(callbacks);
    m_checking = true;
    ++m_generation;
    if (!startEngineAndCheck(error)) {
        m_checking = false;
        m_startupMode = false;
        m_callbacks = {};
        return false;
    }

    const quint64 generation = m_generation;
    const std::weak_ptr<KorvanStartupUpdateDriver *> alive = m_alive;
    QTimer::singleShot(m_feedWatchdogMs, [alive, generation] {
        const auto driver = alive.lock();
        if (!driver)
            return;
        KorvanStartupUpdateDriver *self = *driver;
        if (self->m_generation != generation || !self->m_checkingFeed || !self->m_checking || !self->m_cancellation)
            return;
        const Cancellation cancel = std::exchange(self->m_cancellation, {});
        cancel();
    });
    return true;
}

bool KorvanStartupUpdateDriver::startUpdate(const QString &feedUrl, QString *error)
{
    if (!QThread::isMainThread())
        return refuse(error, QStringLiteral("Sparkle must run on the main thread"));
    if (!prepare(feedUrl, QStringLiteral("Sparkle feed URL is invalid"), error))
        return false;
    if (m_startupMode && m_engine->sessionInProgress())
        return refuse(error, QStringLiteral("Startup update is still in progress"));
    m_startupMode = false;
    m_feedUrl = m_pendingFeedUrl;
    return startEngineAndCheck(error);
}

void KorvanStartupUpdateDriver::cancelStartupUpdate()
{
    if (!m_cancellation)
        return;
    const Cancellation cancel = std::exchange(m_cancellation, {});
    cancel();
}

bool KorvanStartupUpdateDriver::mayPerformUpdateCheck(QString *error) const
{
    if (m_startupMode && !m_checking) {
        if (error)
            *error = QStringLiteral("Startup update cycle has finished.");
        return false;
    }
    return true;
}

void KorvanStartupUpdateDriver::didFinishUpdateCycle(const QString &error)
{
    if (!m_startupMode || !m_checking)
        return;
    m_checking = false;
    m_startupMode = false;
    m_cancellation = {};
    if (!error.isEmpty())
        qWarning() << "Startup Sparkle cycle failed:" << error;
    const StartupCallbacks callbacks = std::exchange(m_callbacks, {});
    if (callbacks.phaseChanged)
        callbacks.phaseChanged(StartupPhase::Failed);
}

void KorvanStartupUpdateDriver::reportPhase(StartupPhase phase)
{
    if (m_callbacks.phaseChanged)
        m_callbacks.phaseChanged(phase);
}

void KorvanStartupUpdateDriver::reportProgress(double progress)
{
    if (m_callbacks.progressChanged)
        m_callbacks.progressChanged(progress);
}

void KorvanStartupUpdateDriver::showUserInitiatedUpdateCheck(Cancellation cancellation)
{
    m_cancellation = std::move(cancellation);
    m_checkingFeed = true;
    reportPhase(StartupPhase::Checking);
}

KorvanStartupUpdateDriver::Choice KorvanStartupUpdateDriver::showUpdateFound(const AppcastItem &item)
{
    m_checkingFeed = false;
    if (!item.informationOnly && !item.majorUpgrade && item.versionString == m_targetVersion)
        return Choice::Install;
    qWarning() << "Startup Sparkle item is not the approved installable target";
    return Choice::Dismiss;
}

void KorvanStartupUpdateDriver::showUpdateReleaseNotesFailedToDownload(const QString &error)
{
    qWarning() << "Startup Sparkle release notes unavailable:" << error;
}

void KorvanStartupUpdateDriver::showUpdateNotFound(const QString &error)
{
    qWarning() << "Startup Sparkle found no compatible target:" << error;
}

void KorvanStartupUpdateDriver::showUpdaterError(const QString &error)
{
    qWarning() << "Startup Sparkle update error:" << error;
}

void KorvanStartupUpdateDriver::showDownloadInitiated(Cancellation cancellation)
{
    m_cancellation = std::move(cancellation);
    m_expectedLength = 0;
    m_receivedLength = 0;
    reportProgress(0.0);
    reportPhase(StartupPhase::Downloading);
}

void KorvanStartupUpdateDriver::showDownloadDidReceiveExpectedContentLength(quint64 length)
{
    m_expectedLength = length;
}

void KorvanStartupUpdateDriver::showDownloadDidReceiveDataOfLength(quint64 length)
{
    m_receivedLength += length;
    if (m_expectedLength == 0) {
        reportProgress(0.0);
        return;
    }
    reportProgress(std::clamp(double(m_receivedLength) / double(m_expectedLength), 0.0, 1.0));
}

void KorvanStartupUpdateDriver::showDownloadDidStartExtractingUpdate()
{
    m_cancellation = {};
    reportPhase(StartupPhase::Extracting);
}

void KorvanStartupUpdateDriver::showExtractionReceivedProgress(double progress)
{
    reportProgress(progress);
}

KorvanStartupUpdateDriver::Choice KorvanStartupUpdateDriver::showReadyToInstallAndRelaunch()
{
    reportPhase(StartupPhase::Installing);
    return Choice::Install;
}

void KorvanStartupUpdateDriver::showInstallingUpdate()
{
    reportPhase(StartupPhase::Installing);
}

void KorvanStartupUpdateDriver::dismissUpdateInstallation()
{
    m_cancellation = {};
}
