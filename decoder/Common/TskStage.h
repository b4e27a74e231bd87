// A worker thread that runs in cycles: it sleeps on its stage event until the owner starts a cycle,
// runs TskPrev, TskFoo (repeatedly) and TskPost, then ends or, with repeat on, waits again.
// Owners that override the steps must TskClose(-1) in their own destructor: the base destructor
// runs after the overrides are gone.
#pragma once
#include <atomic>
#include <cstddef>

#include "Common/System.h"

class CTskStage {
public:
    CTskStage();
    CTskStage(const CTskStage&) = delete;
    CTskStage& operator=(const CTskStage&) = delete;

    virtual int TskPrev();              // first step of a cycle; non-zero skips the work steps
    virtual int TskFoo();               // work step; non-zero ends the cycle
    virtual int TskPost(int result);    // last step; its value is kept as the thread's result
    virtual ~CTskStage();

    // -1 when already created. Otherwise creates the idle thread (name null: "TskSrv") and returns
    // 0; 1 only when the thread could not be created. A priority above 0 is asked for (FIFO when
    // rtFlag, else round-robin); a refused priority is logged and kept in PriorityRefused(), it
    // does not make the stage look uncreated.
    int CreateTsk(int rtFlag, int priority, int repeat, size_t stackSize, const char* name);
    // Starts a cycle when the stage is created and idle.
    void TskRun();
    // Ends the current cycle at its next check.
    void TskStop();
    // Stops the thread and waits for it at most ms (INFINITE: forever). 0 when it has ended and the
    // handle is closed; non-zero when it still runs (the handle is kept for a later call).
    int TskClose(uint32_t ms);

    bool IsCreated() const { return TskCreated != 0; }
    bool IsBusy() const { return TskBusy != 0; }
    bool IsWaiting() const { return TskWaiting != 0; }
    int Result() const { return TskResult; }
    bool PriorityRefused() const { return TskPrioRefused; }

protected:
    HANDLE TskThread = nullptr;
    HANDLE TskEvent = nullptr;           // auto-reset
    std::atomic<int> TskCreated{0};      // the thread exists and has not ended
    std::atomic<int> TskBusy{0};         // a cycle is running
    std::atomic<int> TskWaiting{0};      // inside the timed wait of a cycle
    std::atomic<int> TskRepeat{0};       // after a cycle wait for the next start
    std::atomic<int> TskTimedWait{0};    // between work steps wait on the event instead of sleeping
    std::atomic<int> TskStopFlag{0};     // end the current cycle at the next check
    std::atomic<int> TskResult{0};       // last step result
    std::atomic<int> TskSleepMs{0};      // pause between work steps when timed wait is off
    std::atomic<int> TskWaitMs{-1};      // time-out of the timed wait, -1 forever
    std::atomic<bool> TskPrioRefused{false};

private:
    static uint32_t Body(void* self);
    uint32_t Run();
};
