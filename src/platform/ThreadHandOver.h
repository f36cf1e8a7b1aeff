#pragma once

#include <QtCore/QDeadlineTimer>
#include <QtCore/QMutex>
#include <QtCore/QWaitCondition>

#if defined(__SANITIZE_THREAD__)
#define KORVAN_HAND_OVER_ANNOTATED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORVAN_HAND_OVER_ANNOTATED 1
#endif
#endif
#ifdef KORVAN_HAND_OVER_ANNOTATED
#include <sanitizer/tsan_interface.h>
#endif

// Hand-overs between threads that go through code built without
// ThreadSanitizer (QtCore, whose event queue and wait conditions use locks
// the sanitizer cannot see) and that it therefore cannot follow. In other
// builds these do nothing beyond the plain operation.

// A queued call hands an object to another thread under the lock of Qt's
// event queue: announce before posting, accept on the receiving thread
// before touching it.
inline void announceHandOver(const void *object)
{
#ifdef KORVAN_HAND_OVER_ANNOTATED
    __tsan_release(const_cast<void *>(object));
#else
    (void)object;
#endif
}

inline void acceptHandOver(const void *object)
{
#ifdef KORVAN_HAND_OVER_ANNOTATED
    __tsan_acquire(const_cast<void *>(object));
#else
    (void)object;
#endif
}

// QWaitCondition::wait on a locked QMutex. QMutex's inline lock and unlock
// tell ThreadSanitizer about themselves, but the wait releases and retakes
// the mutex inside QtCore, which is built without it: the sanitizer would
// take the waiter for the holder throughout (a "double lock" when the waking
// thread takes the mutex) and miss that the waiter sees what was written
// under the mutex before the wake. This tells it about the release and the
// retaking, on the mutex's own address as QMutex does.
inline bool waitOnCondition(QWaitCondition &condition, QMutex &mutex, QDeadlineTimer deadline = QDeadlineTimer::Forever)
{
#ifdef KORVAN_HAND_OVER_ANNOTATED
    __tsan_mutex_pre_unlock(&mutex, 0);
    __tsan_mutex_post_unlock(&mutex, 0);
#endif
    const bool woken = condition.wait(&mutex, deadline);
#ifdef KORVAN_HAND_OVER_ANNOTATED
    __tsan_mutex_pre_lock(&mutex, 0);
    __tsan_mutex_post_lock(&mutex, 0, 0);
#endif
    return woken;
}
