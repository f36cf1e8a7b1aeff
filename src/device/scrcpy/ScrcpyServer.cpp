#include "device/scrcpy/ScrcpyServer.h"

#include "app/AppConfig.h"
#include "app/DeviceSettings.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/adb/AdbDeviceQueries.h"
#include "device/adb/AdbPhoneOperations.h"
#include "device/scrcpy/ServerParams.h"
#include "platform/PoolHandOver.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFutureWatcher>
#include <QtCore/QMetaEnum>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace {

ScrcpyServer::DeviceMessageReceiverFactory &receiverFactory()
{
    static ScrcpyServer::DeviceMessageReceiverFactory factory;
    return factory;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

const char *exitStatusName(QProcess::ExitStatus status)
{
    return QMetaEnum::fromType<QProcess::ExitStatus>().valueToKey(status);
}

// Runs on the global thread pool with its own copies; touches nothing of the
// launcher but the shared state.
ScrcpyStartupPreparationResult prepareStartup(const QString &serial, const QString &socketName, quint16 port,
                                              const QString &localPath, const QString &phonePath,
                                              const std::shared_ptr<ScrcpyServer::StartupState> &state)
{
    ScrcpyStartupPreparationResult result;
    result.buildFingerprint = adbBuildFingerprint(serial);
    if (!state->cancelled.load(std::memory_order_acquire))
        result.pushed = adbPushFile(serial, localPath, phonePath);
    if (result.pushed && !state->cancelled.load(std::memory_order_acquire)) {
        result.reversed = adbReverse(serial, socketName, port);
        state->reverseActive.store(result.reversed, std::memory_order_release);
        // A stop that came while the tunnel opened finds reverseActive set, or
        // this sees its cancellation: one of the two removes the tunnel.
        if (result.reversed && state->cancelled.load(std::memory_order_acquire)
            && state->reverseActive.exchange(false, std::memory_order_acq_rel)) {
            adbRemoveReverse(serial, socketName);
        }
    }
    return result;
}

void removeTunnelIfActive(const std::shared_ptr<ScrcpyServer::StartupState> &state, const QString &serial,
                          const QString &socketName)
{
    if (state->reverseActive.exchange(false, std::memory_order_acq_rel))
        adbRemoveReverse(serial, socketName);
}

} // namespace

QStringList scrcpyServerArguments(const ServerParams &params, bool applyVideoCodecOptions)
{
    QStringList arguments{QStringLiteral("-s"),
                          params.deviceSerial(),
                          QStringLiteral("shell"),
                          QStringLiteral("CLASSPATH=%1").arg(QLatin1String(kScrcpyServerPhonePath)),
                          QStringLiteral("app_process"),
                          QStringLiteral("/"),
                          QLatin1String(kScrcpyServerMainClass),
                          QLatin1String(kScrcpyServerVersion),
                          QStringLiteral("video_bit_rate=%1").arg(params.bitRate()),
                          QStringLiteral("audio_codec=%1").arg(params.audioCodec),
                          QStringLiteral("log_level=verbose")};
    if (params.maxSize() >= 1)
        arguments << QStringLiteral("max_size=%1").arg(params.maxSize());
    if (params.maxFps() >= 1)
        arguments << QStringLiteral("max_fps=%1").arg(params.maxFps());
    arguments << QStringLiteral("stay_awake=%1").arg(boolText(params.stayAwake))
              << QStringLiteral("scid=%1").arg(params.scidHex());
    if (applyVideoCodecOptions)
        arguments << QStringLiteral("video_codec_options=i-frame-interval=%1").arg(params.keyframeInterval());
    arguments << QStringLiteral("control=%1").arg(boolText(params.control))
              << QStringLiteral("clipboard_autosync=%1").arg(boolText(params.clipboardAutosync))
              << QStringLiteral("video=%1").arg(boolText(params.video))
              << QStringLiteral("audio=%1").arg(boolText(params.audio()));
    if (params.gamepadUhidEnabled())
        arguments << QStringLiteral("gamepad=uhid");
    return arguments;
}

void ScrcpyServer::setDeviceMessageReceiverFactory(DeviceMessageReceiverFactory factory)
{
    receiverFactory() = std::move(factory);
}

ScrcpyServer::ScrcpyServer(QObject *parent, ServerParams *params, bool fallbackProbe)
    : QObject(parent)
    , m_process(new QProcess(this))
    , m_params(params)
    , m_listener(new QTcpServer(this))
    , m_fallbackProbe(fallbackProbe)
{
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::readyRead, this, &ScrcpyServer::handleProcessOutput);
    connect(m_process, &QProcess::finished, this, &ScrcpyServer::handleProcessFinished);
    connect(m_listener, &QTcpServer::newConnection, this, &ScrcpyServer::handleNewConnection);
}

