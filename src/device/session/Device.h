#pragma once

#include "device/adb/DeviceInfo.h"
#include "device/control/ControllerOwner.h"
#include "macro/AutojsOwner.h"
#include "device/session/ConsumerStreamSettings.h"
#include "device/session/DeviceMirrorFrameSnapshot.h"
#include "device/session/ProviderSession.h"
#include "device/stream/FrameImage.h"
#include "device/record/RecordingSource.h"
#include "device/stream/StreamOwner.h"

#include <QtCore/QFutureWatcher>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QSize>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>

#include <atomic>
#include <functional>
#include <memory>

class AudioDecoder;
class Autojs;
class AudioDemuxer;
struct ADBShellIdentity;
class ControlMsg;
class Controller;
class DeviceGroup;
class DeviceGroupLink;
class KeyMappingProfile;
class LocalActionExecutor;
class MacroPlayback;
class MacroProfile;
class MediaRecorder;
class ProviderSignalingClient;
class QJsonObject;
struct RemoteCommand;
class QThread;
class QtInputAdapter;
class ScrcpyServer;
class ServerParams;
class SimpleAudioPlayer;
class VideoDecoder;
class VirtualRouteRunner;
class VideoDemuxer;
struct AVFrame;

Q_DECLARE_OPAQUE_POINTER(VirtualRouteRunner *)
Q_DECLARE_OPAQUE_POINTER(AVFrame *)

Q_MOC_INCLUDE("device/control/Controller.h")
Q_MOC_INCLUDE("keymapping/KeyMappingProfile.h")
Q_MOC_INCLUDE("macro/MacroProfile.h")
Q_MOC_INCLUDE("device/record/MediaRecorder.h")
Q_MOC_INCLUDE("device/scrcpy/ServerParams.h")
Q_MOC_INCLUDE("device/session/QtInputAdapter.h")
Q_MOC_INCLUDE("macro/Autojs.h")

