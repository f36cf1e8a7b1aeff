#include "automation/runner/KorvanZizoAutomationController.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/KorvanZizoLocalStores.h"
#include "automation/KorvanZizoProfileStore.h"
#include "automation/KorvanZizoRunPool.h"
#include "automation/KorvanZizoUiHierarchy.h"
#include "automation/nodeservices/KorvanZizoSpeechService.h"
#include "automation/runner/KorvanZizoAndroidAgent.h"
#include "automation/runner/KorvanZizoAssetLibrary.h"
#include "automation/runner/KorvanZizoAssetMaps.h"
#include "automation/runner/KorvanZizoDebugRunService.h"
#include "automation/runner/KorvanZizoDebugSession.h"
#include "automation/runner/KorvanZizoProfileLibrary.h"
#include "automation/runner/KorvanZizoRunMaps.h"
#include "automation/vision/KorvanZizoModelStore.h"
#include "automation/vision/KorvanZizoYoloDetector.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupManager.h"
#include "device/session/Device.h"
#include "macro/AutoJsScriptStore.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QJsonArray>
#include <QtCore/QMutexLocker>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtGui/QImage>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace KorvanZizo {

namespace {

const QString kPreviewLabel = QStringLiteral("(AI preview)");

// Node maps a run may have on their way to the main thread; past it the
// worker waits, so a fast run on a busy interface keeps memory flat.
constexpr int kMaxUndeliveredNodeMaps = 256;
constexpr std::chrono::milliseconds kDeliveryWaitSlice{20};
// A model test asks the detector for nearly every box and judges them
// against the caller's threshold itself.
constexpr double kModelTestDetectionFloor = 0.001;

struct LiveControllers
{
    QMutex mutex;
    QSet<KorvanZizoAutomationController *> controllers;
};

LiveControllers &liveControllers()
{
    static LiveControllers live;
    return live;
}

// What a run hands the main thread, in order: a finished node's map, or a
// debug node state.
struct RunDelivery
{
    bool debugState = false;
    QVariantMap map;
};

// The deliveries of one run on their way to the main thread, in order. The
// worker posts one drain for a whole batch, so a fast run does not pay a
// wake-up of the main thread per node.
class NodeDeliveryQueue
{
public:
    // Waits in slices while the queue is full, giving up once the run is
    // asked to stop, then appends. True when the caller must post a drain.
    bool push(QList<RunDelivery> deliveries, const std::atomic<bool> &stopRequested)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_waiting.size() >= kMaxUndeliveredNodeMaps && !stopRequested.load())
            m_drained.wait_for(lock, kDeliveryWaitSlice);
        m_waiting.append(std::move(deliveries));
        return !std::exchange(m_drainPosted, true);
    }
    // Main thread: every delivery waiting so far; the next push posts a new
    // drain.
    QList<RunDelivery> takeAll()
    {
        QList<RunDelivery> batch;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            batch.swap(m_waiting);
            m_drainPosted = false;
        }
        m_drained.notify_all();
        return batch;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_drained;
    QList<RunDelivery> m_waiting;
    bool m_drainPosted = false;
};

// Queues the deliveries and, when no drain is on its way, posts one to the
// application object's (main) thread that emits them while the controller
// still exists. The worker itself never touches the controller.
void deliverToController(const QPointer<KorvanZizoAutomationController> &guard,
                         const std::shared_ptr<NodeDeliveryQueue> &queue, QList<RunDelivery> deliveries,
                         const std::atomic<bool> &stopRequested)
{
    if (!queue->push(std::move(deliveries), stopRequested))
        return;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [guard, queue] {
            const QList<RunDelivery> batch = queue->takeAll();
            for (const RunDelivery &delivery : batch) {
                // A receiver may delete the controller mid-batch.
                if (!guard)
                    return;
                if (delivery.debugState)
                    Q_EMIT guard->zizoDebugNodeStateChanged(delivery.map);
                else
                    Q_EMIT guard->profileRunNodeFinished(delivery.map);
            }
        },
        Qt::QueuedConnection);
}

