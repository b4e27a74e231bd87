/*
 * Records compute work into command buffers and runs it on one thread per queue. The encoder turns
 * its current bindings into a Dispatch for each dispatch call; commit hands the buffer to the
 * MTLQueueWorker, whose thread calls Execute, which splits each dispatch into bands of rows and
 * ends in Finish. References hold this together: a buffer keeps its queue and resources, and the
 * worker keeps the buffer until it has run. Handlers and bindings are plain members without a
 * lock, so they must be set before commit.
 */
#include "Metal/MTLCommandQueue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <thread>

#include "Metal/MTLKernel.h"

namespace {

// Not owned: the runner must stay alive while a queue may still execute. Null means that
// dispatches run on the queue's thread alone.
std::atomic<const MTLDispatchRunner*> gRunner{nullptr};
// Zero means no failure is asked for; the next buffer to execute takes the code and resets it.
std::atomic<int> gFailNext{0};

}  // namespace

void MTLSetDispatchRunner(const MTLDispatchRunner* runner) { gRunner.store(runner, std::memory_order_release); }

void MTLTestFailNextCommandBuffer(MTLCommandBufferError code) { gFailNext.store(code, std::memory_order_release); }

// ---- the queue's thread ----

struct MTLQueueWorker {
    // Guards pending and closing, and the start of the thread.
    std::mutex mx;
    std::condition_variable wake;
    std::deque<MTLCommandBuffer*> pending;  // each holds a reference for the worker
    bool closing = false;
    std::thread thread;

    // The thread holds its own shared_ptr to the worker, so the mutex and the list outlive a queue
    // that is destroyed while this loop runs.
    static void Run(std::shared_ptr<MTLQueueWorker> self)
    {
        std::unique_lock<std::mutex> hold(self->mx);
        for (;;) {
            if (self->pending.empty()) {
                // Looked at only when nothing is pending, so work already handed over runs before
                // the thread ends.
                if (self->closing)
                    return;
                self->wake.wait(hold);
                continue;
            }
            MTLCommandBuffer* next = self->pending.front();
            self->pending.pop_front();
            // Unlocked while the buffer runs, so that other threads, and completion handlers on
            // this one, can commit more work without blocking on mx.
            hold.unlock();
            next->Execute();
            next->release();  // may end the queue itself, which then lets this thread go
            hold.lock();
        }
    }

    void Put(MTLCommandBuffer* buffer, const std::shared_ptr<MTLQueueWorker>& self)
    {
        std::lock_guard<std::mutex> hold(mx);
        pending.push_back(buffer);
        // The thread starts with the first commit, so a queue never used has none. It needs mx
        // first and so cannot reach a buffer before the thread member is assigned.
        if (!thread.joinable())
            thread = std::thread(Run, self);
        wake.notify_one();
    }
};

MTLCommandQueue::MTLCommandQueue() : worker_(std::make_shared<MTLQueueWorker>()) {}

// Buffers hold a reference to their queue, so this runs only once they are gone. If the worker
// dropped the last one, this is the worker's own thread, which cannot join itself; it is detached
// and leaves Run when it sees closing.
MTLCommandQueue::~MTLCommandQueue()
{
    {
        std::lock_guard<std::mutex> hold(worker_->mx);
        worker_->closing = true;
        worker_->wake.notify_one();
    }
    if (!worker_->thread.joinable())
        return;
    // Released by the last command buffer on the worker itself: the worker ends on its own.
    if (worker_->thread.get_id() == std::this_thread::get_id())
        worker_->thread.detach();
    else
        worker_->thread.join();
}

MTLCommandBuffer* MTLCommandQueue::commandBuffer() { return new (std::nothrow) MTLCommandBuffer(this); }

// ---- encoding ----

struct MTLCommandBuffer::Dispatch {
    MTLKernelFunction kernel = nullptr;
    MTLKernelArgs args;
    // Copies of the setBytes data. args.data points into these vectors, so a Dispatch stays where
    // it was allocated and is passed around by pointer.
    std::vector<uint8_t> bytes[MTLKernelArgs::kSlots];
    const char* invalid = nullptr;  // why it cannot run
};

MTLCommandBuffer::MTLCommandBuffer(MTLCommandQueue* queue) : queue_(queue) { queue_->retain(); }

// The queue goes last, as this release may destroy it.
MTLCommandBuffer::~MTLCommandBuffer()
{
    delete encoder_;
    for (Dispatch* d : dispatches_)
        delete d;
    for (MTLObject* o : kept_)
        o->release();
    queue_->release();
}

void MTLCommandBuffer::setLabel(const char* label) { snprintf(label_, sizeof label_, "%s", label ? label : ""); }

