// The "CpuControl" service: finds the processors at creation, then runs the "CpuClock" stage
// (and the "CpuLoad" stage where load statistics are readable) until it is closed.
#pragma once
#include <atomic>
#include <cstdint>

#include "Common/Modules.h"
#include "Common/TskStage.h"
#include "Services/CpuClusters.h"
#include "Services/CpuControl.h"
#include "Services/CpuTopology.h"
#include "Services/Semaphore.h"

// Where the service learns about the machine; tests replace it.
struct CpuProbe {
    long (*logicalCount)();                 // below 1 when unknown
    uint64_t (*slowCpus)(unsigned logical); // physical CPUs of the slow kind
    const char* statPath;                   // load statistics
};
// Null restores the system's probe (sysconf, no slow CPUs, "/proc/stat").
void CPU_SetProbe(const CpuProbe* probe);
// The logical CPU count from the probe; 2 when it cannot be read.
unsigned CPU_LogicalCount();

class ClockControl : public CTskStage, public Modules::CModule {
public:
    ClockControl();
    ~ClockControl() override;

    const char* ModuleName() override { return "CpuControl"; }
    // The first call finds the processors; later calls keep what was found.
    int ModuleCreate(CProfSect* section, CCmdLine* line) override;
    int ModuleStart() override;
    void ModuleClose() override;
    // Stops the stages and forgets the processors (the list is empty again); a later create probes
    // again.
    void ModuleDestroy() override;

    int TskPrev() override;
    int TskFoo() override;
    int TskPost(int result) override;

    // The current list; never null, readable from any thread.
    const CpuTopology& Topo() const { return *topo_.load(std::memory_order_acquire); }
    const CClockCluster& FastCluster() const { return fast_; }
    const CClockCluster& SlowCluster() const { return slow_; }
    bool DisableAvx2() const { return disableAvx2_; }
    double LoadTarget() const { return loadTarget_; }
    double SpeedMin() const { return speedMin_; }
    double SpeedMax() const { return speedMax_; }
    bool DetailedLog() const { return detailedLog_; }
    CPU_ClockPolicy RequestedPolicy() const { return CPU_ClockPolicy(policy_.load()); }

    void SetClockPolicy(CPU_ClockPolicy policy);
    void NeedSpeed(int weight, const char* kind, const char* text);

private:
    void Publish(CpuTopology* topo);
    void LogCount(const CpuTopology& t);

    struct Retired {
        CpuTopology* topo;
        Retired* next;
    };
    std::atomic<CpuTopology*> topo_;
    Retired* retired_ = nullptr;  // earlier lists stay readable until the service object goes
    bool created_ = false;
    std::atomic<bool> disableAvx2_{false};
    double loadTarget_ = 0.75;
    double speedMin_ = 0.5;
    double speedMax_ = 1.0;
    std::atomic<bool> detailedLog_{false};
    std::atomic<int> policy_{MAXIMUM};
    std::atomic<int> boosts_{0};
    CSemaphore sema_;  // SemaWait of the CpuClock stage
    CClockCluster fast_;
    CClockCluster slow_;
    uint64_t lastClockPass_ = 0;
    uint64_t lastThermal_ = 0;
};

extern ClockControl CpuCtrl;
