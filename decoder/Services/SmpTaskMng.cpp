#include "Services/SmpTaskMng.h"

#include "Common/CmdLine.h"
#include "Common/Log.h"
#include "Common/Profile.h"
#include "Services/CpuControl.h"
#include "Services/SmpWorkers.h"

CSmpTaskMng SmpTaskMng;

namespace {

// Runs every task on the caller's thread: priority 3 and above, 2, 1, then the rest, each group
// in array order.
void RunInline(SmpTask* tasks, unsigned count)
{
    auto group = [](int p) { return p >= 3 ? 0 : p == 2 ? 1 : p == 1 ? 2 : 3; };
    for (int g = 0; g < 4; ++g)
        for (unsigned i = 0; i < count; ++i)
            if (group(tasks[i].priority) == g)
                tasks[i].Execute();
}

void SetSema(SmpTask* tasks, unsigned count, CSemaphore* sema)
{
    for (unsigned i = 0; i < count; ++i)
        tasks[i].sema = sema;
}

}  // namespace

void SmpTask::Execute()
{
    CSemaphore* s = sema;
    if (func) {
        int r = func(arg[0], arg[1], arg[2], arg[3], arg[4], arg[5], arg[6], arg[7]);
        result = r;
        if (pResult)
            *pResult = r;
    }
    if (s)
        s->Post();
}

int TskHalt(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) { return 0; }

CTskQueue::CTskQueue(pthread_mutex_t* mutex) : mx_(mutex) { MonotonicCondInit(&cond_); }

CTskQueue::~CTskQueue() { pthread_cond_destroy(&cond_); }

void CTskQueue::Put(const SmpTask& task)
{
    PosixLock lock(mx_);
    tasks_.push_back(task);
    if (waiters_ > 0)
        pthread_cond_signal(&cond_);
}

void CTskQueue::Take(SmpTask& task)
{
    PosixLock lock(mx_);
    ++waiters_;
    while (tasks_.empty())
        pthread_cond_wait(&cond_, mx_);
    --waiters_;
    task = tasks_.front();
    tasks_.pop_front();
    if (!tasks_.empty() && waiters_ > 0)
        pthread_cond_signal(&cond_);
}

CSmpTaskMng::CSmpTaskMng()
    : Modules::CModule(true, Modules::kOrderSmpUtils), critQ_(&mx_.mx), normQ_(&mx_.mx), commQ_(&mx_.mx)
{
}

CSmpTaskMng::~CSmpTaskMng() { ModuleDestroy(); }

int CSmpTaskMng::ModuleCreate(CProfSect* section, CCmdLine* line)
{
    disabled_ = line && (line->HasArg("recv") || line->HasArg("test"));
    if (disabled_) {
        LogPrint(4, LogTimer(), "SMPU", "SMP service disabled");
        return 0;
    }
    useSlow_ = section && section->GetInt("SmpUseSlow", 0) != 0;
    return 0;
}

int CSmpTaskMng::ModuleInit()
{
    if (disabled_ || !crit_.empty() || !norm_.empty() || !comm_.empty())
        return 0;
    unsigned fast = CPU_GetFastCpuAmt(), slow = CPU_GetSlowCpuAmt();
    unsigned fastUsed = fast || slow ? fast : 4;
    unsigned slowUsed = useSlow_ ? slow : 0;
    cpus_ = fastUsed + slowUsed;
    halted_ = false;
    LogPrint(3, LogTimer(), "SMPU", "Init for %u CPUs = %u Fast + %u Slow", cpus_, fastUsed, slowUsed);

    // Without CPU information the workers are numbered in order.
    auto cpuOf = [](int id, unsigned i) { return id >= 0 ? id : int(i); };
    auto add = [](auto& list, auto* worker, const char* error) {
        if (worker->Start()) {
            list.push_back(worker);
        } else {
            LogPrint(5, LogTimer(), "SMPU", "%s", error);
            delete worker;
        }
    };
    for (unsigned i = 0; i < fastUsed; ++i)
        add(crit_, new CpuTaskProcessor(*this, cpuOf(CPU_GetFastCpuId(int(i)), i), true, true),
            "Create Fast::CRIT TSK ERR");
    for (unsigned i = 0; i < fastUsed; ++i)
        add(norm_, new CpuTaskProcessor(*this, cpuOf(CPU_GetFastCpuId(int(i)), i), true, false),
            "Create Fast::NORM TSK ERR");
    for (unsigned i = 0; i < slowUsed; ++i)
        add(norm_, new CpuTaskProcessor(*this, cpuOf(CPU_GetSlowCpuId(int(i)), fastUsed + i), false, false),
            "Create Slow::NORM TSK ERR");
    for (unsigned i = 0; i < cpus_; ++i)
        add(comm_, new CommTaskProcessor(*this, int(i)), "Create Common TSK ERR");

    if (crit_.empty() && norm_.empty())
        LogPrint(5, LogTimer(), "SMPU", "SMP service initialization FAILs");
    else if (!crit_.empty())
        LogPrint(3, LogTimer(), "SMPU", "SMP service starts with %uc+%un config", CriticalWorkers(), NormalWorkers());
    else
        LogPrint(4, LogTimer(), "SMPU", "SMP service Critical tasks are disabled, %un threads only", NormalWorkers());
    LogPrint(3, LogTimer(), "SMPU", "SMP %u Common threads", CommonWorkers());
    PosixLock lock(&mx_.mx);
    normalRunning_ = NormalWorkers();
    running_ = !norm_.empty();
    return running_ ? 0 : -1;
}

