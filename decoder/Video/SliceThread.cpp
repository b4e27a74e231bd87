#include "Video/SliceThread.h"

#include <cstdio>

#include "Common/Log.h"
#include "Common/SysClock.h"
#include "Common/SysMemory.h"

CSliceThread::CSliceThread(CSliceGroup& group, int index) : group_(group), index_(index) {}

CSliceThread::~CSliceThread() { Terminate(); }

bool CSliceThread::Init(int workBytes, int stackSize, int priority)
{
    Terminate();
    if (workBytes > 0 && (work_ = VirtualAlloc(nullptr, size_t(workBytes))) != nullptr)
        workBytes_ = size_t(workBytes);
    if (!work_ || priority < 0)
        return work_ != nullptr;
    stop_ = false;
    char name[32];
    snprintf(name, sizeof name, "Slice_%i", index_);
    uint32_t id = 0;
    thread_ = CreateThreadD(nullptr, size_t(stackSize), Body, this, 0, &id, name);
    if (!SetThreadPriority(thread_, priority))
        LogPrint(4, LogTimer(), "STRD", "%s: priority %d refused", name, priority);
    return true;
}

uint32_t CSliceThread::Body(void* self)
{
    static_cast<CSliceThread*>(self)->Run();
    return 0;
}

void CSliceThread::Run()
{
    tid_ = GetCurrentThreadId();
    group_.SliceSetAffinity(index_);
    LogPrint(3, LogTimer(), "STRD", "%s slice=%d TID=%u ReadyForRun term == %i", "SliceThread", index_, tid_.load(),
             int(stop_.load()));
    while (!stop_) {
        group_.SliceWaitStart(index_);
        if (stop_)
            break;
        const uint64_t t0 = GetTicks();
        SliceFunc();
        lastMs_ = uint32_t(GetTicks() - t0);
        group_.SliceSetReady(index_);
    }
    tid_ = 0;
    group_.SliceSetReady(index_);
}

void CSliceThread::Stop()
{
    if (!thread_)
        return;
    stop_ = true;
    group_.SliceStart(index_);
}

void CSliceThread::Terminate()
{
    if (thread_) {
        if (!stop_.exchange(true))
            group_.SliceStart(index_);
        while (WaitForSingleObject(thread_, 5) == WAIT_TIMEOUT) {
            LogPrint(4, LogTimer(), "STRD", "Wait for SliceThread #%i TASK", index_);
            group_.SliceStart(index_);
        }
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    if (work_) {
        VirtualFree(work_, 0, MEM_RELEASE);
        work_ = nullptr;
        workBytes_ = 0;
    }
}
