#include <sched.h>
#include <unistd.h>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Common/SysClock.h"
#include "Services/ClockControl.h"
#include "Services/CpuLoad.h"

// One translation unit for the service's objects, so the stages outlive the service at exit.
CCpuLoad CpuLoad;
CCpuThermal CpuTemp;
ClockControl CpuCtrl;

namespace {

long SystemCpuCount() { return sysconf(_SC_NPROCESSORS_CONF); }
uint64_t NoSlowCpus(unsigned) { return 0; }
const CpuProbe kSystemProbe{SystemCpuCount, NoSlowCpus, "/proc/stat"};
std::atomic<const CpuProbe*> Probe{&kSystemProbe};

CpuTopology EmptyTopology;

const char* const kPolicyText[] = {"MAXIMUM", "ONDEMAND", "RELAX"};

const CpuIdWords& RawCpuId()
{
    static const CpuIdWords words = [] {
        CpuIdWords w = CpuIdRead();
        CpuCapabilityLog(CpuCapabilityDecode(w, CpuCtrl.DisableAvx2()), w.vendor);
        return w;
    }();
    return words;
}

void ThreadStartFix() { CPU_FixAtFast(-1); }

// The selection is one CPU (k) or all of the kind (k -1); nothing to apply on this platform.
int Fix(unsigned amount, int k)
{
    if (k < 0)
        return amount ? 0 : -1;
    return unsigned(k) < amount ? 0 : -1;
}

double Clamp(double v, double lo, double hi) { return !(v > lo) ? lo : v > hi ? hi : v; }

}  // namespace

void CPU_SetProbe(const CpuProbe* probe) { Probe = probe ? probe : &kSystemProbe; }

unsigned CPU_LogicalCount()
{
    long n = Probe.load()->logicalCount();
    return n < 1 ? 2u : unsigned(n);
}

ClockControl::ClockControl() : Modules::CModule(true, Modules::kOrderCpuControl), topo_(&EmptyTopology) {}

ClockControl::~ClockControl()
{
    // Threads made later in the process end must neither run the start hook nor read a freed list.
    ModuleDestroy();
    while (retired_) {
        Retired* r = retired_;
        retired_ = r->next;
        delete r->topo;
        delete r;
    }
}

void ClockControl::Publish(CpuTopology* topo)
{
    retired_ = new Retired{topo, retired_};
    topo_.store(topo, std::memory_order_release);
}

void ClockControl::LogCount(const CpuTopology& t)
{
    if (!t.slowAmt)
        LogPrint(3, LogTimer(), "CPUC", "Found %u CPU (homogeneous system)", t.used);
    else
        LogPrint(3, LogTimer(), "CPUC", "Found %u Fast CPU and %i Slow CPU, total %u", t.fastAmt, int(t.slowAmt), t.used);
}

int ClockControl::ModuleCreate(CProfSect* section, CCmdLine*)
{
    if (created_) {
        LogPrint(5, LogTimer(), "CPUC", "Already initialized, Restart CPU service ");
        LogCount(Topo());
        return 0;
    }
    CProfSect none("", nullptr);
    if (!section)
        section = &none;
    const CpuProbe* probe = Probe.load();

    LogPrint(3, LogTimer(), "CPUC", "Check CPU count");
    unsigned logical = CPU_LogicalCount();
    LogPrint(3, LogTimer(), "CPUC", "Found %u logical CPUs, check CPU topology...", logical);
    disableAvx2_ = section->GetInt("CpuDisableAvx2", 0) != 0;
    if (disableAvx2_ && CpuCapabilityDecode(RawCpuId(), false).avx2)
        LogPrint(5, LogTimer(), "CPUC", "Disable AVX2");

    char use[256], skip[256];
    section->GetStr("CpuControlUse", use, "*");
    section->GetStr("CpuControlSkip", skip, "");
    auto* topo = new CpuTopology;
    CpuBuildTopology(*topo, logical, probe->slowCpus(logical), use, skip);
    Publish(topo);

    loadTarget_ = Clamp(section->GetDouble("CpuLoadTarget", 0.75), 0.1, 0.9);
    speedMax_ = Clamp(section->GetDouble("CpuSpeedMax", 1.0), 0.0, 1.0);
    speedMin_ = Clamp(section->GetDouble("CpuSpeedMin", 0.5), 0.0, 1.0);
    if (speedMin_ > speedMax_)
        speedMin_ = speedMax_;
    detailedLog_ = section->GetInt("CpuControlLog", 0) != 0;

    CpuLoad.Init(*topo, probe->statPath);
    CpuTemp.Init(section);
    fast_.Init(*topo, true);
    slow_.Init(*topo, false);
    if (topo->slowAmt)
        LogPrint(3, LogTimer(), "CPUC", "App uses %u Fast CPU (%llX) and %i Slow CPU (%llX), total %u", topo->fastAmt,
                 (unsigned long long)topo->fastMask, int(topo->slowAmt), (unsigned long long)topo->slowMask, topo->used);
    else
        LogPrint(3, LogTimer(), "CPUC", "App uses %u CPU (homogeneous system)", topo->used);
    LogPrint(3, LogTimer(), "CPUC", "CPU DynamicClock OFF");
    LogPrint(3, LogTimer(), "CPUC", "HeatProtection %s", "OFF");
    LogPrint(3, LogTimer(), "CPUC", "CpuControlLog %s", detailedLog_ ? "ON" : "OFF");

    SetThreadStartHook(ThreadStartFix);
    created_ = true;
    return 0;
}

