// Small helpers over POSIX mutexes and conditions shared by the system layer and the containers.
// Conditions wait on the monotonic clock so that a change of wall-clock time never stretches a wait.
#pragma once
#include <pthread.h>
#include <time.h>

#include <cstdint>

inline void RecursiveMutexInit(pthread_mutex_t* m)
{
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(m, &a);
    pthread_mutexattr_destroy(&a);
}

inline void MonotonicCondInit(pthread_cond_t* c)
{
    pthread_condattr_t a;
    pthread_condattr_init(&a);
    pthread_condattr_setclock(&a, CLOCK_MONOTONIC);
    pthread_cond_init(c, &a);
    pthread_condattr_destroy(&a);
}

// Moves a normalised time ns nanoseconds on.
inline void TimespecAddNs(timespec& ts, uint64_t ns)
{
    ts.tv_sec += time_t(ns / 1000000000u);
    ts.tv_nsec += long(ns % 1000000000u);
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
}

// Absolute monotonic deadline ms milliseconds from now, for conditions made by MonotonicCondInit.
inline timespec MonotonicDeadline(uint32_t ms)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    TimespecAddNs(ts, uint64_t(ms) * 1000000u);
    return ts;
}

// Waits on cond (held mutex, monotonic condition) until done() holds: forever for ms 0xFFFFFFFF,
// not at all for 0, else until the deadline. Spurious wake-ups loop. Returns done().
template <class Done>
bool CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint32_t ms, Done done)
{
    timespec deadline = MonotonicDeadline(ms);
    while (!done() && ms != 0) {
        if (ms == 0xFFFFFFFFu)
            pthread_cond_wait(cond, mutex);
        else if (pthread_cond_timedwait(cond, mutex, &deadline) != 0)
            break;
    }
    return done();
}

// Scoped lock over a POSIX mutex.
class PosixLock {
public:
    explicit PosixLock(pthread_mutex_t* m) : m_(m) { pthread_mutex_lock(m_); }
    ~PosixLock() { pthread_mutex_unlock(m_); }
    PosixLock(const PosixLock&) = delete;
    PosixLock& operator=(const PosixLock&) = delete;

private:
    pthread_mutex_t* m_;
};

// Holds the mutex only when Locked: containers that their owner may lock instead.
template <bool Locked>
class MaybeLock {
public:
    explicit MaybeLock(pthread_mutex_t* m) : m_(m)
    {
        if constexpr (Locked)
            pthread_mutex_lock(m_);
    }
    ~MaybeLock()
    {
        if constexpr (Locked)
            pthread_mutex_unlock(m_);
    }
    MaybeLock(const MaybeLock&) = delete;
    MaybeLock& operator=(const MaybeLock&) = delete;

private:
    pthread_mutex_t* m_;
};