QVariantMap viewportEnvelope(bool success, const QVariantMap &data, const QString &code, const QString &message)
{
    return QVariantMap{{QStringLiteral("success"), success},
                       {QStringLiteral("data"), data},
                       {QStringLiteral("error"),
                        QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
}

QVariantMap uiParseResultMap(const QString &serial, const KorvanZizoUiParseResult &result)
{
    return QVariantMap{{QStringLiteral("success"), result.errorMessage.trimmed().isEmpty()},
                       {QStringLiteral("deviceSerial"), serial},
                       {QStringLiteral("items"), uiNodesToJson(result.items).toVariantList()},
                       {QStringLiteral("frameWidth"), result.frameSize.width()},
                       {QStringLiteral("frameHeight"), result.frameSize.height()},
                       {QStringLiteral("errorMessage"), result.errorMessage}};
}

// The breakpoint keys of the saved profile: nodes whose "ui" "breakpoint" is
// JSON true, in flows and nodes with a non-blank string id. None when the
// file does not read.
QSet<QString> debugBreakpoints(const QString &profilePath)
{
    QSet<QString> keys;
    const KorvanZizoProfileLoadResult load = KorvanZizoProfileStore::loadZizoFromFile(profilePath);
    if (!load.ok)
        return keys;
    for (const QJsonValue &flowValue : load.profile.value(QStringLiteral("flows")).toArray()) {
        const QJsonObject flow = flowValue.toObject();
        const QString flowKey = flow.value(QStringLiteral("id")).toString().trimmed();
        if (flowKey.isEmpty())
            continue;
        for (const QJsonValue &nodeValue : flow.value(QStringLiteral("nodes")).toArray()) {
            const QJsonObject node = nodeValue.toObject();
            if (node.value(QStringLiteral("ui")).toObject().value(QStringLiteral("breakpoint")) != QJsonValue(true))
                continue;
            const QString nodeKey = node.value(QStringLiteral("id")).toString().trimmed();
            if (!nodeKey.isEmpty())
                keys.insert(KorvanZizoDebugSession::breakpointKey(flowKey, nodeKey));
        }
    }
    return keys;
}

} // namespace

struct KorvanZizoAutomationController::RunRequest
{
    RunKind kind = RunKind::Profile;
    const char *method = "";
    QString deviceSerial;
    // The path, or the preview's label.
    QString profilePath;
    QJsonObject profile;
    QString zizoId;
    QJsonObject runtimeInputs;
};

KorvanZizoAutomationController::KorvanZizoAutomationController(QObject *parent)
    : QObject(parent)
    , m_alive(std::make_shared<std::atomic<bool>>(true))
{
    LiveControllers &live = liveControllers();
    const QMutexLocker locker(&live.mutex);
    live.controllers.insert(this);
}

KorvanZizoAutomationController::~KorvanZizoAutomationController()
{
    {
        LiveControllers &live = liveControllers();
        const QMutexLocker locker(&live.mutex);
        live.controllers.remove(this);
    }
    m_alive->store(false);
    // Runs of a closed view end: a paused or looping run would otherwise keep
    // its worker thread for good.
    const QMutexLocker locker(&m_mutex);
    for (const StopFlag &flag : std::as_const(runStopFlags))
        flag->store(true);
    for (const std::shared_ptr<KorvanZizoDebugSession> &session : std::as_const(debugSessions))
        session->stop();
}

void KorvanZizoAutomationController::setDeviceGroupManager(QObject *manager)
{
    if (m_deviceGroupManager == manager)
        return;
    m_deviceGroupManager = manager;
    Q_EMIT deviceGroupManagerChanged();
}

bool KorvanZizoAutomationController::isZizoRunningOnDevice(const QString &deviceSerial)
{
    if (isSerialRunActive(deviceSerial))
        return true;
    LiveControllers &live = liveControllers();
    const QMutexLocker liveLocker(&live.mutex);
    for (KorvanZizoAutomationController *controller : std::as_const(live.controllers)) {
        // The set's mutex keeps the controller from being destroyed meanwhile.
        const QMutexLocker locker(&controller->m_mutex);
        if (controller->runStopFlags.contains(deviceSerial))
            return true;
    }
    return false;
}

QList<Device *> KorvanZizoAutomationController::managedDevices() const
{
    const auto *manager = qobject_cast<const DeviceGroupManager *>(m_deviceGroupManager);
    return manager ? manager->allGroupDevices() : QList<Device *>();
}

Device *KorvanZizoAutomationController::findDevice(const QString &deviceSerial) const
{
    const QString key = deviceSerial.trimmed();
    if (key.isEmpty())
        return nullptr;
    for (Device *device : managedDevices()) {
        if (device->adbConnectionSerial() == key)
            return device;
    }
    return nullptr;
}

QStringList KorvanZizoAutomationController::deviceSerials() const
{
    QStringList serials;
    for (const Device *device : managedDevices()) {
        const QString serial = device->adbConnectionSerial();
        if (!serial.trimmed().isEmpty())
            serials.append(serial);
    }
    serials.removeDuplicates();
    serials.sort(Qt::CaseSensitive);
    return serials;
}

QStringList KorvanZizoAutomationController::deviceDisplayNames() const
{
    QHash<QString, QString> names;
    QStringList keys;
    for (const Device *device : managedDevices()) {
        const QString serial = device->adbConnectionSerial();
        const QString key = serial.trimmed();
        if (key.isEmpty() || names.contains(key))
            continue;
        const QString nickname = device->nickname().trimmed();
        names.insert(key, nickname.isEmpty() ? serial : nickname);
        keys.append(key);
    }
    keys.sort(Qt::CaseSensitive);
    QStringList displayNames;
    for (const QString &key : std::as_const(keys))
        displayNames.append(names.value(key));
    return displayNames;
}

QStringList KorvanZizoAutomationController::installedPackagesForDevice(const QString &deviceSerial) const
{
    Device *device = findDevice(deviceSerial);
    return device ? device->ensureInstalledPackagesLoaded() : QStringList();
}

void KorvanZizoAutomationController::refreshInstalledPackagesForDevice(const QString &deviceSerial) const
{
    if (Device *device = findDevice(deviceSerial))
        device->refreshInstalledPackages();
}

QVariantMap KorvanZizoAutomationController::loadProfile(const QString &profilePath) const
{
    return KorvanZizoProfileLibrary::loadProfile(profilePath);
}

QVariantMap KorvanZizoAutomationController::saveProfile(const QString &profilePath, const QVariantMap &profile) const
{
    return KorvanZizoProfileLibrary::saveProfile(profilePath, profile, managedDevices());
}

QVariantMap KorvanZizoAutomationController::loadGraphViewport(const QString &viewportKey) const
{
    const QVariantMap stored = loadStoredGraphViewport(viewportKey);
    const bool found = stored.value(QStringLiteral("found")).toBool();
    KV_DEBUG(logAutomation) << "automation graph viewport load" << "viewportKey" << viewportKey << "found" << found;
    return viewportEnvelope(true, QVariantMap{{QStringLiteral("found"), found}, {QStringLiteral("viewport"), stored}},
                            QString(), QString());
}

QVariantMap KorvanZizoAutomationController::saveGraphViewport(const QString &viewportKey,
                                                              const QVariantMap &viewport) const
{
    const bool saved = saveStoredGraphViewport(viewportKey, viewport);
    KV_DEBUG(logAutomation) << "automation graph viewport save" << "viewportKey" << viewportKey << "saved" << saved;
    return viewportEnvelope(saved, QVariantMap{{QStringLiteral("saved"), saved}},
                            saved ? QString() : QStringLiteral("graphViewport.saveFailed"),
                            saved ? QString() : QStringLiteral("Failed to save graph viewport"));
}

QVariantList KorvanZizoAutomationController::profileFiles() const
{
    return KorvanZizoProfileLibrary::profileFiles();
}

QVariantMap KorvanZizoAutomationController::createProfile(const QString &profileName) const
{
    return KorvanZizoProfileLibrary::createProfile(profileName);
}

QVariantMap KorvanZizoAutomationController::duplicateProfile(const QString &sourceProfilePath,
                                                             const QString &profileName) const
{
    return KorvanZizoProfileLibrary::duplicateProfile(sourceProfilePath, profileName);
}

QVariantMap KorvanZizoAutomationController::importProfileFromFile(const QUrl &fileUrl) const
{
    return KorvanZizoProfileLibrary::importProfileFromFile(fileUrl);
}

QVariantMap KorvanZizoAutomationController::deleteProfile(const QString &profilePath) const
{
    return KorvanZizoProfileLibrary::deleteProfile(profilePath);
}

QVariantMap KorvanZizoAutomationController::createWaitImageClickProfile(const QString &templateImagePath) const
{
    return KorvanZizoProfileLibrary::createWaitImageClickProfile(templateImagePath);
}

QVariantMap KorvanZizoAutomationController::captureCurrentFrameForTemplate(const QString &deviceSerial) const
{
    KV_DEBUG(logAutomation) << "automation qml captureCurrentFrameForTemplate" << "deviceSerial" << deviceSerial;
    Device *device = findDevice(deviceSerial);
    if (!device) {
        return QVariantMap{{QStringLiteral("success"), false},
                           {QStringLiteral("framePath"), QString()},
                           {QStringLiteral("frameUrl"), QString()},
                           {QStringLiteral("frameWidth"), 0},
                           {QStringLiteral("frameHeight"), 0},
                           {QStringLiteral("errorMessage"), QStringLiteral("Device not found: %1").arg(deviceSerial)}};
    }
    return KorvanZizoAssetLibrary::captureFrame(deviceSerial, device->latestFrameImage());
}

QVariantMap KorvanZizoAutomationController::clearTemporaryCapturedFrames() const
{
    return KorvanZizoAssetLibrary::clearTemporaryCapturedFrames();
}

QVariantMap KorvanZizoAutomationController::createTemplateFromCapturedFrame(const QString &deviceSerial,
                                                                            const QString &frameImagePath,
                                                                            const QRectF &cropRect) const
{
    return KorvanZizoAssetLibrary::createTemplateFromCapturedFrame(deviceSerial, frameImagePath, cropRect);
}

QVariantMap KorvanZizoAutomationController::createTemplateAssetFromCapturedFrame(const QString &deviceSerial,
                                                                                 const QString &frameImagePath,
                                                                                 const QRectF &cropRect,
                                                                                 const QString &templateName) const
{
    return KorvanZizoAssetLibrary::createTemplateAssetFromCapturedFrame(deviceSerial, frameImagePath, cropRect,
                                                                        templateName);
}

QVariantList KorvanZizoAutomationController::templateAssets() const
{
    return KorvanZizoAssetLibrary::templateAssets();
}

QVariantList KorvanZizoAutomationController::ocrRegionAssets() const
{
    return KorvanZizoAssetLibrary::ocrRegionAssets();
}

QVariantList KorvanZizoAutomationController::modelAssets() const
{
    return KorvanZizoAssetLibrary::modelAssets();
}

QString KorvanZizoAutomationController::modelsDirectoryPath() const
{
    return automationModelsDirectoryPath();
}

QVariantMap KorvanZizoAutomationController::importModelDirectory(const QString &sourceDirectoryPath) const
{
    const QString folder = automationModelsDirectoryPath();
    KV_DEBUG(logAutomation) << "automation qml importModelDirectory" << "sourceDirectoryPath" << sourceDirectoryPath;
    const KorvanZizoModelImportResult imported =
        KorvanZizoModelStore::importModelDirectory(folder, sourceDirectoryPath, QString());
    QVariantMap answer{{QStringLiteral("success"), imported.success},
                       {QStringLiteral("errorMessage"), imported.errorMessage},
                       {QStringLiteral("importedDirectoryPath"), imported.importedDirectoryPath}};
    if (imported.success) {
        const QString importedKey = QFileInfo(imported.importedDirectoryPath).canonicalFilePath();
        for (const KorvanZizoModelAsset &model : KorvanZizoYoloDetector::validatedModels(folder)) {
            if (!importedKey.isEmpty() && QFileInfo(model.configPath).canonicalPath() == importedKey) {
                answer.insert(QStringLiteral("model"), modelAssetMap(model));
                break;
            }
        }
    }
    KV_DEBUG(logAutomation) << "automation qml importModelDirectory result" << "success" << imported.success
                            << "importedDirectoryPath" << imported.importedDirectoryPath << "error"
                            << imported.errorMessage;
    return answer;
}

QVariantMap KorvanZizoAutomationController::deleteModel(const QString &modelId)
{
    KV_DEBUG(logAutomation) << "automation qml deleteModel" << "modelId" << modelId;
    const QVariantMap answer = KorvanZizoModelStore::deleteModel(automationModelsDirectoryPath(), modelId);
    if (answer.value(QStringLiteral("success")).toBool())
        Q_EMIT modelLibraryChanged();
    else
        qCWarning(logAutomation) << "automation qml deleteModel failed" << "modelId" << modelId << "error"
                                 << answer.value(QStringLiteral("error"));
    return answer;
}

void KorvanZizoAutomationController::testModelOnCurrentFrameAsync(const QString &deviceSerial, const QString &modelId,
                                                                  const QString &className, double minScore)
{
    const QString serial = deviceSerial.trimmed();
    const QString id = modelId.trimmed();
    const auto fail = [this, &serial, &id](const QString &error) {
        KV_DEBUG(logAutomation) << "automation qml testModelOnCurrentFrameAsync result" << "deviceSerial" << serial
                                << "modelId" << id << "candidates" << 0 << "elapsedMs" << 0 << "error" << error;
        Q_EMIT modelTestFinished(modelTestFailureMap(serial, id, error));
    };
    Device *device = findDevice(serial);
    if (!device)
        return fail(QStringLiteral("Device not found: %1").arg(serial));
    const QString folder = automationModelsDirectoryPath();
    KorvanZizoModelAsset model;
    if (!id.isEmpty()) {
        for (const KorvanZizoModelAsset &listed : KorvanZizoYoloDetector::validatedModels(folder)) {
            if (listed.id == id) {
                model = listed;
                break;
            }
        }
    }
    if (model.id.isEmpty())
        return fail(QStringLiteral("Model not found: %1").arg(id));
    if (!model.compatible)
        return fail(model.compatibilityError);
    const QImage frame = device->latestFrameImage();
    if (frame.isNull())
        return fail(QStringLiteral("Current mirror frame is empty"));
    const QString captures = automationCapturesDirectoryPath();
    if (!QFileInfo(captures).isDir() && !QDir().mkpath(captures))
        return fail(QStringLiteral("Failed to create frame capture directory"));
    const QString framePath = QDir(captures).filePath(QStringLiteral("model_test_%1_%2.png")
                                                          .arg(fileSafeName(serial), KorvanZizoAssetLibrary::fileTimeStamp()));
    if (!frame.save(framePath, "PNG"))
        return fail(QStringLiteral("Failed to save model test frame"));
    const double threshold = clampedModelTestScore(minScore);
    KV_DEBUG(logAutomation) << "automation qml testModelOnCurrentFrameAsync" << "deviceSerial" << serial << "modelId"
                            << id << "className" << className << "minScore" << threshold << "frameSize"
                            << frame.size();

    auto *watcher = new QFutureWatcher<KorvanZizoVisionDetectResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial, id, framePath, threshold] {
        const KorvanZizoVisionDetectResult result = watcher->result();
        KV_DEBUG(logAutomation) << "automation qml testModelOnCurrentFrameAsync result" << "deviceSerial" << serial
                                << "modelId" << id << "candidates" << result.candidates.size() << "elapsedMs"
                                << result.elapsedMs << "error" << result.errorMessage;
        Q_EMIT modelTestFinished(modelTestResultMap(result, serial, framePath, threshold));
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [frame, model, className] {
        const QString filter = className.trimmed();
        return KorvanZizoYoloDetector().detect(frame, model, filter.isEmpty(),
                                               filter.isEmpty() ? QStringList() : QStringList{filter},
                                               kModelTestDetectionFloor, QRectF(0, 0, 1, 1));
    }));
}

