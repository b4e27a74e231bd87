// Events, waits and critical sections.
#include <cerrno>
#include <cstdlib>

#include "Common/Emergency.h"
#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Common/System.h"
#include "Common/ThreadRecords.h"

HANDLE SystemTimerEvent = nullptr;

namespace {
struct EventData {
    uint32_t tag;
    pthread_mutex_t mx;
    pthread_cond_t cond;
    int32_t signalled;
    uint32_t pulses;  // wraps: the 1 ms heartbeat passes 2^31 pulses in under 25 days
    int32_t manual;
};

[[noreturn]] void BadSync(const char* call)
{
    LogPrint(5, LogTimer(), "FRWK", "%s: Uninitialized sync object section!!!", call);
    SystemEmergencyExit(nullptr);
}

EventData* CheckedEvent(HANDLE h, const char* call)
{
    if (!h || h == INVALID_HANDLE_VALUE || *static_cast<uint32_t*>(h) != kEventTag)
        BadSync(call);
    return static_cast<EventData*>(h);
}

uint32_t WaitEvent(EventData* e, uint32_t ms)
{
    PosixLock lock(&e->mx);
    uint32_t pulse0 = e->pulses;
    CondWaitUntil(&e->cond, &e->mx, ms, [e, pulse0] { return e->signalled || e->pulses != pulse0; });
    bool pulsed = e->pulses != pulse0;
    if (!e->signalled && !pulsed)
        return WAIT_TIMEOUT;
    if (!pulsed && !e->manual)
        e->signalled = 0;
    return WAIT_OBJECT_0;
}
}  // namespace

HANDLE CreateEvent(void*, int manualReset, int initialState, const char*)
{
    EventData* e = new EventData;
    e->tag = kEventTag;
    pthread_mutex_init(&e->mx, nullptr);
    MonotonicCondInit(&e->cond);
    e->signalled = initialState ? 1 : 0;
    e->pulses = 0;
    e->manual = manualReset ? 1 : 0;
    return e;
}

int SetEvent(HANDLE h)
{
    EventData* e = CheckedEvent(h, "SetEvent");
    if (h == SystemTimerEvent)
        return 1;
    PosixLock lock(&e->mx);
    e->signalled = 1;
    if (e->manual)
        pthread_cond_broadcast(&e->cond);
    else
        pthread_cond_signal(&e->cond);
    return 1;
}

int ResetEvent(HANDLE h)
{
    EventData* e = CheckedEvent(h, "ResetEvent");
    PosixLock lock(&e->mx);
    e->signalled = 0;
    return 1;
}

int PulseEvent(HANDLE h)
{
    EventData* e = CheckedEvent(h, "PulseEvent");
    PosixLock lock(&e->mx);
    ++e->pulses;
    pthread_cond_broadcast(&e->cond);
    return 1;
}

int CloseEvent(HANDLE h)
{
    EventData* e = CheckedEvent(h, "CloseEvent");
    {
        PosixLock lock(&e->mx);
        e->signalled = 1;
        pthread_cond_broadcast(&e->cond);
        e->tag = 0;
    }
    pthread_cond_destroy(&e->cond);
    pthread_mutex_destroy(&e->mx);
    delete e;
    return 1;
}

uint32_t WaitForSingleObject(HANDLE h, uint32_t ms)
{
    if (h && h != INVALID_HANDLE_VALUE) {
        uint32_t tag = *static_cast<uint32_t*>(h);
        if (tag == kEventTag)
            return WaitEvent(static_cast<EventData*>(h), ms);
        if (tag == kThreadTag)
            return WaitThreadHandle(h, ms);
    }
    LogPrint(5, LogTimer(), "FRWK", "%s: Uninitialized sync object section!!!", "WaitForSingleObject");
    if (h == INVALID_HANDLE_VALUE)
        LogPrint(5, LogTimer(), "FRWK", "hEvent hanle ==INVALID");
    else if (h)
        LogPrint(5, LogTimer(), "FRWK", "Incorrect MagicNo= %d", int(*static_cast<uint32_t*>(h)));
    else
        LogPrint(5, LogTimer(), "FRWK", "hEvent hanle ==NULL");
    SystemEmergencyExit(nullptr);
}

bool CondWaitFor(pthread_cond_t* cond, pthread_mutex_t* mutex, uint32_t ms)
{
    timespec deadline = MonotonicDeadline(ms);
    return pthread_cond_timedwait(cond, mutex, &deadline) == 0;
}

int CloseHandle(HANDLE h)
{
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    if (!h) {
        LogPrint(5, LogTimer(), "FRWK", "ALARM: NULL pointed handle at CloseHandle");
        return 1;
    }
    if (CloseThreadHandle(h))
        return 1;
    if (*static_cast<uint32_t*>(h) == kEventTag)
        return CloseEvent(h);
    LogPrint(5, LogTimer(), "FRWK", "%s: Uninitialized HANDLE object!!!", "CloseHandle");
    SystemEmergencyExit(nullptr);
}

void InitializeCriticalSection(CRITICAL_SECTION* cs)
{
    if (!cs) {
        LogPrint(5, LogTimer(), "FRWK", "%s: NULL pointed sync object!!!", "InitializeCriticalSection");
        SystemEmergencyExit(nullptr);
    }
    *cs = new pthread_mutex_t;
    RecursiveMutexInit(*cs);
}

void DeleteCriticalSection(CRITICAL_SECTION* cs)
{
    if (!cs) {
        LogPrint(5, LogTimer(), "FRWK", "%s: NULL pointed sync object!!!", "DeleteCriticalSection");
        SystemEmergencyExit(nullptr);
    }
    if (!*cs)
        return;
    pthread_mutex_destroy(*cs);
    delete *cs;
    *cs = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* cs)
{
    if (!cs || !*cs)
        BadSync("EnterCriticalSection");
    pthread_mutex_lock(*cs);
}

void LeaveCriticalSection(CRITICAL_SECTION* cs)
{
    if (!cs || !*cs) {
        LogPrint(5, LogTimer(), "FRWK", "%s: Uninitialized sync object section!!!", "LeaveCriticalSection");
        return;
    }
    pthread_mutex_unlock(*cs);
}
