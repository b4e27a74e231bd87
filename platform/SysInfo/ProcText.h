// Parsers of the kernel's /proc texts behind the host information calls. Each reads only
// text[0, len) and fails (false) on a text that does not hold what it looks for.
#pragma once
#include <cstddef>
#include <cstdint>

// The value of the first "model name" line of /proc/cpuinfo, blanks around it removed, copied
// into out (cut to size - 1 bytes, always terminated).
bool ProcCpuModel(const char* text, size_t len, char* out, size_t size);

// One "Name:   123 kB" line of /proc/meminfo, in bytes. False when the line is missing or its
// number is malformed or too large.
bool ProcMemValue(const char* text, size_t len, const char* name, uint64_t& bytes);

// The first eight counters of the aggregate "cpu" line of /proc/stat (user, nice, system, idle,
// iowait, irq, softirq, steal); kernels older than 2.6.11 give fewer, the missing ones are 0.
bool ProcStatCpu(const char* text, size_t len, uint64_t counters[8]);

// Reads at most size - 1 bytes of a file (proc files report no size) and terminates them.
// Returns the count, or -1 when the file cannot be opened.
long ProcReadFile(const char* path, char* buf, size_t size);
