#include "qml/KorvanQmlRegistration.h"

#include "app/AppConfig.h"
#include "app/AppInfo.h"
#include "app/ClipboardHelper.h"
#include "app/ColorManager.h"
#include "app/DesktopUpdateManager.h"
#include "app/DeviceSettings.h"
#include "app/WindowGeometryBridge.h"
#include "device/adb/ADBDeviceInfo.h"
#include "device/adb/DeviceInfo.h"
#include "device/control/Controller.h"
#include "device/scrcpy/ServerParams.h"

#include <QtQml/QJSEngine>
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

ColorManager *colorManagerInstance()
{
    return registeredColorManager ? registeredColorManager : ColorManager::instance();
}

} // namespace

void registerInterfaceTypes(ColorManager *colorManager)
{
    registeredColorManager = colorManager;

    // Creatable types.
    qmlRegisterType<Controller>(kUri, kVersionMajor, kVersionMinor, "Controller");
    qmlRegisterType<ServerParams>(kUri, kVersionMajor, kVersionMinor, "ServerParams");

    // Values the interface reads field by field.
    qRegisterMetaType<AppInfo>();
    qRegisterMetaType<ADBDeviceInfo>();
    qRegisterMetaType<DeviceInfo>();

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
    registerProgramSingleton<ClipboardHelper>("ClipboardHelper", &ClipboardHelper::instance);
}

} // namespace KorvanQml
