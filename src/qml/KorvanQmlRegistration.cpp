#include "qml/KorvanQmlRegistration.h"
#include "qml/AdbJobRunner.h"
#include "qml/CardClock.h"
#include "qml/CommunityStores.h"
#include "qml/DownloadTargets.h"
#include "qml/InterfaceSeams.h"
#include "qml/ScreenshotFolderGuard.h"
#include "qml/VideoFramePresenter.h"

#include "account/Authentication.h"
#include "account/CurrentMachine.h"
#include "account/MachineInfo.h"
#include "account/MachineManager.h"
#include "account/ScriptCommunity.h"
#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "app/AppInfo.h"
#include "app/ClipboardHelper.h"
#include "app/ColorManager.h"
#include "app/DesktopUpdateManager.h"
#include "app/DeviceSettings.h"
#include "app/WindowGeometryBridge.h"
#include "automation/KorvanZizoRunClock.h"
#include "automation/runner/KorvanZizoAutomationController.h"
#include "device/adb/ADBDeviceInfo.h"
#include "device/adb/DeviceInfo.h"
#include "device/control/Controller.h"
#include "device/gamepad/MacosGamepadInputAdapter.h"
#include "device/gamepad/MacosGamepadManager.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupManager.h"
#include "device/input/GamepadEnums.h"
#include "device/scrcpy/ServerParams.h"
#include "device/session/Device.h"
#include "device/video/YuvFboItem.h"
#include "device/video/YuvPaintedItem.h"
#include "device/video/YuvRhiItem.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/KeyMappingProfileManager.h"
#include "macro/AutoJsScriptStore.h"
#include "macro/CommonPhrase.h"
#include "macro/CommonPhraseManager.h"
#include "macro/MacroManager.h"
#include "macro/MacroProfile.h"
#include "macro/PhraseCategory.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtQml/QJSEngine>
#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>

