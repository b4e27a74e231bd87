// Threads: creation, the thread registry, priorities and handle waits.
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Common/Emergency.h"
#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Common/StrUtils.h"
#include "Common/System.h"
#include "Common/Tailer.h"
#include "Common/ThreadRecords.h"

namespace {
struct ThreadData : CTailerElement<uint32_t> {
    pthread_t sys{};
    std::atomic<uint32_t> sysId{0};  // kernel thread id, set by the thread itself
    LPTHREAD_START_ROUTINE fn = nullptr;
    void* arg = nullptr;
    uint32_t result = 0;
    std::atomic<bool> ended{false};
    bool listed = true;  // still in ThreadList (guarded by its mutex); a listed thread is alive
    int32_t handles = 1;
    pthread_mutex_t mx;
    pthread_cond_t cond;
    char name[32] = "UnNamed";
    int reqPriority = 0;  // last requested scheduling
    int reqPolicy = 0;
};

struct HandleTag {
    uint32_t tag = kThreadTag;
};
struct ThreadHandle : HandleTag, CTailerElement<ThreadData*> {
    ThreadData* data = nullptr;  // null once closed
};

CTailer<ThreadData, uint32_t, true>& ThreadList()
{
    static auto* list = new CTailer<ThreadData, uint32_t, true>();
    return *list;
}
CTailer<ThreadHandle, ThreadData*, true>& HandleList()
{
    static auto* list = new CTailer<ThreadHandle, ThreadData*, true>();
    return *list;
}
// Closed handles keep their tag and are reused by later threads instead of being freed, so that
// closing a handle twice is recognised without reading freed memory. Guarded by the ThreadList mutex.
CTailer<ThreadHandle, ThreadData*, false>& ClosedHandles()
{
    static auto* list = new CTailer<ThreadHandle, ThreadData*, false>();
    return *list;
}
const bool listsBuilt = (ThreadList(), HandleList(), ClosedHandles(), true);

std::atomic<void (*)()> startHook{nullptr};

void FreeRecord(ThreadData* td)
{
    pthread_cond_destroy(&td->cond);
    pthread_mutex_destroy(&td->mx);
    delete td;
}

// The handle's record if h is an open thread handle; the caller holds the ThreadList mutex.
ThreadHandle* FindHandle(HANDLE h)
{
    auto& hl = HandleList();
    for (ThreadHandle* th = hl.ReadFirst(); th; th = hl.ReadNext(th))
        if (static_cast<HANDLE>(static_cast<HandleTag*>(th)) == h)
            return th;
    return nullptr;
}

ThreadData* CheckedThread(HANDLE h, const char* call)
{
    ThreadData* td = nullptr;
    if (h && h != INVALID_HANDLE_VALUE && *static_cast<uint32_t*>(h) == kThreadTag)
        td = static_cast<ThreadHandle*>(static_cast<HandleTag*>(h))->data;
    if (!td) {
        LogPrint(5, LogTimer(), "FRWK", "%s: Uninitialized thread handle!!!", call);
        SystemEmergencyExit(nullptr);
    }
    return td;
}

void* ThreadBody(void* p)
{
    ThreadData* td = static_cast<ThreadData*>(p);
    if (auto hook = startHook.load())
        hook();
    char kernelName[16];
    sstrcpy(kernelName, td->name);  // the kernel keeps 15 characters
    pthread_setname_np(pthread_self(), kernelName);
    {
        PosixLock lock(&td->mx);
        td->sysId = GetCurrentThreadId();
        td->key = td->sysId;
        LogPrint(3, LogTimer(), "FRWK", "Thread started NAME \"%s\" TID=%u", td->name, td->sysId.load());
        pthread_cond_broadcast(&td->cond);
    }
    uint32_t result = td->fn(td->arg);
    {
        PosixLock lock(&td->mx);
        td->result = result;
        td->ended = true;
    }
    auto& tl = ThreadList();
    tl.TailLock();
    ThreadData* found = tl.TakeElement(td);
    LogPrint(3, LogTimer(), "FRWK", "Thread exit NAME \"%s\" TID=%u stay=%u", td->name, td->sysId.load(),
             unsigned(tl.Count()));
    if (!found) {
        LogPrint(5, LogTimer(), "FRWK", "Thread BAD LIST!! %p != %p", (void*)found, (void*)td);
    } else {
        td->listed = false;
        if (td->handles > 0) {
            PosixLock lock(&td->mx);
            pthread_cond_broadcast(&td->cond);
        } else {
            FreeRecord(td);
        }
    }
    tl.TailUnLock();
    return nullptr;
}
}  // namespace

void SetThreadStartHook(void (*hook)()) { startHook.store(hook); }

bool RealTimeDisabled()
{
    const char* v = getenv("ORVEL_NO_RT");
    return v && *v && strcmp(v, "0") != 0;
}

size_t ThreadStackSize(size_t requested, uint32_t flags)
{
    constexpr size_t k64 = 65536, k1M = 1048576;
    size_t s = requested <= k64 ? k64 : requested;
    if (flags & THREAD_STACK_EXACT)
        return (s + k64 - 1) / k64 * k64;
    return (s + k64 + k1M - 1) / k1M * k1M;
}

