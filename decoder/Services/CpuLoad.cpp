#include "Services/CpuLoad.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "Common/Log.h"
#include "Common/StrUtils.h"
#include "Common/SysClock.h"
#include "Services/Semaphore.h"

namespace {

bool IsDigit(char c) { return isdigit(static_cast<unsigned char>(c)) != 0; }

// A decimal number at p (before end) into value, saturating; p moves past it. False when none.
bool ReadU64(const char*& p, const char* end, uint64_t& value)
{
    if (p >= end || !IsDigit(*p))
        return false;
    value = 0;
    for (; p < end && IsDigit(*p); ++p) {
        uint64_t d = uint64_t(*p - '0');
        value = value > (UINT64_MAX - d) / 10 ? UINT64_MAX : value * 10 + d;
    }
    return true;
}

bool ReadCounters(const char* p, const char* end, ProcStatSample& s)
{
    for (uint64_t& v : s.v) {
        if (p >= end || *p != ' ')
            return false;
        while (p < end && *p == ' ')
            ++p;
        if (!ReadU64(p, end, v))
            return false;
    }
    return true;
}

}  // namespace

bool ProcStatParse(const char* text, size_t len, const int* phys, unsigned n, ProcStatSample& total,
                   ProcStatSample* per, bool* found)
{
    bool haveTotal = false;
    for (unsigned p = 0; p < n; ++p)
        found[p] = false;
    const char* end = text + len;
    for (const char* line = text; line < end;) {
        const char* eol = line;
        while (eol < end && *eol != '\n')
            ++eol;
        if (eol - line > 3 && line[0] == 'c' && line[1] == 'p' && line[2] == 'u') {
            const char* p = line + 3;
            ProcStatSample s;
            if (*p == ' ') {
                if (!haveTotal && ReadCounters(p, eol, s)) {
                    total = s;
                    haveTotal = true;
                }
            } else {
                uint64_t cpu;
                if (ReadU64(p, eol, cpu) && ReadCounters(p, eol, s)) {
                    for (unsigned k = 0; k < n; ++k)
                        if (uint64_t(phys[k]) == cpu && !found[k]) {
                            per[k] = s;
                            found[k] = true;
                        }
                }
            }
        }
        line = eol + 1;
    }
    return haveTotal;
}

double ProcStatLoad(const ProcStatSample& before, const ProcStatSample& after)
{
    double total = 0, idle = 0;
    for (int i = 0; i < 8; ++i) {
        double d = after.v[i] >= before.v[i] ? double(after.v[i] - before.v[i]) : 0.0;
        total += d;
        if (i == 3)
            idle = d;
    }
    if (total <= 0)
        return 0.0;
    double load = 1.0 - idle / total;
    return load < 0 ? 0.0 : load > 1 ? 1.0 : load;
}

bool CCpuLoad::Sample(ProcStatSample& total, ProcStatSample* per, bool* found)
{
    int fd = open(path_, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t len = 0;
    while (len < sizeof buf_) {
        ssize_t r = read(fd, buf_ + len, sizeof buf_ - len);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        len += size_t(r);
    }
    close(fd);
    return ProcStatParse(buf_, len, phys_, n_, total, per, found);
}

bool CCpuLoad::Init(const CpuTopology& topo, const char* path)
{
    sstrcpy(path_, path ? path : "/proc/stat");
    n_ = topo.used ? topo.used : 1;
    passes_ = 0;
    lastPass_ = 0;
    total_ = 0.0;
    for (unsigned p = 0; p < kCpuMax; ++p) {
        load_[p] = 0.0;
        valid_[p] = false;
    }
    for (unsigned p = 0; p < n_; ++p)
        phys_[p] = topo.used ? topo.phys[p] : 0;
    bool ok = Sample(prevTotal_, prev_, prevFound_);
    for (unsigned p = 0; ok && p < n_; ++p)
        ok = prevFound_[p];
    readable_ = ok;
    if (!ok)
        LogPrint(4, LogTimer(), "CPUC", "CpuLoad Statistics inaccessable");
    return ok;
}

void CCpuLoad::Start(CSemaphore* wake)
{
    wake_ = wake;
    if (CreateTsk(0, 0, 1, 0, "CpuLoad") != 0)
        return;
    TskWaitMs = 500;
    TskTimedWait = 1;
    TskRun();
}

bool CCpuLoad::Pass()
{
    ProcStatSample total, per[kCpuMax];
    bool found[kCpuMax];
    if (!Sample(total, per, found))
        return false;
    total_ = ProcStatLoad(prevTotal_, total);
    prevTotal_ = total;
    for (unsigned p = 0; p < n_; ++p) {
        bool both = found[p] && prevFound_[p];
        load_[p] = both ? ProcStatLoad(prev_[p], per[p]) : 0.0;
        valid_[p] = both;
        if (found[p])
            prev_[p] = per[p];
        prevFound_[p] = found[p];
    }
    lastPass_ = GetTicks();
    ++passes_;
    if (wake_)
        wake_->Post();
    return true;
}

int CCpuLoad::TskPrev()
{
    // A fresh first sample: the one of Init may be old by now.
    if (!Sample(prevTotal_, prev_, prevFound_)) {
        LogPrint(4, LogTimer(), "CPUC", "CpuLoad Statistics inaccessable");
        return 1;
    }
    LogPrint(3, LogTimer(), "CPUC", "CpuLoad Thread started");
    return 0;
}

int CCpuLoad::TskFoo()
{
    Pass();
    return 0;
}

int CCpuLoad::TskPost(int result)
{
    LogPrint(3, LogTimer(), "CPUC", "CpuLoad Thread finished");
    return result;
}