// One phone attached to the computer, on the main thread: its mirroring
// session (one scrcpy server run, the video, audio and control connections of
// that run and the stream pipeline on them), its Controller while the control
// connection is up, and the launch parameters of its views.
//
// Session states: idle (no launcher), starting (launcher, no video yet),
// mirroring (launcher and stream pipeline; a Controller once the control
// connection is in).
class Device : public QObject,
               public StreamOwner,
               public RecordingSource,
               public ControllerOwner,
               public AutojsOwner
{
    Q_OBJECT
    Q_PROPERTY(QString adbConnectionSerial READ adbConnectionSerial CONSTANT)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool isBigView READ isBigView NOTIFY isBigViewChanged)
    Q_PROPERTY(ServerParams *serverParamsSmallView READ serverParamsSmallView CONSTANT)
    Q_PROPERTY(ServerParams *serverParamsBigView READ serverParamsBigView CONSTANT)
    Q_PROPERTY(bool isHostDevice READ isHostDevice NOTIFY isHostDeviceChanged)
    Q_PROPERTY(int indexInGroup READ indexInGroup NOTIFY indexInGroupChanged)
    Q_PROPERTY(bool isScreenShotting READ isScreenShotting NOTIFY isScreenShottingChanged)
    Q_PROPERTY(bool isScreenDimmed READ isScreenDimmed NOTIFY isScreenDimmedChanged)
    Q_PROPERTY(QStringList installedPackages READ installedPackages NOTIFY installedPackagesChanged)
    Q_PROPERTY(Controller *controller READ controller NOTIFY controllerChanged)
    Q_PROPERTY(QObject *qtInputAdapter READ qtInputAdapter CONSTANT)
    Q_PROPERTY(MediaRecorder *videoRecorder READ videoRecorder CONSTANT)
    Q_PROPERTY(Autojs *autojs READ autojs CONSTANT)
    Q_PROPERTY(VirtualRouteRunner *virtualRouteRunner READ virtualRouteRunner CONSTANT)
    Q_PROPERTY(QObject *navigationMapOverlayState READ navigationMapOverlayState CONSTANT)
    Q_PROPERTY(QObject *deviceGroup READ deviceGroupObject CONSTANT)
    Q_PROPERTY(bool isAudioEnabled READ isAudioEnabled WRITE setEnableAudio NOTIFY isAudioEnabledChanged)
    Q_PROPERTY(KeyMappingProfile *currentKeyMappingProfile READ currentKeyMappingProfile WRITE
                   setCurrentKeyMappingProfile NOTIFY currentKeyMappingProfileChanged)
    Q_PROPERTY(MacroProfile *currentMacroProfile READ currentMacroProfile WRITE setCurrentMacroProfile NOTIFY
                   currentMacroProfileChanged)
    Q_PROPERTY(QString currentAutomationProfilePath READ currentAutomationProfilePath NOTIFY
                   currentAutomationProfileChanged)
    Q_PROPERTY(QString currentAutomationProfileName READ currentAutomationProfileName NOTIFY
                   currentAutomationProfileChanged)
    Q_PROPERTY(QString nickname READ nickname NOTIFY nickNameChanged)
    Q_PROPERTY(bool mouseLookReleaseModeEnabled READ mouseLookReleaseModeEnabled WRITE
                   setMouseLookReleaseModeEnabled NOTIFY mouseLookReleaseStateChanged)
    Q_PROPERTY(bool mouseLookRuntimeEnabled READ mouseLookRuntimeEnabled WRITE setMouseLookRuntimeEnabled NOTIFY
                   mouseLookReleaseStateChanged)
    Q_PROPERTY(QVariantMap mouseLookReleaseArmedKeys READ mouseLookReleaseArmedKeys WRITE
                   setMouseLookReleaseArmedKeys NOTIFY mouseLookReleaseStateChanged)
    Q_PROPERTY(QString mouseLookPendingRenableKey READ mouseLookPendingRenableKey WRITE
                   setMouseLookPendingRenableKey NOTIFY mouseLookReleaseStateChanged)
    Q_PROPERTY(qint64 selectedGamepadId READ selectedGamepadId NOTIFY selectedGamepadBindingChanged)
    Q_PROPERTY(QString selectedGamepadKey READ selectedGamepadKey NOTIFY selectedGamepadBindingChanged)
    Q_PROPERTY(QString selectedGamepadName READ selectedGamepadName NOTIFY selectedGamepadBindingChanged)
    Q_PROPERTY(GamepadControlMode selectedGamepadMode READ selectedGamepadMode NOTIFY selectedGamepadModeChanged)
    Q_PROPERTY(bool gamepadRumbleEnabled READ gamepadRumbleEnabled WRITE setGamepadRumbleEnabled NOTIFY
                   gamepadRumbleEnabledChanged)
    Q_PROPERTY(DeviceInfo deviceInfo READ deviceInfo NOTIFY deviceInfoChanged)
    Q_PROPERTY(QString ipAddress READ ipAddress NOTIFY ipAddressChanged)
    Q_PROPERTY(ConnectionType connectionType READ connectionType NOTIFY connectionTypeChanged)
    Q_PROPERTY(bool adbRootDetected READ adbRootDetected NOTIFY adbCompatibilityChanged)
    Q_PROPERTY(bool clipboardControlAvailable READ clipboardControlAvailable NOTIFY adbCompatibilityChanged)
    Q_PROPERTY(bool adbRootWarningPending READ adbRootWarningPending NOTIFY adbCompatibilityChanged)
    Q_PROPERTY(bool adbRootRecoveryRunning READ adbRootRecoveryRunning NOTIFY adbRootRecoveryRunningChanged)

