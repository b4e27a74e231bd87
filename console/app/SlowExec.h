// A job run on a worker thread after a delay: the console's exit uses it for its closing line and
// for a delayed stop of the service. The console runs no shell; a job is code of its own.
#pragma once
#include <functional>
#include <memory>
#include <thread>

class SlowExec {
public:
    SlowExec(unsigned long delay_ms, std::function<int()> job);
    ~SlowExec();  // waits for the worker
    SlowExec(const SlowExec&) = delete;
    SlowExec& operator=(const SlowExec&) = delete;

    void Wait();
    int Result() const { return result_; }  // the job's result once waited for

private:
    void Entry();

    unsigned long delay_;
    std::function<int()> job_;
    int result_ = -1;
    std::thread thread_;
};

// Starts the job after delay_ms. Mode 0 runs it detached (nothing is returned); mode 1 returns the
// running worker; mode 2 waits on the calling thread until it has finished, then returns it. Other
// modes act as 0. An empty job runs nothing and returns null.
std::unique_ptr<SlowExec> _slowExec(std::function<int()> job, unsigned long delay_ms, int mode);
