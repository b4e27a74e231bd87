/*
 * Runs a thread that waits on an event in short steps and checks a deadline between waits. The
 * constructor or Charge sets the deadline before Start, because Body reads it at once. Signalling
 * the event ends the thread quietly, while a passed deadline leads to the callback or the process
 * exit.
 */
#include "Common/WatchDog.h"

#include "Common/Emergency.h"
#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Common/SysClock.h"

static double NowSeconds() { return double(UTicks()) * 1e-6; }

CWatchDog::CWatchDog(uint32_t seconds, Callback callback, void* argument)
    : callback_(callback), argument_(argument)
{
    pthread_mutex_init(&chargeMx_, nullptr);
    event_ = CreateEvent(nullptr, 1, 0, "WDEvent");
    if (seconds == kDormant)
        return;
    timeout_ = seconds;
    deadline_ = NowSeconds() + seconds;
    Start();
}

CWatchDog::~CWatchDog()
{
    // The event is closed only after the wait below, since a running Body still waits on it.
    SetEvent(event_);
    if (thread_ && running_)
        WaitForSingleObject(thread_, INFINITE);
    if (thread_)
        CloseHandle(thread_);
    CloseHandle(event_);
    pthread_mutex_destroy(&chargeMx_);
}

void CWatchDog::Start()
{
    // Marked running before the thread exists, so a destructor right after start still waits for it.
    running_ = true;
    thread_ = CreateThreadD(nullptr, 0, Body, this, 0, nullptr, "WDThread");
}

void CWatchDog::Charge(uint32_t seconds)
{
    PosixLock lock(&chargeMx_);
    double next = NowSeconds() + seconds;
    if (running_) {
        timeout_ = seconds;
        if (next < deadline_)
            deadline_ = next;
        return;
    }
    ResetEvent(event_);
    timeout_ = seconds;
    deadline_ = next;
    // Closing the handle does not stop the old thread, which may still be inside its callback.
    if (thread_)
        CloseHandle(thread_);
    thread_ = nullptr;
    Start();
}

uint32_t CWatchDog::Body(void* p)
{
    CWatchDog* self = static_cast<CWatchDog*>(p);
    for (;;) {
        if (WaitForSingleObject(self->event_, 10) == WAIT_OBJECT_0) {
            self->running_ = false;
            return 0;
        }
        if (NowSeconds() > self->deadline_)
            break;
    }
    // The destructor does not wait for an expired watchdog: self is never read after this.
    uint32_t timeout = self->timeout_;
    Callback callback = self->callback_;
    void* argument = self->argument_;
    // Cleared before the callback, so a Charge made from inside it starts a new thread.
    self->running_ = false;
    LogPrint(5, LogTimer(), "DERR", "WatchDog expired :%u seconds!", timeout);
    if (callback)
        return callback(argument);
    SystemEmergencyExit(nullptr);
}
