#include "support/RecordingProviderEngine.h"

#include <thread>

namespace {

QMutex g_enginesLock;
QList<QPointer<RecordingProviderEngine>> g_engines;

} // namespace

RecordingProviderEngine::RecordingProviderEngine(QObject *parent)
    : ProviderStreamEngine(parent)
{
}

RecordingProviderEngine::~RecordingProviderEngine() = default;

void RecordingProviderEngine::setRole(Role role)
{
    QMutexLocker locker(&m_lock);
    m_calls << QStringLiteral("setRole %1").arg(int(role));
}

void RecordingProviderEngine::setDeviceSerial(const QString &serial)
{
    QMutexLocker locker(&m_lock);
    m_calls << QStringLiteral("setDeviceSerial ") + serial;
}

void RecordingProviderEngine::setExpectedPeer(const QString &peerId)
{
    QMutexLocker locker(&m_lock);
    m_calls << QStringLiteral("setExpectedPeer ") + peerId;
    m_expectedPeer = peerId;
}

void RecordingProviderEngine::setProviderSignaling(ProviderSignalingClient *signaling)
{
    QMutexLocker locker(&m_lock);
    m_calls << QStringLiteral("setProviderSignaling");
    m_signaling = signaling;
}

void RecordingProviderEngine::start()
{
    QMutexLocker locker(&m_lock);
    m_calls << QStringLiteral("start");
}

void RecordingProviderEngine::stop()
{
    QMutexLocker locker(&m_lock);
    m_calls << QStringLiteral("stop");
}

void RecordingProviderEngine::pushH264Packet(const QByteArray &packet, bool isConfig, bool isKeyFrame, qint64 pts)
{
    QMutexLocker locker(&m_lock);
    m_packets.append({packet, isConfig, isKeyFrame, pts});
}

void RecordingProviderEngine::pushAudioPcm(const QByteArray &pcm)
{
    QMutexLocker locker(&m_lock);
    m_pcm.append(pcm);
}

void RecordingProviderEngine::raiseKeyFrameNeeded()
{
    std::thread([this] { Q_EMIT keyFrameNeeded(); }).join();
}

void RecordingProviderEngine::raiseCommands(const QStringList &commands)
{
    std::thread([this, commands] {
        for (const QString &command : commands)
            Q_EMIT controlCommandReceived(command);
    }).join();
}

QStringList RecordingProviderEngine::calls() const
{
    QMutexLocker locker(&m_lock);
    return m_calls;
}

QList<RecordingProviderEngine::Packet> RecordingProviderEngine::packets() const
{
    QMutexLocker locker(&m_lock);
    return m_packets;
}

QList<QByteArray> RecordingProviderEngine::pcm() const
{
    QMutexLocker locker(&m_lock);
    return m_pcm;
}

QString RecordingProviderEngine::expectedPeer() const
{
    QMutexLocker locker(&m_lock);
    return m_expectedPeer;
}

ProviderSignalingClient *RecordingProviderEngine::signaling() const
{
    QMutexLocker locker(&m_lock);
    return m_signaling;
}

ProviderSignalingClient *RecordingProviderEngine::signalingToken()
{
    static char token;
    return reinterpret_cast<ProviderSignalingClient *>(&token);
}

void RecordingProviderEngine::install()
{
    {
        QMutexLocker locker(&g_enginesLock);
        g_engines.clear();
    }
    ProviderStreamEngine::setFactory([](QObject *parent) -> ProviderStreamEngine * {
        auto *engine = new RecordingProviderEngine(parent);
        QMutexLocker locker(&g_enginesLock);
        g_engines.append(engine);
        return engine;
    });
}

void RecordingProviderEngine::uninstall()
{
    ProviderStreamEngine::setFactory({});
    QMutexLocker locker(&g_enginesLock);
    g_engines.clear();
}

QList<QPointer<RecordingProviderEngine>> RecordingProviderEngine::engines()
{
    QMutexLocker locker(&g_enginesLock);
    return g_engines;
}
