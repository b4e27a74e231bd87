// Work split into small tasks for the worker pools. Priority 3 runs on the critical workers,
// 2 and 1 on the normal workers (2 first), 0 or less on the common workers. While the service does
// not run, the same calls run every task on the caller's thread (3, 2, 1, then the rest).
#pragma once
#include <cstdint>

#include "Common/Tailer.h"
#include "Services/Semaphore.h"

typedef int (*SmpFunc)(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t);

// Filled by the caller, usually in an array. The link and key are the pools' while it is queued.
struct SmpTask : CTailerElement<int> {
    int priority = 0;
    int result = 0;
    int* pResult = nullptr;       // also receives the result
    CSemaphore* sema = nullptr;   // posted once the task has run
    SmpFunc func = nullptr;
    int64_t arg[8] = {};

    void Set(int prio, SmpFunc f, int64_t a0 = 0, int64_t a1 = 0, int64_t a2 = 0, int64_t a3 = 0, int64_t a4 = 0,
             int64_t a5 = 0, int64_t a6 = 0, int64_t a7 = 0)
    {
        priority = prio;
        func = f;
        arg[0] = a0, arg[1] = a1, arg[2] = a2, arg[3] = a3, arg[4] = a4, arg[5] = a5, arg[6] = a6, arg[7] = a7;
    }
    // Runs the function, stores the result and posts the semaphore; the record is not touched after.
    void Execute();
};

// Queues the tasks and returns 0 at once; tasks of priority 0 or less are queued as copies.
int SMP_RunGroup(SmpTask* tasks, unsigned count);
// Queues the tasks with one shared semaphore and waits for all; returns 0. The tasks come back
// without a semaphore.
int SMP_RunGroupAndWait(SmpTask* tasks, unsigned count);
// Appends copies of all tasks to the common queue in one step and waits for all; returns 0.
int SMP_PutLastAndWait(SmpTask* tasks, unsigned count);
// Takes one count from the semaphore of every task that has one; returns count.
unsigned SMP_WaitAll(SmpTask* tasks, unsigned count);
// Normal workers while the service runs, else 0.
unsigned SMP_GetNum();
