#pragma once

#include "automation/KorvanZizoServiceRecords.h"
#include "automation/nodeservices/KorvanZizoLlmAnalyzeService.h"
#include "automation/runner/KorvanZizoRunDevice.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <functional>

// The artifact, storage, user-interface tree and language-model services a
// Zizo run on a phone hands its interpreter. Failures are results.
namespace KorvanZizo {

// Item lines a user-interface read writes before it says the rest were left out.
inline constexpr int kUiParseLoggedItems = 80;

// "Automation/runtime_artifacts/vision_capture" under the data root.
QString automationRuntimeCapturesDirectoryPath();
// "Automation/storage/automation.sqlite" under the data root.
QString automationStorageDatabasePath();

// The storage identity of a run's profile: its trimmed "id", else the
// trimmed path, else "default".
QString deviceRunProfileId(const QJsonObject &profile, const QString &profilePath);

// vision.capture, file.asset and asset.template nodes as file artifacts.
KorvanZizoActionResult deviceRunArtifact(const KorvanZizoRunFrames &frames, const QJsonObject &node);

// storage.get and storage.set on the store, for this profile and phone.
KorvanZizoActionResult deviceRunStorage(const KorvanZizoStorageRequest &request, const QString &profileId,
                                        const QString &deviceSerial);

// Runs one adb command and answers its output.
using KorvanZizoRunAdbCommand = std::function<QString(const QStringList &arguments)>;
// The phone's tree through adb; a serial and size of a phone that is gone
// are empty and invalid.
KorvanZizoUiParseResult deviceRunUiParse(const QString &serial, const QSize &frameSize,
                                         const KorvanZizoRunAdbCommand &adb);

// The provider, model and key the settings name for a node type: the image
// settings for "llm.imageAnalyze", the text ones for every other type.
KorvanZizoLlmRuntimeConfig deviceRunLlmConfig(const QString &nodeType);
// Records the request (never the key) and asks the provider.
KorvanZizoActionResult deviceRunLlmAnalyze(const KorvanZizoLlmAnalyzeRequest &request,
                                           const KorvanZizoLlmRuntimeConfig &config);

} // namespace KorvanZizo
