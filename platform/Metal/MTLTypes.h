// Our stand-in for the GPU compute interface the LUT engine is written against: objects counted by
// reference, sizes, status and error codes. The "GPU" is this machine's processor (MTLKernel.h).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// Every object starts with one reference, held by whoever made it (new..., MTLCreate...); the last
// release deletes it.
class MTLObject {
public:
    MTLObject(const MTLObject&) = delete;
    MTLObject& operator=(const MTLObject&) = delete;

    MTLObject* retain()
    {
        refs_.fetch_add(1, std::memory_order_relaxed);
        return this;
    }
    void release()
    {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

protected:
    MTLObject() = default;
    virtual ~MTLObject() = default;

private:
    std::atomic<int> refs_{1};
};

struct MTLSize {
    size_t width = 0, height = 0, depth = 0;
};
inline MTLSize MTLSizeMake(size_t width, size_t height, size_t depth) { return MTLSize{width, height, depth}; }

enum MTLResourceOptions : uint32_t {
    MTLResourceStorageModeShared = 0,
    MTLResourceStorageModeManaged = 1u << 4,
};

enum MTLDataType : uint32_t {
    MTLDataTypeUInt = 33,
    MTLDataTypeBool = 53,
};

enum MTLCommandBufferStatus : int {
    MTLCommandBufferStatusNotEnqueued = 0,
    MTLCommandBufferStatusEnqueued = 1,
    MTLCommandBufferStatusCommitted = 2,
    MTLCommandBufferStatusScheduled = 3,
    MTLCommandBufferStatusCompleted = 4,
    MTLCommandBufferStatusError = 5,
};

enum MTLCommandBufferError : int {
    MTLCommandBufferErrorNone = 0,
    MTLCommandBufferErrorInternal = 1,
    MTLCommandBufferErrorTimeout = 2,
    MTLCommandBufferErrorPageFault = 3,
    MTLCommandBufferErrorNotPermitted = 7,
    MTLCommandBufferErrorOutOfMemory = 8,
    MTLCommandBufferErrorInvalidResource = 9,
};

// An error as the calls report it: a code and a text for logs.
struct NSError {
    long code = 0;
    char description[160] = "";

    const char* localizedDescription() const { return description; }
    void Set(long errorCode, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
};
