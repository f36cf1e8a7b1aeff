#include "device/session/AndroidAgentLocalBackend.h"

#include <QtCore/QMutex>

namespace KorvanZizo {
namespace {

QMutex &preparerLock()
{
    static QMutex lock;
    return lock;
}

AndroidAgentLocalBackendPreparer &installedPreparer()
{
    static AndroidAgentLocalBackendPreparer preparer;
    return preparer;
}

} // namespace

void setAndroidAgentLocalBackendPreparer(AndroidAgentLocalBackendPreparer preparer)
{
    QMutexLocker locker(&preparerLock());
    installedPreparer() = std::move(preparer);
}

AndroidAgentLocalBackendPreparer androidAgentLocalBackendPreparer()
{
    QMutexLocker locker(&preparerLock());
    return installedPreparer();
}

} // namespace KorvanZizo