public:
    // What a bound desktop game controller drives: a virtual gamepad on the
    // phone that mirrors it, or the phone's key mapping.
    enum GamepadControlMode {
        NativeGamepadMode = 0,
        MappedTouchMode = 1,
    };
    Q_ENUM(GamepadControlMode)

    // How adb reaches the phone; a Wi-Fi connection is a Device of its own.
    enum ConnectionType { WiFi = 0, USB = 1 };
    Q_ENUM(ConnectionType)

    // Launch parameters of the big view at construction.
    static constexpr int kBigViewMaxSize = 720;
    static constexpr int kBigViewMaxFps = 30;
    static constexpr int kBigViewBitRate = 4000000;
    // Delay before the start that follows a restart or a view switch.
    static constexpr int kRestartDelayMs = 1000;
    // Display times of the notices, in milliseconds.
    static constexpr int kInfoTimeoutMs = 100000;
    static constexpr int kSuccessTimeoutMs = 8000;
    static constexpr int kErrorTimeoutMs = 5000;
    static constexpr int kNotConnectedTimeoutMs = 2000;
    // Wait before the run with the phone's default codec options after a
    // codec-options crash.
    static constexpr int kCodecRetryDelayMs = 250;
    static constexpr int kSharingRefusalTimeoutMs = 3000;

    Device(QObject *parent, DeviceGroup *group, const QString &serial);
    ~Device() override;

    // Session.
    Q_INVOKABLE void startScrcpySession();
    Q_INVOKABLE void stopScrcpySession();
    Q_INVOKABLE void restartScrcpySession();
    Q_INVOKABLE void setIsBigView(bool isBigView);
    Q_INVOKABLE void setIsBigViewNoRestart(bool isBigView);
    Q_INVOKABLE void removeFromDeviceGroup();
    Q_INVOKABLE void refreshInstalledPackages();
    Q_INVOKABLE void setShowSize(QSize size);
    Q_INVOKABLE void setFrameSize(QSize size);
    Q_INVOKABLE void takeScreenshot();
    // System keys through the phone's own input executor; nothing without a
    // control connection.
    Q_INVOKABLE void home();
    Q_INVOKABLE void back();
    Q_INVOKABLE void showTaskList();
    // The views' input entry of this phone.
    QtInputAdapter *qtInputAdapter() const { return m_qtInputAdapter; }
    // Start and stop a screen recording; nothing happens without a control connection.
    Q_INVOKABLE void startRecord();
    Q_INVOKABLE void stopRecord();

    QString adbConnectionSerial() const override { return m_serial; }

    // Phone facts through adb. The two refreshes may run on any thread: the
    // adb calls run on the calling thread, the value is stored and signalled
    // on the Device's thread.
    DeviceInfo deviceInfo() const { return m_deviceInfo; }
    void refreshDeviceInfo();
    QString ipAddress() const { return m_ipAddress; }
    void refreshIpAddress();
    ConnectionType connectionType() const { return m_connectionType; }
    // Always signals, also when the type is unchanged.
    void setConnectionType(ConnectionType type);
    bool wifiSwitchInProgress() const { return m_wifiSwitchInProgress; }
    // Moves the phone's adb link to TCP port 5555 and connects to it there;
    // the outcome is told as a message.
    Q_INVOKABLE void setWiFiConnection();
    Q_INVOKABLE bool disconnectWiFi();
    Q_INVOKABLE bool setUSBConnection();
    // Typed adb command lines for this phone (see adbRunCommandLines).
    Q_INVOKABLE QString executeADBCommand(const QString &input);
    // The package list, read at once when no read has finished yet.
    QStringList ensureInstalledPackagesLoaded();
    Q_INVOKABLE void openLocalFolder(const QString &folderPath);

    // Session failures: forgets that this phone needs its default codec
    // options and, when a session runs, restarts it to find out again.
    Q_INVOKABLE void redetectVideoCodecOptionsCompatibility();

    // ADB identity: which user the phone's adb shell runs as, checked at each
    // video connection, and turning adb root off.
    bool adbRootDetected() const { return m_adbRootDetected; }
    bool adbRootWarningPending() const { return m_adbRootWarningPending; }
    bool adbRootRecoveryRunning() const { return m_adbRootRecoveryRunning; }
    void scheduleAdbCompatibilityProbe();
    void scheduleAndroidAgentLocalBackendBridgeRestore();
    void applyAdbShellIdentity(const ADBShellIdentity &identity);
    Q_INVOKABLE void continueWithAdbRoot();
    Q_INVOKABLE void disableAdbRootAndReconnect();
    // The Controller refused text or clipboard input: tells the user why.
    void handleTextInputRejected(const QString &errorCode);

    // Remembered choices of this phone (kept per serial across restarts).
    bool isAudioEnabled() const;
    Q_INVOKABLE void setEnableAudio(bool enableAudio);
    KeyMappingProfile *currentKeyMappingProfile() const override;
    Q_INVOKABLE void setCurrentKeyMappingProfile(KeyMappingProfile *profile);
    MacroProfile *currentMacroProfile() const;
    Q_INVOKABLE void setCurrentMacroProfile(MacroProfile *profile);
    QString currentAutomationProfilePath() const { return m_currentAutomationProfilePath; }
    QString currentAutomationProfileName() const { return m_currentAutomationProfileName; }
    Q_INVOKABLE void setCurrentAutomationProfile(const QString &profilePath, const QString &profileName);
    Q_INVOKABLE void setNickName(const QString &nickname);

    // Mouse-look release state shared by the phone's views; only stored and signalled.
    bool mouseLookReleaseModeEnabled() const { return m_mouseLookReleaseModeEnabled; }
    bool mouseLookRuntimeEnabled() const { return m_mouseLookRuntimeEnabled; }
    QVariantMap mouseLookReleaseArmedKeys() const { return m_mouseLookReleaseArmedKeys; }
    QString mouseLookPendingRenableKey() const { return m_mouseLookPendingRenableKey; }
    Q_INVOKABLE void setMouseLookReleaseModeEnabled(bool enabled);
    Q_INVOKABLE void setMouseLookRuntimeEnabled(bool enabled);
    Q_INVOKABLE void setMouseLookReleaseArmedKeys(const QVariantMap &armedKeys);
    Q_INVOKABLE void setMouseLookPendingRenableKey(const QString &bindingKey);
    Q_INVOKABLE void setMouseLookReleaseState(bool releaseModeEnabled, bool runtimeEnabled,
                                              const QVariantMap &armedKeys, const QString &pendingRenableKey);

    // ---- Power, volume and brightness ----
    // The brightness a dim sets, the one a restore uses when the remembered
    // value is below kRestoreThreshold, and that threshold (the phone's scale).
    static constexpr int kDimBrightness = 5;
    static constexpr int kRestoreFallbackBrightness = 128;
    static constexpr int kRestoreThreshold = 6;
    // How long after a shutdown request the server's end is expected.
    static constexpr int kShutdownExpectedMs = 30000;
    // Each passes the request to the Controller; without one nothing happens.
    Q_INVOKABLE void shutdown();
    Q_INVOKABLE void reboot();
    Q_INVOKABLE void sleep();
    Q_INVOKABLE void wakeUp();
    Q_INVOKABLE void volumeUp();
    Q_INVOKABLE void volumeDown();
    Q_INVOKABLE void rotateScreen();
    Q_INVOKABLE void swipeUp();
    Q_INVOKABLE void swipeDown();
    Q_INVOKABLE void swipeLeft();
    Q_INVOKABLE void swipeRight();
    // Lowers the phone's brightness through adb and remembers the one it had
    // (also across restarts); the restore puts it back and wakes the phone.
    // Neither needs a session.
    Q_INVOKABLE void dimScreen();
    Q_INVOKABLE void restoreScreenBrightness();
    bool isScreenDimmed() const { return m_isScreenDimmed; }
    // The brightness before the dim; -1 when none is remembered.
    int cachedBrightness() const { return m_cachedBrightness; }
    bool shutdownRequested() const { return m_shutdownRequested; }
    // The bound desktop game controller (kept per serial across restarts).
    qint64 selectedGamepadId() const { return m_selectedGamepadId; }
    QString selectedGamepadKey() const { return m_selectedGamepadKey; }
    QString selectedGamepadName() const { return m_selectedGamepadName; }
    GamepadControlMode selectedGamepadMode() const { return m_selectedGamepadMode; }
    bool gamepadRumbleEnabled() const { return m_gamepadRumbleEnabled; }
    Q_INVOKABLE void setSelectedGamepadBinding(qint64 gamepadId, const QString &gamepadName = QString(),
                                               const QString &gamepadKey = QString());
    Q_INVOKABLE void setSelectedGamepadMode(Device::GamepadControlMode mode);
    void setGamepadRumbleEnabled(bool enabled);
    // Events of the bound controller; the id is only logged.
    Q_INVOKABLE void handleBoundGamepadButtonEvent(qint64 gamepadId, int action, int button, float value);
    Q_INVOKABLE void handleBoundGamepadAxisEvent(qint64 gamepadId, int axis, float value);
    Q_INVOKABLE void handleBoundGamepadMotionEvent(qint64 gamepadId, int source, float yawRate, float pitchRate,
                                                   float rollRate, qint64 timestamp);
    Q_INVOKABLE void logBoundGamepadButtonEvent(qint64 gamepadId, int action, int button, float value);
    Q_INVOKABLE void logBoundGamepadAxisEvent(qint64 gamepadId, int axis, float value);
    // Local input of the phone's view for a running macro recording.
    Q_INVOKABLE void recordLocalMouseEvent(int eventType, double xRatio, double yRatio, int button, int buttons,
                                           int modifiers, const QString &source);
    Q_INVOKABLE void recordLocalPinchEvent(int eventType, double xRatio, double yRatio, double centerXRatio,
                                           double centerYRatio, int button, int buttons, int modifiers,
                                           const QString &source);
    Q_INVOKABLE void recordLocalKeyEvent(int eventType, int key, int modifiers, const QString &text,
                                         const QString &source);
    // Rumble for the bound desktop controller; a stop is passed on once.
    void forwardGamepadRumble(quint16 strongMagnitude, quint16 weakMagnitude);
    // Whether a launch-parameter set changed its UHID gamepad flag.
    bool updateGamepadServerParams();

    // ControllerOwner.
    QSize physicalScreenSize() const override;
    bool macroRecording() const override;
    bool recordMacroMouseEvent(int trackId, int eventType, double xRatio, double yRatio,
                               const QString &source) override;
    bool running() const { return m_server != nullptr; }
    bool isBigView() const { return m_isBigView; }
    bool isHostDevice() const { return m_isHostDevice; }
    void setIsHostDevice(bool isHostDevice);
    bool isScreenShotting() const { return m_isScreenShotting; }
    Q_INVOKABLE QStringList installedPackages() const { return m_installedPackages; }
    bool installedPackagesLoaded() const { return m_installedPackagesLoaded; }
    Controller *controller() const;
    // The group that owns the phone; null without one or once it is gone.
    DeviceGroup *deviceGroup() const { return m_deviceGroupObject ? m_deviceGroup : nullptr; }
    QObject *deviceGroupObject() const { return m_deviceGroupObject.data(); }
    // The navigation layer's route runner and map overlay of this phone; null
    // while that layer offers none.
    VirtualRouteRunner *virtualRouteRunner() const { return nullptr; }
    QObject *navigationMapOverlayState() const { return nullptr; }
    // Replaces the group reference; no signal.
    void setDeviceGroup(DeviceGroup *group);
    // The phone's row in its group; -1 without a group or when not a row.
    int indexInGroup() const;
    QSize frameSize() const override { return m_frameSize; }
    // The nickname DeviceSettings keeps for this phone; empty when none.
    QString nickname() const override;
    MediaRecorder *videoRecorder() const { return m_recorder; }
    VideoDemuxer *videoDemuxer() const override { return m_videoDemuxer; }
    AudioDemuxer *audioDemuxer() const override { return m_audioDemuxer; }
    // Recording: asks the phone for a new configuration packet and key frame.
    void requestKeyFrame() override;
    QSize showSize() const override { return m_showSize; }

    // Launch parameters.
    ServerParams *serverParamsSmallView() const { return m_serverParamsSmallView; }
    ServerParams *serverParamsBigView() const { return m_serverParamsBigView; }
    ServerParams *providerServerParamsSmallView() const { return m_providerServerParamsSmallView; }
    ServerParams *providerServerParamsBigView() const { return m_providerServerParamsBigView; }
    // The view set of the view shown; never a provider set.
    ServerParams *currentServerParams() const override;
    // The set a session started now would use.
    ServerParams *sessionServerParams() const;
    void syncProviderServerParams();
    bool providerSettingsActive() const { return m_providerSettingsActive; }
    void setProviderSettingsActive(bool active) { m_providerSettingsActive = active; }

    // ---- Provider streams for the viewers of a shared group ----
    // A viewer's own stream of this phone. viewerMayControl is the sharing
    // side's grant for the viewer's account; without it only the viewer's
    // stream commands run.
    void startProviderStream(ProviderSignalingClient *signaling, const QString &peerId, const QJsonObject &settings,
                             bool viewerMayControl);
    // Ends one viewer's stream, lifting what it left pressed.
    void stopProviderStream(const QString &peerId);
    // Ends every viewer's provider stream.
    void stopProviderStream();
    ConsumerStreamSettings parseConsumerStreamSettings(const QJsonObject &settings) const;
    // Writes the provider launch parameters; a running session keeps its own
    // until its next start.
    void applyConsumerStreamSettings(const ConsumerStreamSettings &settings);
    void applyConsumerStreamSettings(const QJsonObject &settings);
    // One step of a viewer's key-frame wait.
    void requestProviderKeyFrame(const QString &peerId);
    void pushDecodedAudioToProviders(const QByteArray &pcm);
    int providerSessionCount() const { return int(m_providerSessions.size()); }
    // Null for an unknown peer.
    const ProviderSession *providerSession(const QString &peerId) const;
    // One command from a viewer's control channel.
    void handleRemoteCommand(const QString &command, bool viewerMayControl);

    // ---- Apps, scripts and files ----
    // The phone's AutoJS client, made with the phone.
    Autojs *autojs() const { return m_autojs; }
    // Each needs the control connection; list and pull answer by signal.
    Q_INVOKABLE void installAPK(const QString &filePath);
    Q_INVOKABLE void runAutojs(const QString &filePath);
    Q_INVOKABLE void stopAutojs();
    Q_INVOKABLE void uploadFile(const QString &filePath);
    Q_INVOKABLE void listFiles(const QString &path);
    Q_INVOKABLE void pullFile(const QString &remotePath, const QString &localPath);

    // The running launcher (null while idle).
    ScrcpyServer *scrcpyServer() const { return m_server; }

    // Phone clipboard.
    void updateDeviceClipboardCache(const QString &text);
    QString deviceClipboardCache() const { return m_deviceClipboardCache; }
    bool deviceClipboardCacheValid() const { return m_deviceClipboardCacheValid; }
    bool clipboardControlAvailable() const { return m_clipboardControlAvailable; }

    // The picture the phone shows now. Callable from any thread; a thread
    // other than the decoder's waits for the decoder thread to answer.
    DeviceMirrorFrameSnapshot latestFrameSnapshot() const;
    QImage latestFrameImage() const;
    // A copy of the last decoded frame that the caller frees, or null.
    AVFrame *cloneLatestDecodedFrame() const;
    // Delivers a snapshot to the callback on the context's thread, at most
    // once; an empty one when the session ended or was replaced meanwhile.
    void requestFrameSnapshot(QObject *context, std::function<void(const DeviceMirrorFrameSnapshot &)> callback);

    // Notices for the user.
    void notifyInfo(const QString &message);
    void notifySuccess(const QString &message) override;
    void notifyError(const QString &message) override;
    void emitDeviceMessage(const QString &message, const QString &type, int timeoutMs) override;
    void emitDeviceActionMessage(const QString &message, const QString &type, int timeoutMs,
                                 const QString &actionText, const QString &folderPath) override;
    void setIsScreenShotting(bool screenShotting) override;
    // An APK installation of the phone's Controller.
    void emitApkInstallStatus(const QString &apkPath, const QString &status) override;
    void emitApkInstallResult(const QString &apkPath, bool success) override;

    // StreamOwner.
    QObject *streamOwnerObject() override { return this; }
    void pushEncodedVideoToProviders(const QByteArray &payload, bool isConfig, bool isKeyFrame, qint64 pts) override;

    void handleStartupFinished(bool success);
    void releaseInputCapture(const QString &reason);
    void releaseStreamPipeline();
    void setController(Controller *controller);