QStringList KorvanZizoAutomationController::autojsScriptNames() const
{
    const QStringList names = AutoJsScriptStore::instance().scriptNames();
    KV_DEBUG(logAutomation) << "automation qml autojsScriptNames" << "count" << names.size();
    return names;
}

QVariantList KorvanZizoAutomationController::speechLanguageOptions() const
{
    const QVariantList options = KorvanZizo::speechLanguageOptions();
    KV_DEBUG(logAutomation) << "automation qml speechLanguageOptions" << "count" << options.size();
    return options;
}

void KorvanZizoAutomationController::parseCurrentUiAsync(const QString &deviceSerial)
{
    parseCurrentUiAsyncInternal(deviceSerial, false, QString());
}

QString KorvanZizoAutomationController::parseCurrentUiSnapshotAsync(const QString &deviceSerial)
{
    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTimer::singleShot(0, this, [this, deviceSerial, requestId] {
        parseCurrentUiAsyncInternal(deviceSerial, true, requestId);
    });
    return requestId;
}

void KorvanZizoAutomationController::parseCurrentUiAsyncInternal(const QString &deviceSerial, bool snapshot,
                                                                 const QString &requestId)
{
    const QString serial = deviceSerial.trimmed();
    const char *method = snapshot ? "parseCurrentUiSnapshotAsync" : "parseCurrentUiAsync";
    KV_DEBUG(logAutomation) << "automation qml" << method << "deviceSerial" << serial << "requestId" << requestId;

    const auto answer = [this, snapshot, requestId, serial](const KorvanZizoUiParseResult &result) {
        QVariantMap map = uiParseResultMap(serial, result);
        if (snapshot) {
            map.insert(QStringLiteral("requestId"), requestId);
            Q_EMIT uiTreeSnapshotParsed(map);
        } else {
            Q_EMIT uiTreeParsed(map);
        }
    };

    Device *device = findDevice(serial);
    if (!device) {
        KorvanZizoUiParseResult missing;
        missing.frameSize = QSize(-1, -1);
        missing.errorMessage = QStringLiteral("Device not found: %1").arg(serial);
        answer(missing);
        return;
    }
    const QSize frameSize = device->frameSize();

    auto *watcher = new QFutureWatcher<KorvanZizoUiParseResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, answer, method, serial, requestId, frameSize] {
        const KorvanZizoUiParseResult result = watcher->result();
        KV_DEBUG(logAutomation) << "automation qml" << method << "result" << "deviceSerial" << serial << "requestId"
                                << requestId << "items" << result.items.size() << "frameSize" << frameSize
                                << "coordinateSize" << result.coordinateSize << "error" << result.errorMessage;
        answer(result);
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [serial, frameSize] {
        return parseDeviceUi(serial, frameSize,
                             [](const QStringList &arguments) { return runAdbCommand(arguments, -1); });
    }));
}