void CSmpTaskMng::ModuleStopEvent()
{
    PosixLock lock(&mx_.mx);
    running_ = false;
}

void CSmpTaskMng::Halt(unsigned workers, int priority)
{
    if (!workers)
        return;
    CSemaphore done;
    std::vector<SmpTask> halts(workers);
    for (SmpTask& t : halts) {
        t.Set(priority, TskHalt);
        t.sema = &done;
    }
    PutPriority(halts.data(), workers);
    done.SemaWaitAll(workers);
}

void CSmpTaskMng::ModuleStopWait()
{
    ModuleStopEvent();
    if (!halted_) {
        // Everything queued while the service ran is ahead of the halts, so it still runs.
        if (!crit_.empty())
            LogPrint(3, LogTimer(), "SMPU", "Close %u Critical threads...", CriticalWorkers());
        Halt(CriticalWorkers(), 3);
        if (!norm_.empty())
            LogPrint(3, LogTimer(), "SMPU", "Close %u Normal threads...", NormalWorkers());
        Halt(NormalWorkers(), 1);
        if (!comm_.empty())
            LogPrint(3, LogTimer(), "SMPU", "Close %u Common threads...", CommonWorkers());
        Halt(CommonWorkers(), 0);
        for (CpuTaskProcessor* w : crit_)
            w->TskClose(INFINITE);
        for (CpuTaskProcessor* w : norm_)
            w->TskClose(INFINITE);
        for (CommTaskProcessor* w : comm_)
            w->TskClose(INFINITE);
        halted_ = true;
    }
    if (!disabled_)
        LogPrint(3, LogTimer(), "SMPU", "Service stopped");
}

void CSmpTaskMng::ModuleDestroy()
{
    if (!halted_ && (!crit_.empty() || !norm_.empty() || !comm_.empty()))
        ModuleStopWait();
    for (CpuTaskProcessor* w : crit_)
        delete w;
    for (CpuTaskProcessor* w : norm_)
        delete w;
    for (CommTaskProcessor* w : comm_)
        delete w;
    crit_.clear();
    norm_.clear();
    comm_.clear();
    halted_ = false;
    disabled_ = false;
}

void CSmpTaskMng::PutPriority(SmpTask* tasks, unsigned count)
{
    PosixLock lock(&mx_.mx);
    for (unsigned i = 0; i < count; ++i) {
        SmpTask& t = tasks[i];
        t.key = t.priority;
        if (t.priority <= 0)
            commQ_.Put(t);
        else if (t.priority >= 3 && !crit_.empty())
            critQ_.PutBackIndex(&t);
        else
            normQ_.PutBackIndex(&t);
    }
}

bool CSmpTaskMng::QueueByPriority(SmpTask* tasks, unsigned count)
{
    PosixLock lock(&mx_.mx);
    if (!running_)
        return false;
    PutPriority(tasks, count);
    return true;
}

bool CSmpTaskMng::QueueCommon(SmpTask* tasks, unsigned count)
{
    PosixLock lock(&mx_.mx);
    if (!running_)
        return false;
    for (unsigned i = 0; i < count; ++i)
        commQ_.Put(tasks[i]);
    return true;
}

int SMP_RunGroup(SmpTask* tasks, unsigned count)
{
    if (tasks && count && !SmpTaskMng.QueueByPriority(tasks, count))
        RunInline(tasks, count);
    return 0;
}

namespace {
// Queues the tasks with one shared semaphore on this stack and waits for all, or, while the
// service does not run, runs them inline; either way they come back without a semaphore.
template <class Inline>
void QueueAndWait(SmpTask* tasks, unsigned count, bool (CSmpTaskMng::*queue)(SmpTask*, unsigned), Inline runInline)
{
    if (!tasks || !count)
        return;
    CSemaphore done;
    SetSema(tasks, count, &done);
    bool queued = (SmpTaskMng.*queue)(tasks, count);
    if (queued)
        done.SemaWaitAll(count);
    SetSema(tasks, count, nullptr);
    if (!queued)
        runInline(tasks, count);
}
}  // namespace

int SMP_RunGroupAndWait(SmpTask* tasks, unsigned count)
{
    QueueAndWait(tasks, count, &CSmpTaskMng::QueueByPriority, RunInline);
    return 0;
}

int SMP_PutLastAndWait(SmpTask* tasks, unsigned count)
{
    QueueAndWait(tasks, count, &CSmpTaskMng::QueueCommon, [](SmpTask* t, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            t[i].Execute();
    });
    return 0;
}

unsigned SMP_WaitAll(SmpTask* tasks, unsigned count)
{
    for (unsigned i = 0; tasks && i < count; ++i)
        if (tasks[i].sema)
            tasks[i].sema->SemaWait(-1);
    return count;
}

unsigned SMP_GetNum() { return SmpTaskMng.RunningNormal(); }
