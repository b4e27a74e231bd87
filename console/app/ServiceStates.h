// The recorded states of the two encoder system services (ZOLT3 and ZOLT5), which the service
// page shows and switches. No service manager is asked: the states live in memory.
#pragma once
#include <atomic>
#include <string>

// 1 stopped, 2 start pending, 3 stop pending, 4 running, 5 continue pending, 6 pause pending, 7 paused.
extern std::atomic<int> S3;
extern std::atomic<int> S5;

extern const std::string WS4Check_W3;  // "Voltane3"
extern const std::string WS4Check_W5;  // "Voltane5"

// S3 when the name holds "Voltane3", else S5 when it holds "Voltane5", else 0.
int check_wservice(const std::string& name);
// Records a start or stop command: "start" marks the named services running, then "stop" marks
// them stopped. -1 for a null command, else 0.
int exec_hdos(const char* command);
// The state's text, null for an unknown state.
const char* strCurrentWSStatus(int state);