namespace KorvanQml {

namespace {

ColorManager *registeredColorManager = nullptr;

// The engine receives the program's own instance and never owns it.
template <typename T> void registerProgramSingleton(const char *name, T *(*instance)())
{
    qmlRegisterSingletonType<T>(kUri, kVersionMajor, kVersionMinor, name,
                                [instance](QQmlEngine *, QJSEngine *) -> QObject * {
                                    T *object = instance();
                                    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
                                    return object;
                                });
}

// One instance for the process, made on first use and owned by the
// application object, so it lives until the application goes.
template <typename T> void registerApplicationSingleton(const char *name)
{
    qmlRegisterSingletonType<T>(kUri, kVersionMajor, kVersionMinor, name, [](QQmlEngine *, QJSEngine *) -> QObject * {
        static QPointer<T> instance;
        if (!instance)
            instance = new T(QCoreApplication::instance());
        QJSEngine::setObjectOwnership(instance.data(), QJSEngine::CppOwnership);
        return instance.data();
    });
}

// The community reaches the macro library and the script folder from its
// first use in the interface on.
ScriptCommunity *scriptCommunityWithStores()
{
    static const bool installed = [] {
        installCommunityStores(ScriptCommunity::instance(), MacroManager::instance(), &AutoJsScriptStore::instance());
        return true;
    }();
    Q_UNUSED(installed);
    return ScriptCommunity::instance();
}

ColorManager *colorManagerInstance()
{
    return registeredColorManager ? registeredColorManager : ColorManager::instance();
}

} // namespace

void registerInterfaceTypes(ColorManager *colorManager)
{
    registeredColorManager = colorManager;

    // A phone's session comes from the program; the interface only names it.
    qmlRegisterUncreatableType<Device>(kUri, kVersionMajor, kVersionMinor, "Device", QString());

    // Creatable types.
    qmlRegisterType<DeviceGroup>(kUri, kVersionMajor, kVersionMinor, "DeviceGroup");
    qmlRegisterType<DeviceGroupManager>(kUri, kVersionMajor, kVersionMinor, "DeviceGroupManager");
    qmlRegisterType<YuvFboItem>(kUri, kVersionMajor, kVersionMinor, "YuvFboItem");
    qmlRegisterType<YuvPaintedItem>(kUri, kVersionMajor, kVersionMinor, "YuvPaintedItem");
    qmlRegisterType<YuvRhiItem>(kUri, kVersionMajor, kVersionMinor, "YuvRhiItem");
    qmlRegisterType<Controller>(kUri, kVersionMajor, kVersionMinor, "Controller");
    qmlRegisterType<KeyMappingProfile>(kUri, kVersionMajor, kVersionMinor, "KeyMappingProfile");
    qmlRegisterType<ServerParams>(kUri, kVersionMajor, kVersionMinor, "ServerParams");
    qmlRegisterType<MacroProfile>(kUri, kVersionMajor, kVersionMinor, "MacroProfile");
    qmlRegisterType<CommonPhrase>(kUri, kVersionMajor, kVersionMinor, "CommonPhrase");
    qmlRegisterType<PhraseCategory>(kUri, kVersionMajor, kVersionMinor, "PhraseCategory");
    qmlRegisterType<VideoFramePresenter>(kUri, kVersionMajor, kVersionMinor, "VideoFramePresenter");
    qmlRegisterType<CardClock>(kUri, kVersionMajor, kVersionMinor, "CardClock");
    qmlRegisterType<AdbJobRunner>(kUri, kVersionMajor, kVersionMinor, "AdbJobRunner");
    qmlRegisterType<DownloadTargets>(kUri, kVersionMajor, kVersionMinor, "DownloadTargets");
    qmlRegisterType<KorvanZizo::KorvanZizoAutomationController>(kUri, kVersionMajor, kVersionMinor,
                                                                "KorvanZizoAutomationController");

    // Only the enumerations of the game-controller vocabulary.
    qmlRegisterUncreatableMetaObject(GamepadEnums::staticMetaObject, kUri, kVersionMajor, kVersionMinor,
                                     "GamepadEnums", QStringLiteral("GamepadEnums is an enum container"));

    // Each engine gets a run clock of its own, which it owns.
    qmlRegisterSingletonType<KorvanZizo::KorvanZizoRunClock>(
        kUri, kVersionMajor, kVersionMinor, "KorvanZizoRunClock",
        [](QQmlEngine *engine, QJSEngine *) -> QObject * { return new KorvanZizo::KorvanZizoRunClock(engine); });

    // Parts of the module that later documents bring, looked up by name.
    qmlRegisterSingletonType<InterfaceSeams>(
        kUri, kVersionMajor, kVersionMinor, "InterfaceSeams",
        [](QQmlEngine *engine, QJSEngine *) -> QObject * { return new InterfaceSeams(engine); });

    // Values the interface reads field by field.
    qRegisterMetaType<AppInfo>();
    qRegisterMetaType<ADBDeviceInfo>();
    qRegisterMetaType<DeviceInfo>();
    qRegisterMetaType<MachineInfo>("MachineInfo");
    qRegisterMetaType<QList<MachineInfo>>("QList<MachineInfo>");

    // Singletons, each the process-wide instance.
    registerProgramSingleton<AppConfig>("AppConfig", &AppConfig::instance);
    registerProgramSingleton<DesktopUpdateManager>("DesktopUpdateManager", &DesktopUpdateManager::instance);
    static bool descriptorWired = false;
    if (!descriptorWired) {
        descriptorWired = true;
        QObject::connect(AppConfig::instance(), &AppConfig::appInfoChanged, DesktopUpdateManager::instance(),
                         [] { DesktopUpdateManager::instance()->configure(AppConfig::instance()->appInfo().desktopUpdate); });
    }
    registerProgramSingleton<DeviceSettings>("DeviceSettings", &DeviceSettings::instance);
    registerProgramSingleton<ColorManager>("ColorManager", &colorManagerInstance);
    registerProgramSingleton<WindowGeometryBridge>("WindowGeometryBridge", &WindowGeometryBridge::instance);
    registerProgramSingleton<Authentication>("Authentication", &Authentication::instance);
    registerProgramSingleton<UserSession>("UserSession", &UserSession::instance);
    registerProgramSingleton<MachineManager>("MachineManager", &MachineManager::instance);
    registerProgramSingleton<CurrentMachine>("CurrentMachine", &CurrentMachine::instance);
    registerProgramSingleton<ClipboardHelper>("ClipboardHelper", &ClipboardHelper::instance);
    registerProgramSingleton<KeyMappingProfileManager>("KeyMappingProfileManager",
                                                       &KeyMappingProfileManager::instance);
    registerProgramSingleton<MacroManager>("MacroManager", &MacroManager::instance);
    registerApplicationSingleton<MacosGamepadManager>("GlobalGamepadManager");
    registerApplicationSingleton<MacosGamepadInputAdapter>("GlobalGamepadInputAdapter");
    registerProgramSingleton<ScriptCommunity>("ScriptCommunity", &scriptCommunityWithStores);
    registerProgramSingleton<CommonPhraseManager>("CommonPhraseManager", &CommonPhraseManager::instance);
    registerApplicationSingleton<ScreenshotFolderGuard>("ScreenshotFolderGuard");
}

} // namespace KorvanQml
