// Provider streams of a phone for the viewers of a shared group: one stream
// engine per viewer, the viewers' stream settings in the provider launch
// parameters, the encoded video and decoded audio fed to every engine, and
// key frames on demand through video resets.
#include "device/session/Device.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/control/Controller.h"
#include "device/scrcpy/ServerParams.h"
#include "device/session/ProviderStreamEngine.h"
#include "device/session/RemoteCommand.h"

#include <QtCore/QJsonObject>
#include <QtCore/QTimer>

namespace {

// Video resets of one key-frame wait: a step every kKeyFrameRetryMs while at
// most kKeyFrameRetryLimit requests were counted.
constexpr int kKeyFrameRetryMs = 700;
constexpr int kKeyFrameRetryLimit = 7;

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

ConsumerStreamSettings Device::parseConsumerStreamSettings(const QJsonObject &settings) const
{
    const ConsumerStreamSettings parsed = ConsumerStreamSettings::fromJson(settings);
    KV_DEBUG(logShare) << "parse consumer stream settings" << m_serial << "hasGamepadUhid"
                       << boolText(parsed.hasGamepadUhidEnabled) << "gamepadUhidEnabled"
                       << boolText(parsed.gamepadUhidEnabled);
    return parsed;
}

void Device::applyConsumerStreamSettings(const QJsonObject &settings)
{
    applyConsumerStreamSettings(parseConsumerStreamSettings(settings));
}

void Device::applyConsumerStreamSettings(const ConsumerStreamSettings &settings)
{
    syncProviderServerParams();
    if (!settings.any()) {
        m_providerSettingsActive = false;
        return;
    }
    ServerParams *small = m_providerServerParamsSmallView;
    ServerParams *big = m_providerServerParamsBigView;
    if (settings.maxSize >= 0)
        small->setMaxSize(settings.maxSize);
    if (settings.maxFps >= 0)
        small->setMaxFps(settings.maxFps);
    if (settings.bitRate >= 0)
        small->setBitRate(settings.bitRate);
    if (settings.maxSizeBigView >= 0)
        big->setMaxSize(settings.maxSizeBigView);
    if (settings.maxFpsBigView >= 0)
        big->setMaxFps(settings.maxFpsBigView);
    if (settings.bitRateBigView >= 0)
        big->setBitRate(settings.bitRateBigView);
    for (ServerParams *params : {small, big}) {
        if (settings.keyframeInterval >= 0)
            params->setKeyframeInterval(settings.keyframeInterval);
        if (settings.hasEnableAudio)
            params->setAudio(settings.enableAudio);
        if (settings.hasGamepadUhidEnabled)
            params->setGamepadUhidEnabled(settings.gamepadUhidEnabled);
    }
    m_providerSettingsActive = true;
}

void Device::startProviderStream(ProviderSignalingClient *signaling, const QString &peerId,
                                 const QJsonObject &settings, bool viewerMayControl)
{
    const ConsumerStreamSettings parsed = parseConsumerStreamSettings(settings);
    KV_DEBUG(logShare) << "startProviderStream" << m_serial << "peerId" << peerId << "existingSessions"
                       << m_providerSessions.size() << "deviceRunning" << boolText(m_server != nullptr)
                       << "hasConsumerSettings" << boolText(parsed.any());
    if (!signaling || peerId.isEmpty()) {
        qWarning().noquote() << "[Device] startProviderStream invalid params" << m_serial;
        return;
    }
    if (m_providerSessions.contains(peerId))
        stopProviderStream(peerId);

    ProviderStreamEngine *engine = ProviderStreamEngine::create(this);
    if (!engine) {
        qWarning().noquote() << "[Device] startProviderStream without a stream engine" << m_serial;
        return;
    }
    applyConsumerStreamSettings(parsed);
    engine->setRole(ProviderStreamEngine::Provider);
    engine->setDeviceSerial(m_serial);
    engine->setExpectedPeer(peerId);

    // The engine may raise both from a media thread: they arrive queued here.
    // An engine whose session ended or was replaced is no longer heard.
    const QPointer<ProviderStreamEngine> guard(engine);
    connect(engine, &ProviderStreamEngine::keyFrameNeeded, this, [this, peerId] {
        handleProviderKeyFrameNeeded(peerId);
    });
    connect(engine, &ProviderStreamEngine::controlCommandReceived, this,
            [this, peerId, guard, viewerMayControl](const QString &command) {
                auto it = m_providerSessions.find(peerId);
                if (it == m_providerSessions.end() || !guard || it->engine != guard)
                    return;
                runRemoteCommand(RemoteCommand::parse(command), viewerMayControl, &it->held);
            });

    ProviderSession session;
    session.engine = engine;
    session.viewerMayControl = viewerMayControl;
    m_providerSessions.insert(peerId, session);

    engine->setProviderSignaling(signaling);
    engine->start();
}

void Device::endProviderSession(ProviderSession &session)
{
    releaseRemoteHeldInput(session.held);
    if (ProviderStreamEngine *engine = session.engine.data()) {
        engine->stop();
        engine->deleteLater();
    }
}

void Device::stopProviderStream(const QString &peerId)
{
    auto it = m_providerSessions.find(peerId);
    KV_DEBUG(logShare) << "stopProviderStream(peer)" << m_serial << "peerId" << peerId << "hasSession"
                       << boolText(it != m_providerSessions.end()) << "sessionCount" << m_providerSessions.size();
    if (it == m_providerSessions.end())
        return;
    ProviderSession session = *it;
    m_providerSessions.erase(it);
    endProviderSession(session);
    if (m_providerSessions.isEmpty()) {
        m_providerSettingsActive = false;
        syncProviderServerParams();
    }
}

void Device::stopProviderStream()
{
    KV_DEBUG(logShare) << "stopProviderStream(all)"
                       << "serial=" << m_serial << "sessionCount=" << m_providerSessions.size();
    QHash<QString, ProviderSession> sessions;
    sessions.swap(m_providerSessions);
    for (ProviderSession &session : sessions)
        endProviderSession(session);
    m_providerSettingsActive = false;
    syncProviderServerParams();
}

const ProviderSession *Device::providerSession(const QString &peerId) const
{
    auto it = m_providerSessions.constFind(peerId);
    return it == m_providerSessions.cend() ? nullptr : &*it;
}

void Device::handleProviderKeyFrameNeeded(const QString &peerId)
{
    auto it = m_providerSessions.find(peerId);
    if (it == m_providerSessions.end()) {
        qWarning().noquote() << "[Device] keyFrameNeeded before session registered" << m_serial << "peer:" << peerId;
    } else if (!it->keyFrameNeeded) {
        it->keyFrameNeeded = true;
        it->keyFrameRequests = 0;
    }
    requestProviderKeyFrame(peerId);
}

void Device::requestProviderKeyFrame(const QString &peerId)
{
    if (peerId.isEmpty())
        return;
    auto it = m_providerSessions.find(peerId);
    if (it == m_providerSessions.end() || !it->engine || !it->keyFrameNeeded)
        return;
    ++it->keyFrameRequests;
    if (Controller *controller = m_controller.data())
        controller->resetVideo();
    if (it->keyFrameRequests <= kKeyFrameRetryLimit)
        QTimer::singleShot(kKeyFrameRetryMs, this, [this, peerId] { requestProviderKeyFrame(peerId); });
}

void Device::pushEncodedVideoToProviders(const QByteArray &payload, bool isConfig, bool isKeyFrame, qint64 pts)
{
    // Every engine gets the same shared bytes; none copies them here.
    for (ProviderSession &session : m_providerSessions) {
        ProviderStreamEngine *engine = session.engine.data();
        if (!engine)
            continue;
        if (isKeyFrame) {
            session.keyFrameNeeded = false;
            session.keyFrameRequests = 0;
            engine->pushH264Packet(payload, isConfig, true, pts);
        } else {
            // A configuration packet leaves the wait: its key frame follows.
            engine->pushH264Packet(payload, isConfig, false, pts);
        }
    }
}

void Device::pushDecodedAudioToProviders(const QByteArray &pcm)
{
    for (const ProviderSession &session : std::as_const(m_providerSessions)) {
        if (ProviderStreamEngine *engine = session.engine.data())
            engine->pushAudioPcm(pcm);
    }
}
