#include "device/session/Device.h"

#include "app/DeviceSettings.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/adb/AdbPhoneOperations.h"
#include "device/control/ControlMsg.h"
#include "device/control/Controller.h"
#include "device/record/MediaRecorder.h"
#include "device/scrcpy/ScrcpyServer.h"
#include "device/scrcpy/ServerParams.h"
#include "device/session/DeviceGroupLink.h"
#include "device/session/DeviceMessageReceiver.h"
#include "device/session/LocalActionExecutor.h"
#include "device/session/QtInputAdapter.h"
#include "keymapping/KeyMappingProfileManager.h"
#include "macro/Autojs.h"
#include "device/stream/AudioDecoder.h"
#include "device/stream/AudioDemuxer.h"
#include "device/stream/SimpleAudioPlayer.h"
#include "device/stream/StreamReading.h"
#include "device/stream/VideoDecoder.h"
#include "device/stream/VideoDemuxer.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

#include <mutex>
#include <utility>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace {

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

// The launcher makes the reader of the phone's device messages on each
// control connection; this layer owns that reader.
void installDeviceMessageReceiverFactory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ScrcpyServer::setDeviceMessageReceiverFactory([](QObject *parent, QTcpSocket *socket) -> QObject * {
            return new DeviceMessageReceiver(parent, socket);
        });
    });
}

bool isPlanarYuv420(int format)
{
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

DeviceMirrorFrameSnapshot readSnapshot(VideoDecoder *decoder)
{
    DeviceMirrorFrameSnapshot snapshot;
    snapshot.image = decoder->latestFrameImage();
    snapshot.stamp = snapshot.image.isNull() ? 0 : decoder->decodedFrameCount();
    return snapshot;
}

// Runs fn with the decoder on the decoder's thread and returns its result:
// directly on that thread, otherwise through a blocking queued call.
template<typename Result, typename Fn>
Result onDecoderThread(QMutex &lock, const std::atomic<VideoDecoder *> &shared,
                       const std::atomic<QThread *> &sharedThread, Fn fn)
{
    if (sharedThread.load(std::memory_order_acquire) == QThread::currentThread()) {
        // Only this thread deletes the decoder, so it cannot go meanwhile.
        if (VideoDecoder *decoder = shared.load(std::memory_order_acquire))
            return fn(decoder);
        return Result{};
    }
    QMutexLocker locker(&lock);
    VideoDecoder *decoder = shared.load(std::memory_order_acquire);
    if (!decoder)
        return Result{};
    // The result crosses back under Qt's event-queue lock, which thread
    // sanitizers cannot see: the hand-over is announced both ways.
    Result result{};
    announceHandOver(&result);
    if (!QMetaObject::invokeMethod(
            decoder,
            [decoder, &fn, &result] {
                acceptHandOver(&result);
                result = fn(decoder);
                announceHandOver(&result);
            },
            Qt::BlockingQueuedConnection))
        return Result{};
    acceptHandOver(&result);
    return result;
}

} // namespace

