#include "Services/SmpWorkers.h"

#include <sched.h>

#include "Common/Log.h"
#include "Common/StrUtils.h"
#include "Services/CpuControl.h"

namespace {

// Real-time priority for a worker made at normal priority: FIFO, else round-robin; a worker the
// system refuses both keeps running at normal priority.
void RaisePriority(HANDLE thread, int priority, const char* name)
{
    if (SetThreadPriorityPolicy(thread, priority, kPolicyFifo) ||
        SetThreadPriorityPolicy(thread, priority, kPolicyRoundRobin))
        return;
    LogPrint(4, LogTimer(), "SMPU", "%s runs at normal priority", name);
}

}  // namespace

CpuTaskProcessor::CpuTaskProcessor(CSmpTaskMng& mng, int cpu, bool fast, bool critical)
    : mng_(mng), cpu_(cpu), fast_(fast), critical_(critical)
{
    slprintf(name_, critical ? "SmpCritical%i" : "SmpNormal%i", cpu);
}

bool CpuTaskProcessor::Start()
{
    if (critical_) {
        if (CreateTsk(1, 15, 0, 0, name_) != 0)
            return false;
        if (PriorityRefused())
            LogPrint(4, LogTimer(), "SMPU", "%s runs at normal priority", name_);
    } else {
        if (CreateTsk(0, 0, 0, 0, name_) != 0)
            return false;
        RaisePriority(TskThread, 10, name_);
    }
    TskRun();
    return true;
}

int CpuTaskProcessor::TskPrev()
{
    if ((fast_ ? CPU_FixAtFast(-1) : CPU_FixAtSlow(-1)) != 0)
        LogPrint(5, LogTimer(), "SMPU", "CPU fix failed");
    else
        LogPrint(3, LogTimer(), "SMPU", "%s thread of %s CPU#%i (Phys %i) started", critical_ ? "CRIT" : "NORM",
                 fast_ ? "FAST" : "SLOW", cpu_, CPU_GetPhysicalCore(cpu_));
    // An unbound worker still serves its queue: its halt must find it.
    return 0;
}

int CpuTaskProcessor::TskFoo()
{
    SmpTask* task = critical_ ? mng_.TakeCritical() : mng_.TakeNormal(!fast_);
    if (!task)
        return 0;
    bool halt = task->func == TskHalt;  // read first: the record may be gone once it has run
    task->Execute();
    return halt ? -2 : 0;
}

int CpuTaskProcessor::TskPost(int result)
{
    LogPrint(3, LogTimer(), "SMPU", "%s task of %s CPU#%i exit, runned on CPU %i", critical_ ? "Critical" : "Normal",
             fast_ ? "Fast" : "Slow", cpu_, sched_getcpu());
    return result;
}

CommTaskProcessor::CommTaskProcessor(CSmpTaskMng& mng, int index) : mng_(mng), index_(index)
{
    slprintf(name_, "SmpCommon%i", index);
}

bool CommTaskProcessor::Start()
{
    if (CreateTsk(0, 0, 0, 0, name_) != 0)
        return false;
    RaisePriority(TskThread, 5, name_);
    TskRun();
    return true;
}

int CommTaskProcessor::TskPrev()
{
    LogPrint(3, LogTimer(), "SMPU", "COMM thread #%i started", index_);
    return 0;
}

int CommTaskProcessor::TskFoo()
{
    mng_.TakeCommon(task_);
    bool halt = task_.func == TskHalt;
    task_.Execute();
    return halt ? -2 : 0;
}

int CommTaskProcessor::TskPost(int result)
{
    LogPrint(3, LogTimer(), "SMPU", "COMM task #%i exit", index_);
    return result;
}
