#include "automation/runner/KorvanZizoAutomationController.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/KorvanZizoLocalStores.h"
#include "automation/KorvanZizoRunPool.h"
#include "automation/KorvanZizoUiHierarchy.h"
#include "automation/nodeservices/KorvanZizoSpeechService.h"
#include "automation/runner/KorvanZizoAndroidAgent.h"
#include "automation/runner/KorvanZizoDebugRunService.h"
#include "automation/runner/KorvanZizoDebugSession.h"
#include "automation/runner/KorvanZizoRunMaps.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupManager.h"
#include "device/session/Device.h"
#include "macro/AutoJsScriptStore.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QFutureWatcher>
#include <QtCore/QJsonArray>
#include <QtCore/QMutexLocker>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtCore/QUuid>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace KorvanZizo {

namespace {

const QString kNotAvailableYet = QStringLiteral("Not available yet");
const QString kPreviewLabel = QStringLiteral("(AI preview)");

// Node maps a run may have on their way to the main thread; past it the
// worker waits, so a fast run on a busy interface keeps memory flat.
constexpr int kMaxUndeliveredNodeMaps = 256;
constexpr std::chrono::milliseconds kDeliveryWaitSlice{20};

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

QVariantMap notAvailableYet()
{
    return QVariantMap{{QStringLiteral("success"), false}, {QStringLiteral("errorMessage"), kNotAvailableYet}};
}

// The node maps of one run on their way to the main thread, in order. The
// worker posts one drain for a whole batch, so a fast run does not pay a
// wake-up of the main thread per node.
class NodeDeliveryQueue
{
public:
    // Waits in slices while the queue is full, giving up once the run is
    // asked to stop, then appends. True when the caller must post a drain.
    bool push(QVariantMap detail, const std::atomic<bool> &stopRequested)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_waiting.size() >= kMaxUndeliveredNodeMaps && !stopRequested.load())
            m_drained.wait_for(lock, kDeliveryWaitSlice);
        m_waiting.append(std::move(detail));
        return !std::exchange(m_drainPosted, true);
    }
    // Main thread: every map waiting so far; the next push posts a new drain.
    QList<QVariantMap> takeAll()
    {
        QList<QVariantMap> batch;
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
    QList<QVariantMap> m_waiting;
    bool m_drainPosted = false;
};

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
    QList<Device *> devices;
    const auto *manager = qobject_cast<const DeviceGroupManager *>(m_deviceGroupManager);
    if (!manager)
        return devices;
    QSet<const Device *> seen;
    for (const DeviceGroup *group : manager->deviceGroups()) {
        if (!group)
            continue;
        for (Device *device : group->devices()) {
            if (device && !seen.contains(device)) {
                seen.insert(device);
                devices.append(device);
            }
        }
    }
    return devices;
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

QVariantMap KorvanZizoAutomationController::loadProfile(const QString &) const
{
    return notAvailableYet();
}

QVariantMap KorvanZizoAutomationController::saveProfile(const QString &, const QVariantMap &) const
{
    return notAvailableYet();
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
    return {};
}

QVariantMap KorvanZizoAutomationController::createProfile(const QString &) const
{
    return notAvailableYet();
}

QVariantMap KorvanZizoAutomationController::duplicateProfile(const QString &, const QString &) const
{
    return notAvailableYet();
}

QVariantMap KorvanZizoAutomationController::importProfileFromFile(const QUrl &) const
{
    return notAvailableYet();
}

QVariantMap KorvanZizoAutomationController::deleteProfile(const QString &) const
{
    return notAvailableYet();
}

QVariantMap KorvanZizoAutomationController::createWaitImageClickProfile(const QString &) const
{
    return notAvailableYet();
}

QVariantMap KorvanZizoAutomationController::captureCurrentFrameForTemplate(const QString &) const
{
    return notAvailableYet();
}

QVariantMap KorvanZizoAutomationController::clearTemporaryCapturedFrames() const
{
    return notAvailableYet();
}

QVariantMap KorvanZizoAutomationController::createTemplateFromCapturedFrame(const QString &, const QString &,
                                                                            const QRectF &) const
{
    return notAvailableYet();
}

QVariantMap KorvanZizoAutomationController::createTemplateAssetFromCapturedFrame(const QString &, const QString &,
                                                                                 const QRectF &,
                                                                                 const QString &) const
{
    return notAvailableYet();
}

QVariantList KorvanZizoAutomationController::templateAssets() const
{
    return {};
}

QVariantList KorvanZizoAutomationController::ocrRegionAssets() const
{
    return {};
}

QVariantList KorvanZizoAutomationController::modelAssets() const
{
    return {};
}

QString KorvanZizoAutomationController::modelsDirectoryPath() const
{
    return {};
}

QVariantMap KorvanZizoAutomationController::importModelDirectory(const QString &) const
{
    return notAvailableYet();
}

QVariantMap KorvanZizoAutomationController::deleteModel(const QString &)
{
    return notAvailableYet();
}

void KorvanZizoAutomationController::testModelOnCurrentFrameAsync(const QString &deviceSerial, const QString &,
                                                                  const QString &, double)
{
    QVariantMap result = notAvailableYet();
    result.insert(QStringLiteral("deviceSerial"), deviceSerial.trimmed());
    Q_EMIT modelTestFinished(result);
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

QVariantMap KorvanZizoAutomationController::createOcrRegionAssetFromCapturedFrame(const QString &, const QString &,
                                                                                  const QRectF &,
                                                                                  const QString &) const
{
    return notAvailableYet();
}

QVariantMap KorvanZizoAutomationController::deleteTemplateAsset(const QString &) const
{
    return notAvailableYet();
}

QVariantMap KorvanZizoAutomationController::deleteOcrRegionAsset(const QString &) const
{
    return notAvailableYet();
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
                                                       const QString &, const QVariantMap &, const QString &)
{
    Q_EMIT profileRunFinished(runFailureMap(deviceSerial, profilePath, kNotAvailableYet));
}

void KorvanZizoAutomationController::stepZizoDebug(const QString &)
{
}

void KorvanZizoAutomationController::continueZizoDebug(const QString &)
{
}

void KorvanZizoAutomationController::runZizoDebugToEnd(const QString &)
{
}

void KorvanZizoAutomationController::setZizoDebugBreakpoint(const QString &, const QString &, const QString &, bool)
{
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

    // Node maps are drained on the application object's (main) thread and
    // emitted while the controller still exists; the worker itself never
    // touches the controller.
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
            if (!deliveries->push(std::move(detail), *flag))
                return;
            if (QCoreApplication *application = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    application,
                    [guard, deliveries] {
                        const QList<QVariantMap> batch = deliveries->takeAll();
                        for (const QVariantMap &queued : batch) {
                            // A receiver may delete the controller mid-batch.
                            if (!guard)
                                return;
                            Q_EMIT guard->profileRunNodeFinished(queued);
                        }
                    },
                    Qt::QueuedConnection);
            }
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
