// The computer's processor name, processor load and memory use as texts for the system page.
#pragma once
#include <cstddef>
#include <cstdint>

struct MemoryStatus {
    float used = 0;   // MiB
    float total = 0;  // MiB
};

// The processor's name, cut to fit out. 0, or -1 (error on standard error, out unchanged).
int get_cpu_name(char* out, size_t size);

// "used:%.1fMB total:%.1fMB" into out (null: nothing written). Returns 0.
int get_mem_info(char* out, size_t size);
int _mem_status_(MemoryStatus* status);

// Divides by 1024 once per unit step from `from` up to `to` (0 bytes, 1 KiB, 2 MiB).
template <class T>
T convert_unit(T value, int to, int from)
{
    for (int unit = from; unit < to; ++unit)
        value /= 1024;
    return value;
}

// The processor load since the first call, "%.1f%%" into out. The first call takes the baseline
// and waits 200 ms so that it has something to measure. Returns 0.
int get_cpu_stat(char* out, size_t size);
void init_cpu_stat();
// Share of non-idle ticks since the baseline, in percent; 0 while no tick has passed.
float cpu_percentage();
// The host's user, system, idle and nice ticks; all zero when the host refuses.
void _get_cpu_percentage(uint32_t ticks[4]);
