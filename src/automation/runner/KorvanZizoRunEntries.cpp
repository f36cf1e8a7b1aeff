#include "automation/runner/KorvanZizoRunEntries.h"

#include <QtCore/QJsonValue>

namespace KorvanZizo {

namespace {

KorvanZizoRunner runnerWith(const KorvanZizoRunServices &services)
{
    KorvanZizoRunner runner;
    runner.setTemplateMatchExecutor(services.templateMatch);
    runner.setSleepExecutor(services.waitExecutor);
    runner.setPointerPressExecutor(services.pointerExecutor);
    runner.setPointerSwipeExecutor(services.swipeExecutor);
    runner.setDeviceCommandExecutor(services.deviceCommandExecutor);
    runner.setActionExecutor(services.actionExecute);
    runner.setStopRequested(services.stopRequested);
    runner.setStepDetailCallback(services.stepFinished);
    runner.setVisionDetectExecutor(services.objectDetect);
    runner.setVisionOcrExecutor(services.textRecognize);
    runner.setAssetPathResolver(services.assetPathResolver);
    runner.setArtifactCallback(services.artifactBuild);
    runner.setStorageCallback(services.storageAccess);
    runner.setLlmAnalyzeCallback(services.llmAnalyze);
    runner.setUiParseExecutor(services.uiParse);
    runner.setBeforeNodeCallback(services.beforeNode);
    runner.setNodeStartedCallback(services.nodeEntered);
    return runner;
}

// Runs a loaded profile: the settings check first, then one runner for `run`.
template <typename Run>
KorvanZizoDeviceRunResult runLoaded(KorvanZizoProfileLoadResult load, const KorvanZizoRunServices &services,
                                    const Run &run)
{
    KorvanZizoDeviceRunResult result;
    result.profileLoad = std::move(load);
    if (!result.profileLoad.ok) {
        result.errorMessage = result.profileLoad.error;
        return result;
    }
    if (services.settingsCheck) {
        const QJsonValue settings = result.profileLoad.profile.value(QStringLiteral("settings"));
        if (!services.settingsCheck(settings.isObject() ? settings.toObject() : QJsonObject(),
                                    &result.outcome.errorMessage)) {
            result.errorMessage = result.outcome.errorMessage;
            return result;
        }
    }
    {
        const KorvanZizoRunner runner = runnerWith(services);
        result.outcome = run(runner, result.profileLoad.profile);
    }
    result.success = result.outcome.success;
    result.errorMessage = result.outcome.errorMessage;
    return result;
}

} // namespace

KorvanZizoDeviceRunResult runProfileWithServices(const QString &profilePath, const QJsonObject &runtimeInputs,
                                                 const KorvanZizoRunServices &services)
{
    return runLoaded(KorvanZizoProfileStore::loadZizoFromFile(profilePath), services,
                     [&](const KorvanZizoRunner &runner, const QJsonObject &profile) {
                         return runner.run(profile, runtimeInputs);
                     });
}

KorvanZizoDeviceRunResult runProfileZizoWithServices(const QString &profilePath, const QString &zizoId,
                                                     const QJsonObject &runtimeInputs,
                                                     const KorvanZizoRunServices &services)
{
    return runLoaded(KorvanZizoProfileStore::loadZizoFromFile(profilePath), services,
                     [&](const KorvanZizoRunner &runner, const QJsonObject &profile) {
                         return runner.runZizo(profile, zizoId, runtimeInputs);
                     });
}

KorvanZizoDeviceRunResult runProfileObjectZizoWithServices(const QJsonObject &profile, const QString &profilePath,
                                                           const QString &zizoId, const QJsonObject &runtimeInputs,
                                                           const KorvanZizoRunServices &services)
{
    KorvanZizoProfileLoadResult load;
    load.path = profilePath;
    if (profile.value(QStringLiteral("flows")).isArray()) {
        load.ok = true;
        load.profile = profile;
    } else {
        load.error = QStringLiteral("Zizo profile must contain a flows array");
    }
    return runLoaded(std::move(load), services, [&](const KorvanZizoRunner &runner, const QJsonObject &loaded) {
        return runner.runZizo(loaded, zizoId, runtimeInputs);
    });
}

} // namespace KorvanZizo