Device::Device(QObject *parent, DeviceGroup *group, const QString &serial)
    : QObject(parent)
    , m_serial(serial)
{
    installDeviceMessageReceiverFactory();
    // The interface reads the phone's facts as a value by its type's name.
    qRegisterMetaType<DeviceInfo>();
    setDeviceGroup(group);

    m_installedPackagesWatcher = new QFutureWatcher<QStringList>(this);
    connect(m_installedPackagesWatcher, &QFutureWatcher<QStringList>::finished, this,
            &Device::handleInstalledPackagesFinished);
    QTimer::singleShot(0, this, &Device::refreshInstalledPackages);

    m_serverParamsSmallView = new ServerParams(this);
    m_serverParamsBigView = new ServerParams(this);
    m_providerServerParamsSmallView = new ServerParams(this);
    m_providerServerParamsBigView = new ServerParams(this);

    for (ServerParams *bigView : {m_serverParamsBigView, m_providerServerParamsBigView}) {
        bigView->setMaxSize(kBigViewMaxSize);
        bigView->setMaxFps(kBigViewMaxFps);
        bigView->setBitRate(kBigViewBitRate);
    }
    syncProviderServerParams();
    m_recorder = new MediaRecorder(nullptr, this);
    m_localActionExecutor = new LocalActionExecutor(this);
    m_qtInputAdapter = new QtInputAdapter(this, this);
    m_autojs = new Autojs(this, this);

    restoreAudioSelection();
    restoreKeyMappingSelection();
    restoreMacroSelection();
    restoreAutomationProfileSelection();
    restoreGamepadSelection();

    KeyMappingProfileManager *profiles = KeyMappingProfileManager::instance();
    connect(profiles, &KeyMappingProfileManager::profilesChanged, this, [this] {
        // A profile created or imported under the stored name becomes current.
        if (m_currentKeyMappingProfile)
            return;
        restoreKeyMappingSelection();
        Q_EMIT currentKeyMappingProfileChanged();
    });
    connect(profiles, &KeyMappingProfileManager::currentGamepadMappingsChanged, this, [this] {
        if (m_controller)
            m_controller->releaseAllHeldMappings();
    });

    // A phone dimmed before the program quit shows as dimmed again.
    m_cachedBrightness = readBrightnessCache();
    m_isScreenDimmed = m_cachedBrightness >= 0;
}

Device::~Device()
{
    // A Zizo run still going ends at its next check and never reaches this
    // phone again (it holds the phone only through a guarded pointer).
    stopCurrentAutomationProfile(QStringLiteral("deviceDestroyed"));
    // The AutoJS client removes its forward through this phone's serial: it
    // goes while the phone is whole.
    delete m_autojs;
    m_autojs = nullptr;
    // The Controller asks this phone for sizes while it lifts its fingers:
    // it goes while the phone is whole.
    delete m_controller.data();
    forwardGamepadRumble(0, 0);
    // A running recording is finished (and its thread joined) while the
    // phone it reads from still exists.
    if (m_recorder->isRecording())
        m_recorder->stop();
    stopProviderStream();
    if (m_server)
        stopScrcpySession();
    // Whatever a failed or ended run left behind.
    releaseStreamPipeline();
    // A package-list task still running reads only its own copy of the
    // serial; its result is dropped with the watcher.
    m_installedPackagesWatcher->disconnect(this);
    delete m_recorder;
    m_recorder = nullptr;
}

QString Device::nickname() const
{
    return DeviceSettings::instance()->getDeviceNickname(m_serial);
}

void Device::requestKeyFrame()
{
    if (Controller *controller = m_controller.data())
        controller->resetVideo();
}

void Device::startRecord()
{
    if (m_controller)
        m_recorder->start();
}

void Device::stopRecord()
{
    if (m_controller)
        m_recorder->stop();
}

Controller *Device::controller() const
{
    return m_controller.data();
}

ServerParams *Device::currentServerParams() const
{
    return m_isBigView ? m_serverParamsBigView : m_serverParamsSmallView;
}

ServerParams *Device::sessionServerParams() const
{
    const bool provider = !m_providerSessions.isEmpty() && m_providerSettingsActive;
    if (provider)
        return m_isBigView ? m_providerServerParamsBigView : m_providerServerParamsSmallView;
    return currentServerParams();
}

void Device::syncProviderServerParams()
{
    const std::pair<ServerParams *, ServerParams *> pairs[] = {
        {m_serverParamsSmallView, m_providerServerParamsSmallView},
        {m_serverParamsBigView, m_providerServerParamsBigView}};
    for (const auto &[from, to] : pairs) {
        to->setMaxSize(from->maxSize());
        to->setMaxFps(from->maxFps());
        to->setBitRate(from->bitRate());
        to->setKeyframeInterval(from->keyframeInterval());
        to->setAudio(from->audio());
    }
    for (const auto &[from, to] : pairs)
        to->setGamepadUhidEnabled(from->gamepadUhidEnabled());
}

