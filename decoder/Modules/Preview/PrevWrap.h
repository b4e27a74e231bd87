// The preview module: its three previews, the event they share and the thread "Preview" that
// encodes and publishes what they sampled.
#pragma once
#include <atomic>

#include "Common/Modules.h"
#include "Common/System.h"
#include "Modules/Preview/Preview.h"

class SPrev;

class SPrevWrap final : public Modules::CModule {
public:
    static constexpr int kSlots = 4;

    SPrevWrap();
    ~SPrevWrap() override;

    const char* ModuleName() override { return "Preview"; }
    // 0 with all three kinds made, 1 with fewer, -1 without the event.
    int ModuleCreate(CProfSect* section, CCmdLine* line) override;
    int ModuleStart() override;
    void ModuleStopEvent() override;
    void ModuleStopWait() override;
    void ModuleClose() override;
    void ModuleDestroy() override;

    bool Enabled() const { return event_ != nullptr; }
    // The preview of a kind, null for an empty slot or a kind out of range.
    SPrev* Slot(int type) const { return type >= 0 && type < kSlots ? prev_[type] : nullptr; }

private:
    static uint32_t ThreadFunc(void* self);
    void Run();

    HANDLE thread_ = nullptr;
    std::atomic<uint32_t> threadId_{0};
    HANDLE event_ = nullptr;
    std::atomic<bool> stop_{false};
    bool started_ = false;
    SPrev* prev_[kSlots] = {};
};

extern SPrevWrap PrevWrap;
