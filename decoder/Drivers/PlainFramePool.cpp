/*
 * Fills and empties a fixed array of owned frames, where null marks an empty slot, so either call
 * can be repeated.
 */
#include "Drivers/PlainFramePool.h"

#include <new>

int PlainPoolAlloc(OutputFramePool& pool, int count, const VideoFmt& fmt)
{
    constexpr int kSlots = CVideoOutputComponent::kPoolSlots;
    for (int i = 0; i < count && i < kSlots; ++i) {
        if (pool[i])
            continue;
        pool[i] = new (std::nothrow) VideoOutFrame;
        // Slots 0 to i - 1 are filled here, so i is the usable count.
        if (!pool[i])
            return i;
        for (VideoComplete& view : pool[i]->view)
            view.Fmt() = fmt;
    }
    return count < kSlots ? count : kSlots;
}

void PlainPoolRelease(OutputFramePool& pool)
{
    for (VideoOutFrame*& frame : pool) {
        delete frame;
        frame = nullptr;
    }
}