void Device::startScrcpySession()
{
    KV_DEBUG(logDevice) << "startScrcpySession"
                        << "serial=" << m_serial << "serverExists=" << boolText(m_server != nullptr)
                        << "providerSessions=" << m_providerSessions.size();
    if (m_server)
        return;

    ServerParams *params = sessionServerParams();
    const bool providerSets = params == m_providerServerParamsSmallView || params == m_providerServerParamsBigView;

    m_serverErrorReported = false;
    m_pendingCaptureError.clear();
    m_shutdownRequested = false;
    params->clipboardAutosync = false;
    if (m_clipboardControlAvailable) {
        m_clipboardControlAvailable = false;
        Q_EMIT adbCompatibilityChanged();
    }
    // The big view plays sound when the grid does.
    if (m_isBigView)
        params->setAudio(providerSets ? m_providerServerParamsSmallView->audio() : m_serverParamsSmallView->audio());
    params->setDeviceSerial(m_serial);
    params->setSocketName(QStringLiteral("scrcpy_%1").arg(params->scidHex()));

    m_deviceDefaultRetryActive = m_videoCodecRetryPending;
    m_videoCodecRetryPending = false;

    m_server = new ScrcpyServer(this, params, m_deviceDefaultRetryActive);
    connect(m_server, &ScrcpyServer::output, this, &Device::handleServerOutput);
    connect(m_server, &ScrcpyServer::stopped, this, &Device::handleServerStopped);
    connect(m_server, &ScrcpyServer::videoSocketConnected, this, &Device::handleVideoSocketConnected);
    connect(m_server, &ScrcpyServer::videoSocketDisconnected, this, &Device::handleVideoSocketDisconnected);
    connect(m_server, &ScrcpyServer::audioSocketConnected, this, &Device::handleAudioSocketConnected);
    connect(m_server, &ScrcpyServer::audioSocketDisconnected, this, &Device::handleAudioSocketDisconnected);
    connect(m_server, &ScrcpyServer::controlSocketConnected, this, &Device::handleControlSocketConnected);
    connect(m_server, &ScrcpyServer::controlSocketDisconnected, this, &Device::handleControlSocketDisconnected);
    connect(m_server, &ScrcpyServer::deviceClipboardTextReceived, this, [this](const QString &text) {
        updateDeviceClipboardCache(text);
        Q_EMIT deviceClipboardTextReceived(text);
    });
    connect(m_server, &ScrcpyServer::clipboardAckReceived, this,
            [this](quint64 sequence) { Q_EMIT clipboardAckReceived(sequence); });
    connect(m_server, &ScrcpyServer::startupFinished, this, &Device::handleStartupFinished);

    Q_EMIT runningChanged();
    m_server->startScrcpyServer();
}

void Device::stopScrcpySession()
{
    KV_DEBUG(logDevice) << "stopScrcpySession"
                        << "serial=" << m_serial << "serverExists=" << boolText(m_server != nullptr)
                        << "running=" << boolText(running()) << "providerSessions=" << m_providerSessions.size();
    releaseInputCapture(QStringLiteral("stopScrcpySession"));
    m_pendingCaptureError.clear();
    m_videoCodecRetryPending = false;
    m_deviceDefaultRetryActive = false;
    m_pendingCodecIdentity = {};
    if (!m_server)
        return;

    // The video connection's end, reported during this call, tears the
    // pipeline down; a run stopped before its video arrived has none.
    ScrcpyServer *server = m_server;
    server->stopScrcpyServer();
    releaseStreamPipeline();
    server->disconnect(this);
    m_server = nullptr;
    // A stop may come from inside one of the launcher's own signals.
    server->deleteLater();
    Q_EMIT runningChanged();
    Q_EMIT clearVideoFrameRequested();
    if (m_controller)
        dropController();
}

void Device::restartScrcpySession()
{
    stopScrcpySession();
    QTimer::singleShot(kRestartDelayMs, this, &Device::startScrcpySession);
}

