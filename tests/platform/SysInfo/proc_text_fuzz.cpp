// /proc texts are outside input: the parsers read only the bytes they are given.
#include <cstdint>
#include <cstring>
#include <vector>

#include "SysInfo/ProcText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so any read past the end is caught.
    std::vector<char> text(data, data + size);
    char model[24];
    if (ProcCpuModel(text.data(), size, model, sizeof model) && strlen(model) >= sizeof model)
        __builtin_trap();
    uint64_t value;
    ProcMemValue(text.data(), size, "MemTotal", value);
    ProcMemValue(text.data(), size, "Active", value);
    uint64_t counters[8];
    ProcStatCpu(text.data(), size, counters);
    return 0;
}
