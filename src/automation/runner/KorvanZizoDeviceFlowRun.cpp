#include "automation/runner/KorvanZizoDeviceFlowRun.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/KorvanZizoProfileStore.h"
#include "automation/KorvanZizoRunClock.h"
#include "automation/runner/KorvanZizoActionExecutor.h"
#include "automation/runner/KorvanZizoDeviceRunServices.h"
#include "automation/runner/KorvanZizoDeviceRunVision.h"
#include "automation/runner/KorvanZizoRunDevice.h"
#include "automation/vision/KorvanZizoTesseractOcr.h"
#include "automation/vision/KorvanZizoYoloDetector.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/session/Device.h"
#include "device/session/DeviceZizoRunFunction.h"

#include <optional>

namespace KorvanZizo {

namespace {

QString dashWhenBlank(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString executedNodesText(const QStringList &nodes)
{
    const QString arrow = QStringLiteral(" -> ");
    if (nodes.size() <= kFinishRecordAllNodes)
        return nodes.join(arrow);
    return QStringLiteral("%1 -> ... -> %2")
        .arg(nodes.first(kFinishRecordEdgeNodes).join(arrow), nodes.last(kFinishRecordEdgeNodes).join(arrow));
}

QJsonObject storageIdentityProfile(const KorvanZizoDeviceRunRequest &request)
{
    if (request.useProfileObject)
        return request.profileObject;
    const KorvanZizoProfileLoadResult load = KorvanZizoProfileStore::loadZizoFromFile(request.profilePath);
    return load.ok ? load.profile : QJsonObject();
}

// The entry of the run entries that fits the request.
KorvanZizoDeviceRunResult runThroughEntry(const KorvanZizoDeviceRunRequest &request,
                                          const KorvanZizoRunServices &services)
{
    if (request.useProfileObject)
        return runProfileObjectZizoWithServices(request.profileObject, request.profilePath, request.zizoId,
                                                request.runtimeInputs, services);
    if (request.hasZizoId)
        return runProfileZizoWithServices(request.profilePath, request.zizoId, request.runtimeInputs, services);
    return runProfileWithServices(request.profilePath, request.runtimeInputs, services);
}

KorvanZizoDeviceRunRequest requestFor(const QPointer<Device> &device, const QString &profilePath,
                                      const QJsonObject &runtimeInputs, const KorvanZizoRunCallbacks &callbacks)
{
    KorvanZizoDeviceRunRequest request;
    request.device = device;
    request.profilePath = profilePath;
    request.runtimeInputs = runtimeInputs;
    request.callbacks = callbacks;
    return request;
}

} // namespace

QString formatDeviceFlowFinishRecord(const QString &serial, const QSize &frameSize, const QString &profilePath,
                                     const KorvanZizoDeviceRunResult &result)
{
    const KorvanZizoRunResult &outcome = result.outcome;
    const QString frame = frameSize.width() < 0 || frameSize.height() < 0
        ? QStringLiteral("-")
        : QStringLiteral("%1x%2").arg(frameSize.width()).arg(frameSize.height());
    const QString error = result.errorMessage.isEmpty() ? outcome.errorMessage : result.errorMessage;
    return QStringLiteral("automation device-flow finish\n  device: serial=%1 frame=%2\n  profile: %3\n"
                          "  result: success=%4 endAutomation=%5 completed=%6 failedStepId=%7 error=%8\n"
                          "  details: executed=%9 stepDetailCount=%10 profileLoaded=%11")
        .arg(serial, frame, dashWhenBlank(profilePath), boolText(result.success),
             boolText(outcome.endAutomationRequested), QString::number(outcome.completedNodeCount),
             dashWhenBlank(outcome.failedNodeId), dashWhenBlank(error), executedNodesText(outcome.executedNodes))
        .arg(outcome.stepDetails.size())
        .arg(boolText(result.profileLoad.ok));
}

KorvanZizoDeviceRunResult runDeviceZizo(const KorvanZizoDeviceRunRequest &request,
                                        const KorvanZizoRunNavigatorFactory &navigator)
{
    KorvanZizoDeviceRunResult result;
    if (request.device.isNull()) {
        result.errorMessage = QStringLiteral("Device is null");
        return result;
    }
    const KorvanZizoRunDevice phone(request.device);
    const QString serial = phone.serial();
    KV_DEBUG(logAutomation) << "automation device-flow start" << "serial" << serial << "profilePath"
                            << request.profilePath << "zizoId"
                            << (request.hasZizoId ? request.zizoId : QStringLiteral("-")) << "runtimeInputCount"
                            << request.runtimeInputs.size() << "deviceFrameSize"
                            << QStringLiteral("%1x%2").arg(phone.frameSize().width()).arg(phone.frameSize().height());

    const QString executorPath = request.useProfileObject ? QString() : request.profilePath;
    const auto executor = navigator
        ? std::make_unique<KorvanZizoActionExecutor>(phone.device(), navigator())
        : std::make_unique<KorvanZizoActionExecutor>(phone.device(), executorPath, nullptr);
    const QString profileId = deviceRunProfileId(storageIdentityProfile(request), request.profilePath);
    std::optional<KorvanZizoRunClockScope> clockScope(std::in_place, serial);
    const KorvanZizoYoloDetector detector;
    const KorvanZizoTesseractOcr ocr;
    const KorvanZizoRunFrames frames = phone.frames();
    {
        const KorvanZizoRunner::StopRequested stopRequested = request.callbacks.stopRequested;
        const KorvanZizoRunner::StopRequested stopCheck = [stopRequested, executor = executor.get()] {
            if (!stopRequested || !stopRequested())
                return false;
            executor->resetTargetIsolation();
            return true;
        };
        // A macro the run waits on ends with the run. The executor only asks;
        // the isolation reset stays with the run's own stop check.
        executor->setStopCheck(stopRequested);

        KorvanZizoRunServices services;
        services.templateMatch = [&frames](const QString &path, double minScore, const QRectF &roi,
                                           VisionTemplateMatchMode mode) {
            return deviceRunTemplateMatch(frames, path, minScore, roi, mode);
        };
        services.objectDetect = [&frames, &detector, executor = executor.get(), stopRequested](
                                    const QString &modelId, bool allClasses, const QStringList &classNames,
                                    double minScore, const QRectF &roi) {
            return deviceRunDetect(frames, *executor, stopRequested, detector, modelId, allClasses, classNames,
                                   minScore, roi);
        };
        services.textRecognize = [&frames, &ocr](const QRectF &roi, const QString &language, const QString &mode,
                                                 const QString &resultLevel) {
            return deviceRunOcr(frames, ocr, roi, language, mode, resultLevel);
        };
        services.uiParse = [&phone] {
            return deviceRunUiParse(phone.serial(), phone.frameSize(),
                                    [](const QStringList &arguments) { return runAdbCommand(arguments, -1); });
        };
        services.assetPathResolver = &resolveTemplateAssetPath;
        services.artifactBuild = [&frames](const QJsonObject &node) { return deviceRunArtifact(frames, node); };
        services.storageAccess = [profileId, serial](const KorvanZizoStorageRequest &storage) {
            return deviceRunStorage(storage, profileId, serial);
        };
        services.llmAnalyze = [](const KorvanZizoLlmAnalyzeRequest &analyze) {
            return deviceRunLlmAnalyze(analyze, deviceRunLlmConfig(analyze.mode));
        };
        services.actionExecute = [executor = executor.get()](const KorvanZizoActionRequest &action) {
            return executor->execute(action);
        };
        services.stopRequested = stopCheck;
        services.stepFinished = request.callbacks.stepFinished;
        services.beforeNode = [clock = &*clockScope, gate = request.callbacks.beforeNode](
                                  const KorvanZizoDebugNodeLocation &location, QDeadlineTimer deadline) {
            clock->start(deadline);
            return gate ? gate(location, deadline) : true;
        };
        services.nodeEntered = request.callbacks.nodeEntered;
        services.settingsCheck = [executor = executor.get()](const QJsonObject &settings, QString *error) {
            return executor->configureTargetIsolation(settings, error);
        };
        result = runThroughEntry(request, services);
    }
    executor->resetTargetIsolation();
    KV_DEBUG(logAutomation).noquote() << formatDeviceFlowFinishRecord(serial, phone.frameSize(), request.profilePath,
                                                                      result);
    clockScope.reset();
    return result;
}

KorvanZizoDeviceRunResult runDeviceProfile(const QPointer<Device> &device, const QString &profilePath,
                                           const QJsonObject &runtimeInputs, const KorvanZizoRunCallbacks &callbacks)
{
    return runDeviceZizo(requestFor(device, profilePath, runtimeInputs, callbacks));
}

KorvanZizoDeviceRunResult runDeviceProfile(const QPointer<Device> &device, const QString &profilePath,
                                           const KorvanZizoRunCallbacks &callbacks)
{
    return runDeviceProfile(device, profilePath, QJsonObject(), callbacks);
}

KorvanZizoDeviceRunResult runDeviceProfileZizo(const QPointer<Device> &device, const QString &profilePath,
                                               const QString &zizoId, const QJsonObject &runtimeInputs,
                                               const KorvanZizoRunCallbacks &callbacks)
{
    KorvanZizoDeviceRunRequest request = requestFor(device, profilePath, runtimeInputs, callbacks);
    request.zizoId = zizoId;
    request.hasZizoId = true;
    return runDeviceZizo(request);
}

KorvanZizoDeviceRunResult runDeviceProfileObjectZizo(const QPointer<Device> &device, const QJsonObject &profile,
                                                     const QString &profileLabel, const QString &zizoId,
                                                     const QJsonObject &runtimeInputs,
                                                     const KorvanZizoRunCallbacks &callbacks)
{
    const QString label =
        profileLabel.trimmed().isEmpty() ? QString::fromLatin1(kPreviewProfileLabel) : profileLabel;
    KorvanZizoDeviceRunRequest request = requestFor(device, label, runtimeInputs, callbacks);
    request.profileObject = profile;
    request.useProfileObject = true;
    request.zizoId = zizoId;
    request.hasZizoId = true;
    return runDeviceZizo(request);
}

KorvanZizoDeviceRunResult KorvanZizoDeviceFlowRun::runDeviceProfile(const QPointer<Device> &device,
                                                                    const QString &profilePath,
                                                                    const KorvanZizoRunCallbacks &callbacks)
{
    return KorvanZizo::runDeviceProfile(device, profilePath, callbacks);
}

KorvanZizoDeviceRunResult KorvanZizoDeviceFlowRun::runDeviceProfileZizo(const QPointer<Device> &device,
                                                                        const QString &profilePath,
                                                                        const QString &zizoId,
                                                                        const QJsonObject &runtimeInputs,
                                                                        const KorvanZizoRunCallbacks &callbacks)
{
    return KorvanZizo::runDeviceProfileZizo(device, profilePath, zizoId, runtimeInputs, callbacks);
}

KorvanZizoDeviceRunResult KorvanZizoDeviceFlowRun::runDeviceProfileObjectZizo(
    const QPointer<Device> &device, const QJsonObject &profile, const QString &profileLabel, const QString &zizoId,
    const QJsonObject &runtimeInputs, const KorvanZizoRunCallbacks &callbacks)
{
    return KorvanZizo::runDeviceProfileObjectZizo(device, profile, profileLabel, zizoId, runtimeInputs, callbacks);
}

void installKorvanZizoDeviceFlowRun()
{
    setKorvanZizoDeviceRun(std::make_shared<KorvanZizoDeviceFlowRun>());
    installDeviceZizoRunFunction([](Device *device, const QString &profilePath, const QJsonObject &runtimeInputs,
                                    const std::function<bool()> &stopRequested,
                                    const std::function<void(const KorvanZizoStepDetail &)> &stepFinished) {
        KorvanZizoRunCallbacks callbacks;
        callbacks.stopRequested = stopRequested;
        callbacks.stepFinished = stepFinished;
        const KorvanZizoDeviceRunResult run =
            KorvanZizo::runDeviceProfile(QPointer<Device>(device), profilePath, runtimeInputs, callbacks);
        DeviceZizoRunOutcome outcome;
        outcome.success = run.success;
        outcome.errorMessage = run.errorMessage;
        outcome.outcome = run.outcome;
        return outcome;
    });
}

} // namespace KorvanZizo
