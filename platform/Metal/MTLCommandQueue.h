// Our stand-in for GPU command submission: a queue runs the command buffers committed to it one after
// another on a thread of its own, each dispatch spread over the processors (MTLKernel.h), and then
// calls the buffer's completion handlers on that thread.
#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Metal/MTLDevice.h"

class MTLCommandBuffer;
struct MTLQueueWorker;

class MTLCommandQueue : public MTLObject {
public:
    // A new command buffer, owned by the caller; it keeps the queue alive.
    MTLCommandBuffer* commandBuffer();

private:
    friend class MTLDevice;
    friend class MTLCommandBuffer;
    MTLCommandQueue();
    ~MTLCommandQueue() override;

    std::shared_ptr<MTLQueueWorker> worker_;
};

// Records the compute work of one pass until endEncoding. Buffers set are kept alive by the command
// buffer; bytes set are copied at once (at most 4 KiB each).
class MTLComputeCommandEncoder {
public:
    static constexpr size_t kSlots = 31;
    static constexpr size_t kMaxBytes = 4096;

    void setComputePipelineState(MTLComputePipelineState* state);
    void setBuffer(MTLBuffer* buffer, size_t offset, size_t index);
    void setBytes(const void* bytes, size_t length, size_t index);
    void dispatchThreadgroups(MTLSize threadgroups, MTLSize threadsPerThreadgroup);
    void endEncoding();

private:
    friend class MTLCommandBuffer;
    explicit MTLComputeCommandEncoder(MTLCommandBuffer* owner) : owner_(owner) {}
    void Clear();

    struct Binding {
        MTLBuffer* buffer = nullptr;  // not retained here: the command buffer holds it
        size_t offset = 0;
        std::vector<uint8_t> bytes;
        bool isBytes = false;
    };
    MTLCommandBuffer* owner_;
    MTLComputePipelineState* state_ = nullptr;
    Binding slot_[kSlots];
};

class MTLCommandBuffer : public MTLObject {
public:
    typedef std::function<void(MTLCommandBuffer*)> Handler;

    void setLabel(const char* label);
    const char* label() const { return label_; }

    // The encoder of the next pass; null while one is open or after commit. Owned by this buffer.
    MTLComputeCommandEncoder* computeCommandEncoder();
    // Runs on the queue's thread when the buffer completed (or failed), before waiters wake.
    void addCompletedHandler(Handler handler);
    // Hands the buffer to its queue; nothing may be encoded afterwards.
    void commit();
    void waitUntilCompleted();

    MTLCommandBufferStatus status() const { return status_.load(std::memory_order_acquire); }
    // The error once the status is MTLCommandBufferStatusError, else null.
    const NSError* error() const { return status() == MTLCommandBufferStatusError ? &error_ : nullptr; }

private:
    friend class MTLCommandQueue;
    friend class MTLComputeCommandEncoder;
    friend struct MTLQueueWorker;
    explicit MTLCommandBuffer(MTLCommandQueue* queue);
    ~MTLCommandBuffer() override;

    struct Dispatch;
    void Execute();
    void Finish(int errorCode, const char* why);
    void Keep(MTLObject* object);

    MTLCommandQueue* queue_;
    char label_[64] = "";
    MTLComputeCommandEncoder* encoder_ = nullptr;
    bool encoding_ = false;
    std::vector<Dispatch*> dispatches_;
    std::vector<MTLObject*> kept_;  // retained until the buffer goes
    std::vector<Handler> handlers_;
    std::atomic<MTLCommandBufferStatus> status_{MTLCommandBufferStatusNotEnqueued};
    NSError error_;
    bool encodeFailed_ = false;  // the error is known, the buffer fails when it runs
    bool finished_ = false;      // handlers have run
    std::mutex doneMx_;
    std::condition_variable done_;
};
