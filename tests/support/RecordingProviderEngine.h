#pragma once

#include "device/session/ProviderStreamEngine.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

// A stand-in for the sharing layer's stream engine: keeps every call a phone
// makes on it, in order, and raises keyFrameNeeded and controlCommandReceived
// from a std::thread as the media library does. install() makes it the
// engine every new provider stream gets.
class RecordingProviderEngine : public ProviderStreamEngine
{
    Q_OBJECT

public:
    struct Packet
    {
        QByteArray bytes;
        bool isConfig = false;
        bool isKeyFrame = false;
        qint64 pts = 0;
    };

    explicit RecordingProviderEngine(QObject *parent = nullptr);
    ~RecordingProviderEngine() override;

    void setRole(Role role) override;
    void setDeviceSerial(const QString &serial) override;
    void setExpectedPeer(const QString &peerId) override;
    void setProviderSignaling(ProviderSignalingClient *signaling) override;
    void start() override;
    void stop() override;
    void pushH264Packet(const QByteArray &packet, bool isConfig, bool isKeyFrame, qint64 pts) override;
    void pushAudioPcm(const QByteArray &pcm) override;

    // Raised from a new std::thread, which is joined before these return.
    void raiseKeyFrameNeeded();
    void raiseCommands(const QStringList &commands);

    // Calls in order: "setRole 0", "setDeviceSerial S", "setExpectedPeer P",
    // "setProviderSignaling", "start", "stop".
    QStringList calls() const;
    QList<Packet> packets() const;
    QList<QByteArray> pcm() const;
    QString expectedPeer() const;
    ProviderSignalingClient *signaling() const;

    // A signaling client for startProviderStream: the phone only hands it on.
    static ProviderSignalingClient *signalingToken();

    // Every engine made since install(), in order (null once deleted).
    static void install();
    static void uninstall();
    static QList<QPointer<RecordingProviderEngine>> engines();

private:
    mutable QMutex m_lock;
    QStringList m_calls;
    QList<Packet> m_packets;
    QList<QByteArray> m_pcm;
    QString m_expectedPeer;
    ProviderSignalingClient *m_signaling = nullptr;
};
