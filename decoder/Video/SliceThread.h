// One slice worker: a real-time thread "Slice_%i" with its work area, released by its group for
// every frame. The slice work is the derived class's.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Common/System.h"
#include "Video/SliceGroup.h"

class CSliceThread {
public:
    CSliceThread(CSliceGroup& group, int index);
    virtual int SliceFunc() = 0;  // the slice work, on the slice's thread
    // Terminate. A derived class terminates in its own destructor, before its slice work goes.
    virtual ~CSliceThread();
    CSliceThread(const CSliceThread&) = delete;
    CSliceThread& operator=(const CSliceThread&) = delete;

    // A zero-filled work area of workBytes and, unless priority is negative, the thread at that
    // round-robin priority (a refused priority is logged). False when the area (or thread) is missing.
    bool Init(int workBytes, int stackSize, int priority);
    // Asks the thread to end and wakes it.
    void Stop();
    // Ends the thread (waiting for it) and frees the work area.
    void Terminate();

    int Index() const { return index_; }
    void* Work() const { return work_; }
    size_t WorkBytes() const { return workBytes_; }
    bool HasThread() const { return thread_ != nullptr; }
    uint32_t LastWorkMs() const { return lastMs_; }

private:
    static uint32_t Body(void* self);
    void Run();

    CSliceGroup& group_;
    const int index_;
    void* work_ = nullptr;
    size_t workBytes_ = 0;
    HANDLE thread_ = nullptr;
    std::atomic<uint32_t> tid_{0};
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> lastMs_{0};
};