// Setting an object twice retains it twice; the destructor releases once per entry, so the counts
// match.
void MTLCommandBuffer::Keep(MTLObject* object) { kept_.push_back(object->retain()); }

// One encoder object serves all passes of the buffer. It is cleared at each start, so neither
// pipeline nor bindings carry over from the pass before.
MTLComputeCommandEncoder* MTLCommandBuffer::computeCommandEncoder()
{
    if (encoding_ || status() != MTLCommandBufferStatusNotEnqueued)
        return nullptr;
    if (!encoder_) {
        encoder_ = new (std::nothrow) MTLComputeCommandEncoder(this);
        if (!encoder_)
            return nullptr;
    }
    encoder_->Clear();
    encoding_ = true;
    return encoder_;
}

void MTLComputeCommandEncoder::Clear()
{
    state_ = nullptr;
    for (Binding& b : slot_)
        b = Binding();
}

void MTLComputeCommandEncoder::setComputePipelineState(MTLComputePipelineState* state)
{
    if (state)
        owner_->Keep(state);
    state_ = state;
}

// The offset is checked at dispatch, not here. A null buffer empties the slot, and an index of 31
// or more is ignored.
void MTLComputeCommandEncoder::setBuffer(MTLBuffer* buffer, size_t offset, size_t index)
{
    if (index >= kSlots)
        return;
    if (buffer)
        owner_->Keep(buffer);
    slot_[index] = Binding();
    slot_[index].buffer = buffer;
    slot_[index].offset = offset;
}

void MTLComputeCommandEncoder::setBytes(const void* bytes, size_t length, size_t index)
{
    if (index >= kSlots)
        return;
    slot_[index] = Binding();
    slot_[index].isBytes = true;
    // For bytes, a nonzero offset is the failure mark that dispatchThreadgroups looks for: 5000
    // bytes give offset 5000, and a null pointer with length 0 gives 1.
    if (bytes && length <= kMaxBytes)
        slot_[index].bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    else
        slot_[index].offset = length ? length : 1;  // marks bytes that could not be taken
}

// Takes a snapshot of the bindings, so later set calls affect only later dispatches. A bad binding
// does not stop encoding; its reason is stored and fails the buffer at execution. With several
// problems the last one found is reported.
void MTLComputeCommandEncoder::dispatchThreadgroups(MTLSize threadgroups, MTLSize threadsPerThreadgroup)
{
    MTLCommandBuffer::Dispatch* d = new (std::nothrow) MTLCommandBuffer::Dispatch;
    if (!d) {
        owner_->Finish(MTLCommandBufferErrorOutOfMemory, "no memory for a dispatch");
        return;
    }
    d->args.threadgroups = threadgroups;
    d->args.threadsPerThreadgroup = threadsPerThreadgroup;
    if (!state_)
        d->invalid = "no pipeline state set";
    else
        d->kernel = state_->Kernel();
    // 32 x 32 x 1 = 1024 still passes, 33 x 32 x 1 = 1056 does not.
    if (threadsPerThreadgroup.width * threadsPerThreadgroup.height * threadsPerThreadgroup.depth > 1024)
        d->invalid = "threadgroup too large";
    for (size_t i = 0; i < kSlots; ++i) {
        const Binding& b = slot_[i];
        if (b.isBytes) {
            if (b.offset) {
                d->invalid = "bytes too long for setBytes";
                continue;
            }
            // Copied first, then pointed to: the encoder's slot may be overwritten before the
            // dispatch runs.
            d->bytes[i] = b.bytes;
            d->args.data[i] = d->bytes[i].data();
            d->args.length[i] = d->bytes[i].size();
        } else if (b.buffer) {
            // An offset equal to the length is accepted and leaves 0 bytes; offset 256 in a buffer
            // of 1024 leaves 768.
            if (b.offset > b.buffer->length()) {
                d->invalid = "buffer offset beyond its length";
                continue;
            }
            d->args.data[i] = static_cast<uint8_t*>(b.buffer->contents()) + b.offset;
            d->args.length[i] = b.buffer->length() - b.offset;
        }
    }
    owner_->dispatches_.push_back(d);
}

void MTLComputeCommandEncoder::endEncoding() { owner_->encoding_ = false; }

// ---- execution ----

void MTLCommandBuffer::addCompletedHandler(Handler handler)
{
    if (handler && status() == MTLCommandBufferStatusNotEnqueued)
        handlers_.push_back(std::move(handler));
}

