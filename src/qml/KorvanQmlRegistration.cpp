#include "qml/KorvanQmlRegistration.h"

#include "app/AppConfig.h"
#include "app/ColorManager.h"

#include <QtQml/QJSEngine>
#include <QtQml/qqml.h>

namespace KorvanQml {

namespace {

ColorManager *registeredColorManager = nullptr;

} // namespace

void registerCoreSingletons(ColorManager *colorManager)
{
    registeredColorManager = colorManager;
    qmlRegisterSingletonType<AppConfig>("Korvan", 1, 0, "AppConfig", [](QQmlEngine *, QJSEngine *) -> QObject * {
        AppConfig *config = AppConfig::instance();
        QJSEngine::setObjectOwnership(config, QJSEngine::CppOwnership);
        return config;
    });
    qmlRegisterSingletonType<ColorManager>("Korvan", 1, 0, "ColorManager", [](QQmlEngine *, QJSEngine *) -> QObject * {
        ColorManager *manager = registeredColorManager ? registeredColorManager : ColorManager::instance();
        QJSEngine::setObjectOwnership(manager, QJSEngine::CppOwnership);
        return manager;
    });
}

} // namespace KorvanQml
