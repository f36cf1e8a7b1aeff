#pragma once

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <atomic>
#include <memory>

class Device;

namespace KorvanZizo {

class KorvanZizoDebugSession;

// The interface's entry to Zizo work. Every view that needs Zizo makes its
// own instance and binds deviceGroupManager; each instance is in a
// process-wide set of live controllers for its whole life, which
// isZizoRunningOnDevice walks. Lives on the main thread; runs go to workers.
class KorvanZizoAutomationController : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("QML.Element", "auto")
    Q_PROPERTY(QObject *deviceGroupManager READ deviceGroupManager WRITE setDeviceGroupManager NOTIFY
                   deviceGroupManagerChanged)

public:
    explicit KorvanZizoAutomationController(QObject *parent = nullptr);
    ~KorvanZizoAutomationController() override;

    QObject *deviceGroupManager() const { return m_deviceGroupManager; }
    void setDeviceGroupManager(QObject *manager);

    // Whether a Zizo run is active on the phone: one counted by the by-serial
    // gate, or one requested from any live controller and not yet reported.
    // Compares the serial untrimmed. Any thread.
    static bool isZizoRunningOnDevice(const QString &deviceSerial);

    Q_INVOKABLE QStringList deviceSerials() const;
    Q_INVOKABLE QStringList deviceDisplayNames() const;
    Q_INVOKABLE QStringList installedPackagesForDevice(const QString &deviceSerial) const;
    Q_INVOKABLE void refreshInstalledPackagesForDevice(const QString &deviceSerial) const;
    Q_INVOKABLE QVariantMap loadProfile(const QString &profilePath) const;
    Q_INVOKABLE QVariantMap saveProfile(const QString &profilePath, const QVariantMap &profile) const;
    Q_INVOKABLE QVariantMap loadGraphViewport(const QString &viewportKey) const;
    Q_INVOKABLE QVariantMap saveGraphViewport(const QString &viewportKey, const QVariantMap &viewport) const;
    Q_INVOKABLE QVariantList profileFiles() const;
    Q_INVOKABLE QVariantMap createProfile(const QString &profileName) const;
    Q_INVOKABLE QVariantMap duplicateProfile(const QString &sourceProfilePath, const QString &profileName) const;
    Q_INVOKABLE QVariantMap importProfileFromFile(const QUrl &fileUrl) const;
    Q_INVOKABLE QVariantMap deleteProfile(const QString &profilePath) const;
    Q_INVOKABLE QVariantMap createWaitImageClickProfile(const QString &templateImagePath) const;
    Q_INVOKABLE QVariantMap captureCurrentFrameForTemplate(const QString &deviceSerial) const;
    Q_INVOKABLE QVariantMap clearTemporaryCapturedFrames() const;
    Q_INVOKABLE QVariantMap createTemplateFromCapturedFrame(const QString &deviceSerial, const QString &frameImagePath,
                                                            const QRectF &cropRect) const;
    Q_INVOKABLE QVariantMap createTemplateAssetFromCapturedFrame(const QString &deviceSerial,
                                                                 const QString &frameImagePath, const QRectF &cropRect,
                                                                 const QString &templateName) const;
    Q_INVOKABLE QVariantList templateAssets() const;
    Q_INVOKABLE QVariantList ocrRegionAssets() const;
    Q_INVOKABLE QVariantList modelAssets() const;
    Q_INVOKABLE QString modelsDirectoryPath() const;
    Q_INVOKABLE QVariantMap importModelDirectory(const QString &sourceDirectoryPath) const;
    Q_INVOKABLE QVariantMap deleteModel(const QString &modelId);
    Q_INVOKABLE void testModelOnCurrentFrameAsync(const QString &deviceSerial, const QString &modelId,
                                                  const QString &className, double minScore);
    Q_INVOKABLE QStringList autojsScriptNames() const;
    Q_INVOKABLE QVariantList speechLanguageOptions() const;
    // Answers through uiTreeParsed; an unknown phone before it returns.
    Q_INVOKABLE void parseCurrentUiAsync(const QString &deviceSerial);
    // Returns the request id at once; the answer, uiTreeSnapshotParsed with
    // that id, always comes after the call has returned.
    Q_INVOKABLE QString parseCurrentUiSnapshotAsync(const QString &deviceSerial);
    Q_INVOKABLE QVariantMap createOcrRegionAssetFromCapturedFrame(const QString &deviceSerial,
                                                                  const QString &frameImagePath, const QRectF &roi,
                                                                  const QString &regionName) const;
    Q_INVOKABLE QVariantMap deleteTemplateAsset(const QString &templatePath) const;
    Q_INVOKABLE QVariantMap deleteOcrRegionAsset(const QString &regionId) const;
    // Blocks the calling thread for the whole run; no signal, no stop.
    Q_INVOKABLE QVariantMap runProfile(const QString &deviceSerial, const QString &profilePath);
    Q_INVOKABLE void runProfileAsync(const QString &deviceSerial, const QString &profilePath);
    Q_INVOKABLE void runZizoAsync(const QString &deviceSerial, const QString &profilePath, const QString &zizoId,
                                  const QVariantMap &runtimeInputs);
    Q_INVOKABLE void runZizoDebugAsync(const QString &deviceSerial, const QString &profilePath, const QString &zizoId,
                                       const QVariantMap &runtimeInputs, const QString &mode);
    Q_INVOKABLE void stepZizoDebug(const QString &deviceSerial);
    Q_INVOKABLE void continueZizoDebug(const QString &deviceSerial);
    Q_INVOKABLE void runZizoDebugToEnd(const QString &deviceSerial);
    Q_INVOKABLE void setZizoDebugBreakpoint(const QString &deviceSerial, const QString &zizoId, const QString &nodeId,
                                            bool enabled);
    Q_INVOKABLE void runPreviewZizoAsync(const QString &deviceSerial, const QVariantMap &profile,
                                         const QString &zizoId, const QVariantMap &runtimeInputs);
    Q_INVOKABLE void stopProfileAsync(const QString &deviceSerial, const QString &source = QString());
    // Blocks the calling thread for the whole deploy.
    Q_INVOKABLE QVariantMap writeCurrentProfileToAndroidAgent(const QString &deviceSerial, const QVariantMap &profile,
                                                              const QString &profilePath, const QString &zizoId);

Q_SIGNALS:
    void modelLibraryChanged();
    void deviceGroupManagerChanged();
    void profileRunFinished(const QVariantMap &result);
    void profileRunNodeFinished(const QVariantMap &detail);
    void zizoDebugNodeStateChanged(const QVariantMap &state);
    void uiTreeParsed(const QVariantMap &result);
    void uiTreeSnapshotParsed(const QVariantMap &result);
    void modelTestFinished(const QVariantMap &result);

private:
    using StopFlag = std::shared_ptr<std::atomic<bool>>;
    enum class RunKind { Profile, Zizo, Preview };
    struct RunRequest;

    // The phones of every group, each once, in group order.
    QList<Device *> managedDevices() const;
    Device *findDevice(const QString &deviceSerial) const;
    // Emits the failure map at once when the file fails its precheck.
    bool passesFilePrecheck(const QString &deviceSerial, const QString &profilePath);
    void startRun(RunRequest request);
    void parseCurrentUiAsyncInternal(const QString &deviceSerial, bool snapshot, const QString &requestId);

    QObject *m_deviceGroupManager = nullptr;
    QMutex m_mutex;
    // Trimmed serial -> the stop flag of the latest asynchronous run
    // requested here on that phone, until that run has reported its end.
    QHash<QString, StopFlag> runStopFlags;
    QHash<QString, std::shared_ptr<KorvanZizoDebugSession>> debugSessions;
    // Cleared when the controller goes; workers read it instead of the object.
    std::shared_ptr<std::atomic<bool>> m_alive;
};

} // namespace KorvanZizo
