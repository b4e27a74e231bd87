#include "Video/SliceGroup.h"

#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Services/CpuControl.h"

uint64_t SliceAffinityMask(int slice, int n)
{
    const uint64_t i = uint64_t(slice);
    auto bit = [](uint64_t b) { return uint64_t(1) << b; };
    switch (n) {
    case 0:
    case 1: return 0;
    case 2: return bit(i % 2);
    case 4: return bit(i % 4);
    case 6: return i % 2 ? 0x38 : 0x07;
    case 8: return bit(i % 4) | bit(i % 4 + 4);
    case 12: return uint64_t(0x7) << (3 * i % 12);
    case 16: return bit(i % 8) | bit(i % 8 + 8);
    default: {
        const uint64_t h = uint64_t(n) / 2, b = i % h;
        return bit(b) | bit(h + b);
    }
    }
}

CSliceGroup::CSliceGroup(int n) : capacity_(n), start_(size_t(n), 0)
{
    RecursiveMutexInit(&startMx_);
    MonotonicCondInit(&startCond_);
}

CSliceGroup::~CSliceGroup()
{
    pthread_cond_destroy(&startCond_);
    pthread_mutex_destroy(&startMx_);
}

void CSliceGroup::SliceStartAll()
{
    PosixLock lock(&startMx_);
    for (int i = 0; i < active_ && i < capacity_; ++i)
        start_[size_t(i)] = 1;
    pthread_cond_broadcast(&startCond_);
}

void CSliceGroup::SliceStart(int i)
{
    if (i < 0 || i >= capacity_)
        return;
    PosixLock lock(&startMx_);
    start_[size_t(i)] = 1;
    pthread_cond_broadcast(&startCond_);
}

void CSliceGroup::SliceWaitStart(int i)
{
    PosixLock lock(&startMx_);
    while (start_[size_t(i)] == 0)
        pthread_cond_wait(&startCond_, &startMx_);
    start_[size_t(i)] = 2;
}

void CSliceGroup::SliceSetReady(int i)
{
    {
        PosixLock lock(&startMx_);
        start_[size_t(i)] = 0;
    }
    done_.Post();
}

void CSliceGroup::SliceWaitAll() { done_.SemaWaitAll(unsigned(active_)); }

void CSliceGroup::GroupReset()
{
    while (done_.SemaWait(0)) {
    }
    PosixLock lock(&startMx_);
    for (int& s : start_)
        s = 0;
    active_ = 0;
}

void CSliceGroup::SliceSetAffinity(int i)
{
    const int n = int(CPU_GetFastCpuAmt());
    const uint64_t mask = SliceAffinityMask(i, n);
    if (!mask)
        return;
    if (CPU_FixAtFastMask(mask) == 0)
        LogPrint(3, LogTimer(), "STRD", "AFFINITY SET--slice %i CPU num %d mask %lX", i, n, (unsigned long)mask);
    else
        LogPrint(4, LogTimer(), "STRD", "AFFINITY ERROR slice %i CPU num %d mask %lX", i, n, (unsigned long)mask);
}
