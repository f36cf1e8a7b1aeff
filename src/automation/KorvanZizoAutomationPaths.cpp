#include "automation/KorvanZizoAutomationPaths.h"

#include "app/AppConfig.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

namespace KorvanZizo {

namespace {

QString joinedClean(const QString &folder, const QString &name)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

QString dataRootPath()
{
    const QString configured = AppConfig::instance()->getDataRootPath().trimmed();
    if (!configured.isEmpty())
        return configured;
    QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return joinedClean(base, QStringLiteral("Korvan-Veviv"));
}

} // namespace

QString automationRootDirectoryPath()
{
    return joinedClean(dataRootPath(), QStringLiteral("Automation"));
}

QString automationProfilesDirectoryPath()
{
    return joinedClean(automationRootDirectoryPath(), QStringLiteral("profiles"));
}

QString generatedVisionMatchTapProfilePath()
{
    return joinedClean(automationProfilesDirectoryPath(), QStringLiteral("generated-vision-match-tap-profile.json"));
}

QString automationTemplatesDirectoryPath()
{
    return joinedClean(automationRootDirectoryPath(), QStringLiteral("match_templates"));
}

QString automationModelsDirectoryPath()
{
    return joinedClean(automationRootDirectoryPath(), QStringLiteral("models"));
}

QString automationOcrRegionsDirectoryPath()
{
    return joinedClean(automationRootDirectoryPath(), QStringLiteral("ocr_regions"));
}

QString automationCapturesDirectoryPath()
{
    return joinedClean(automationRootDirectoryPath(), QStringLiteral("captures"));
}

bool ensureAutomationModelsDirectory()
{
    const QString path = automationModelsDirectoryPath();
    if (QDir(path).exists())
        return true;
    return QDir().mkpath(path);
}

} // namespace KorvanZizo