ScrcpyServer::~ScrcpyServer()
{
    if (m_startupState)
        m_startupState->cancelled.store(true, std::memory_order_release);
    // Nothing of a half-destroyed launcher may be reached from the child's or
    // the sockets' last signals.
    m_process->disconnect(this);
    m_listener->disconnect(this);
    for (QTcpSocket *socket : {m_videoSocket, m_audioSocket, m_controlSocket}) {
        if (socket)
            socket->disconnect(this);
    }
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(kKillWaitMs);
    }
}

QString ScrcpyServer::serial() const
{
    return m_params ? m_params->deviceSerial() : QString();
}

QString ScrcpyServer::socketName() const
{
    return m_params ? m_params->socketName() : QString();
}

QString ScrcpyServer::serverVersion() const
{
    return m_params ? QLatin1String(kScrcpyServerVersion) : QString();
}

void ScrcpyServer::startScrcpyServer()
{
    if (m_preparing)
        return;
    const QString localPath = AppConfig::scrcpyServerPath();
    const QString phonePath = QLatin1String(kScrcpyServerPhonePath);

    // One launcher serves one run: a second start fails as the spent listener would.
    m_listener->setMaxPendingConnections(kMaxPendingConnections);
    if (!m_params || m_started || m_listener->isListening() || !m_listener->listen(QHostAddress::LocalHost, 0)) {
        const QString error = !m_params ? QStringLiteral("no launch parameters")
                              : m_started || m_listener->isListening()
                                  ? QStringLiteral("the launcher was already started")
                                  : m_listener->errorString();
        qWarning() << "ScrcpyServer::startScrcpyServer listen failed"
                   << "serial=" << serial() << "error=" << error;
        Q_EMIT startupFinished(false);
        return;
    }
    m_started = true;
    m_params->tcpPort = m_listener->serverPort();
    m_startupState = std::make_shared<StartupState>();
    m_preparing = true;

    const QString serialCopy = serial();
    const QString socketNameCopy = socketName();
    const quint16 port = m_params->tcpPort;
    auto *watcher = new QFutureWatcher<ScrcpyStartupPreparationResult>(this);
    connect(watcher, &QFutureWatcher<ScrcpyStartupPreparationResult>::finished, this, [this, watcher] {
        const ScrcpyStartupPreparationResult result = watcher->result();
        watcher->deleteLater();
        m_preparing = false;
        finishStartup(result);
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), prepareStartup, serialCopy, socketNameCopy,
                                         port, localPath, phonePath, m_startupState));
}

void ScrcpyServer::finishStartup(const ScrcpyStartupPreparationResult &result)
{
    if (m_startupState->cancelled.load(std::memory_order_acquire))
        return;
    const QString localPath = AppConfig::scrcpyServerPath();
    const QString phonePath = QLatin1String(kScrcpyServerPhonePath);
    if (!result.pushed) {
        qWarning() << "ScrcpyServer::startScrcpyServer push failed"
                   << "serial=" << serial() << "localJar=" << localPath << "remoteJar=" << phonePath;
        Q_EMIT startupFinished(false);
        return;
    }
    if (!result.reversed) {
        qWarning() << "ScrcpyServer::startScrcpyServer reverse failed"
                   << "serial=" << serial() << "socketName=" << socketName() << "tcpPort=" << m_params->tcpPort;
        Q_EMIT startupFinished(false);
        return;
    }
    m_buildFingerprint = result.buildFingerprint;
    m_cachedVideoEncoder.clear();
    if (m_fallbackProbe) {
        m_cachedDeviceDefault = false;
    } else {
        m_cachedDeviceDefault = DeviceSettings::instance()->findScrcpyVideoCodecOptionsCompatibility(
            serial(), m_buildFingerprint, QLatin1String(kScrcpyServerVersion), &m_cachedVideoEncoder);
    }
    m_videoCodecOptionsApplied = !m_fallbackProbe && !m_cachedDeviceDefault;
    launch();
}

