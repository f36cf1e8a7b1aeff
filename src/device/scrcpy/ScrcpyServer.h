#pragma once

#include "device/scrcpy/ScrcpyServerOutput.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class ServerParams;

// The scrcpy server run on the phone: its version, where its archive goes on
// the phone, and the class app_process starts.
inline constexpr char kScrcpyServerVersion[] = "3.3.4";
inline constexpr char kScrcpyServerPhonePath[] = "/data/local/tmp/scrcpy-server-v3.3.4.jar";
inline constexpr char kScrcpyServerMainClass[] = "com.genymobile.scrcpy.Server";

// What the preparation job hands back to the main thread.
struct ScrcpyStartupPreparationResult
{
    bool pushed = false;
    bool reversed = false;
    QString buildFingerprint;
};

// The adb arguments that run the server: "-s <serial> shell CLASSPATH=...
// app_process / com.genymobile.scrcpy.Server 3.3.4 <options>".
QStringList scrcpyServerArguments(const ServerParams &params, bool applyVideoCodecOptions);

// One run of the scrcpy server on one phone. The owner creates it with the
// launch parameters of the view shown, calls startScrcpyServer once, takes the
// video, audio and control connections as they arrive, and stops and deletes
// it when the session ends. Lives on the main thread.
class ScrcpyServer : public QObject
{
    Q_OBJECT

public:
    // Shared between the launcher and the thread-pool jobs of one start.
    struct StartupState
    {
        std::atomic<bool> cancelled{false};
        // The preparation opened the reverse tunnel and nobody removed it yet.
        std::atomic<bool> reverseActive{false};
    };

    // Makes the reader of the device messages that arrive on a control
    // connection, with the launcher as parent. The session layer owns that
    // reader and installs the factory; the launcher forwards the reader's
    // clipboardTextReceived(QString) and clipboardAckReceived(quint64).
    using DeviceMessageReceiverFactory = std::function<QObject *(QObject *parent, QTcpSocket *controlSocket)>;
    static void setDeviceMessageReceiverFactory(DeviceMessageReceiverFactory factory);

    static constexpr int kMaxPendingConnections = 3;
    static constexpr int kKillWaitMs = 2000;

    ScrcpyServer(QObject *parent, ServerParams *params, bool fallbackProbe);
    // Cancels a preparation still running and ends a child that still runs;
    // it neither stops the server on the phone nor removes the tunnel, so the
    // owner calls stopScrcpyServer() first when the server may still run.
    ~ScrcpyServer() override;

    void startScrcpyServer();
    void stopScrcpyServer();
    bool isVideoCodecOptionsCrash(int exitCode, QProcess::ExitStatus status) const;
    // The owner reports every decoded video frame of the run.
    void markVideoFrameDecoded();
    QString serverVersion() const;

    QTcpSocket *videoSocket() const { return m_videoSocket; }
    QTcpSocket *audioSocket() const { return m_audioSocket; }
    QTcpSocket *controlSocket() const { return m_controlSocket; }
    QString buildFingerprint() const { return m_buildFingerprint; }
    QString videoEncoder() const { return m_videoEncoder; }
    bool videoCodecOptionsApplied() const { return m_videoCodecOptionsApplied; }

public Q_SLOTS:
    void handleNewConnection();

Q_SIGNALS:
    void output(const QByteArray &data);
    void stopped(int exitCode, QProcess::ExitStatus st);
    void controlSocketConnected();
    void videoSocketConnected();
    void videoSocketDisconnected();
    void controlSocketDisconnected();
    void audioSocketConnected();
    void audioSocketDisconnected();
    void deviceClipboardTextReceived(const QString &text);
    void clipboardAckReceived(quint64 sequence);
    void startupFinished(bool success);

private:
    void finishStartup(const ScrcpyStartupPreparationResult &result);
    void launch();
    void handleProcessOutput();
    void handleProcessFinished(int exitCode, QProcess::ExitStatus status);
    void handleSocketDisconnected(QTcpSocket *socket);
    void closeListenerWhenComplete();
    void removeTunnelInBackground();
    QString serial() const;
    QString socketName() const;

    QProcess *m_process = nullptr;
    ServerParams *m_params = nullptr;
    QTcpServer *m_listener = nullptr;
    QTcpSocket *m_videoSocket = nullptr;
    QTcpSocket *m_audioSocket = nullptr;
    QTcpSocket *m_controlSocket = nullptr;
    QObject *m_messageReceiver = nullptr;
    std::shared_ptr<StartupState> m_startupState;
    bool m_preparing = false;
    bool m_fallbackProbe = false;
    bool m_videoCodecOptionsApplied = false;
    bool m_cachedDeviceDefault = false;
    bool m_videoConnected = false;
    bool m_videoFrameDecoded = false;
    QString m_buildFingerprint;
    QString m_videoEncoder;
    QString m_cachedVideoEncoder;
    ScrcpyServerOutputTail m_outputTail;
    QElapsedTimer m_launchTimer;
    // A start was made on this object; a launcher serves one run only.
    bool m_started = false;
    // The roles handed out in this run; each is given once, also to a
    // connection that came while the run was still preparing.
    bool m_videoAssigned = false;
    bool m_audioAssigned = false;
    bool m_controlAssigned = false;
    bool m_stopping = false;
};