void Device::setIsBigView(bool isBigView)
{
    m_isBigView = isBigView;
    stopScrcpySession();
    QTimer::singleShot(kRestartDelayMs, this, &Device::startScrcpySession);
    Q_EMIT isBigViewChanged();
}

void Device::setIsBigViewNoRestart(bool isBigView)
{
    m_isBigView = isBigView;
    Q_EMIT isBigViewChanged();
}

void Device::setDeviceGroup(DeviceGroup *group)
{
    m_deviceGroup = group;
    m_deviceGroupLink = DeviceGroupLink::of(group);
    m_deviceGroupObject = m_deviceGroupLink ? m_deviceGroupLink->groupObject() : nullptr;
}

int Device::indexInGroup() const
{
    DeviceGroupLink *group = groupLink();
    return group ? int(group->devices().indexOf(this)) : -1;
}

void Device::removeFromDeviceGroup()
{
    DeviceGroupLink *group = groupLink();
    if (group && group->isSharing() && running()) {
        Q_EMIT deviceMessage(tr("Sharing, cannot remove "), QStringLiteral("error"), kSharingRefusalTimeoutMs);
        return;
    }
    stopScrcpySession();
    // The phone keeps its place while its adb connection moves to Wi-Fi.
    if (m_wifiSwitchInProgress)
        return;
    if (group)
        group->removeDevice(this);
}

void Device::refreshInstalledPackages()
{
    if (m_installedPackagesRefreshRunning)
        return;
    const QString serial = m_serial.trimmed();
    if (serial.isEmpty())
        return;
    m_installedPackagesRefreshRunning = true;
    m_installedPackagesWatcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), adbListPackages, serial));
}

void Device::handleInstalledPackagesFinished()
{
    m_installedPackagesRefreshRunning = false;
    const QStringList packages = m_installedPackagesWatcher->future().resultCount() > 0
                                     ? m_installedPackagesWatcher->result()
                                     : QStringList();
    const bool changed = storeInstalledPackages(packages);
    KV_DEBUG(logDevice) << "device installed packages refreshed"
                        << "serial=" << m_serial << "count=" << packages.size();
    if (changed)
        Q_EMIT installedPackagesChanged();
}

void Device::setShowSize(QSize size)
{
    m_showSize = size;
}

void Device::setFrameSize(QSize size)
{
    if (size == m_frameSize)
        return;
    m_frameSize = size;
    Q_EMIT frameSizeChanged();
}

void Device::setIsHostDevice(bool isHostDevice)
{
    m_isHostDevice = isHostDevice;
    Q_EMIT isHostDeviceChanged();
}

void Device::setIsScreenShotting(bool screenShotting)
{
    // The completion of a request whose session already ended and cleared the flag.
    if (!screenShotting && m_orphanedScreenshots > 0) {
        --m_orphanedScreenshots;
        return;
    }
    m_isScreenShotting = screenShotting;
    Q_EMIT isScreenShottingChanged();
}

void Device::takeScreenshot()
{
    if (m_isScreenShotting)
        return;
    if (!m_videoDecoder || !running()) {
        Q_EMIT deviceMessage(tr("Not Connected"), QStringLiteral("error"), kNotConnectedTimeoutMs);
        return;
    }
    setIsScreenShotting(true);
    QMetaObject::invokeMethod(m_videoDecoder, &VideoDecoder::takeScreenshot, Qt::QueuedConnection);
}

void Device::notifyInfo(const QString &message)
{
    Q_EMIT deviceMessage(message, QStringLiteral("info"), kInfoTimeoutMs);
}

void Device::notifySuccess(const QString &message)
{
    Q_EMIT deviceMessage(message, QStringLiteral("success"), kSuccessTimeoutMs);
}

void Device::notifyError(const QString &message)
{
    Q_EMIT deviceMessage(message, QStringLiteral("error"), kErrorTimeoutMs);
}

