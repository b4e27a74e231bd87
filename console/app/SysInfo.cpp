/*
 * Reads processor and memory figures through the Plat calls and formats them into the caller's
 * buffers. Load is measured against one stored baseline, so init_cpu_stat must run before
 * cpu_percentage; get_cpu_stat sees to that itself.
 */
#include "SysInfo.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "SysInfo/HostInfo.h"

namespace {

// Plain globals without a lock: keep the load calls on one thread.
uint32_t g_base[4];
bool g_baseTaken = false;

}  // namespace

int get_cpu_name(char* out, size_t size)
{
    char name[1024];
    size_t len = sizeof name;
    if (PlatSysctlByName("machdep.cpu.brand_string", name, &len) != 0) {
        perror("sysctl");
        return -1;
    }
    if (out && size) {
        // Leaves room for the final zero: with size 8 and len 20, seven bytes are copied and
        // out[7] ends the text.
        const size_t n = len < size ? len : size - 1;
        memcpy(out, name, n);
        out[n] = 0;
    }
    return 0;
}

int _mem_status_(MemoryStatus* status)
{
    PlatVmStats vm;
    // Counts active and wired pages as used, and gives 0 when the query fails. The sum becomes a
    // double before it is multiplied by the page size, so the product cannot overflow an integer.
    const double used = PlatHostVmStatistics(vm) == 0 ? double(vm.active_count + vm.wire_count) * vm.page_size : 0.0;
    uint64_t total = 0;
    size_t len = sizeof total;
    if (PlatSysctlByName("hw.memsize", &total, &len) != 0)
        total = 0;
    status->used = convert_unit<float>(float(used), 2, 0);
    status->total = convert_unit<float>(float(total), 2, 0);
    return 0;
}

int get_mem_info(char* out, size_t size)
{
    if (!out || !size)
        return 0;
    out[0] = 0;
    MemoryStatus ms;
    _mem_status_(&ms);
    snprintf(out, size, "used:%.1fMB total:%.1fMB", double(ms.used), double(ms.total));
    return 0;
}

void _get_cpu_percentage(uint32_t ticks[4])
{
    if (PlatHostCpuLoadInfo(ticks) != 0)
        memset(ticks, 0, 4 * sizeof ticks[0]);
}

void init_cpu_stat()
{
    _get_cpu_percentage(g_base);
    g_baseTaken = true;
}

float cpu_percentage()
{
    uint32_t now[4];
    _get_cpu_percentage(now);
    // The counters are 32 bits wide and wrap: the difference is taken modulo 2^32 before it is
    // widened, so a wrap since the baseline still gives the ticks that passed.
    uint64_t delta[4];
    for (int i = 0; i < 4; ++i)
        delta[i] = uint32_t(now[i] - g_base[i]);
    const uint64_t busy = delta[PLAT_CPU_STATE_USER] + delta[PLAT_CPU_STATE_SYSTEM] + delta[PLAT_CPU_STATE_NICE];
    const uint64_t total = busy + delta[PLAT_CPU_STATE_IDLE];
    // For example, 30 busy and 90 idle ticks give 30 / 120, so 25 percent. The test avoids
    // dividing by zero.
    return total ? float(double(busy) / double(total) * 100.0) : 0.0f;
}

int get_cpu_stat(char* out, size_t size)
{
    // The baseline is not renewed here, so later results are averages over a growing span.
    if (!g_baseTaken) {
        init_cpu_stat();
        usleep(200 * 1000);
    }
    const float load = cpu_percentage();
    if (out && size) {
        out[0] = 0;
        snprintf(out, size, "%.1f%%", double(load));
    }
    return 0;
}
