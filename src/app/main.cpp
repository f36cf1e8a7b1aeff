#include "KorvanBuildConfig.h"
#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Korvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvan-Veviv"));
    QCoreApplication::setApplicationVersion(QLatin1String(KorvanBuildConfig::kVersion));

    AppConfig *config = AppConfig::instance();
    qCInfo(logUi) << "Korvan" << config->currentVersion() << "data root:" << config->getDataRootPath()
                  << "diagnostic log:" << config->getDiagnosticLogFilePath();

    // The windows are not part of this build yet: it prepares the settings,
    // the diagnostic log and GStreamer, reports where they are, and exits.
    std::fputs("Korvan: settings, diagnostic log and GStreamer are ready; the windows are not built yet.\n", stderr);
    return 0;
}