QVariantMap KorvanZizoAutomationController::createOcrRegionAssetFromCapturedFrame(const QString &deviceSerial,
                                                                                  const QString &frameImagePath,
                                                                                  const QRectF &roi,
                                                                                  const QString &regionName) const
{
    return KorvanZizoAssetLibrary::createOcrRegionAssetFromCapturedFrame(deviceSerial, frameImagePath, roi,
                                                                         regionName);
}

QVariantMap KorvanZizoAutomationController::deleteTemplateAsset(const QString &templatePath) const
{
    return KorvanZizoAssetLibrary::deleteTemplateAsset(templatePath);
}

QVariantMap KorvanZizoAutomationController::deleteOcrRegionAsset(const QString &regionId) const
{
    return KorvanZizoAssetLibrary::deleteOcrRegionAsset(regionId);
}

QVariantMap KorvanZizoAutomationController::runProfile(const QString &deviceSerial, const QString &profilePath)
{
    KV_DEBUG(logAutomation) << "automation qml runProfile" << "deviceSerial" << deviceSerial << "profilePath"
                            << profilePath;
    QString error;
    if (!precheckProfileFile(profilePath, &error))
        return runFailureMap(deviceSerial, profilePath, error);
    const KorvanZizoDebugRunResult result = KorvanZizoDebugRunService::runProfileBySerial(
        korvanZizoRunPhones(managedDevices()), deviceSerial, profilePath, {}, {}, {}, {});
    return runSummaryMap(result);
}

