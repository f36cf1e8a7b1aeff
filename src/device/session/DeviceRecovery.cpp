// Session failures and recovery: which server errors the user sees, the
// server's end, a start that fails, the one retry with the phone's default
// codec options after an encoder rejected the configured ones, and a phone
// that adb no longer lists.

#include "device/session/Device.h"

#include "app/DeviceSettings.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/adb/AdbDeviceQueries.h"
#include "device/scrcpy/ScrcpyServer.h"
#include "device/scrcpy/ScrcpyServerOutput.h"
#include "device/session/DevicePresence.h"

#include <QtCore/QTimer>

#include <exception>
#include <utility>

void Device::handleServerOutput(const QByteArray &data)
{
    if (m_serverErrorReported)
        return;
    const QStringList parts = QString::fromUtf8(data).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const ScrcpyServerOutputLine line = parseScrcpyServerOutputLine(part.trimmed());
        if (line.kind == ScrcpyServerOutputKind::None)
            continue;
        if (m_shutdownRequested) {
            KV_DEBUG(logDevice) << "suppress scrcpy server error after shutdown request"
                                << "serial=" << m_serial << "message=" << line.message;
            continue;
        }
        if (line.kind == ScrcpyServerOutputKind::CaptureError) {
            m_pendingCaptureError = line.message;
            KV_DEBUG(logDevice) << "scrcpy server capture error; waiting for server retry"
                                << "serial=" << m_serial << "message=" << line.message;
            continue;
        }
        m_serverErrorReported = true;
        m_pendingCaptureError.clear();
        Q_EMIT deviceMessage(line.message, QStringLiteral("error"), kErrorTimeoutMs);
        return;
    }
}

void Device::handleServerStopped(int exitCode, QProcess::ExitStatus status)
{
    const bool reported = std::exchange(m_serverErrorReported, false);
    const QString pending = std::exchange(m_pendingCaptureError, QString());
    const bool shutdown = std::exchange(m_shutdownRequested, false);
    KV_DEBUG(logDevice) << "handleServerStopped"
                        << "serial=" << m_serial << "exitCode=" << exitCode << "exitStatus=" << int(status)
                        << "shutdownRequested=" << shutdown << "providerSessions=" << m_providerSessions.size();

    // The retry itself is never retried: its end is handled like any other.
    const bool codecCrash = m_server && !shutdown && !m_deviceDefaultRetryActive
                            && m_server->isVideoCodecOptionsCrash(exitCode, status);
    if (codecCrash) {
        m_pendingCodecIdentity = {m_server->buildFingerprint(), m_server->videoEncoder(), m_server->serverVersion()};
        m_videoCodecRetryPending = true;
        KV_DEBUG(logDevice) << "scrcpy video codec options crash matched; retrying with device defaults"
                            << "serial=" << m_serial << "videoEncoder=" << m_pendingCodecIdentity.videoEncoder
                            << "scrcpyVersion=" << m_pendingCodecIdentity.scrcpyVersion;
    } else if (m_deviceDefaultRetryActive) {
        m_deviceDefaultRetryActive = false;
        m_pendingCodecIdentity = {};
    }

    if (m_server) {
        // This runs inside the launcher's own signal.
        m_server->disconnect(this);
        m_server->deleteLater();
        m_server = nullptr;
        releaseStreamPipeline();
        Q_EMIT runningChanged();
        Q_EMIT clearVideoFrameRequested();
    }

    if (codecCrash) {
        QTimer::singleShot(kCodecRetryDelayMs, this, [this] {
            // A stop or another start in the meantime cancels the retry.
            if (!m_server && m_videoCodecRetryPending)
                startScrcpySession();
        });
        return;
    }
    if (!reported && !shutdown && !pending.isEmpty())
        Q_EMIT deviceMessage(pending, QStringLiteral("error"), kErrorTimeoutMs);
    if (!m_adbRootRecoveryRunning)
        removeWhenNoLongerListed();
}

void Device::removeWhenNoLongerListed()
{
    QList<ADBDeviceInfo> ready;
    try {
        ready = adbOnlineDevices();
    } catch (const std::exception &error) {
        // Whether the phone is still there is unknown: it stays.
        qWarning().noquote() << "Device::handleServerStopped cannot list adb devices; keeping" << m_serial << ":"
                             << QString::fromUtf8(error.what());
        return;
    }
    if (!deviceListedAsReady(m_serial, ready))
        removeFromDeviceGroup();
}

void Device::handleStartupFinished(bool success)
{
    if (success || !m_server)
        return;
    qWarning().noquote() << "Device::startScrcpySession failed to start scrcpy server for" << m_serial;
    m_deviceDefaultRetryActive = false;
    m_pendingCodecIdentity = {};
    m_server->disconnect(this);
    m_server->deleteLater();
    m_server = nullptr;
    releaseStreamPipeline();
    Q_EMIT runningChanged();
    removeFromDeviceGroup();
}

void Device::recoverOnDecodedFrame()
{
    if (!m_pendingCaptureError.isEmpty()) {
        KV_DEBUG(logDevice) << "scrcpy server recovered from capture error"
                            << "serial=" << m_serial;
        m_pendingCaptureError.clear();
    }
    if (!m_server)
        return;
    // A later exit of this run is no longer taken for a codec-options crash.
    m_server->markVideoFrameDecoded();
    if (!m_deviceDefaultRetryActive || m_server->videoCodecOptionsApplied())
        return;

    const CodecIdentity crashed = std::exchange(m_pendingCodecIdentity, CodecIdentity{});
    m_deviceDefaultRetryActive = false;
    const QString fingerprint = m_server->buildFingerprint();
    const QString version = m_server->serverVersion();
    const bool sameIdentity = (crashed.buildFingerprint.isEmpty() || crashed.buildFingerprint == fingerprint)
                              && (crashed.scrcpyVersion.isEmpty() || crashed.scrcpyVersion == version);
    if (!sameIdentity) {
        qWarning().noquote() << "Device::handleDecodedVideoFrame compatibility probe identity changed"
                             << "serial" << m_serial;
        return;
    }
    const QString encoder = m_server->videoEncoder().isEmpty() ? crashed.videoEncoder : m_server->videoEncoder();
    DeviceSettings::instance()->saveScrcpyVideoCodecOptionsIncompatibility(m_serial, fingerprint, encoder, version);
    KV_DEBUG(logDevice) << "scrcpy device-default retry produced first frame; incompatibility confirmed"
                        << "serial=" << m_serial << "videoEncoder=" << encoder << "scrcpyVersion=" << version;
}

void Device::redetectVideoCodecOptionsCompatibility()
{
    DeviceSettings::instance()->clearScrcpyVideoCodecOptionsCompatibility(m_serial);
    if (!m_server)
        return;
    stopScrcpySession();
    QTimer::singleShot(kRestartDelayMs, this, &Device::startScrcpySession);
}
