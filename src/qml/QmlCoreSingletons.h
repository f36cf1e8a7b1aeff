#pragma once

#include "app/AppConfig.h"

#include <QtQml/QJSEngine>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

// The application settings as the interface singleton `AppConfig`: every
// document shares the process-wide instance, which the engine never deletes.
struct AppConfigQmlSingleton
{
    Q_GADGET
    QML_FOREIGN(AppConfig)
    QML_NAMED_ELEMENT(AppConfig)
    QML_SINGLETON

public:
    static AppConfig *create(QQmlEngine *, QJSEngine *)
    {
        AppConfig *config = AppConfig::instance();
        QJSEngine::setObjectOwnership(config, QJSEngine::CppOwnership);
        return config;
    }
};