void KorvanZizoAutomationController::runProfileAsync(const QString &deviceSerial, const QString &profilePath)
{
    KV_DEBUG(logAutomation) << "automation qml runProfileAsync" << "deviceSerial" << deviceSerial << "profilePath"
                            << profilePath;
    if (passesFilePrecheck(deviceSerial, profilePath))
        startRun({RunKind::Profile, "runProfileAsync", deviceSerial, profilePath, {}, {}, {}});
}

void KorvanZizoAutomationController::runZizoAsync(const QString &deviceSerial, const QString &profilePath,
                                                  const QString &zizoId, const QVariantMap &runtimeInputs)
{
    KV_DEBUG(logAutomation) << "automation qml runZizoAsync" << "deviceSerial" << deviceSerial << "profilePath"
                            << profilePath << "zizoId" << zizoId << "runtimeInputCount" << runtimeInputs.size();
    if (passesFilePrecheck(deviceSerial, profilePath))
        startRun({RunKind::Zizo, "runZizoAsync", deviceSerial, profilePath, {}, zizoId.trimmed(),
                  QJsonObject::fromVariantMap(runtimeInputs)});
}

void KorvanZizoAutomationController::runZizoDebugAsync(const QString &deviceSerial, const QString &profilePath,
                                                       const QString &zizoId, const QVariantMap &runtimeInputs,
                                                       const QString &mode)
{
    KV_DEBUG(logAutomation) << "automation qml runZizoDebugAsync" << "deviceSerial" << deviceSerial << "profilePath"
                            << profilePath << "zizoId" << zizoId << "mode" << mode;
    KorvanZizoDebugRunMode runMode = DebugRunContinuous;
    if (!parseDebugRunMode(mode, &runMode)) {
        Q_EMIT profileRunFinished(
            runFailureMap(deviceSerial, profilePath, QStringLiteral("Unsupported debug run mode: %1").arg(mode)));
        return;
    }
    if (!passesFilePrecheck(deviceSerial, profilePath))
        return;

    const KorvanZizoRunPhones phones = korvanZizoRunPhones(managedDevices());
    const QString key = deviceSerial.trimmed();
    const QString flowId = zizoId.trimmed();
    const QJsonObject inputs = QJsonObject::fromVariantMap(runtimeInputs);
    const StopFlag flag = std::make_shared<std::atomic<bool>>(false);
    const auto session = std::make_shared<KorvanZizoDebugSession>(runMode, debugBreakpoints(profilePath));
    {
        const QMutexLocker locker(&m_mutex);
        if (const auto older = runStopFlags.constFind(key); older != runStopFlags.cend())
            older.value()->store(true);
        if (const auto older = debugSessions.constFind(key); older != debugSessions.cend())
            older.value()->stop();
        runStopFlags.insert(key, flag);
        debugSessions.insert(key, session);
    }

    const QPointer<KorvanZizoAutomationController> guard(this);
    const std::shared_ptr<std::atomic<bool>> alive = m_alive;
    const auto deliveries = std::make_shared<NodeDeliveryQueue>();
    const auto deliverState = [guard, alive, deliveries, flag, deviceSerial,
                               profilePath](const KorvanZizoDebugNodeLocation &location,
                                            KorvanZizoDebugNodePhase phase) {
        if (alive->load())
            deliverToController(guard, deliveries,
                                {RunDelivery{true, debugNodeStateMap(location, phase, deviceSerial, profilePath)}},
                                *flag);
    };
    session->setNodeHandler(deliverState);

    auto *watcher = new QFutureWatcher<KorvanZizoDebugRunResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key, flag, session] {
        const KorvanZizoDebugRunResult result = watcher->result();
        {
            const QMutexLocker locker(&m_mutex);
            if (const auto entry = runStopFlags.constFind(key); entry != runStopFlags.cend() && entry.value() == flag)
                runStopFlags.erase(entry);
            if (const auto entry = debugSessions.constFind(key);
                entry != debugSessions.cend() && entry.value() == session)
                debugSessions.erase(entry);
        }
        KV_DEBUG(logAutomation) << "automation qml runZizoDebugAsync result" << "deviceSerial" << result.deviceSerial
                                << "success" << result.success << "stopped"
                                << result.deviceRunResult.outcome.stopped << "error" << result.errorMessage;
        Q_EMIT profileRunFinished(runSummaryMap(result));
        watcher->deleteLater();
    });

    watcher->setFuture(QtConcurrent::run(
        zizoRunThreadPool(),
        [phones, deviceSerial, profilePath, flowId, inputs, flag, session, guard, alive, deliveries,
         deliverState]() -> KorvanZizoDebugRunResult {
            // Entered nodes whose step has not come back yet; only this worker
            // touches it.
            auto entered = std::make_shared<QList<KorvanZizoDebugNodeLocation>>();
            const KorvanZizoRunner::StopRequested stopRequested = [flag, session] {
                return flag->load() || session->isStopped();
            };
            const KorvanZizoRunner::BeforeNodeCallback beforeNode =
                [session](const KorvanZizoDebugNodeLocation &location, QDeadlineTimer deadline) {
                    return session->waitBeforeNode(location, deadline);
                };
            const KorvanZizoRunner::NodeStartedCallback nodeEntered =
                [entered, deliverState](const KorvanZizoDebugNodeLocation &location) {
                    entered->append(location);
                    deliverState(location, KorvanZizoDebugNodePhase::Running);
                };
            const KorvanZizoRunner::StepDetailCallback stepFinished =
                [entered, guard, alive, deliveries, flag, deviceSerial,
                 profilePath](const KorvanZizoStepDetail &step) {
                    if (!alive->load())
                        return;
                    KorvanZizoDebugNodeLocation location;
                    for (qsizetype i = entered->size() - 1; i >= 0; --i) {
                        if (entered->at(i).nodeId == step.nodeId) {
                            location = entered->takeAt(i);
                            break;
                        }
                    }
                    const KorvanZizoDebugNodePhase phase = step.outcome == OutcomeNoResult
                        ? KorvanZizoDebugNodePhase::NoResult
                        : (step.success ? KorvanZizoDebugNodePhase::Succeeded : KorvanZizoDebugNodePhase::Failed);
                    deliverToController(
                        guard, deliveries,
                        {RunDelivery{false, debugNodeDetailMap(step, location, deviceSerial, profilePath)},
                         RunDelivery{true, debugNodeStateMap(location, phase, deviceSerial, profilePath)}},
                        *flag);
                };
            return KorvanZizoDebugRunService::runZizoBySerial(phones, deviceSerial, profilePath, flowId, inputs,
                                                              stopRequested, stepFinished, beforeNode, nodeEntered);
        }));
}

