#include "platform/MacosSdlThread.h"

#include <QtCore/QThread>

namespace {

// Only the main thread acquires the thread, so the holder needs no lock.
std::weak_ptr<QThread> sharedSdlThread;

} // namespace

std::shared_ptr<QThread> acquireMacosSdlThread()
{
    if (std::shared_ptr<QThread> alive = sharedSdlThread.lock())
        return alive;
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("MacosSdl"));
    thread->start(QThread::InheritPriority);
    std::shared_ptr<QThread> shared(thread, [](QThread *ending) {
        ending->quit();
        ending->wait();
        delete ending;
    });
    sharedSdlThread = shared;
    return shared;
}
