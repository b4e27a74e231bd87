#include "Services/SysTimer.h"

#include <time.h>

#include <cerrno>

#include "Common/CmdLine.h"
#include "Common/Log.h"
#include "Common/SysClock.h"

CSysTimer SysTimer;

namespace {
constexpr uint64_t kPeriodNs = 1000000;
}  // namespace

CSysTimer::CSysTimer() : Modules::CModule(true, Modules::kOrderSystemTimer) {}

int CSysTimer::ModuleCreate(CProfSect*, CCmdLine* line)
{
    if (!SystemTimerEvent)
        SystemTimerEvent = CreateEvent(nullptr, 0, 0, nullptr);
    if (!SystemTimerEvent)
        return -1;
    pulses_ = 0;
    disabled_ = line && (line->HasArg("recv") || line->HasArg("test"));
    stop_ = disabled_;
    if (disabled_)
        LogPrint(4, LogTimer(), "STMR", "SysTimer service disabled");
    return 0;
}

int CSysTimer::ModuleStart()
{
    if (disabled_ || thread_ || !SystemTimerEvent)
        return 0;
    stop_ = false;
    thread_ = CreateThreadD(nullptr, 0, Body, this, 0, nullptr, "Timer");
    if (!thread_)
        return -1;
    if (!SetThreadPriorityPolicy(thread_, GetThreadPriorityMax(kPolicyFifo), kPolicyFifo))
        LogPrint(5, LogTimer(), "STMR", "Cant set max priority");
    return 0;
}

void CSysTimer::ModuleStopEvent() { stop_ = true; }

void CSysTimer::ModuleStopWait()
{
    if (thread_)
        WaitForSingleObject(thread_, INFINITE);
}

void CSysTimer::ModuleClose()
{
    if (thread_) {
        CloseHandle(thread_);
        thread_ = nullptr;
    }
}

void CSysTimer::ModuleDestroy()
{
    if (SystemTimerEvent) {
        CloseHandle(SystemTimerEvent);
        SystemTimerEvent = nullptr;
    }
}

uint32_t CSysTimer::Body(void* self) { return static_cast<CSysTimer*>(self)->Run(); }

uint32_t CSysTimer::Run()
{
    LogPrint(3, LogTimer(), "STMR", "Timer Handler starts TID=%u", GetCurrentThreadId());
    CBeatSchedule beats(NTicks(), kPeriodNs);
    while (!stop_) {
        PulseEvent(SystemTimerEvent);
        ++pulses_;
        uint64_t next = beats.Next(NTicks());
        timespec at{time_t(next / 1000000000u), long(next % 1000000000u)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
    }
    return 0;
}
