#pragma once

#include <QtCore/QMutex>

// The pause machinery a debug run shares between the interface thread and
// its worker. Held by std::shared_ptr; stopping is final.
namespace KorvanZizo {

class KorvanZizoDebugSession
{
public:
    KorvanZizoDebugSession() = default;
    KorvanZizoDebugSession(const KorvanZizoDebugSession &) = delete;
    KorvanZizoDebugSession &operator=(const KorvanZizoDebugSession &) = delete;

    // Any thread.
    void stop();
    bool isStopped() const;

private:
    mutable QMutex m_mutex;
    bool m_stopped = false;
};

} // namespace KorvanZizo
