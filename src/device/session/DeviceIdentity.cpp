// ADB identity of a phone: the check, at each video connection, of which user
// the phone's adb shell runs as (root forbids clipboard control and non-ASCII
// text), the user's choice when it runs as root, turning adb root off, and
// restoring the Android agent's tunnel to a backend on this computer.

#include "device/session/Device.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/adb/AdbDeviceQueries.h"
#include "device/adb/AdbPhoneOperations.h"
#include "device/control/Controller.h"
#include "device/session/AndroidAgentLocalBackend.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFutureWatcher>
#include <QtCore/QThreadPool>

namespace {

constexpr int kRecoverySuccessTimeoutMs = 4000;
constexpr int kRecoveryFailureTimeoutMs = 8000;

bool isRunnerFailure(const QString &output)
{
    return output.startsWith(QLatin1String("[error]"), Qt::CaseInsensitive);
}

// Runs on the pool: "unroot", then waiting for the phone's adb daemon to come
// back as the shell user. adbd answers "adbd cannot run as non root in
// production builds" where root is all it can be.
QVariantMap turnAdbRootOff(const QString &serial)
{
    const QString unroot = adbUnroot(serial);
    if (isRunnerFailure(unroot) || unroot.contains(QLatin1String("cannot run as non root"), Qt::CaseInsensitive))
        return {{QStringLiteral("success"), false}, {QStringLiteral("output"), unroot}};
    const QString wait = runAdbCommand({QStringLiteral("-s"), serial, QStringLiteral("wait-for-device")});
    return {{QStringLiteral("success"), !isRunnerFailure(wait)},
            {QStringLiteral("output"), unroot + QLatin1Char('\n') + wait}};
}

} // namespace

void Device::scheduleAdbCompatibilityProbe()
{
    if (m_adbCompatibilityProbeRunning) {
        KV_DEBUG(logDevice) << "ADB shell compatibility probe already running"
                            << "serial=" << m_serial;
        return;
    }
    m_adbCompatibilityProbeRunning = true;
    KV_DEBUG(logDevice) << "ADB shell compatibility probe scheduled after video connection"
                        << "serial=" << m_serial;
    const QString serial = m_serial;
    auto *watcher = new QFutureWatcher<ADBShellIdentity>(this);
    connect(watcher, &QFutureWatcher<ADBShellIdentity>::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        m_adbCompatibilityProbeRunning = false;
        const ADBShellIdentity identity = watcher->result();
        if (m_server && serial == m_serial) {
            applyAdbShellIdentity(identity);
            return;
        }
        KV_DEBUG(logDevice) << "ADB shell compatibility probe result ignored"
                            << "serial=" << serial << "serverExists=" << (m_server != nullptr);
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), adbShellIdentity, serial));
}

void Device::applyAdbShellIdentity(const ADBShellIdentity &identity)
{
    const bool rootDetected = identity.probeSucceeded && identity.callerUid == 0;
    const bool clipboardAvailable = identity.probeSucceeded && identity.callerUid > 0
                                    && identity.callerUid == identity.shellPackageUid;
    const bool warningPending = rootDetected && !m_adbRootAcknowledged;
    const bool changed = rootDetected != m_adbRootDetected || clipboardAvailable != m_clipboardControlAvailable
                         || warningPending != m_adbRootWarningPending;
    m_adbRootDetected = rootDetected;
    m_clipboardControlAvailable = clipboardAvailable;
    m_adbRootWarningPending = warningPending;
    KV_DEBUG(logDevice) << "ADB shell compatibility"
                        << "serial=" << m_serial << "probeSucceeded=" << identity.probeSucceeded
                        << "callerUid=" << identity.callerUid << "shellPackageUid=" << identity.shellPackageUid
                        << "clipboardAvailable=" << clipboardAvailable << "error=" << identity.error;
    if (changed)
        Q_EMIT adbCompatibilityChanged();
    if (Controller *controller = m_controller.data())
        controller->setClipboardAllowed(clipboardAvailable);
}

