#include "automation/KorvanZizoRunPool.h"

#include <QtCore/QThreadPool>

namespace KorvanZizo {

namespace {

struct ZizoRunThreadPool : QThreadPool
{
    ZizoRunThreadPool()
    {
        setObjectName(QStringLiteral("ZizoRuns"));
        setMaxThreadCount(kMaxConcurrentZizoRuns);
    }
};

Q_GLOBAL_STATIC(ZizoRunThreadPool, runPool)

} // namespace

QThreadPool *zizoRunThreadPool()
{
    return runPool();
}

} // namespace KorvanZizo