void KorvanZizoAutomationController::stepZizoDebug(const QString &deviceSerial)
{
    const QMutexLocker locker(&m_mutex);
    if (const auto session = debugSessions.constFind(deviceSerial.trimmed()); session != debugSessions.cend())
        session.value()->step();
}

void KorvanZizoAutomationController::continueZizoDebug(const QString &deviceSerial)
{
    const QMutexLocker locker(&m_mutex);
    if (const auto session = debugSessions.constFind(deviceSerial.trimmed()); session != debugSessions.cend())
        session.value()->continueRun();
}

void KorvanZizoAutomationController::runZizoDebugToEnd(const QString &deviceSerial)
{
    const QMutexLocker locker(&m_mutex);
    if (const auto session = debugSessions.constFind(deviceSerial.trimmed()); session != debugSessions.cend())
        session.value()->runToEnd();
}

void KorvanZizoAutomationController::setZizoDebugBreakpoint(const QString &deviceSerial, const QString &zizoId,
                                                            const QString &nodeId, bool enabled)
{
    const QString key = deviceSerial.trimmed();
    const QString flowKey = zizoId.trimmed();
    const QString nodeKey = nodeId.trimmed();
    if (key.isEmpty() || flowKey.isEmpty() || nodeKey.isEmpty())
        return;
    std::shared_ptr<KorvanZizoDebugSession> session;
    {
        const QMutexLocker locker(&m_mutex);
        session = debugSessions.value(key);
    }
    if (session)
        session->setBreakpoint(flowKey, nodeKey, enabled);
}

