// What the decoder may know and ask of its processors: the used-CPU list (positions 0 .. n-1 of
// fast and slow CPUs), the feature record, load figures and clock requests. Served by the
// "CpuControl" service; before it is created the list is empty.
#pragma once
#include <cstdint>

#include "Services/CpuCapability.h"

enum CPU_ClockPolicy : int { MAXIMUM = 0, ONDEMAND = 1, RELAX = 2 };

unsigned CPU_GetCpuAmt();
unsigned CPU_GetFastCpuAmt();
unsigned CPU_GetSlowCpuAmt();
// List position of the k-th fast or slow CPU; -1 when there is none.
int CPU_GetFastCpuId(int k);
int CPU_GetSlowCpuId(int k);
bool CPU_IsFastCpu(int p);
// Physical CPU at list position p; -1 outside the list.
int CPU_GetPhysicalCore(int p);
// List position of the CPU that runs the caller; -1 when it is not in the list.
int CPU_GetCpuCurrent();

// Select CPUs for the calling thread: k -1 any of the kind, else the k-th. No affinity is applied
// on this platform; 0 when the selection is not empty, else -1. The slow calls use the fast list
// when there are no slow CPUs; the mask's bits are positions among the fast CPUs.
int CPU_FixAtFast(int k);
int CPU_FixAtSlow(int k);
int CPU_FixAtFastMask(uint64_t mask);

// Load figures, fractions of one CPU; all 0 without load statistics.
bool CPU_HasLoadMonitor();
double CPU_GetAveLoad();    // average absolute load of the fast CPUs
double CPU_GetMaxLoad();    // their highest
double CPU_GetCpuLoad(int p);

// Relative speed of the fast CPUs x 100 (100: not regulated).
int CPU_GetCpuSpeedCurrent();
int CPU_GetCpuSpeedAverage();

// Requests are recorded; this system does not regulate the clock. A policy equal to the recorded
// one does nothing.
void CPU_SetClockPolicy(CPU_ClockPolicy policy);
CPU_ClockPolicy CPU_GetClockPolicy();
void CPU_NeedWarpSpeed(const char* text);
void CPU_NeedMorePerformance(const char* text);

double CPU_GetTemperatureMax();

// Probed once; AVX2 reads 0 while CpuDisableAvx2 is set.
CpuCapability CPU_GetCapability();
// Logs "SSE build"; the build needs nothing beyond SSE.
bool CPU_CanRunApp();
