#include "automation/runner/KorvanZizoDebugSession.h"

#include <QtCore/QMutexLocker>

namespace KorvanZizo {

void KorvanZizoDebugSession::stop()
{
    const QMutexLocker locker(&m_mutex);
    m_stopped = true;
}

bool KorvanZizoDebugSession::isStopped() const
{
    const QMutexLocker locker(&m_mutex);
    return m_stopped;
}

} // namespace KorvanZizo
