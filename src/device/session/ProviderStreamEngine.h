#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

// The sharing side's signaling connection to one viewer; a phone only hands
// it on to the viewer's stream engine.
class ProviderSignalingClient;

// One viewer's stream of a phone as the phone sees it: the sharing layer's
// WebRTC engine in the provider role. That layer sits above the phones and
// installs the factory that makes its engines at start-up.
class ProviderStreamEngine : public QObject
{
    Q_OBJECT

public:
    enum Role { Provider = 0, Consumer = 1 };
    Q_ENUM(Role)

    using Factory = std::function<ProviderStreamEngine *(QObject *parent)>;

    explicit ProviderStreamEngine(QObject *parent = nullptr);
    ~ProviderStreamEngine() override;

    virtual void setRole(Role role) = 0;
    // Kept for the engine's logs and messages.
    virtual void setDeviceSerial(const QString &serial) = 0;
    // A provider answers only this peer's offer and candidates.
    virtual void setExpectedPeer(const QString &peerId) = 0;
    virtual void setProviderSignaling(ProviderSignalingClient *signaling) = 0;
    // Builds and starts the pipeline; failures are the engine's own to report.
    virtual void start() = 0;
    // After it the engine raises no more commands.
    virtual void stop() = 0;
    // One encoded video packet; until its first key frame the engine drops
    // whatever is neither a key frame nor a configuration packet.
    virtual void pushH264Packet(const QByteArray &packet, bool isConfig, bool isKeyFrame, qint64 pts) = 0;
    virtual void pushAudioPcm(const QByteArray &pcm) = 0;

    // Installed once by the sharing layer; null removes it.
    static void setFactory(Factory factory);
    // A new engine with the parent, or null while no factory is installed.
    static ProviderStreamEngine *create(QObject *parent);

Q_SIGNALS:
    // The viewer's stream needs a key frame (connection ready, and now and
    // then while streaming). May be raised on any thread.
    void keyFrameNeeded();
    // One text from the viewer's "control" data channel; may be raised on a
    // media thread.
    void controlCommandReceived(const QString &command);
};
