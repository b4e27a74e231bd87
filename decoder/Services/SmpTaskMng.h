// The "SmpUtils" service: critical, normal and common worker threads per CPU in use, fed by three
// queues under one recursive mutex.
#pragma once
#include <pthread.h>

#include <atomic>
#include <deque>
#include <vector>

#include "Common/Modules.h"
#include "Common/MutexObj.h"
#include "Common/System.h"
#include "Services/SmpTask.h"

class CpuTaskProcessor;
class CommTaskProcessor;

// The common queue: task copies, taken first in first out.
class CTskQueue {
public:
    explicit CTskQueue(pthread_mutex_t* mutex);
    ~CTskQueue();
    CTskQueue(const CTskQueue&) = delete;
    CTskQueue& operator=(const CTskQueue&) = delete;

    void Put(const SmpTask& task);
    // Waits while the queue is empty.
    void Take(SmpTask& task);

private:
    pthread_mutex_t* mx_;
    pthread_cond_t cond_;
    std::deque<SmpTask> tasks_;
    int waiters_ = 0;
};

// Ends the worker that runs it.
int TskHalt(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t);

class CSmpTaskMng : public Modules::CModule {
public:
    CSmpTaskMng();
    ~CSmpTaskMng() override;

    const char* ModuleName() override { return "SmpUtils"; }
    int ModuleCreate(CProfSect* section, CCmdLine* line) override;
    int ModuleInit() override;
    void ModuleStopEvent() override;
    void ModuleStopWait() override;
    void ModuleClose() override {}
    void ModuleDestroy() override;

    // Queue the tasks while the service runs; false (nothing queued) otherwise.
    bool QueueByPriority(SmpTask* tasks, unsigned count);
    bool QueueCommon(SmpTask* tasks, unsigned count);

    bool Running() const { return running_; }
    // Normal workers while the service runs, else 0.
    unsigned RunningNormal() const { return running_ ? normalRunning_.load() : 0; }
    bool Disabled() const { return disabled_; }
    unsigned CriticalWorkers() const { return unsigned(crit_.size()); }
    unsigned NormalWorkers() const { return unsigned(norm_.size()); }
    unsigned CommonWorkers() const { return unsigned(comm_.size()); }

    // For the workers.
    SmpTask* TakeCritical() { return critQ_.TakeFirstWait(INFINITE); }
    SmpTask* TakeNormal(bool slowCpu) { return slowCpu ? normQ_.TakeIndexWait(1) : normQ_.TakeFirstWait(INFINITE); }
    void TakeCommon(SmpTask& task) { commQ_.Take(task); }

private:
    void PutPriority(SmpTask* tasks, unsigned count);
    void Halt(unsigned workers, int priority);

    MutexObj mx_;  // shared by the three queues
    CTailer<SmpTask, int, true> critQ_;
    CTailer<SmpTask, int, true> normQ_;
    CTskQueue commQ_;
    std::vector<CpuTaskProcessor*> crit_;
    std::vector<CpuTaskProcessor*> norm_;
    std::vector<CommTaskProcessor*> comm_;
    bool disabled_ = false;
    bool useSlow_ = false;
    bool halted_ = false;
    std::atomic<bool> running_{false};
    std::atomic<unsigned> normalRunning_{0};  // what SMP_GetNum reports
    unsigned cpus_ = 0;
};

extern CSmpTaskMng SmpTaskMng;