void MTLCommandBuffer::commit()
{
    if (status() != MTLCommandBufferStatusNotEnqueued)
        return;
    encoding_ = false;
    // Set before Put, since the worker may start at once and its later states must not be
    // overwritten by this one.
    status_.store(MTLCommandBufferStatusCommitted, std::memory_order_release);
    // The worker's reference, released in Run after Execute; the caller may release its own right
    // after commit.
    retain();
    queue_->worker_->Put(this, queue_->worker_);
}

// Must not be called from a handler of the same buffer: finished_ is set only after the handlers
// return.
void MTLCommandBuffer::waitUntilCompleted()
{
    if (status() == MTLCommandBufferStatusNotEnqueued)
        return;  // never committed: nothing will complete it
    std::unique_lock<std::mutex> hold(doneMx_);
    done_.wait(hold, [this] { return finished_; });
}

namespace {

// Shared by the bands of one dispatch. It lives on Execute's stack, so a runner must have finished
// all bands when run returns.
struct BandWork {
    MTLKernelFunction kernel;
    const MTLKernelArgs* args;
    size_t rows;
    int bands;
    std::atomic<int> error{0};
};

void RunBand(void* context, int band)
{
    BandWork& w = *static_cast<BandWork*>(context);
    // Bands of whole row pairs, so that kernels working on two rows at a time see both.
    const size_t pairs = (w.rows + 1) / 2;
    // For 7 rows in 3 bands there are 4 pairs, giving rows 0-2, 2-4 and 4-7, ends excluded. The
    // last end is cut to the real row count.
    const size_t first = 2 * (pairs * size_t(band) / size_t(w.bands));
    const size_t end = std::min(w.rows, 2 * (pairs * size_t(band + 1) / size_t(w.bands)));
    if (first >= end)
        return;
    int e = w.kernel(*w.args, first, end);
    int none = 0;
    // Only the first nonzero result is kept; the other bands still run.
    if (e)
        w.error.compare_exchange_strong(none, e);
}

}  // namespace

void MTLCommandBuffer::Execute()
{
    status_.store(MTLCommandBufferStatusScheduled, std::memory_order_release);
    if (int code = gFailNext.exchange(0)) {
        Finish(code, "failed by the test hook");
        return;
    }
    if (encodeFailed_) {
        Finish(int(error_.code), error_.description);
        return;
    }
    for (Dispatch* d : dispatches_) {
        if (d->invalid) {
            Finish(MTLCommandBufferErrorInvalidResource, d->invalid);
            return;
        }
        const MTLSize& g = d->args.threadgroups;
        // Depth layers are laid end to end as rows: height 8 and depth 2 make 16 rows. A depth of
        // 0 counts as 1.
        const size_t rows = g.height * (g.depth ? g.depth : 1);
        if (!g.width || !rows)
            continue;
        BandWork work;
        work.kernel = d->kernel;
        work.args = &d->args;
        work.rows = rows;
        const MTLDispatchRunner* runner = gRunner.load(std::memory_order_acquire);
        const int width = runner ? runner->width() : 1;
        // At most two bands per unit of runner width, and never more than there are row pairs:
        // width 8 gives 16 bands for 1080 rows, but 3 for 5 rows.
        work.bands = int(std::max<size_t>(1, std::min<size_t>((rows + 1) / 2, size_t(std::max(width, 1)) * 2)));
        if (runner && work.bands > 1)
            runner->run(RunBand, &work, work.bands);
        else
            for (int b = 0; b < work.bands; ++b)
                RunBand(&work, b);
        // Ends the buffer: later dispatches do not run, while what earlier ones wrote stays.
        if (int e = work.error.load()) {
            Finish(e, "a kernel refused its bindings");
            return;
        }
    }
    Finish(0, nullptr);
}

void MTLCommandBuffer::Finish(int errorCode, const char* why)
{
    if (status() == MTLCommandBufferStatusNotEnqueued) {  // while encoding: fail at execution
        // The first encoding error wins.
        if (!encodeFailed_)
            error_.Set(errorCode, "%s", why ? why : "");
        encodeFailed_ = true;
        return;
    }
    if (errorCode) {
        // Written before the status is stored, so a thread that sees the error status through
        // error() also sees the text.
        error_.Set(errorCode, "%s", why ? why : "");
        status_.store(MTLCommandBufferStatusError, std::memory_order_release);
    } else {
        status_.store(MTLCommandBufferStatusCompleted, std::memory_order_release);
    }
    // The status is final by now, so handlers can read it. Waiters wake later, which means that a
    // thread polling status() may see the end before the handlers have run.
    for (Handler& h : handlers_)
        h(this);
    std::lock_guard<std::mutex> hold(doneMx_);
    finished_ = true;
    done_.notify_all();
}
