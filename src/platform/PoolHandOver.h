#pragma once

#include "platform/ThreadHandOver.h"

#include <QtCore/QRunnable>
#include <QtCore/QThreadPool>

#include <type_traits>
#include <utility>

// A pool task whose function, captures and all, is handed to the pool
// thread: QThreadPool queues it under its own lock in QtCore.
template <typename Function>
class HandedOverTask final : public QRunnable
{
public:
    explicit HandedOverTask(Function function)
        : m_function(std::move(function))
    {
    }
    void run() override
    {
        acceptHandOver(this);
        m_function();
    }

private:
    Function m_function;
};

// QThreadPool::start for a function, with the hand-over of the task built
// here announced before the pool takes it.
template <typename Function>
void startHandedOver(QThreadPool *pool, Function &&function)
{
    auto *task = new HandedOverTask<std::decay_t<Function>>(std::forward<Function>(function));
    announceHandOver(task);
    pool->start(task);
}