void Device::emitDeviceMessage(const QString &message, const QString &type, int timeoutMs)
{
    Q_EMIT deviceMessage(message, type, timeoutMs);
}

void Device::emitDeviceActionMessage(const QString &message, const QString &type, int timeoutMs,
                                     const QString &actionText, const QString &folderPath)
{
    Q_EMIT deviceActionMessage(message, type, timeoutMs, actionText, folderPath);
}

void Device::updateDeviceClipboardCache(const QString &text)
{
    m_deviceClipboardCache = text;
    m_deviceClipboardCacheValid = true;
    KV_DEBUG(logDevice) << "device clipboard cache updated"
                        << "serial=" << m_serial << "length=" << text.size();
}

// ---- Stream pipeline ------------------------------------------------------

void Device::handleVideoSocketConnected()
{
    releaseStreamPipeline();
    scheduleAdbCompatibilityProbe();
    scheduleAndroidAgentLocalBackendBridgeRestore();
    if (!m_server || !m_server->videoSocket())
        return;

    m_decoderThread = new QThread(this);
    m_decoderThread->setObjectName(QStringLiteral("VideoDecodeThread-%1").arg(m_serial));
    m_videoDecoder = new VideoDecoder(this, nullptr);
    connect(m_videoDecoder, &VideoDecoder::frameDeliveryRequested, this, &Device::handleDecodedVideoFrameAvailable,
            Qt::QueuedConnection);
    // The reader hands every packet to the recorder as well; it records only while a recording runs.
    m_videoDemuxer = new VideoDemuxer(m_server->videoSocket(), m_recorder, m_videoDecoder, this);
    m_videoDecoder->setDemuxer(m_videoDemuxer);
    m_videoDecoder->moveToThread(m_decoderThread);
    m_decoderThread->start();
    m_sharedDecoderThread.store(m_decoderThread, std::memory_order_release);
    m_sharedDecoder.store(m_videoDecoder, std::memory_order_release);
}

void Device::handleVideoSocketDisconnected()
{
    releaseInputCapture(QStringLiteral("videoSocketDisconnected"));
    releaseStreamPipeline();
}

void Device::releaseStreamPipeline()
{
    if (m_videoDemuxer)
        m_videoDemuxer->stop();
    if (m_videoDecoder) {
        // Readers on other threads stop reaching the decoder first; those
        // already waiting on the decoder thread are let finish.
        m_sharedDecoder.store(nullptr, std::memory_order_release);
        {
            QMutexLocker lock(&m_decoderAccessLock);
        }
        VideoDecoder *decoder = m_videoDecoder;
        m_videoDecoder = nullptr;
        bool requestsHandled = false;
        if (m_decoderThread && m_decoderThread->isRunning()) {
            // Queued after any screenshot request, so the decoder has taken
            // that request once this returns: its completion is still to come.
            QMetaObject::invokeMethod(decoder, [decoder] { decoder->setStopped(true); },
                                      Qt::BlockingQueuedConnection);
            QMetaObject::invokeMethod(decoder, [decoder] { delete decoder; }, Qt::BlockingQueuedConnection);
            requestsHandled = true;
        } else {
            delete decoder;
        }
        // A screenshot still outstanding must not leave the button busy for ever.
        if (m_isScreenShotting) {
            if (requestsHandled)
                ++m_orphanedScreenshots;
            m_isScreenShotting = false;
            Q_EMIT isScreenShottingChanged();
        }
    }
    delete m_videoDemuxer;
    m_videoDemuxer = nullptr;
    if (m_decoderThread) {
        m_sharedDecoderThread.store(nullptr, std::memory_order_release);
        m_decoderThread->quit();
        m_decoderThread->wait();
        delete m_decoderThread;
        m_decoderThread = nullptr;
    }
    delete m_audioDemuxer;
    m_audioDemuxer = nullptr;
    delete m_audioDecoder;
    m_audioDecoder = nullptr;
    delete m_audioPlayer;
    m_audioPlayer = nullptr;
    if (m_controller)
        dropController();
}

