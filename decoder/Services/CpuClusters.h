// Per-cluster load and speed figures (fast and slow CPUs) and the thermal record. The processors
// of this platform report neither clock frequencies nor thermal points: speeds stay at 1.0 (not
// regulated), the temperature at 0 and the heat limit at 1.0.
#pragma once
#include <atomic>

#include "Services/CpuTopology.h"

class CCpuLoad;
class CProfSect;

class CClockCluster {
public:
    // Logs "Init FAST cluster" or "Init SLOW cluster" and its mask.
    void Init(const CpuTopology& topo, bool fast);
    // Load figures from the last load pass (0.1 for a CPU without a figure); nothing before the
    // first pass, so the figures stay 0 without load statistics.
    void Update(const CCpuLoad& load);

    unsigned Count() const { return count_; }
    double SpeedNow() const { return speedNow_; }
    double SpeedAverage() const { return speedAve_; }
    double AveLoad() const { return aveLoad_; }
    double AveAbsLoad() const { return aveAbs_; }
    double MaxAbsLoad() const { return maxAbs_; }
    double MinAbsLoad() const { return minAbs_; }

private:
    int pos_[kCpuMax] = {};
    unsigned count_ = 0;
    std::atomic<double> speedNow_{1.0};
    std::atomic<double> speedAve_{1.0};
    std::atomic<double> aveLoad_{0.0};
    std::atomic<double> aveAbs_{0.0};
    std::atomic<double> maxAbs_{0.0};
    std::atomic<double> minAbs_{0.0};
};

class CCpuThermal {
public:
    // Reads the thresholds t_green, t_yellow and t_red and looks for thermal points.
    void Init(CProfSect* section);
    void Read();

    int Points() const { return 0; }
    double TemperatureMax() const { return tMax_; }
    double HeatLimit() const { return heatLimit_; }
    int Green() const { return green_; }
    int Yellow() const { return yellow_; }
    int Red() const { return red_; }

private:
    int green_ = 80;
    int yellow_ = 85;
    int red_ = 90;
    std::atomic<double> tMax_{0.0};
    std::atomic<double> heatLimit_{1.0};
};

extern CCpuThermal CpuTemp;
