#include "Services/CpuTopology.h"

#include <cctype>

#include "Common/Log.h"

namespace {

const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// Digits at p into value (saturated, so a long number cannot overflow); null when none.
const char* ReadNumber(const char* p, unsigned& value)
{
    if (!isdigit(static_cast<unsigned char>(*p)))
        return nullptr;
    value = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); ++p)
        if (value < 1000000)
            value = value * 10 + unsigned(*p - '0');
    return p;
}

// One token up to a comma or the end; false when it is not a range.
bool ReadRange(const char*& p, unsigned limit, unsigned& first, unsigned& last)
{
    p = SkipBlanks(p);
    if (*p == '*') {
        first = 0;
        last = limit ? limit - 1 : 0;
        ++p;
    } else {
        const char* q = ReadNumber(p, first);
        if (!q)
            return false;
        p = SkipBlanks(q);
        last = first;
        if (*p == '-' || isdigit(static_cast<unsigned char>(*p))) {
            p = SkipBlanks(*p == '-' ? p + 1 : p);
            q = ReadNumber(p, last);
            if (!q)
                return false;
            p = q;
        }
    }
    p = SkipBlanks(p);
    if (*p == ',')
        ++p;
    else if (*p != '\0')
        return false;
    return true;
}

uint64_t Bit(unsigned n) { return uint64_t(1) << n; }
uint64_t AllBelow(unsigned n) { return n >= 64 ? ~uint64_t(0) : Bit(n) - 1; }

}  // namespace

int CpuParseRanges(const char* text, unsigned limit, uint64_t& mask, bool remove)
{
    if (!text)
        return 0;
    if (limit > kCpuMax)
        limit = kCpuMax;
    int ranges = 0;
    const char* p = text;
    while (*SkipBlanks(p)) {
        unsigned first, last;
        if (!ReadRange(p, limit, first, last))
            break;
        ++ranges;
        if (first >= limit)
            continue;
        if (last >= limit)
            last = limit - 1;
        if (last < first)
            continue;
        LogPrint(3, LogTimer(), "CPUC", "%s range %u..%u", remove ? "Skip" : "Add", first, last);
        uint64_t bits = AllBelow(last + 1) & ~AllBelow(first);
        mask = remove ? mask & ~bits : mask | bits;
    }
    return ranges;
}

void CpuBuildTopology(CpuTopology& t, unsigned logical, uint64_t slowPhys, const char* use, const char* skip)
{
    t = CpuTopology{};
    t.logical = logical;
    unsigned limit = logical < kCpuMax ? logical : kCpuMax;
    uint64_t all = AllBelow(limit);
    uint64_t slow = slowPhys & all;
    uint64_t fast = all & ~slow;
    if (!slow)
        LogPrint(3, LogTimer(), "CPUC", "Symmetric CPU with %u cores", logical);
    else
        LogPrint(3, LogTimer(), "CPUC", "Asymmetric CPU %i slow + %i fast cores = %u total", __builtin_popcountll(slow),
                 __builtin_popcountll(fast), logical);

    LogPrint(3, LogTimer(), "CPUC", "Use CPU(s) # %s", use ? use : "");
    CpuParseRanges(use, limit, t.usable, false);
    LogPrint(3, LogTimer(), "CPUC", "Skip CPU(s) # %s", skip ? skip : "");
    CpuParseRanges(skip, limit, t.usable, true);
    if (!t.usable) {
        LogPrint(4, LogTimer(), "CPUC", "Incorrect CPU list, the first %u CPU(s) are used", limit);
        t.usable = all;
    }
    LogPrint(3, LogTimer(), "CPUC", "CPU mask %08X %08X ", unsigned(t.usable), unsigned(t.usable >> 32));

    fast &= t.usable;
    slow &= t.usable;
    int nFast = __builtin_popcountll(fast), nSlow = __builtin_popcountll(slow);
    if (!fast || nFast < nSlow) {
        fast = t.usable;
        slow = 0;
        LogPrint(3, LogTimer(), "CPUC", "App uses %u CPU cores", unsigned(__builtin_popcountll(fast)));
    } else {
        LogPrint(3, LogTimer(), "CPUC", "App uses %i slow + %i fast cores = %u total", nSlow, nFast,
                 unsigned(nSlow + nFast));
    }

    for (unsigned cpu = 0; cpu < limit; ++cpu) {
        if (!(t.usable & Bit(cpu)))
            continue;
        unsigned p = t.used++;
        t.phys[p] = int(cpu);
        if (fast & Bit(cpu)) {
            t.fastMask |= Bit(p);
            t.fastPos[t.fastAmt++] = int(p);
        } else {
            t.slowMask |= Bit(p);
            t.slowPos[t.slowAmt++] = int(p);
        }
    }
}