void KorvanZizoAutomationController::runPreviewZizoAsync(const QString &deviceSerial, const QVariantMap &profile,
                                                         const QString &zizoId, const QVariantMap &runtimeInputs)
{
    KV_DEBUG(logAutomation) << "automation qml runPreviewZizoAsync" << "deviceSerial" << deviceSerial << "zizoId"
                            << zizoId << "runtimeInputCount" << runtimeInputs.size();
    const QJsonObject profileObject = QJsonObject::fromVariantMap(profile);
    QString error;
    if (!precheckProfile(profileObject, &error)) {
        Q_EMIT profileRunFinished(runFailureMap(deviceSerial, kPreviewLabel, error));
        return;
    }
    startRun({RunKind::Preview, "runPreviewZizoAsync", deviceSerial, kPreviewLabel, profileObject, zizoId.trimmed(),
              QJsonObject::fromVariantMap(runtimeInputs)});
}

bool KorvanZizoAutomationController::passesFilePrecheck(const QString &deviceSerial, const QString &profilePath)
{
    QString error;
    if (precheckProfileFile(profilePath, &error))
        return true;
    Q_EMIT profileRunFinished(runFailureMap(deviceSerial, profilePath, error));
    return false;
}

void KorvanZizoAutomationController::startRun(RunRequest request)
{
    const KorvanZizoRunPhones phones = korvanZizoRunPhones(managedDevices());
    const QString key = request.deviceSerial.trimmed();
    const StopFlag flag = std::make_shared<std::atomic<bool>>(false);
    {
        const QMutexLocker locker(&m_mutex);
        if (const auto older = runStopFlags.constFind(key); older != runStopFlags.cend())
            older.value()->store(true);
        runStopFlags.insert(key, flag);
    }

    auto *watcher = new QFutureWatcher<KorvanZizoDebugRunResult>(this);
    const char *method = request.method;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key, flag, method] {
        const KorvanZizoDebugRunResult result = watcher->result();
        {
            const QMutexLocker locker(&m_mutex);
            if (const auto entry = runStopFlags.constFind(key); entry != runStopFlags.cend() && entry.value() == flag)
                runStopFlags.erase(entry);
        }
        KV_DEBUG(logAutomation) << "automation qml" << method << "result" << "deviceSerial" << result.deviceSerial
                                << "success" << result.success << "stopped"
                                << result.deviceRunResult.outcome.stopped << "error" << result.errorMessage;
        Q_EMIT profileRunFinished(runSummaryMap(result));
        watcher->deleteLater();
    });

    const QPointer<KorvanZizoAutomationController> guard(this);
    const std::shared_ptr<std::atomic<bool>> alive = m_alive;
    const auto deliveries = std::make_shared<NodeDeliveryQueue>();
    const KorvanZizoRunner::StepDetailCallback stepFinished =
        [guard, alive, deliveries, flag, serial = request.deviceSerial,
         label = request.profilePath](const KorvanZizoStepDetail &step) {
            if (!alive->load())
                return;
            QVariantMap detail = stepDetailMap(step);
            detail.insert(QStringLiteral("deviceSerial"), serial);
            detail.insert(QStringLiteral("profilePath"), label);
            deliverToController(guard, deliveries, {RunDelivery{false, std::move(detail)}}, *flag);
        };
    const KorvanZizoRunner::StopRequested stopRequested = [flag] { return flag->load(); };

    watcher->setFuture(QtConcurrent::run(zizoRunThreadPool(), [request = std::move(request), phones, stopRequested,
                                                               stepFinished]() -> KorvanZizoDebugRunResult {
        switch (request.kind) {
        case RunKind::Profile:
            return KorvanZizoDebugRunService::runProfileBySerial(phones, request.deviceSerial, request.profilePath,
                                                                 stopRequested, stepFinished, {}, {});
        case RunKind::Zizo:
            return KorvanZizoDebugRunService::runZizoBySerial(phones, request.deviceSerial, request.profilePath,
                                                              request.zizoId, request.runtimeInputs, stopRequested,
                                                              stepFinished, {}, {});
        case RunKind::Preview:
            break;
        }
        return KorvanZizoDebugRunService::runZizoObjectBySerial(phones, request.deviceSerial, request.profile,
                                                                request.profilePath, request.zizoId,
                                                                request.runtimeInputs, stopRequested, stepFinished,
                                                                {}, {});
    }));
}

