#pragma once

#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

#include <memory>

namespace KorvanZizo {

// A process-wide, replaceable implementation of a seam: `Fallback` until
// someone installs another; null puts the fallback back. Any thread.
template <typename Interface, typename Fallback> class KorvanZizoServiceSlot
{
public:
    void set(std::shared_ptr<Interface> implementation)
    {
        const QMutexLocker locker(&m_mutex);
        m_implementation = std::move(implementation);
    }
    std::shared_ptr<Interface> get()
    {
        const QMutexLocker locker(&m_mutex);
        if (!m_implementation)
            m_implementation = std::make_shared<Fallback>();
        return m_implementation;
    }

private:
    QMutex m_mutex;
    std::shared_ptr<Interface> m_implementation;
};

} // namespace KorvanZizo
