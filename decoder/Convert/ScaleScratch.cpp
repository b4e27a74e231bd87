/*
 * Keeps one growing buffer per use in thread-local storage, so scalers on different threads need
 * no lock. A line stays valid until the same thread asks for a larger one of that use, and its
 * contents are not carried over.
 */
#include "Convert/ScaleScratch.h"

#include "Common/LogLimiter.h"
#include "Common/SysMemory.h"

namespace {

constexpr size_t kAlign = 64;

struct ScratchSet {
    void* line[size_t(ScaleScratchUse::Count)] = {};
    size_t size[size_t(ScaleScratchUse::Count)] = {};

    ScratchSet() = default;
    ScratchSet(const ScratchSet&) = delete;
    ScratchSet& operator=(const ScratchSet&) = delete;
    ~ScratchSet()
    {
        for (void* p : line)
            AlignedFree(p);
    }
};

}  // namespace

void* ScaleScratch(ScaleScratchUse use, size_t bytes)
{
    thread_local ScratchSet set;
    const size_t i = size_t(use);
    if (i >= size_t(ScaleScratchUse::Count))
        return nullptr;
    if (set.size[i] >= bytes && set.line[i])
        return set.line[i];
    // For 100 bytes this gives 192: 128 usable and 64 spare. If the sum wraps round, want is not
    // above bytes and the request fails.
    const size_t want = (bytes + 2 * kAlign - 1) / kAlign * kAlign;  // the spare 64 bytes included
    void* p = want > bytes ? AlignedAlloc(want, kAlign) : nullptr;
    if (!p) {
        LOG_LIMITED(5, "SCAL", "No memory for a scaler line of %zu bytes: the line is not scaled", bytes);
        return nullptr;
    }
    // The old line goes only once the new one exists, so a failed request leaves it usable.
    AlignedFree(set.line[i]);
    set.line[i] = p;
    set.size[i] = want - kAlign;
    return p;
}
