// Restart and exit requests to the main loop, from any thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "Common/System.h"
#include "Common/WatchDog.h"

constexpr int kAppRestart = 3;  // in-process restart of the pipeline
constexpr int kAppExit = 888;   // orderly exit

// The pending request: 0 none, 3 restart, any other value an exit. Pipeline threads stop their
// loops as soon as it is non-zero. An exit, once pending, is never replaced by a restart; only the
// main loop clears a pending restart when it has done it.
extern std::atomic<int32_t> EmergencyExit;

// Auto-reset events made by main: the main loop waits on the first; file playback signals the last.
extern HANDLE SystemStopEvent;
extern HANDLE SystemReqStartEvent;
extern HANDLE SystemEndOfFile;

// Armed with 5 s by AppNeedExit: an exit that does not finish in time ends the process with 128.
extern CWatchDog ExitWd;

// Key EnableReboot; handed to SystemEmergencyInit.
extern int LinuxEnableReboot;

// Receive-only result: -1 failure (initial), 0 interrupted, 1 a stream was received.
extern std::atomic<int> RecvOnlyState;

// Code 0 is ignored (returns 0); otherwise logs, stores the code, wakes the main loop, returns 1.
int SetEmergencyExit(int code, const char* reason);
int AppNeedRestart(const char* reason, int unused = 0);
void AppNeedExit(const char* reason);
// Main loop side: clears a pending restart (3) and leaves any exit in place; true when cleared.
bool ClearRestartRequest();
