// Processor load from the kernel's "/proc/stat": the "CpuLoad" stage samples the aggregate line and
// one line per used CPU every 500 ms; load = 1 - idle share of the time that passed.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Common/TskStage.h"
#include "Services/CpuTopology.h"

class CSemaphore;

// user, nice, system, idle, iowait, irq, softirq, steal
struct ProcStatSample {
    uint64_t v[8] = {};
};

// Reads the aggregate "cpu" line into total and the "cpuN" line of each physical CPU phys[p] into
// per[p] (found[p] tells which were there); lines with fewer than eight counters do not count.
// True when the aggregate line was found. Never reads outside text[0, len).
bool ProcStatParse(const char* text, size_t len, const int* phys, unsigned n, ProcStatSample& total,
                   ProcStatSample* per, bool* found);
// 1 - delta idle / delta total over the eight counters; 0 when no time passed. A counter that went
// backwards counts as unchanged.
double ProcStatLoad(const ProcStatSample& before, const ProcStatSample& after);

class CCpuLoad : public CTskStage {
public:
    ~CCpuLoad() override { TskClose(INFINITE); }

    // Takes the first sample; false (and logged) when the file or one of the used CPUs' lines cannot
    // be read, in which case the stage is never started.
    bool Init(const CpuTopology& topo, const char* path);
    bool Readable() const { return readable_; }
    // Starts the stage (500 ms between passes); wake is posted after every pass.
    void Start(CSemaphore* wake);
    // One sampling pass; false when the file could not be read.
    bool Pass();

    unsigned Cpus() const { return n_; }
    double TotalLoad() const { return total_; }
    double LoadOf(unsigned p) const { return p < n_ ? load_[p].load() : 0.0; }
    bool CpuHasFigure(unsigned p) const { return p < n_ && valid_[p]; }
    uint32_t Passes() const { return passes_; }
    uint64_t LastPassMs() const { return lastPass_; }

    int TskPrev() override;
    int TskFoo() override;
    int TskPost(int result) override;

private:
    bool Sample(ProcStatSample& total, ProcStatSample* per, bool* found);

    char path_[256] = {};
    unsigned n_ = 1;
    int phys_[kCpuMax] = {};
    ProcStatSample prevTotal_;
    ProcStatSample prev_[kCpuMax];
    bool prevFound_[kCpuMax] = {};
    char buf_[65536];
    std::atomic<bool> readable_{false};
    std::atomic<double> total_{0.0};
    std::atomic<double> load_[kCpuMax] = {};
    std::atomic<bool> valid_[kCpuMax] = {};
    std::atomic<uint32_t> passes_{0};
    std::atomic<uint64_t> lastPass_{0};
    CSemaphore* wake_ = nullptr;
};

extern CCpuLoad CpuLoad;
