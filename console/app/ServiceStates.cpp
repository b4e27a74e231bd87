/*
 * Keeps two service states in memory and changes them by searching command texts for service names
 * and action words.
 */
#include "ServiceStates.h"

#include <cstring>

std::atomic<int> S3{1};
std::atomic<int> S5{1};

const std::string WS4Check_W3 = "Voltane3";
const std::string WS4Check_W5 = "Voltane5";

int check_wservice(const std::string& name)
{
    if (name.find(WS4Check_W3) != std::string::npos)
        return S3;
    if (name.find(WS4Check_W5) != std::string::npos)
        return S5;
    return 0;
}

int exec_hdos(const char* command)
{
    if (!command)
        return -1;
    // Both names are tried, so one command can change both services.
    for (auto [name, state] : {std::pair{&WS4Check_W3, &S3}, std::pair{&WS4Check_W5, &S5}}) {
        if (!strstr(command, name->c_str()))
            continue;
        // "start-service Voltane3" sets S3 to 4. The stop test follows separately, so a text with
        // both words ends at 1.
        if (strstr(command, "start"))
            *state = 4;
        if (strstr(command, "stop"))
            *state = 1;
    }
    return 0;
}

const char* strCurrentWSStatus(int state)
{
    static const char* const kTexts[] = {"STOPPED", "START_PENDING..", "STOP_PENDING..", "RUNNING",
                                         "CONTINUE_PENDING..", "PAUSE_PENDING..", "PAUSED"};
    // State 1 is the first text, hence the shift by one; the range test keeps the index inside the
    // table.
    return state >= 1 && state <= 7 ? kTexts[state - 1] : nullptr;
}
