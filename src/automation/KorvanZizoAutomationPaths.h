#pragma once

#include <QtCore/QString>

// The folder tree Zizo automation keeps under the data root. Every path is
// read afresh from the data-root setting and cleaned; nothing here checks
// that a folder exists, and only ensureAutomationModelsDirectory touches the
// disk. Safe on any thread.
namespace KorvanZizo {

QString automationRootDirectoryPath();
QString automationProfilesDirectoryPath();
QString generatedVisionMatchTapProfilePath();
QString automationTemplatesDirectoryPath();
QString automationModelsDirectoryPath();
QString automationOcrRegionsDirectoryPath();
QString automationCapturesDirectoryPath();

// True when the models folder exists or was created with its missing parents.
bool ensureAutomationModelsDirectory();

} // namespace KorvanZizo