void ScrcpyServer::launch()
{
    const QStringList arguments = scrcpyServerArguments(*m_params, m_videoCodecOptionsApplied);
    const QString mode = m_fallbackProbe        ? QStringLiteral("fallback_probe_device_default")
                         : m_cachedDeviceDefault ? QStringLiteral("cached_device_default")
                                                 : QStringLiteral("configured");
    m_videoConnected = false;
    m_videoFrameDecoded = false;
    m_videoEncoder.clear();
    m_outputTail.clear();

    KV_DEBUG(logShare) << "scrcpy server push ok"
                       << "serial=" << serial() << "localJar=" << AppConfig::scrcpyServerPath()
                       << "remoteJar=" << QLatin1String(kScrcpyServerPhonePath);
    KV_DEBUG(logShare) << "scrcpy server start"
                       << "serial=" << serial() << "tcpPort=" << m_params->tcpPort << "socketName=" << socketName()
                       << "video=" << m_params->video << "audio=" << m_params->audio()
                       << "control=" << m_params->control << "audioCodec=" << m_params->audioCodec
                       << "videoCodecOptionsMode=" << mode << "maxPendingConnections=" << kMaxPendingConnections
                       << "args=" << arguments;

    m_launchTimer.start();
    m_process->start(AppConfig::adbPath(), arguments, QIODevice::ReadWrite);
    if (!m_process->waitForStarted(adbTimeLimits().startMs)) {
        // Without its adb child no server runs and no connection will come:
        // the start failed, and the tunnel it opened is not needed any more.
        qWarning() << "ScrcpyServer::startScrcpyServer adb start failed"
                   << "serial=" << serial() << "program=" << AppConfig::adbPath()
                   << "error=" << m_process->errorString();
        m_launchTimer.invalidate();
        m_startupState->cancelled.store(true, std::memory_order_release);
        removeTunnelInBackground();
        m_listener->close();
        Q_EMIT startupFinished(false);
        return;
    }
    Q_EMIT startupFinished(true);
}

void ScrcpyServer::removeTunnelInBackground()
{
    startHandedOver(QThreadPool::globalInstance(),
                    [state = m_startupState, serialCopy = serial(), socketNameCopy = socketName()] {
                        removeTunnelIfActive(state, serialCopy, socketNameCopy);
                    });
}

void ScrcpyServer::stopScrcpyServer()
{
    // The sockets' disconnection signals reach the owner from in here; a stop
    // asked for again from those handlers has nothing more to do.
    if (m_stopping)
        return;
    m_stopping = true;
    const QPointer<ScrcpyServer> alive(this);

    KV_DEBUG(logShare) << "scrcpy stop requested"
                       << "serial=" << serial() << "videoSocketExists=" << (m_videoSocket != nullptr)
                       << "audioSocketExists=" << (m_audioSocket != nullptr)
                       << "controlSocketExists=" << (m_controlSocket != nullptr);
    if (m_startupState)
        m_startupState->cancelled.store(true, std::memory_order_release);

    // The owner is tearing the session down itself: the child's end is not
    // reported back into that teardown.
    disconnect(m_process, &QProcess::finished, this, &ScrcpyServer::handleProcessFinished);

    m_listener->close();
    // The audio connection is left to end with the server.
    if (m_videoSocket)
        m_videoSocket->close();
    if (!alive)
        return;
    if (m_controlSocket)
        m_controlSocket->close();
    if (!alive)
        return;

    if (m_preparing) {
        if (m_startupState)
            removeTunnelInBackground();
        return;
    }
    if (!m_params)
        return; // no phone to address
    // Also for a launcher that never started or could not listen: a server
    // left running on the phone by an earlier run is ended all the same.

    runAdbCommand({QStringLiteral("-s"), serial(), QStringLiteral("shell"), QStringLiteral("pkill"), QStringLiteral("-f"),
                   QLatin1String(kScrcpyServerMainClass)});
    if (m_startupState)
        m_startupState->reverseActive.store(false, std::memory_order_release);
    adbRemoveReverse(serial(), socketName());
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(kKillWaitMs);
    }
}

void ScrcpyServer::handleNewConnection()
{
    QTcpSocket *socket = m_listener->nextPendingConnection();
    if (!socket) {
        qWarning() << "ScrcpyServer::handleNewConnection pending connection missing"
                   << "serial=" << serial();
        return;
    }
    KV_DEBUG(logShare) << "scrcpy new socket"
                       << "serial=" << serial() << "peer=" << socket->peerAddress().toString()
                       << "peerPort=" << socket->peerPort() << "localPort=" << socket->localPort()
                       << "videoAssigned=" << (m_videoSocket != nullptr)
                       << "audioAssigned=" << (m_audioSocket != nullptr)
                       << "controlAssigned=" << (m_controlSocket != nullptr) << "videoEnabled=" << m_params->video
                       << "audioEnabled=" << m_params->audio() << "controlEnabled=" << m_params->control
                       << "pendingConnections=" << m_listener->hasPendingConnections();

    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { handleSocketDisconnected(socket); });
    if (!m_videoAssigned && m_params->video) {
        m_videoSocket = socket;
        m_videoAssigned = true;
        m_videoConnected = true;
        KV_DEBUG(logShare) << "scrcpy video socket connected"
                           << "serial=" << serial() << "localPort=" << socket->localPort()
                           << "peerPort=" << socket->peerPort();
        closeListenerWhenComplete();
        Q_EMIT videoSocketConnected();
    } else if (!m_audioAssigned && m_params->audio()) {
        m_audioSocket = socket;
        m_audioAssigned = true;
        KV_DEBUG(logShare) << "scrcpy audio socket connected"
                           << "serial=" << serial() << "localPort=" << socket->localPort()
                           << "peerPort=" << socket->peerPort();
        closeListenerWhenComplete();
        Q_EMIT audioSocketConnected();
    } else if (!m_controlAssigned && m_params->control) {
        m_controlSocket = socket;
        m_controlAssigned = true;
        KV_DEBUG(logShare) << "scrcpy control socket connected"
                           << "serial=" << serial() << "localPort=" << socket->localPort()
                           << "peerPort=" << socket->peerPort();
        if (receiverFactory()) {
            m_messageReceiver = receiverFactory()(this, socket);
            if (m_messageReceiver) {
                connect(m_messageReceiver, SIGNAL(clipboardTextReceived(QString)), this,
                        SIGNAL(deviceClipboardTextReceived(QString)));
                connect(m_messageReceiver, SIGNAL(clipboardAckReceived(quint64)), this,
                        SIGNAL(clipboardAckReceived(quint64)));
            }
        }
        closeListenerWhenComplete();
        Q_EMIT controlSocketConnected();
    } else {
        KV_DEBUG(logShare) << "scrcpy unexpected extra socket closed"
                           << "serial=" << serial();
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
}

