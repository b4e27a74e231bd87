/*
 * Holds the pending stop request and the wake-up shared by the main loop and the threads that ask
 * for a restart or an exit. Requesters store the code first and signal the event second, so a
 * woken loop finds the code in place.
 */
#include "TransDecoder/Base/AppControl.h"

#include "Common/Log.h"

std::atomic<int32_t> EmergencyExit{0};
HANDLE SystemStopEvent = nullptr;
HANDLE SystemReqStartEvent = nullptr;
HANDLE SystemEndOfFile = nullptr;
CWatchDog ExitWd(CWatchDog::kDormant);
int LinuxEnableReboot = 1;
std::atomic<int> RecvOnlyState{-1};

namespace {
const char* Reason(const char* r) { return r ? r : "UNKNOWN"; }

void WakeMainLoop()
{
    if (SystemStopEvent)
        SetEvent(SystemStopEvent);
}
}  // namespace

int SetEmergencyExit(int code, const char* reason)
{
    if (code == 0)
        return 0;
    if (code == kAppRestart) {
        LogPrint(4, LogTimer(), "MAIN", "Application Restart, reason : %s", Reason(reason));
        int32_t cur = EmergencyExit.load();
        // A failed exchange reloads cur, so an exit stored by another thread meanwhile ends the
        // loop instead of being overwritten by the restart.
        while ((cur == 0 || cur == kAppRestart) && !EmergencyExit.compare_exchange_weak(cur, kAppRestart)) {
        }
        if (cur != 0 && cur != kAppRestart)
            LogPrint(4, LogTimer(), "MAIN", "Restart not taken: exit #%d is pending", int(cur));
    } else {
        LogPrint(4, LogTimer(), "MAIN", "Emergency Exit Code #%d : %s", code, Reason(reason));
        EmergencyExit = code;
    }
    WakeMainLoop();
    return 1;
}

int AppNeedRestart(const char* reason, int) { return SetEmergencyExit(kAppRestart, reason); }

void AppNeedExit(const char* reason)
{
    LogPrint(4, LogTimer(), "MAIN", "Application EXIT called, reason: %s", Reason(reason));
    EmergencyExit = kAppExit;
    WakeMainLoop();
    ExitWd.Charge(5);
}

bool ClearRestartRequest()
{
    // Compare and clear are one atomic step, so an exit that has just replaced the restart is not
    // wiped out.
    int32_t expected = kAppRestart;
    return EmergencyExit.compare_exchange_strong(expected, 0);
}