public Q_SLOTS:
    // Launcher and pipeline handlers, connected by the Device itself.
    void handleServerOutput(const QByteArray &data);
    void handleServerStopped(int exitCode, QProcess::ExitStatus status);
    void handleVideoSocketConnected();
    void handleVideoSocketDisconnected();
    void handleAudioSocketConnected();
    void handleAudioSocketDisconnected();
    void handleControlSocketConnected();
    void handleControlSocketDisconnected();
    void handleDecodedVideoFrameAvailable();
    // Takes ownership of the frame and frees it.
    void handleDecodedVideoFrame(AVFrame *frame);
    void handleDecodedAudioFrame(AVFrame *frame);
    void handleMessageSent(const ControlMsg &message);

public:
    // ---- Macro playback and macros by reference (DeviceMacroPlayback.cpp) ----
    Q_PROPERTY(bool isMacroPlaying READ isMacroPlaying NOTIFY isMacroPlayingChanged)
public:
    bool isMacroPlaying() const override;
    // Plays the current macro; true when it started or already plays.
    Q_INVOKABLE bool playCurrentMacro();
    Q_INVOKABLE void stopCurrentMacro();
    // Make the macro of that id (else that name) current and play it.
    Q_INVOKABLE bool playMacroProfileByName(const QString &profileName);
    Q_INVOKABLE bool playMacroProfileByReference(const QString &profileId, const QString &profileName);
    // The same with the macro's first press moved to the cursor (view ratios).
    Q_INVOKABLE bool playMacroProfileByNameAtCursor(const QString &profileName, double cursorXRatio,
                                                    double cursorYRatio);
    Q_INVOKABLE bool playMacroProfileByReferenceAtCursor(const QString &profileId, const QString &profileName,
                                                         double cursorXRatio, double cursorYRatio);
    // The next start that passes its checks moves the macro's first press here.
    void armMacroCursorAnchor(double xRatio, double yRatio);
    void requestMacroKey(const QString &profileId, const QString &profileName, bool keepPlaying, bool atCursor,
                         double cursorXRatio, double cursorYRatio) override;

    // ---- Zizo runs (DeviceZizoRuns.cpp) and their configuration (DeviceZizoRunConfiguration.cpp) ----
    Q_PROPERTY(bool automationRunning READ automationRunning NOTIFY automationRunningChanged)