HANDLE CreateThreadD(void*, size_t stackSize, LPTHREAD_START_ROUTINE function, void* argument, uint32_t flags,
                     uint32_t* idOut, const char* name)
{
    ThreadData* td = new ThreadData;
    td->fn = function;
    td->arg = argument;
    sstrcpy(td->name, name ? name : "UnNamed");
    RecursiveMutexInit(&td->mx);
    MonotonicCondInit(&td->cond);
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc == 0)
        rc = pthread_attr_setstacksize(&attr, ThreadStackSize(stackSize, flags));
    if (rc == 0)
        rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto& tl = ThreadList();
    ThreadHandle* th = nullptr;
    if (rc == 0) {
        // Listed before it runs, so even a thread that ends at once finds its own record.
        tl.TailLock();
        th = ClosedHandles().TakeFirst();
        if (!th)
            th = new ThreadHandle;
        th->data = td;
        th->key = td;
        tl.PutLast(td);
        HandleList().PutLast(th);
        rc = pthread_create(&td->sys, &attr, ThreadBody, td);
        tl.TailUnLock();
    }
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        LogPrint(5, LogTimer(), "FRWK", "%s failed retval=%d (%s)", "CreateThreadD", rc, strerror(rc));
        SystemEmergencyExit(nullptr);
    }
    if (!(flags & THREAD_NO_START_WAIT)) {
        PosixLock lock(&td->mx);
        while (td->sysId == 0)
            pthread_cond_wait(&td->cond, &td->mx);
    }
    if (idOut)
        *idOut = uint32_t(uintptr_t(td->sys));
    return static_cast<HandleTag*>(th);
}

uint32_t WaitThreadHandle(HANDLE h, uint32_t ms)
{
    ThreadData* td = CheckedThread(h, "WaitForSingleObject");
    PosixLock lock(&td->mx);
    return CondWaitUntil(&td->cond, &td->mx, ms, [td] { return bool(td->ended); }) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

bool CloseThreadHandle(HANDLE h)
{
    auto& tl = ThreadList();
    PosixLock lock(tl.TailMutex());
    ThreadHandle* th = FindHandle(h);
    if (!th) {
        if (*static_cast<uint32_t*>(h) != kThreadTag)
            return false;
        LogPrint(5, LogTimer(), "FRWK", "try to close thread handle twice!!!");
        return true;
    }
    HandleList().TakeElement(th);
    ThreadData* td = th->data;
    th->data = nullptr;
    ClosedHandles().PutLast(th);
    if (--td->handles == 0 && !td->listed)
        FreeRecord(td);
    return true;
}

int TSK_set_sched(pthread_t thread, int policy, int priority)
{
    int oldPolicy;
    sched_param sp;
    int rc = pthread_getschedparam(thread, &oldPolicy, &sp);
    if (rc != 0)
        return rc;
    int lo = sched_get_priority_min(policy), hi = sched_get_priority_max(policy);
    if (lo != -1 && priority < lo)
        priority = lo;
    if (hi != -1 && priority > hi)
        priority = hi;
    if (policy != SCHED_OTHER && RealTimeDisabled())
        return 0;  // asked for, deliberately not applied
    sp.sched_priority = priority;
    return pthread_setschedparam(thread, policy, &sp);
}

int TSK_set_RT_thread(pthread_t thread, int priority) { return TSK_set_sched(thread, SCHED_FIFO, priority); }

bool SetThreadPriorityPolicy(HANDLE h, int priority, int policy)
{
    ThreadData* td = CheckedThread(h, "SetThreadPriorityPolicy");
    int sysPolicy = priority == 0 ? SCHED_OTHER : policy == kPolicyFifo ? SCHED_FIFO : SCHED_RR;
    int rc;
    {
        // Holding the list keeps a listed (detached) thread from ending under the call.
        PosixLock list(ThreadList().TailMutex());
        PosixLock lock(&td->mx);
        td->reqPriority = priority;
        td->reqPolicy = priority == 0 ? 0 : policy;
        rc = td->listed ? TSK_set_sched(td->sys, sysPolicy, priority) : ESRCH;
    }
    const char* result = rc != 0                                          ? "FAIL"
                         : sysPolicy != SCHED_OTHER && RealTimeDisabled() ? "requested, not applied (ORVEL_NO_RT)"
                                                                          : "ok";
    LogPrint(3, LogTimer(), "FRWK", "#ThreadPriority# for %s pID=0x%lu Priority %i -> %s", td->name,
             (unsigned long)td->sys, priority, result);
    return rc == 0;
}

bool SetThreadPriority(HANDLE h, int priority) { return SetThreadPriorityPolicy(h, priority, kPolicyRoundRobin); }

int GetThreadPriorityMax(int policy) { return sched_get_priority_max(policy == kPolicyFifo ? SCHED_FIFO : SCHED_RR); }

bool GetThreadRequestedPriority(HANDLE h, int* priority, int* policy)
{
    ThreadData* td = CheckedThread(h, "GetThreadRequestedPriority");
    PosixLock lock(&td->mx);
    if (priority)
        *priority = td->reqPriority;
    if (policy)
        *policy = td->reqPolicy;
    return true;
}

uint32_t GetCurrentThreadId() { return uint32_t(syscall(SYS_gettid)); }

void LogThreadList()
{
    auto& tl = ThreadList();
    PosixLock lock(tl.TailMutex());
    LogPrint(3, LogTimer(), "FRWK", "Thread List start");
    for (ThreadData* td = tl.ReadFirst(); td; td = tl.ReadNext(td)) {
        int policy = SCHED_OTHER;
        sched_param sp{};
        const char* pol = "NORM";
        int prio = 0;
        if (pthread_getschedparam(td->sys, &policy, &sp) == 0) {
            pol = policy == SCHED_FIFO ? "FIFO" : policy == SCHED_RR ? "  RR" : "NORM";
            prio = sp.sched_priority;
        }
        LogPrint(3, LogTimer(), "FRWK", "Thread TID=%u PID=%zu %s %2i NAME:\"%s\" Handles=%i", td->sysId.load(),
                 size_t(td->sys), pol, prio, td->name, td->handles);
    }
    LogPrint(3, LogTimer(), "FRWK", "Thread List end");
}