void Device::handleDecodedVideoFrameAvailable()
{
    if (!m_videoDecoder)
        return;
    if (AVFrame *frame = m_videoDecoder->takePendingFrame())
        handleDecodedVideoFrame(frame);
}

void Device::handleDecodedVideoFrame(AVFrame *frame)
{
    if (!frame || frame->width <= 0 || frame->height <= 0) {
        av_frame_free(&frame);
        return;
    }
    recoverOnDecodedFrame();

    setFrameSize(QSize(frame->width, frame->height));
    if (isPlanarYuv420(frame->format)) {
        Q_EMIT yuvFrameReady(frame->width, frame->height, frame->data[0], frame->linesize[0], frame->data[1],
                             frame->linesize[1], frame->data[2], frame->linesize[2]);
    } else {
        const QImage image = frameToImage(frame, 0, m_frameScaler);
        if (!image.isNull())
            Q_EMIT frameReady(image);
    }
    av_frame_free(&frame);
}

void Device::handleAudioSocketConnected()
{
    KV_DEBUG(logAudio) << "audio socket connected serial=" << m_serial;
    if (!m_server || !m_server->audioSocket())
        return;
    if (!m_audioPlayer) {
        m_audioPlayer = new SimpleAudioPlayer(this);
        KV_DEBUG(logAudio) << "device audio player created"
                           << "serial=" << m_serial;
    }
    // A reconnection within the same run replaces the earlier readers.
    delete m_audioDemuxer;
    m_audioDemuxer = nullptr;
    delete m_audioDecoder;
    m_audioDecoder = new AudioDecoder(this);
    connect(m_audioDecoder, &AudioDecoder::frameDecoded, this, &Device::handleDecodedAudioFrame,
            Qt::DirectConnection);
    m_audioDemuxer = new AudioDemuxer(m_server->audioSocket(), m_recorder, m_audioDecoder);
    m_audioDecoder->setDemuxer(m_audioDemuxer);
}

void Device::handleAudioSocketDisconnected()
{
}

void Device::handleDecodedAudioFrame(AVFrame *frame)
{
    if (!frame)
        return;
    if (m_audioPlayer) {
        const QByteArray pcm = m_audioPlayer->convertFrame(frame);
        if (!pcm.isEmpty()) {
            if (!m_audioPlayer->isStarted())
                m_audioPlayer->start();
            m_audioPlayer->enqueuePcm(pcm);
            pushDecodedAudioToProviders(pcm);
        }
    }
    av_frame_free(&frame);
}

void Device::handleControlSocketConnected()
{
    if (!m_server || !m_server->controlSocket()) {
        qWarning().noquote() << "Device::handleControlSocketConnected - control socket missing";
        return;
    }
    auto *controller = new Controller(this, m_server->controlSocket());
    setController(controller);
    controller->setClipboardAllowed(m_clipboardControlAvailable);
    connect(controller, &Controller::textInputRejected, this, &Device::handleTextInputRejected);
    connectGamepad(controller);
}

void Device::handleControlSocketDisconnected()
{
    releaseInputCapture(QStringLiteral("controlSocketDisconnected"));
    if (m_controller)
        dropController();
    Q_EMIT controlChannelDisconnected();
}

void Device::setController(Controller *controller)
{
    if (controller == m_controller.data())
        return;
    if (m_controller)
        dropController();
    m_controller = controller;
    if (!controller)
        return;
    connect(controller, &Controller::messageSent, this, &Device::handleMessageSent);
    Q_EMIT controllerChanged();
    // Viewers still waiting for a key frame ask the new control channel.
    const QStringList peers = m_providerSessions.keys();
    for (const QString &peer : peers) {
        if (m_providerSessions.value(peer).keyFrameNeeded)
            requestProviderKeyFrame(peer);
    }
}

