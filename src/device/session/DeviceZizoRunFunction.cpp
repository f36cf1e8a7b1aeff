#include "device/session/DeviceZizoRunFunction.h"

#include <QtCore/QThreadPool>

namespace {

// Far more than a farm has phones: a run never waits for another to end.
constexpr int kMaxConcurrentRuns = 512;

DeviceZizoRunFunction &installedFunction()
{
    static DeviceZizoRunFunction function;
    return function;
}

} // namespace

void installDeviceZizoRunFunction(DeviceZizoRunFunction function)
{
    installedFunction() = std::move(function);
}

DeviceZizoRunFunction deviceZizoRunFunction()
{
    return installedFunction();
}

QThreadPool *deviceZizoRunPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("DeviceZizoRunPool"));
        p->setMaxThreadCount(kMaxConcurrentRuns);
        return p;
    }();
    return pool;
}
