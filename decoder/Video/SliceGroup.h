// Start and completion of up to n slice workers: released together for a frame, awaited together.
#pragma once
#include <pthread.h>

#include <cstdint>
#include <vector>

#include "Services/Semaphore.h"

// The fast CPUs (their positions among the fast CPUs) a slice's thread keeps to; 0 when there
// are fewer than two fast CPUs.
uint64_t SliceAffinityMask(int slice, int fastCpus);

class CSliceGroup {
public:
    explicit CSliceGroup(int n);
    virtual ~CSliceGroup();
    CSliceGroup(const CSliceGroup&) = delete;
    CSliceGroup& operator=(const CSliceGroup&) = delete;

    // Releases every active slice (SliceStart: slice i alone, any i below the capacity).
    void SliceStartAll();
    void SliceStart(int i);
    // A slice's thread waits here for its release.
    void SliceWaitStart(int i);
    // A slice's thread reports its work done (and once more when it ends).
    void SliceSetReady(int i);
    // Waits for one completion per active slice.
    void SliceWaitAll();
    // Forgets every completion and release (slice threads made or re-made), no active slice.
    void GroupReset();
    // Binds the calling slice thread to its fast CPUs.
    void SliceSetAffinity(int i);

    int Capacity() const { return capacity_; }
    int ActiveSlices() const { return active_; }

protected:
    int active_ = 0;  // set by the owner between frames

private:
    const int capacity_;
    pthread_mutex_t startMx_;
    pthread_cond_t startCond_;
    std::vector<int> start_;  // 0 idle, 1 start requested, 2 running
    CSemaphore done_;         // one count per finished slice
};
