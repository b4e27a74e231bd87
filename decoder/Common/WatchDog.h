// A watchdog thread "WDThread": calls its callback (or ends the process) when the deadline passes.
#pragma once
#include <atomic>
#include <cstdint>

#include "Common/System.h"

class CWatchDog {
public:
    typedef uint32_t (*Callback)(void* argument);
    static constexpr uint32_t kDormant = 0xFFFFFFFFu;

    CWatchDog(uint32_t seconds, Callback callback = nullptr, void* argument = nullptr);
    ~CWatchDog();
    CWatchDog(const CWatchDog&) = delete;
    CWatchDog& operator=(const CWatchDog&) = delete;

    // A running watchdog only ever moves its deadline earlier; a dormant or expired one is re-armed.
    // Callable from several threads at once (the exit request may come from any of them).
    void Charge(uint32_t seconds);
    bool Running() const { return running_; }

private:
    static uint32_t Body(void* self);
    void Start();

    std::atomic<bool> running_{false};
    HANDLE event_ = nullptr;
    HANDLE thread_ = nullptr;
    std::atomic<double> deadline_{0};
    std::atomic<uint32_t> timeout_{0};
    Callback callback_;
    void* argument_;
    pthread_mutex_t chargeMx_;
};
