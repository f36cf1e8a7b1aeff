#pragma once

#include "automation/KorvanZizoProfileStore.h"
#include "automation/KorvanZizoRunResult.h"
#include "automation/KorvanZizoRunner.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <functional>

// The lowest layer of a Zizo run on a phone: one KorvanZizoRunner built for
// the run from the caller's services, run on the calling thread and dropped.
namespace KorvanZizo {

// One run on one phone; a copyable value that crosses threads in futures.
struct KorvanZizoDeviceRunResult
{
    // The profile was loaded, the settings check passed and the run succeeded.
    bool success = false;
    KorvanZizoProfileLoadResult profileLoad;
    // All-empty when the runner was not started.
    KorvanZizoRunResult outcome;
    // The load error when the profile was not loaded, else the run's.
    QString errorMessage;
};

// Answers false with its text when the profile's "settings" cannot be used.
using KorvanZizoSettingsCheck = std::function<bool(const QJsonObject &settings, QString *errorMessage)>;

// The eighteen services of one run, as named members in a fixed order:
// positional callbacks of look-alike types are too easily swapped. The first
// seventeen become the runner's services (an empty one stays empty); the
// settings check is used by the entry before the runner exists.
struct KorvanZizoRunServices
{
    KorvanZizoRunner::TemplateMatchExecutor templateMatch;
    KorvanZizoRunner::SleepExecutor waitExecutor;
    KorvanZizoRunner::PointerPressExecutor pointerExecutor;
    KorvanZizoRunner::PointerSwipeExecutor swipeExecutor;
    KorvanZizoRunner::DeviceCommandExecutor deviceCommandExecutor;
    KorvanZizoRunner::ActionExecutor actionExecute;
    KorvanZizoRunner::StopRequested stopRequested;
    KorvanZizoRunner::StepDetailCallback stepFinished;
    KorvanZizoRunner::VisionDetectExecutor objectDetect;
    KorvanZizoRunner::VisionOcrExecutor textRecognize;
    KorvanZizoRunner::AssetPathResolver assetPathResolver;
    KorvanZizoRunner::ArtifactCallback artifactBuild;
    KorvanZizoRunner::StorageCallback storageAccess;
    KorvanZizoRunner::LlmAnalyzeCallback llmAnalyze;
    KorvanZizoRunner::UiParseExecutor uiParse;
    KorvanZizoRunner::BeforeNodeCallback beforeNode;
    KorvanZizoRunner::NodeStartedCallback nodeEntered;
    KorvanZizoSettingsCheck settingsCheck;
};

// The profile file's default flow.
KorvanZizoDeviceRunResult runProfileWithServices(const QString &profilePath, const QJsonObject &runtimeInputs,
                                                 const KorvanZizoRunServices &services);
// The flow of the profile file with that id.
KorvanZizoDeviceRunResult runProfileZizoWithServices(const QString &profilePath, const QString &zizoId,
                                                     const QJsonObject &runtimeInputs,
                                                     const KorvanZizoRunServices &services);
// The flow with that id of a profile held in memory; the path is only a label.
KorvanZizoDeviceRunResult runProfileObjectZizoWithServices(const QJsonObject &profile, const QString &profilePath,
                                                           const QString &zizoId, const QJsonObject &runtimeInputs,
                                                           const KorvanZizoRunServices &services);

} // namespace KorvanZizo
