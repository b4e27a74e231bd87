// Texts the CPU service reads from outside: the CpuControlUse / CpuControlSkip ranges of the
// profile and the load statistics file. The first byte picks the parser.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Services/CpuLoad.h"
#include "Services/CpuTopology.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = freopen("/dev/null", "w", stdout) != nullptr;  // the parsers log every range
    (void)quiet;
    if (size < 1)
        return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    size_t len = size - 1;
    if (data[0] & 1) {
        std::string use(text, len);  // the profile gives a terminated text
        unsigned logical = 1 + data[0] % 97;
        CpuTopology t;
        CpuBuildTopology(t, logical, uint64_t(data[0]) << 3, use.c_str(), use.c_str() + use.size() / 2);
        if (t.used == 0 || t.used > 64 || t.fastAmt + t.slowAmt != t.used)
            __builtin_trap();
        for (unsigned p = 0; p < t.used; ++p)
            if (t.phys[p] < 0 || unsigned(t.phys[p]) >= logical || (p && t.phys[p] <= t.phys[p - 1]))
                __builtin_trap();
    } else {
        std::unique_ptr<char[]> exact(new char[len ? len : 1]);
        memcpy(exact.get(), text, len);
        const int phys[] = {0, 1, 2, 3, 7, 63};
        ProcStatSample total, per[6];
        bool found[6];
        ProcStatParse(exact.get(), len, phys, 6, total, per, found);
        for (int p = 0; p < 6; ++p) {
            double load = ProcStatLoad(total, per[p]);
            if (!(load >= 0.0 && load <= 1.0))
                __builtin_trap();
        }
    }
    return 0;
}