void Device::handleTextInputRejected(const QString &errorCode)
{
    QString text;
    if (errorCode == QLatin1String("device.clipboard_unavailable"))
        text = tr("ADB is running as root. Clipboard control is unavailable until ADB Root is turned off.");
    else if (errorCode == QLatin1String("device.text_input_unicode_unsupported"))
        text = tr("ADB is running as root. Unicode text input is unavailable until ADB Root is turned off.");
    else
        text = tr("The device control connection was interrupted. Please reconnect the device and try again.");
    Q_EMIT deviceMessage(text, QStringLiteral("error"), kErrorTimeoutMs);
}

void Device::continueWithAdbRoot()
{
    m_adbRootAcknowledged = true;
    if (!m_adbRootWarningPending)
        return;
    m_adbRootWarningPending = false;
    Q_EMIT adbCompatibilityChanged();
}

void Device::disableAdbRootAndReconnect()
{
    if (m_adbRootRecoveryRunning)
        return;
    m_adbRootRecoveryRunning = true;
    Q_EMIT adbRootRecoveryRunningChanged();
    stopScrcpySession();
    auto *watcher = new QFutureWatcher<QVariantMap>(this);
    connect(watcher, &QFutureWatcher<QVariantMap>::finished, this, [this, watcher] {
        watcher->deleteLater();
        finishAdbRootRecovery(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), turnAdbRootOff, m_serial));
}

void Device::finishAdbRootRecovery(const QVariantMap &result)
{
    m_adbRootRecoveryRunning = false;
    Q_EMIT adbRootRecoveryRunningChanged();
    if (result.value(QStringLiteral("success")).toBool()) {
        const bool wasShown = m_adbRootDetected || m_clipboardControlAvailable || m_adbRootWarningPending;
        m_adbRootDetected = false;
        m_clipboardControlAvailable = false;
        m_adbRootWarningPending = false;
        m_adbRootAcknowledged = false;
        if (wasShown)
            Q_EMIT adbCompatibilityChanged();
        Q_EMIT deviceMessage(tr("ADB Root was turned off. Reconnecting the device."), QStringLiteral("success"),
                             kRecoverySuccessTimeoutMs);
    } else {
        m_adbRootWarningPending = false;
        m_adbRootAcknowledged = true;
        Q_EMIT adbCompatibilityChanged();
        Q_EMIT deviceMessage(tr("This device could not turn off ADB Root automatically. Disable ADB Root in "
                                "Developer options, then reconnect the device."),
                             QStringLiteral("error"), kRecoveryFailureTimeoutMs);
    }
    // The next video connection checks the phone again.
    startScrcpySession();
}

void Device::scheduleAndroidAgentLocalBackendBridgeRestore()
{
    if (m_agentBridgeRestoreRunning)
        return;
    KorvanZizo::AndroidAgentLocalBackendPreparer prepare = KorvanZizo::androidAgentLocalBackendPreparer();
    if (!prepare)
        return;
    m_agentBridgeRestoreRunning = true;
    const QString serial = m_serial;
    auto *watcher = new QFutureWatcher<KorvanZizo::AndroidAgentLocalBackendResult>(this);
    connect(watcher, &QFutureWatcher<KorvanZizo::AndroidAgentLocalBackendResult>::finished, this,
            [this, watcher, serial] {
                watcher->deleteLater();
                m_agentBridgeRestoreRunning = false;
                const KorvanZizo::AndroidAgentLocalBackendResult result = watcher->result();
                if (result.status == KorvanZizo::AndroidAgentLocalBackendResult::Failed) {
                    KV_DEBUG(logAutomation) << "Android Agent local backend bridge restore failed"
                                            << "serial=" << serial << "error=" << result.message;
                }
            });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::move(prepare), serial));
}