int ClockControl::ModuleStart()
{
    if (!created_)
        return -1;
    if (CpuLoad.Readable())
        CpuLoad.Start(&sema_);
    if (CreateTsk(0, 0, 1, 0, "CpuClock") != 0)
        return -1;
    TskRun();
    return 0;
}

void ClockControl::ModuleClose()
{
    CpuLoad.TskStop();
    TskStop();
    sema_.Post();
    CpuLoad.TskClose(INFINITE);
    TskClose(INFINITE);
}

void ClockControl::ModuleDestroy()
{
    ModuleClose();
    SetThreadStartHook(nullptr);
    topo_.store(&EmptyTopology, std::memory_order_release);
    created_ = false;
}

int ClockControl::TskPrev()
{
    LogPrint(3, LogTimer(), "CPUC", "CpuControl Thread started");
    if (CPU_FixAtFast(-1) != 0)
        LogPrint(5, LogTimer(), "CPUC", "CPU fix failed");
    lastClockPass_ = GetTicks();
    lastThermal_ = 0;
    return 0;
}

int ClockControl::TskFoo()
{
    // Wake with the load pass, at the latest 520 ms after it (or after our own last pass, so a
    // load stage that stopped sampling never turns this into a busy loop).
    uint64_t now = GetTicks();
    int waitMs = 100;
    if (CpuLoad.IsCreated()) {
        uint64_t from = CpuLoad.LastPassMs() > lastClockPass_ ? CpuLoad.LastPassMs() : lastClockPass_;
        uint64_t due = from + 520;
        waitMs = due > now + 3 ? int(due - now) : 0;
    }
    if (waitMs > 0)
        sema_.SemaWait(waitMs);
    if (TskStopFlag)
        return 0;
    now = GetTicks();
    lastClockPass_ = now;
    fast_.Update(CpuLoad);
    slow_.Update(CpuLoad);
    if (now - lastThermal_ >= 90) {
        CpuTemp.Read();
        lastThermal_ = now;
    }
    return 0;
}

int ClockControl::TskPost(int result)
{
    LogPrint(3, LogTimer(), "CPUC", "CpuControl Quiet Down");
    return result;
}

void ClockControl::SetClockPolicy(CPU_ClockPolicy policy)
{
    if (policy < MAXIMUM || policy > RELAX)
        return;
    if (detailedLog_)
        LogPrint(3, LogTimer(), "CPUC", "Request %s clock Policy", kPolicyText[policy]);
    if (policy_.exchange(policy) != policy)
        sema_.Post();
}

void ClockControl::NeedSpeed(int weight, const char* kind, const char* text)
{
    if (detailedLog_ && text)
        LogPrint(3, LogTimer(), "CPUC", "%s request: %s", kind, text);
    if (fast_.SpeedNow() < 1.0) {
        boosts_ += weight;
        sema_.Post();
    }
}