public:
    bool automationRunning() const { return m_automationRunning; }
    Q_INVOKABLE bool runCurrentAutomationProfile();
    Q_INVOKABLE bool runCurrentAutomationProfileWithInputs(const QVariantMap &runtimeInputs);
    // Asks the current run to stop; source only reaches the log.
    Q_INVOKABLE void stopCurrentAutomationProfile(const QString &source = QString());
    Q_INVOKABLE QVariantMap currentAutomationRunConfiguration() const;
    bool requestAutomationProfileByReference(const QString &profileId, const QString &profileName, bool startOnly);
    void requestZizoKey(const QString &profileId, const QString &profileName, bool startOnly) override;

Q_SIGNALS:
    void runningChanged();
    void isBigViewChanged();
    void isHostDeviceChanged();
    // Emitted by the group whenever the phone's row may have changed.
    void indexInGroupChanged();
    void isScreenShottingChanged();
    void isScreenDimmedChanged();
    void apkInstallStatus(const QString &apkPath, const QString &status);
    void apkInstallResult(const QString &apkPath, bool success);
    void clearVideoFrameRequested();
    void installedPackagesChanged();
    void deviceMessage(const QString &message, const QString &type, int timeout);
    void deviceActionMessage(const QString &message, const QString &type, int timeout, const QString &actionText,
                             const QString &folderPath);
    void frameSizeChanged();
    // The planes are valid only during the emission: receivers copy them.
    void yuvFrameReady(int width, int height, const uint8_t *yData, int yStride, const uint8_t *uData,
                       int uStride, const uint8_t *vData, int vStride);
    void frameReady(const QImage &frame);
    void controllerChanged();
    void controlChannelDisconnected();
    void deviceClipboardTextReceived(const QString &text);
    void clipboardAckReceived(qulonglong sequence);
    void adbCompatibilityChanged();
    void adbRootRecoveryRunningChanged();
    void isAudioEnabledChanged();
    void currentKeyMappingProfileChanged();
    void currentMacroProfileChanged();
    void currentAutomationProfileChanged();
    void nickNameChanged();
    void mouseLookReleaseStateChanged();
    void selectedGamepadBindingChanged();
    void selectedGamepadModeChanged();
    void gamepadRumbleEnabledChanged();
    void deviceInfoChanged();
    void ipAddressChanged();
    void connectionTypeChanged();
    // Macro playback and Zizo runs.
    void isMacroPlayingChanged();
    void automationRunningChanged();
    void automationRunNodeFinished(const QVariantMap &detail);
    void automationRunFinished(const QVariantMap &result);
    void automationProfileRunRequested();
    void fileListReady(const QVariantList &files, const QString &path);
    void pullFileFinished(bool success, const QString &remotePath);

