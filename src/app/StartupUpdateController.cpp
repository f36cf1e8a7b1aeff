#include "app/StartupUpdateController.h"

#include <QtCore/QTimer>
#include <QtCore/QVersionNumber>

StartupUpdateController::StartupUpdateController(QObject *parent, int timeoutMs)
    : QObject(parent)
    , m_timeLimit(new QTimer(this))
{
    m_timeLimit->setSingleShot(true);
    m_timeLimit->setInterval(timeoutMs);
    connect(m_timeLimit, &QTimer::timeout, this, &StartupUpdateController::failCheck);
}

StartupUpdateController::~StartupUpdateController() = default;

StartupUpdateController::Decision StartupUpdateController::decide(const QString &currentVersion,
                                                                  const QString &offeredVersion, bool installable,
                                                                  const QString &updaterTargetVersion)
{
    qsizetype suffixIndex = 0;
    const QVersionNumber offered = QVersionNumber::fromString(offeredVersion, &suffixIndex);
    if (offered.isNull() || suffixIndex != offeredVersion.size())
        return Decision::Unverified;
    const QVersionNumber current = QVersionNumber::fromString(currentVersion);
    if (QVersionNumber::compare(offered, current) <= 0)
        return Decision::Launch;
    if (installable && updaterTargetVersion == offeredVersion)
        return Decision::Install;
    return Decision::NotInstallable;
}

void StartupUpdateController::begin(bool checkForUpdates)
{
    if (m_state != State::Idle)
        return;
    if (checkForUpdates)
        startCheck();
    else
        launch();
}

void StartupUpdateController::startCheck()
{
    m_state = State::Checking;
    m_message = tr("Checking for updates…");
    Q_EMIT changed();
    m_timeLimit->start();
    Q_EMIT checkRequested();
}

void StartupUpdateController::fail(const QString &message)
{
    m_timeLimit->stop();
    m_state = State::Failed;
    m_message = message;
    Q_EMIT changed();
}

void StartupUpdateController::launch()
{
    m_timeLimit->stop();
    m_state = State::Ready;
    Q_EMIT changed();
    Q_EMIT readyToLaunch();
}

void StartupUpdateController::failCheck()
{
    if (m_state != State::Checking)
        return;
    fail(tr("Could not check for updates. Please check your connection."));
}

void StartupUpdateController::handleAppInfo(const QString &currentVersion, const QString &offeredVersion,
                                            bool mandatory, bool installable, const QString &updaterTargetVersion)
{
    if (m_state != State::Checking)
        return;
    m_timeLimit->stop();
    if (mandatory)
        m_mandatory = true;
    switch (decide(currentVersion, offeredVersion, installable, updaterTargetVersion)) {
    case Decision::Launch:
        launch();
        break;
    case Decision::Install:
        m_state = State::Installing;
        m_message = tr("Downloading update…");
        Q_EMIT changed();
        Q_EMIT installRequested();
        break;
    case Decision::Unverified:
        fail(tr("The update information could not be verified."));
        break;
    case Decision::NotInstallable:
        fail(tr("This update cannot be installed automatically. Please download the latest version."));
        break;
    }
}

void StartupUpdateController::handleUpdaterStatus(const QString &updaterState, const QString &updaterMessage)
{
    if (m_state != State::Installing)
        return;
    if (updaterState == QLatin1String("error") || updaterState == QLatin1String("ready")) {
        m_timeLimit->stop();
        m_state = State::Failed;
    }
    m_message = updaterMessage;
    Q_EMIT changed();
}

void StartupUpdateController::retry()
{
    if (m_state != State::Failed)
        return;
    startCheck();
}

void StartupUpdateController::continueWithoutUpdate()
{
    if (m_state != State::Failed || m_mandatory)
        return;
    launch();
}