// Only the connections of the enabled streams are taken; once they are all
// in, nothing else may connect to the session.
void ScrcpyServer::closeListenerWhenComplete()
{
    const bool complete = (!m_params->video || m_videoAssigned) && (!m_params->audio() || m_audioAssigned)
                          && (!m_params->control || m_controlAssigned);
    if (complete)
        m_listener->close();
}

void ScrcpyServer::handleSocketDisconnected(QTcpSocket *socket)
{
    if (socket == m_videoSocket) {
        KV_DEBUG(logShare) << "scrcpy video socket disconnected"
                           << "serial=" << serial();
        m_videoSocket = nullptr;
        Q_EMIT videoSocketDisconnected();
    } else if (socket == m_audioSocket) {
        KV_DEBUG(logShare) << "scrcpy audio socket disconnected"
                           << "serial=" << serial();
        m_audioSocket = nullptr;
        Q_EMIT audioSocketDisconnected();
    } else if (socket == m_controlSocket) {
        KV_DEBUG(logShare) << "scrcpy control socket disconnected"
                           << "serial=" << serial();
        m_controlSocket = nullptr;
        delete m_messageReceiver;
        m_messageReceiver = nullptr;
        Q_EMIT controlSocketDisconnected();
    }
}

void ScrcpyServer::handleProcessOutput()
{
    const QByteArray chunk = m_process->readAll();
    if (chunk.isEmpty())
        return;
    m_outputTail.append(chunk);
    const QString encoder = m_outputTail.videoEncoder();
    if (!encoder.isEmpty() && encoder != m_videoEncoder) {
        m_videoEncoder = encoder;
        if (m_cachedDeviceDefault && !m_cachedVideoEncoder.isEmpty() && m_cachedVideoEncoder != encoder) {
            // The phone's default encoder is not the one the cache entry was
            // made with: the entry no longer says anything about this phone.
            DeviceSettings::instance()->clearScrcpyVideoCodecOptionsCompatibility(serial());
            m_cachedDeviceDefault = false;
            KV_DEBUG(logShare) << "scrcpy video encoder changed; compatibility cache invalidated"
                               << "serial=" << serial() << "cachedEncoder=" << m_cachedVideoEncoder
                               << "detectedEncoder=" << encoder;
        }
    }
    KV_DEBUG(logShare) << "scrcpy adb output"
                       << "serial=" << serial() << "bytes=" << chunk.size() << "data=" << chunk.trimmed();
    Q_EMIT output(chunk);
}

void ScrcpyServer::handleProcessFinished(int exitCode, QProcess::ExitStatus status)
{
    KV_DEBUG(logShare) << "scrcpy adb process finished"
                       << "serial=" << serial() << "exitCode=" << exitCode << "exitStatus=" << exitStatusName(status);
    Q_EMIT stopped(exitCode, status);
}

bool ScrcpyServer::isVideoCodecOptionsCrash(int exitCode, QProcess::ExitStatus status) const
{
    ScrcpyRunObservations run;
    run.videoCodecOptionsApplied = m_videoCodecOptionsApplied;
    run.videoConnected = m_videoConnected;
    run.videoFrameDecoded = m_videoFrameDecoded;
    run.stackCorruptionSeen = m_outputTail.stackCorruptionSeen();
    run.msSinceLaunch = m_launchTimer.isValid() ? m_launchTimer.elapsed() : -1;
    return isScrcpyVideoCodecOptionsCrash(run, exitCode, status);
}

void ScrcpyServer::markVideoFrameDecoded()
{
    m_videoFrameDecoded = true;
}