private:
    void restoreAudioSelection();
    void restoreKeyMappingSelection();
    void restoreMacroSelection();
    void restoreAutomationProfileSelection();
    void saveAudioSelection();
    void saveKeyMappingSelection();
    void saveMacroSelection();
    void saveAutomationProfileSelection();
    void restoreGamepadSelection();
    void saveGamepadSelection();
    // A new Controller's rumble, back end and gamepad.
    void connectGamepad(Controller *controller);
    void restartForGamepadParams();
    void makeKeyMappingProfileCurrent(KeyMappingProfile *profile);
    void handleKeyMappingProfileDestroyed();
    void watchMacroProfile(MacroProfile *profile, bool withMessage);
    void handleMacroProfileDestroyed(bool withMessage);
    // Where mouse-look capture on the desktop ends; releasePointer also lifts
    // the phone's finger.
    void endMouseLookCapture(bool releasePointer);
    void dropController();
    void handleProviderKeyFrameNeeded(const QString &peerId);
    void endProviderSession(ProviderSession &session);
    // held is the viewer session's record of what it pressed, or null.
    void runRemoteCommand(const RemoteCommand &command, bool viewerMayControl, RemoteHeldInput *held);
    void runRemoteTouch(const RemoteCommand &command, RemoteHeldInput *held);
    void runRemotePinch(const RemoteCommand &command, RemoteHeldInput *held);
    void runRemoteStreamCommand(const RemoteCommand &command);
    void releaseRemoteHeldInput(RemoteHeldInput &held);
    DeviceGroupLink *groupLink() const { return m_deviceGroupObject ? m_deviceGroupLink : nullptr; }
    void handleInstalledPackagesFinished();
    // The recovery steps a valid decoded frame runs before it is shown.
    void recoverOnDecodedFrame();
    // After a server end: a phone adb no longer lists as ready leaves its group.
    void removeWhenNoLongerListed();
    void finishAdbRootRecovery(const QVariantMap &result);
    // Stores a package list read from the phone; true when it changed.
    bool storeInstalledPackages(const QStringList &packages);
    // Runs fn on the Device's thread: at once when called there, otherwise queued.
    void onDeviceThread(std::function<void()> fn);
    // Brightness: the adb lines of one dim or restore on the thread pool,
    // and their outcome back on this thread.
    void runBrightnessCommandAsync(const QString &command, bool dim, int value);
    void finishBrightnessCommand(bool dim, bool failed, int value);
    int readBrightnessCache() const;
    void writeBrightnessCache(int value);
    void clearBrightnessCache();

    QString m_serial;
    DeviceGroup *m_deviceGroup = nullptr;
    DeviceGroupLink *m_deviceGroupLink = nullptr;
    QPointer<QObject> m_deviceGroupObject;
    bool m_isBigView = false;
    bool m_isHostDevice = false;
    bool m_isScreenShotting = false;
    bool m_wifiSwitchInProgress = false;
    DeviceInfo m_deviceInfo;
    QString m_ipAddress;
    ConnectionType m_connectionType = USB;
    QSize m_showSize{0, 0};
    QSize m_frameSize{0, 0};

    QPointer<Controller> m_controller;
    QtInputAdapter *m_qtInputAdapter = nullptr;
    LocalActionExecutor *m_localActionExecutor = nullptr;

    QPointer<KeyMappingProfile> m_currentKeyMappingProfile;
    QMetaObject::Connection m_keyMappingProfileWatch;
    QPointer<MacroProfile> m_currentMacroProfile;
    QMetaObject::Connection m_macroProfileWatch;
    QString m_currentAutomationProfilePath;
    QString m_currentAutomationProfileName;

    bool m_mouseLookReleaseModeEnabled = false;
    bool m_mouseLookRuntimeEnabled = true;
    QVariantMap m_mouseLookReleaseArmedKeys;
    QString m_mouseLookPendingRenableKey;

    qint64 m_selectedGamepadId = -1;
    QString m_selectedGamepadKey;
    QString m_selectedGamepadName;
    GamepadControlMode m_selectedGamepadMode = NativeGamepadMode;
    bool m_gamepadRumbleEnabled = false;
    bool m_gamepadRumbleActive = false;
    // Screenshot completions still to come from a decoder already released;
    // they no longer touch the busy flag.
    int m_orphanedScreenshots = 0;

    QFutureWatcher<QStringList> *m_installedPackagesWatcher = nullptr;
    QStringList m_installedPackages;
    bool m_installedPackagesLoaded = false;
    bool m_installedPackagesRefreshRunning = false;

    QString m_deviceClipboardCache;
    bool m_deviceClipboardCacheValid = false;

    ServerParams *m_serverParamsSmallView = nullptr;
    ServerParams *m_serverParamsBigView = nullptr;
    ServerParams *m_providerServerParamsSmallView = nullptr;
    ServerParams *m_providerServerParamsBigView = nullptr;
    bool m_providerSettingsActive = false;
    QHash<QString, ProviderSession> m_providerSessions;

    ScrcpyServer *m_server = nullptr;
    bool m_videoCodecRetryPending = false;
    bool m_deviceDefaultRetryActive = false;
    bool m_serverErrorReported = false;
    QString m_pendingCaptureError;
    bool m_shutdownRequested = false;
    // The run that crashed on the codec options, for the record the retry
    // confirms.
    struct CodecIdentity
    {
        QString buildFingerprint;
        QString videoEncoder;
        QString scrcpyVersion;
    };
    CodecIdentity m_pendingCodecIdentity;

    bool m_adbRootDetected = false;
    bool m_clipboardControlAvailable = false;
    bool m_isScreenDimmed = false;
    int m_cachedBrightness = -1;
    bool m_adbRootWarningPending = false;
    bool m_adbRootAcknowledged = false;
    bool m_adbRootRecoveryRunning = false;
    bool m_adbCompatibilityProbeRunning = false;
    bool m_agentBridgeRestoreRunning = false;

    Autojs *m_autojs = nullptr;
    // Created with the phone, without parent; deleted (after stopping) with it.
    MediaRecorder *m_recorder = nullptr;
    VideoDemuxer *m_videoDemuxer = nullptr;
    VideoDecoder *m_videoDecoder = nullptr;
    QThread *m_decoderThread = nullptr;
    AudioDemuxer *m_audioDemuxer = nullptr;
    AudioDecoder *m_audioDecoder = nullptr;
    SimpleAudioPlayer *m_audioPlayer = nullptr;
    FrameScaler m_frameScaler;

    // The decoder as readers on other threads see it. Cleared before the
    // decoder goes; cross-thread readers hold the lock while they wait for
    // the decoder thread, so the teardown waits for them.
    mutable QMutex m_decoderAccessLock;
    std::atomic<VideoDecoder *> m_sharedDecoder{nullptr};
    std::atomic<QThread *> m_sharedDecoderThread{nullptr};

    // Macro playback, made at the first use (a child of the phone).
    MacroPlayback *macroPlayback();
    MacroPlayback *m_macroPlayback = nullptr;
    // Zizo runs: the current run's stop flag (null when none) under its mutex.
    bool m_automationRunning = false;
    std::shared_ptr<std::atomic_bool> m_automationStopFlag;
    QMutex m_automationStopMutex;
};

// The form of Device::requestFrameSnapshot that also takes a null device.
void requestDeviceFrameSnapshot(Device *device, QObject *context,
                                std::function<void(const DeviceMirrorFrameSnapshot &)> callback);
