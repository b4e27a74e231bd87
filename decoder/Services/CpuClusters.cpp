#include "Services/CpuClusters.h"

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Drivers/FrontPanel/LedStatus.h"
#include "Services/CpuLoad.h"

void CClockCluster::Init(const CpuTopology& topo, bool fast)
{
    LogPrint(3, LogTimer(), "CPUC", "Init %s cluster", fast ? "FAST" : "SLOW");
    count_ = fast ? topo.fastAmt : topo.slowAmt;
    for (unsigned k = 0; k < count_; ++k)
        pos_[k] = fast ? topo.fastPos[k] : topo.slowPos[k];
    LogPrint(3, LogTimer(), "CPUC", "Claster Mask %llX Num %i of %i",
             (unsigned long long)(fast ? topo.fastMask : topo.slowMask), int(count_), int(topo.used));
    aveLoad_ = aveAbs_ = maxAbs_ = minAbs_ = 0.0;
}

void CClockCluster::Update(const CCpuLoad& load)
{
    if (!count_ || load.Passes() == 0)
        return;
    double speed = speedNow_;
    double sum = 0, sumAbs = 0, hi = 0, lo = 0;
    for (unsigned k = 0; k < count_; ++k) {
        unsigned p = unsigned(pos_[k]);
        double l = load.CpuHasFigure(p) ? load.LoadOf(p) : 0.1;
        double a = l * speed;
        sum += l;
        sumAbs += a;
        hi = k == 0 || a > hi ? a : hi;
        lo = k == 0 || a < lo ? a : lo;
    }
    aveLoad_ = sum / count_;
    aveAbs_ = sumAbs / count_;
    maxAbs_ = hi;
    minAbs_ = lo;
}

void CCpuThermal::Init(CProfSect* section)
{
    green_ = section->GetInt("t_green", 80);
    yellow_ = section->GetInt("t_yellow", 85);
    red_ = section->GetInt("t_red", 90);
    LogPrint(5, LogTimer(), "CPUC", "Thermal points not found");
    Read();
}

void CCpuThermal::Read()
{
    // No thermal points: no heat limit, and the panel's temperature LEDs stay dark.
    tMax_ = 0.0;
    heatLimit_ = 1.0;
    LEDSTAT_set(LEDSTAT(5), 0);
    LEDSTAT_set(LEDSTAT(6), 0);
}
