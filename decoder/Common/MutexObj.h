// A recursive mutex object; holders lock it directly (pthread_mutex_lock(&m.mx) or lock()).
#pragma once
#include <pthread.h>

#include "Common/PosixSync.h"

class MutexObj {
public:
    MutexObj() { RecursiveMutexInit(&mx); }
    ~MutexObj() { pthread_mutex_destroy(&mx); }
    MutexObj(const MutexObj&) = delete;
    MutexObj& operator=(const MutexObj&) = delete;

    void lock() { pthread_mutex_lock(&mx); }
    void unlock() { pthread_mutex_unlock(&mx); }
    bool try_lock() { return pthread_mutex_trylock(&mx) == 0; }
    operator pthread_mutex_t*() { return &mx; }

    pthread_mutex_t mx;
};
