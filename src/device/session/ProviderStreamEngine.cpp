#include "device/session/ProviderStreamEngine.h"

#include <QtCore/QMutex>

namespace {

QMutex &factoryLock()
{
    static QMutex lock;
    return lock;
}

ProviderStreamEngine::Factory &installedFactory()
{
    static ProviderStreamEngine::Factory factory;
    return factory;
}

} // namespace

ProviderStreamEngine::ProviderStreamEngine(QObject *parent)
    : QObject(parent)
{
}

ProviderStreamEngine::~ProviderStreamEngine() = default;

void ProviderStreamEngine::setFactory(Factory factory)
{
    QMutexLocker locker(&factoryLock());
    installedFactory() = std::move(factory);
}

ProviderStreamEngine *ProviderStreamEngine::create(QObject *parent)
{
    Factory factory;
    {
        QMutexLocker locker(&factoryLock());
        factory = installedFactory();
    }
    return factory ? factory(parent) : nullptr;
}