void Device::dropController()
{
    Controller *controller = m_controller.data();
    m_controller.clear();
    if (!controller)
        return;
    controller->disconnect(this);
    disconnect(controller);
    // What viewers held down went with the phone's input state.
    for (ProviderSession &session : m_providerSessions)
        session.held.clear();
    // The desktop controller never keeps rumbling for a phone that is gone.
    forwardGamepadRumble(0, 0);
    Q_EMIT controllerChanged();
    // A call in progress on it completes first.
    controller->deleteLater();
}

void Device::handleMessageSent(const ControlMsg &message)
{
    if (!m_isHostDevice)
        return;
    if (DeviceGroupLink *group = groupLink(); group && group->groupControlMode())
        group->broadcastControlMessage(message);
}

void Device::releaseInputCapture(const QString &reason)
{
    KV_DEBUG(logDevice) << "release input capture for stopped session"
                        << "serial=" << m_serial << "reason=" << reason << "hasAdapter=" << boolText(m_qtInputAdapter != nullptr)
                        << "hasController=" << boolText(m_controller != nullptr);
    endMouseLookCapture(false);
    if (m_controller)
        m_controller->releaseAllHeldMappings();
}

// ---- The current picture --------------------------------------------------

DeviceMirrorFrameSnapshot Device::latestFrameSnapshot() const
{
    return onDecoderThread<DeviceMirrorFrameSnapshot>(m_decoderAccessLock, m_sharedDecoder, m_sharedDecoderThread,
                                                      [](VideoDecoder *decoder) { return readSnapshot(decoder); });
}

QImage Device::latestFrameImage() const
{
    return latestFrameSnapshot().image;
}

AVFrame *Device::cloneLatestDecodedFrame() const
{
    return onDecoderThread<AVFrame *>(m_decoderAccessLock, m_sharedDecoder, m_sharedDecoderThread,
                                      [](VideoDecoder *decoder) { return decoder->cloneLatestFrame(); });
}

void Device::requestFrameSnapshot(QObject *context, std::function<void(const DeviceMirrorFrameSnapshot &)> callback)
{
    if (!context || !callback)
        return;
    const QPointer<QObject> guardedContext(context);
    const QPointer<Device> guardedDevice(this);
    auto deliver = [guardedContext, callback](const DeviceMirrorFrameSnapshot &snapshot) {
        if (QObject *target = guardedContext.data()) {
            QMetaObject::invokeMethod(target, [guardedContext, callback, snapshot] {
                if (guardedContext)
                    callback(snapshot);
            }, Qt::QueuedConnection);
        }
    };

    QMutexLocker lock(&m_decoderAccessLock);
    VideoDecoder *decoder = m_sharedDecoder.load(std::memory_order_acquire);
    if (!decoder) {
        deliver({});
        return;
    }
    const QPointer<VideoDecoder> guardedDecoder(decoder);
    QMetaObject::invokeMethod(decoder, [guardedDevice, guardedDecoder, deliver, decoder, this] {
        if (!guardedDecoder)
            return;
        const DeviceMirrorFrameSnapshot snapshot = readSnapshot(decoder);
        // The check that the session still runs with this decoder happens
        // where the device lives. The picture crosses under Qt's event-queue
        // lock and is freed there once the call is done.
        const void *picture = snapshot.image.constBits();
        announceHandOver(picture);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guardedDevice, guardedDecoder, deliver, snapshot, picture, this] {
                acceptHandOver(picture);
                const bool current = guardedDevice && guardedDecoder
                                     && m_sharedDecoder.load() == guardedDecoder.data() && running();
                deliver(current ? snapshot : DeviceMirrorFrameSnapshot{});
            },
            Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void requestDeviceFrameSnapshot(Device *device, QObject *context,
                                std::function<void(const DeviceMirrorFrameSnapshot &)> callback)
{
    if (!context || !callback)
        return;
    if (!device) {
        const QPointer<QObject> guardedContext(context);
        QMetaObject::invokeMethod(context, [guardedContext, callback] {
            if (guardedContext)
                callback({});
        }, Qt::QueuedConnection);
        return;
    }
    device->requestFrameSnapshot(context, std::move(callback));
}
