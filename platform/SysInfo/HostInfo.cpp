#include "HostInfo.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ProcText.h"

namespace {

std::string g_procRoot = "/proc";

// Big enough for the first processors' block of /proc/cpuinfo and all of meminfo; the values
// read here come first in their files.
constexpr size_t kReadMax = 65536;

long ReadProc(const char* name, std::string& text)
{
    text.resize(kReadMax);
    long n = ProcReadFile((g_procRoot + "/" + name).c_str(), text.data(), text.size());
    text.resize(n > 0 ? size_t(n) : 0);
    return n;
}

}  // namespace

void PlatSetProcRoot(const char* root)
{
    g_procRoot = root && *root ? root : "/proc";
}

int PlatSysctlByName(const char* name, void* value, size_t* size)
{
    if (!name || !value || !size) {
        errno = EINVAL;
        return -1;
    }
    std::string text;
    if (strcmp(name, "machdep.cpu.brand_string") == 0) {
        if (*size == 0) {
            errno = ENOMEM;
            return -1;
        }
        if (ReadProc("cpuinfo", text) < 0)
            return -1;
        auto* out = static_cast<char*>(value);
        if (!ProcCpuModel(text.data(), text.size(), out, *size)) {
            errno = ENOENT;
            return -1;
        }
        *size = strlen(out);
        return 0;
    }
    if (strcmp(name, "hw.memsize") == 0) {
        if (*size < sizeof(uint64_t)) {
            errno = ENOMEM;
            return -1;
        }
        uint64_t bytes = 0;
        if (ReadProc("meminfo", text) < 0)
            return -1;
        if (!ProcMemValue(text.data(), text.size(), "MemTotal", bytes)) {
            errno = EIO;
            return -1;
        }
        memcpy(value, &bytes, sizeof bytes);
        *size = sizeof bytes;
        return 0;
    }
    errno = ENOENT;
    return -1;
}

int PlatHostVmStatistics(PlatVmStats& stats)
{
    std::string text;
    if (ReadProc("meminfo", text) < 0)
        return -1;
    const long page = sysconf(_SC_PAGESIZE);
    stats.page_size = page > 0 ? uint32_t(page) : 4096;
    uint64_t active = 0;
    if (!ProcMemValue(text.data(), text.size(), "Active", active))
        return -1;
    // Wired: what the kernel holds for itself and what is locked in memory. Fields a kernel
    // does not report count as 0.
    static const char* const kWired[] = {"Unevictable", "SUnreclaim", "KernelStack", "PageTables"};
    uint64_t wired = 0;
    for (const char* field : kWired) {
        uint64_t v = 0;
        if (ProcMemValue(text.data(), text.size(), field, v))
            wired += v;
    }
    stats.active_count = active / stats.page_size;
    stats.wire_count = wired / stats.page_size;
    return 0;
}

int PlatHostCpuLoadInfo(uint32_t ticks[PLAT_CPU_STATE_MAX])
{
    std::string text;
    uint64_t c[8];
    if (ReadProc("stat", text) < 0 || !ProcStatCpu(text.data(), text.size(), c))
        return -1;
    // user, nice, system, idle, iowait, irq, softirq, steal: waiting for I/O is idle time,
    // interrupts and time taken by the hypervisor are system time.
    ticks[PLAT_CPU_STATE_USER] = uint32_t(c[0]);
    ticks[PLAT_CPU_STATE_NICE] = uint32_t(c[1]);
    ticks[PLAT_CPU_STATE_SYSTEM] = uint32_t(c[2] + c[5] + c[6] + c[7]);
    ticks[PLAT_CPU_STATE_IDLE] = uint32_t(c[3] + c[4]);
    return 0;
}