void KorvanZizoAutomationController::stopProfileAsync(const QString &deviceSerial, const QString &source)
{
    const QString key = deviceSerial.trimmed();
    const QString trimmedSource = source.trimmed();
    const QString reportedSource = trimmedSource.isEmpty() ? QStringLiteral("unknown") : trimmedSource;
    KV_DEBUG(logAutomation) << "automation qml stopProfileAsync" << "deviceSerial" << deviceSerial << "source"
                            << reportedSource;
    if (key.isEmpty())
        return;
    const QMutexLocker locker(&m_mutex);
    if (const auto flag = runStopFlags.constFind(key); flag != runStopFlags.cend())
        flag.value()->store(true);
    if (const auto session = debugSessions.constFind(key); session != debugSessions.cend())
        session.value()->stop();
}

QVariantMap KorvanZizoAutomationController::writeCurrentProfileToAndroidAgent(const QString &deviceSerial,
                                                                              const QVariantMap &profile,
                                                                              const QString &profilePath,
                                                                              const QString &zizoId)
{
    const QString wanted = deviceSerial.trimmed();
    QString hardwareSerial;
    QJsonObject runtimeConfiguration;
    if (const auto *manager = qobject_cast<const DeviceGroupManager *>(m_deviceGroupManager)) {
        for (const DeviceGroup *group : manager->deviceGroups()) {
            if (!group)
                continue;
            for (int row = 0; row < group->rowCount(); ++row) {
                Device *device = group->deviceAt(row);
                if (!device || device->adbConnectionSerial().trimmed() != wanted)
                    continue;
                hardwareSerial = device->deviceInfo().hardward_serial.trimmed();
                runtimeConfiguration = androidAgentRuntimeConfiguration(device);
                break;
            }
            if (!hardwareSerial.isEmpty())
                break;
        }
    }
    const AndroidAgentDeployResult deployed =
        deployProfileToAndroidAgent(deviceSerial, hardwareSerial, QJsonObject::fromVariantMap(profile), profilePath,
                                    zizoId, runtimeConfiguration);
    QVariantMap result{{QStringLiteral("success"), deployed.success},
                       {QStringLiteral("bundleDirectory"), deployed.bundleDirectory},
                       {QStringLiteral("agentPackageName"), deployed.agentPackageName},
                       {QStringLiteral("errorCode"), deployed.errorCode}};
    if (!deployed.success)
        result.insert(QStringLiteral("errorMessage"), deployed.errorMessage);
    return result;
}

} // namespace KorvanZizo
