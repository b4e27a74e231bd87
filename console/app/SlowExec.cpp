/*
 * Runs a callable on a thread of its own after an optional sleep. A SlowExec keeps the result and
 * joins in its destructor; a detached job's result is dropped.
 */
#include "SlowExec.h"

#include <chrono>
#include <cstdio>

namespace {

int RunJob(unsigned long delay_ms, const std::function<int()>& job)
{
    if (delay_ms) {
        fprintf(stderr, "##wait for %lu ms before exec\n", delay_ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    }
    return job();
}

}  // namespace

// The thread starts while the object is still being built, so thread_ has to stay the last member:
// delay_, job_ and result_ are then ready before Entry uses them.
SlowExec::SlowExec(unsigned long delay_ms, std::function<int()> job)
    : delay_(delay_ms), job_(std::move(job)), thread_([this] { Entry(); })
{
}

SlowExec::~SlowExec()
{
    Wait();
}

void SlowExec::Wait()
{
    if (thread_.joinable())
        thread_.join();
}

void SlowExec::Entry()
{
    result_ = RunJob(delay_, job_);
}

std::unique_ptr<SlowExec> _slowExec(std::function<int()> job, unsigned long delay_ms, int mode)
{
    if (!job)
        return nullptr;
    if (mode != 1 && mode != 2) {
        std::thread(RunJob, delay_ms, std::move(job)).detach();
        return nullptr;
    }
    auto worker = std::make_unique<SlowExec>(delay_ms, std::move(job));
    if (mode == 2)
        worker->Wait();
    return worker;
}
