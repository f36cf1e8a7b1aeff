#include "KorvanBuildConfig.h"
#include "account/KVRequest.h"
#include "account/MachineConfigBackupManager.h"
#include "app/AppConfig.h"
#include "app/DesktopUpdateManager.h"
#include "app/GStreamerSetup.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "app/SettingValue.h"
#include "app/StartupDataAccessController.h"
#include "app/StartupSupport.h"
#include "app/StartupUpdateController.h"
#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/mcp/KorvanMCPServer.h"
#include "automation/runner/KorvanZizoDeviceFlowRun.h"
#include "device/adb/AdbServerControl.h"
#include "qml/KorvanQmlRegistration.h"

#include <QtQml/qqmlextensionplugin.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtCore/QTranslator>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>
#include <QtQuickControls2/QQuickStyle>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(KorvanPlugin)

namespace {

constexpr int kUpdateCheckTimeoutMs = 10000;
const QUrl kDataAccessWindowUrl(QStringLiteral("qrc:/Korvan/StartupDataAccessWindow.qml"));
const QUrl kUpdateWindowUrl(QStringLiteral("qrc:/Korvan/StartupUpdateWindow.qml"));

QTranslator *applicationTranslator = nullptr;
QStringList collectedInterfaceWarnings;

// Written by the SIGTERM handler, read on the main thread.
int terminationPipe[2] = {-1, -1};

void handleTermination(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[0], &byte, 1);
}