unsigned CPU_GetCpuAmt() { return CpuCtrl.Topo().used; }
unsigned CPU_GetFastCpuAmt() { return CpuCtrl.Topo().fastAmt; }
unsigned CPU_GetSlowCpuAmt() { return CpuCtrl.Topo().slowAmt; }

int CPU_GetFastCpuId(int k)
{
    const CpuTopology& t = CpuCtrl.Topo();
    return k >= 0 && unsigned(k) < t.fastAmt ? t.fastPos[k] : -1;
}

int CPU_GetSlowCpuId(int k)
{
    const CpuTopology& t = CpuCtrl.Topo();
    return k >= 0 && unsigned(k) < t.slowAmt ? t.slowPos[k] : -1;
}

bool CPU_IsFastCpu(int p)
{
    const CpuTopology& t = CpuCtrl.Topo();
    return p >= 0 && unsigned(p) < t.used && (t.fastMask >> p & 1);
}

int CPU_GetPhysicalCore(int p)
{
    const CpuTopology& t = CpuCtrl.Topo();
    return p >= 0 && unsigned(p) < t.used ? t.phys[p] : -1;
}

int CPU_GetCpuCurrent()
{
    int cpu = sched_getcpu();
    const CpuTopology& t = CpuCtrl.Topo();
    for (unsigned p = 0; cpu >= 0 && p < t.used; ++p)
        if (t.phys[p] == cpu)
            return int(p);
    return -1;
}

int CPU_FixAtFast(int k)
{
    const CpuTopology& t = CpuCtrl.Topo();
    return Fix(t.fastAmt, k);
}

int CPU_FixAtSlow(int k)
{
    const CpuTopology& t = CpuCtrl.Topo();
    return t.slowAmt ? Fix(t.slowAmt, k) : Fix(t.fastAmt, k);
}

int CPU_FixAtFastMask(uint64_t mask)
{
    unsigned amount = CpuCtrl.Topo().fastAmt;
    uint64_t kinds = amount >= 64 ? ~uint64_t(0) : (uint64_t(1) << amount) - 1;
    return mask & kinds ? 0 : -1;
}

bool CPU_HasLoadMonitor() { return CpuLoad.IsCreated(); }
double CPU_GetAveLoad() { return CpuCtrl.FastCluster().AveAbsLoad(); }
double CPU_GetMaxLoad() { return CpuCtrl.FastCluster().MaxAbsLoad(); }

double CPU_GetCpuLoad(int p)
{
    if (p < 0 || unsigned(p) >= CpuCtrl.Topo().used)
        return 0.0;
    const CClockCluster& c = CPU_IsFastCpu(p) ? CpuCtrl.FastCluster() : CpuCtrl.SlowCluster();
    double load = CpuLoad.LoadOf(unsigned(p));
    double abs = load * c.SpeedNow();
    if (abs > 100)
        LogPrint(5, LogTimer(), "CPUC", "Core %i AbsLoad %f UsVal %f UsScale %f", p, abs, load, c.SpeedNow());
    return abs;
}

int CPU_GetCpuSpeedCurrent() { return int(CpuCtrl.FastCluster().SpeedNow() * 100 + 0.5); }
int CPU_GetCpuSpeedAverage() { return int(CpuCtrl.FastCluster().SpeedAverage() * 100 + 0.5); }

void CPU_SetClockPolicy(CPU_ClockPolicy policy) { CpuCtrl.SetClockPolicy(policy); }
CPU_ClockPolicy CPU_GetClockPolicy() { return CpuCtrl.RequestedPolicy(); }
void CPU_NeedWarpSpeed(const char* text) { CpuCtrl.NeedSpeed(10, "WarpSpeed", text); }
void CPU_NeedMorePerformance(const char* text) { CpuCtrl.NeedSpeed(1, "MoreSpeed", text); }

double CPU_GetTemperatureMax() { return CpuTemp.TemperatureMax(); }

CpuCapability CPU_GetCapability() { return CpuCapabilityDecode(RawCpuId(), CpuCtrl.DisableAvx2()); }

bool CPU_CanRunApp()
{
    LogPrint(3, LogTimer(), "CPUC", "SSE build");
    return true;
}
