#include "qml/KorvanQmlRegistration.h"

#include "app/AppConfig.h"

#include <QtQml/QJSEngine>
#include <QtQml/qqml.h>

namespace KorvanQml {

void registerCoreSingletons()
{
    qmlRegisterSingletonType<AppConfig>("Korvan", 1, 0, "AppConfig", [](QQmlEngine *, QJSEngine *) -> QObject * {
        AppConfig *config = AppConfig::instance();
        QJSEngine::setObjectOwnership(config, QJSEngine::CppOwnership);
        return config;
    });
}

} // namespace KorvanQml
