#include "Services/Semaphore.h"

#include <cerrno>

#include "Common/PosixSync.h"

CSemaphore::CSemaphore()
{
    pthread_mutex_init(&mx_, nullptr);
    MonotonicCondInit(&cond_);
}

CSemaphore::~CSemaphore()
{
    pthread_cond_destroy(&cond_);
    pthread_mutex_destroy(&mx_);
}

void CSemaphore::Post()
{
    PosixLock lock(&mx_);
    if (count_ < 0)
        return;
    ++count_;
    if (singles_ > 0 || (groupNeed_ > 0 && count_ >= groupNeed_))
        pthread_cond_broadcast(&cond_);
}

bool CSemaphore::SemaWait(int ms)
{
    PosixLock lock(&mx_);
    if (count_ < 0)
        return false;
    if (count_ == 0 && ms != 0) {
        timespec deadline = MonotonicDeadline(uint32_t(ms));
        ++singles_;
        while (count_ == 0) {
            if (ms < 0)
                pthread_cond_wait(&cond_, &mx_);
            else if (pthread_cond_timedwait(&cond_, &mx_, &deadline) == ETIMEDOUT)
                break;
        }
        --singles_;
    }
    if (count_ <= 0)
        return false;
    --count_;
    return true;
}

bool CSemaphore::SemaWaitAll(unsigned n)
{
    PosixLock lock(&mx_);
    groupNeed_ = int(n);
    while (count_ >= 0 && count_ < int(n))
        pthread_cond_wait(&cond_, &mx_);
    groupNeed_ = 0;
    if (count_ < 0)
        return false;
    count_ -= int(n);
    return true;
}

void CSemaphore::Disable()
{
    PosixLock lock(&mx_);
    count_ = -1;
    pthread_cond_broadcast(&cond_);
}

int CSemaphore::Count()
{
    PosixLock lock(&mx_);
    return count_;
}
