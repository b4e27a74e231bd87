// Host information as the console's system page asks the system for it (named values of the
// kernel, virtual-memory and processor-load statistics), served from Linux's /proc files.
#pragma once
#include <cstddef>
#include <cstdint>

// A named system value: "machdep.cpu.brand_string" (text, terminated, cut to *size) and
// "hw.memsize" (uint64_t, physical memory in bytes). On success *size is the length stored.
// Returns 0, or -1 with errno set (ENOENT for an unknown name or a value the host lacks,
// ENOMEM when a number does not fit, EIO when the text is malformed).
int PlatSysctlByName(const char* name, void* value, size_t* size);

// Virtual-memory statistics in pages: active pages and wired pages (memory the kernel keeps for
// itself and locked memory), and the page size in bytes. 0 on success.
struct PlatVmStats {
    uint64_t active_count = 0;
    uint64_t wire_count = 0;
    uint32_t page_size = 0;
};
int PlatHostVmStatistics(PlatVmStats& stats);

enum { PLAT_CPU_STATE_USER, PLAT_CPU_STATE_SYSTEM, PLAT_CPU_STATE_IDLE, PLAT_CPU_STATE_NICE, PLAT_CPU_STATE_MAX };

// The host's processor load ticks summed over all processors, as 32-bit counters that wrap.
// 0 on success.
int PlatHostCpuLoadInfo(uint32_t ticks[PLAT_CPU_STATE_MAX]);

// Folder that stands for /proc (tests point it at a fixture); null or empty restores /proc.
void PlatSetProcRoot(const char* root);
