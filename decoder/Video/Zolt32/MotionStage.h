// The two stages of a predicted frame that need only the motion block's position: decoding the
// motion records and preparing the reference pictures' spare lines. In the parallel form they run
// as two pool tasks while the slice's thread reads the sections after the motion block; otherwise
// on the calling thread at once. Every way out of the frame waits for them. Shared by both codec
// generations, which pass their own stage functions.
#pragma once
#include <cstdint>

#include "Services/Semaphore.h"
#include "Services/SmpTask.h"

namespace zolt3 {

class MotionStage {
public:
    MotionStage() = default;
    MotionStage(const MotionStage&) = delete;
    MotionStage& operator=(const MotionStage&) = delete;
    ~MotionStage() { Wait(); }

    // decode(slice, block, end) gives the bytes the motion block used; prepare(slice) its result.
    void Start(bool parallel, SmpFunc decode, SmpFunc prepare, const void* slice, const uint8_t* block,
               const uint8_t* end)
    {
        tasks_[0].Set(2, decode, reinterpret_cast<int64_t>(slice), reinterpret_cast<int64_t>(block),
                      reinterpret_cast<int64_t>(end));
        tasks_[1].Set(1, prepare, reinterpret_cast<int64_t>(slice));
        if (parallel) {
            tasks_[0].sema = tasks_[1].sema = &done_;
            SMP_RunGroup(tasks_, 2);
            running_ = true;
        } else {
            for (SmpTask& t : tasks_)
                t.Execute();
        }
    }
    // Bytes the motion decoding used, once both stages are done.
    int Used()
    {
        Wait();
        return tasks_[0].result;
    }

private:
    void Wait()
    {
        if (running_)
            SMP_WaitAll(tasks_, 2);
        running_ = false;
    }

    SmpTask tasks_[2];
    CSemaphore done_;
    bool running_ = false;
};

}  // namespace zolt3
