// The "SystemTimer" service: thread "Timer" pulses SystemTimerEvent every millisecond, so that
// polling threads wait on it with a 1 ms time-out instead of sleeping. In receive-only and test
// modes the event exists but is never pulsed.
#pragma once
#include <atomic>
#include <cstdint>

#include "Common/Modules.h"
#include "Common/System.h"

// The beats of the timer thread, in nanoseconds of a monotonic clock: absolute deadlines one period
// apart, so that the mean period holds however late a pulse or a wake-up comes; a thread that
// wakes more than one period late drops the beats it missed instead of pulsing them back to back.
class CBeatSchedule {
public:
    CBeatSchedule(uint64_t start, uint64_t period) : next_(start), period_(period) {}
    // After a pulse at now: the time of the next pulse.
    uint64_t Next(uint64_t now)
    {
        next_ += period_;
        if (now > next_ + period_)
            next_ = now + period_;
        return next_;
    }

private:
    uint64_t next_;
    uint64_t period_;
};

class CSysTimer : public Modules::CModule {
public:
    CSysTimer();

    const char* ModuleName() override { return "SystemTimer"; }
    int ModuleCreate(CProfSect* section, CCmdLine* line) override;
    int ModuleStart() override;
    void ModuleStopEvent() override;
    void ModuleStopWait() override;
    void ModuleClose() override;
    void ModuleDestroy() override;

    bool Disabled() const { return disabled_; }
    bool Running() const { return thread_ != nullptr; }
    // Pulses given since the service was created.
    uint64_t Pulses() const { return pulses_; }

private:
    static uint32_t Body(void* self);
    uint32_t Run();

    HANDLE thread_ = nullptr;
    std::atomic<bool> stop_{false};
    bool disabled_ = false;
    std::atomic<uint64_t> pulses_{0};
};

extern CSysTimer SysTimer;
