#include "Common/Emergency.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "Common/Log.h"

namespace {
constexpr int kMaxCalls = 32;
std::atomic<void (*)()> calls[kMaxCalls];
std::atomic<int> callCount{0};
std::atomic<bool> callsRun{false};
constexpr int kCloseLimitSec = 3;

// A close function may wait on a lock that a hung thread holds: the process ends anyway.
void* CloseGuard(void* code)
{
    timespec t{kCloseLimitSec, 0};
    while (nanosleep(&t, &t) != 0) {
    }
    _exit(int(intptr_t(code)));
}

[[noreturn]] void EndProcess(int code)
{
    pthread_t guard;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        if (pthread_create(&guard, &attr, CloseGuard, reinterpret_cast<void*>(intptr_t(code))) == 0)
            SystemEmergencyRunCalls();
        pthread_attr_destroy(&attr);
    }
    fflush(stdout);
    fflush(stderr);
    _exit(code);
}
}  // namespace

void SystemEmergencyRunCalls()
{
    if (callsRun.exchange(true))
        return;
    for (int i = callCount.load() - 1; i >= 0; --i)
        if (auto fn = calls[i].load())
            fn();
}

void SystemEmergencyCallRegister(void (*fn)())
{
    if (!fn)
        return;
    int i = callCount.fetch_add(1);
    if (i >= kMaxCalls) {
        callCount.fetch_sub(1);
        LogPrint(5, LogTimer(), "FRWK", "SystemEmergencyCallRegister: too many close functions");
        return;
    }
    if (i == 0)
        std::atexit(SystemEmergencyRunCalls);
    calls[i].store(fn);
}

// Other threads may still run: run only the registered close functions, within a time limit, and
// never the static destructors.
void SystemEmergencyCode(int code)
{
    LogPrint(5, LogTimer(), "FRWK", "SystemEmergencyCode called with code %i", code);
    EndProcess(code);
}

void SystemEmergencyExit(const char* reason)
{
    if (reason)
        LogPrint(5, LogTimer(), "FRWK", "SystemEmergencyExit called, reason \"%s\"", reason);
    else
        LogPrint(5, LogTimer(), "FRWK", "SystemEmergencyExit called");
    EndProcess(128);
}

void SystemEmergencyReboot() { SystemEmergencyCode(19088743); }

int SystemEmergencyInit(int*) { return 0; }