// SIGTERM and SIGINT quit the program as closing its main window does.
void quitOnTermination(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationPipe) != 0) {
        qWarning() << "Cannot watch for termination signals";
        return;
    }
    auto *notifier = new QSocketNotifier(terminationPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(terminationPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = handleTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Read before the application object exists, straight from the settings store.
void chooseGraphicsApi()
{
    QSettings store(QLatin1String(AppConfig::kOrganization), QLatin1String(AppConfig::kApplication));
    const QString backend = normalizeVideoRendererBackend(
        store.value(QLatin1String(AppConfig::kGroup) + QStringLiteral("/video_renderer_backend"),
                    QStringLiteral("native"))
            .toString());
    qInfo() << "Video renderer backend requested:" << backend << "effective:" << backend << "nativeAvailable:" << true;
    if (backend == QLatin1String("opengl"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

// Points GStreamer at the copy shipped beside the program, when it is complete.
void prepareGStreamerEnvironment()
{
    const GStreamerSetup::Environment environment =
        GStreamerSetup::describe(GStreamerSetup::findRoot(QCoreApplication::applicationDirPath()));
    if (environment.scanner.isEmpty() || environment.pluginFolder.isEmpty()
        || !QFileInfo(environment.pluginFolder).isDir())
        return;
    qputenv("GST_PLUGIN_SCANNER", environment.scanner.toUtf8());
    qputenv("GST_PLUGIN_PATH", environment.pluginFolder.toUtf8());
    qputenv("GST_PLUGIN_SYSTEM_PATH", QByteArray());
}

bool loadApplicationTranslation(const QString &locale)
{
    const QString resource = StartupSupport::translationResourceForLocale(locale);
    QCoreApplication::removeTranslator(applicationTranslator);
    if (resource.isEmpty()) {
        KV_DEBUG(logUi) << "Application translation fallback to source text for locale:" << locale;
        return true;
    }
    if (!applicationTranslator->load(resource)) {
        qWarning() << "Failed to load translation resource:" << resource << "locale:" << locale;
        return false;
    }
    QCoreApplication::installTranslator(applicationTranslator);
    KV_DEBUG(logUi) << "Application translation loaded:" << resource << "locale:" << locale;
    return true;
}

// Hides the windows among `objects` and releases them on a later turn.
void releaseWindows(const QList<QObject *> &objects)
{
    for (QObject *object : objects) {
        if (!object)
            continue;
        if (auto *window = qobject_cast<QWindow *>(object))
            window->hide();
        object->deleteLater();
    }
}

void showStartupError()
{
    const QString details = collectedInterfaceWarnings.isEmpty() ? QStringLiteral("(no details)")
                                                                  : collectedInterfaceWarnings.join(u'\n');
    QMessageBox::critical(nullptr, QCoreApplication::translate("main", "Unable to Start"),
                          QCoreApplication::translate("main", "The application failed to initialize. (Error: INIT-001)")
                              + QStringLiteral("\n\n")
                              + QCoreApplication::translate("main",
                                                            "Please contact support and provide the error code above.")
                              + QStringLiteral("\n\n") + details);
    QCoreApplication::exit(-1);
}

} // namespace

int main(int argc, char **argv)
{
    chooseGraphicsApi();

    auto app = std::make_unique<QApplication>(argc, argv);
    prepareGStreamerEnvironment();
    QCoreApplication::setOrganizationName(QStringLiteral("Korvan"));
    QCoreApplication::setOrganizationDomain(QLatin1String(KorvanBuildConfig::kOrganizationDomain));
    QCoreApplication::setApplicationName(QStringLiteral("Korvan-Veviv"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Korvan Veviv"));
    QCoreApplication::setApplicationVersion(QLatin1String(KorvanBuildConfig::kVersion));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    quitOnTermination(*app);

    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/"));
    auto mcpServer = std::make_unique<KorvanZizo::KorvanMCPServer>();
    engine->rootContext()->setContextProperty(QStringLiteral("KorvanMCPServer"), mcpServer.get());

    // The first use of AppConfig falls here: logging and GStreamer are ready after it.
    KorvanQml::registerInterfaceTypes();
    KorvanZizo::installKorvanZizoDeviceFlowRun();
    AppConfig *config = AppConfig::instance();
    KVRequest::installAsAppConfigClient();
    DesktopUpdateManager *updater = DesktopUpdateManager::instance();

    const QUrl mainUrl(QStringLiteral("qrc:/Korvan/Main.qml"));
    KV_DEBUG(logUi) << "QML entry URL:" << mainUrl;

    QObject::connect(engine.get(), &QQmlEngine::warnings, engine.get(), [](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings) {
            collectedInterfaceWarnings.append(warning.toString());
            qCritical().noquote() << "QML:" << warning.toString();
        }
    });
    QObject::connect(engine.get(), &QQmlApplicationEngine::objectCreationFailed, app.get(), &showStartupError,
                     Qt::QueuedConnection);

    applicationTranslator = new QTranslator(app.get());
    loadApplicationTranslation(config->getLocale());

    bool mainWindowLaunched = false;
    quint64 appInfoRequestId = 0;

    auto updateGate = std::make_unique<StartupUpdateController>(nullptr, kUpdateCheckTimeoutMs);
    StartupUpdateController *gate = updateGate.get();
    QObject::connect(gate, &StartupUpdateController::checkRequested, gate, [&appInfoRequestId, config] {
        KV_DEBUG(logUi) << "Startup update: requesting app info";
        appInfoRequestId = config->getAppInfoFromServer();
    });
    QObject::connect(config, &AppConfig::appInfoRequestFinished, gate,
                     [&appInfoRequestId, config, updater, gate](quint64 requestId, bool success) {
                         if (requestId != appInfoRequestId)
                             return;
                         if (!success) {
                             gate->failCheck();
                             return;
                         }
                         const AppInfo info = config->appInfo();
                         KV_DEBUG(logUi) << "Startup update: app info received, version:" << info.appVersion
                                         << "mandatory:" << info.forceUpdate << "installable:" << updater->available();
                         gate->handleAppInfo(config->currentVersion(), info.appVersion, info.forceUpdate,
                                             updater->available(), updater->targetVersion());
                     });
    QObject::connect(gate, &StartupUpdateController::installRequested, updater,
                     &DesktopUpdateManager::startStartupUpdate);
    QObject::connect(updater, &DesktopUpdateManager::statusChanged, gate,
                     [gate, updater] { gate->handleUpdaterStatus(updater->state(), updater->message()); });
    QObject::connect(gate, &StartupUpdateController::readyToLaunch, gate,
                     [&engine, &mcpServer, &mainWindowLaunched, mainUrl] {
                         KV_DEBUG(logUi) << "Startup update: opening main window";
                         const QList<QObject *> previous = engine->rootObjects();
                         engine->setInitialProperties({});
                         // A taken port leaves the program usable without the MCP server.
                         if (!mcpServer->start(KorvanZizo::KorvanMCPServer::defaultPort()))
                             qWarning().noquote() << "MCP server is not listening:" << mcpServer->listenError();
                         engine->load(mainUrl);
                         mainWindowLaunched = true;
                         releaseWindows(previous);
                         MachineConfigBackupManager::instance()->scheduleStartupScan();
                     });

    auto dataGate = std::make_unique<StartupDataAccessController>(config->getDataRootPath());
    QObject::connect(dataGate.get(), &StartupDataAccessController::readyToLaunch, gate,
                     [&engine, gate, updater, config] {
                         if (!KorvanZizo::ensureAutomationModelsDirectory())
                             qWarning() << "Failed to create automation models directory:"
                                        << KorvanZizo::automationModelsDirectoryPath();
                         if (updater->supported()) {
                             const QList<QObject *> previous = engine->rootObjects();
                             engine->setInitialProperties(
                                 {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(gate)},
                                  {QStringLiteral("updater"), QVariant::fromValue<QObject *>(updater)},
                                  {QStringLiteral("downloadUrl"), QUrl(config->getWebBaseUrl())}});
                             engine->load(kUpdateWindowUrl);
                             releaseWindows(previous);
                         }
                         const bool check = updater->supported();
                         QTimer::singleShot(0, gate, [gate, check] { gate->begin(check); });
                     });
    QObject::connect(dataGate.get(), &StartupDataAccessController::exitRequested, app.get(), &QCoreApplication::quit);

    engine->setInitialProperties({{QStringLiteral("controller"), QVariant::fromValue<QObject *>(dataGate.get())}});
    engine->load(kDataAccessWindowUrl);
    StartupDataAccessController *dataGatePointer = dataGate.get();
    QTimer::singleShot(0, dataGatePointer, [dataGatePointer] { dataGatePointer->begin(); });

    qInfo() << "Qt Quick requested graphics API:" << StartupSupport::graphicsApiName(int(QQuickWindow::graphicsApi()))
            << "rhiBased:" << QSGRendererInterface::isApiRhiBased(QQuickWindow::graphicsApi());
    QObject::connect(engine.get(), &QQmlApplicationEngine::objectCreated, engine.get(), [](QObject *object, const QUrl &) {
        auto *window = qobject_cast<QQuickWindow *>(object);
        if (!window)
            return;
        const QPointer<QQuickWindow> guard(window);
        QTimer::singleShot(0, window, [guard] {
            if (!guard || !guard->rendererInterface())
                return;
            const QSGRendererInterface::GraphicsApi api = guard->rendererInterface()->graphicsApi();
            qInfo() << "Qt Quick actual scene graph graphics API:" << StartupSupport::graphicsApiName(int(api))
                    << "rhiBased:" << QSGRendererInterface::isApiRhiBased(api);
        });
    });

    QObject::connect(config, &AppConfig::appSettingChanged, engine.get(),
                     [&engine](const QString &key, const QString &value) {
                         if (key != QLatin1String("locale") || !loadApplicationTranslation(value))
                             return;
                         KV_DEBUG(logUi) << "Retranslating QML for locale change:" << value;
                         engine->retranslate();
                     });

    QObject::connect(
        app.get(), &QCoreApplication::aboutToQuit, app.get(),
        [&mainWindowLaunched] {
            if (!mainWindowLaunched)
                return;
            MachineConfigBackupManager::instance()->requestBestEffortUpload();
            KV_DEBUG(logDevice) << "Cleaning up adb processes...";
            if (adbKillServer())
                KV_DEBUG(logDevice) << "ADB server killed successfully";
            else
                KV_DEBUG(logDevice) << "ADB server kill failed during shutdown";
        },
        Qt::DirectConnection);

    const int exitCode = QApplication::exec();

    dataGate.reset();
    updateGate.reset();
    // The MCP server holds objects the main window created: it goes first.
    mcpServer.reset();
    engine.reset();
    app.reset();
    return exitCode;
}
