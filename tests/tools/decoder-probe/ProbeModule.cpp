// Test probe of orvel-decoder: a service and two modules that the process tests drive through the
// environment. Nothing registers unless ORVEL_TEST_PROBE is set; its value is a comma-separated list:
//   restart2         two restart requests in one background turn (the fifth), once
//   exit-in-restart  an exit request from the first restart turn
//   hang-stop        ProbeA never returns from its stop wait (the exit watchdog must end the process)
// The probe registers service "ProbeService" and modules "ProbeA" and "ProbeB" after the real ones.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/Log.h"
#include "Common/Modules.h"
#include "TransDecoder/Base/AppControl.h"

namespace {

bool Wants(const char* action)
{
    const char* v = getenv("ORVEL_TEST_PROBE");
    if (!v)
        return false;
    std::string list = std::string(",") + v + ",";
    return list.find(std::string(",") + action + ",") != std::string::npos;
}

class Probe : public Modules::CModule {
public:
    Probe(const char* name, bool service) : CModule(service), name_(name) {}
    const char* ModuleName() override { return name_; }

    void ModuleBackground() override
    {
        if (++turns_ == 5 && strcmp(name_, "ProbeA") == 0 && Wants("restart2")) {
            LogPrint(3, LogTimer(), "PROB", "probe: two restart requests");
            AppNeedRestart("probe restart A");
            AppNeedRestart("probe restart B");
        }
    }
    void ModuleRestart() override
    {
        if (++restarts_ == 1 && strcmp(name_, "ProbeA") == 0 && Wants("exit-in-restart"))
            AppNeedExit("probe exit during restart");
    }
    void ModuleStopWait() override
    {
        if (strcmp(name_, "ProbeA") == 0 && Wants("hang-stop"))
            for (;;)
                pause();
    }

private:
    const char* name_;
    std::atomic<int> turns_{0};
    std::atomic<int> restarts_{0};
};

// Built only when asked for, so a test build run without the variable behaves like the real one.
const bool made = getenv("ORVEL_TEST_PROBE") &&
                  (new Probe("ProbeService", true), new Probe("ProbeA", false), new Probe("ProbeB", false), true);

}  // namespace
