// The compute device stand-in: its setting, no-copy buffers, kernels of the default library, command
// buffers run in order on the queue's thread with their completion, dispatches spread in bands, and
// the refusals that keep a kernel inside its bindings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Metal/Metal.h"

namespace {

// Kernel "TEST_ADD": out[y][x] = in[y][x] + constant 0 for every thread of the grid; the rows of
// every band it ran are recorded. Constant 0 of 99 has no code.
struct Seen {
    // Guards both containers below, since bands of one dispatch may record themselves from several
    // threads at once.
    std::mutex mx;
    // Each pair is a half-open row range: (0, 2) stands for rows 0 and 1.
    std::vector<std::pair<size_t, size_t>> bands;
    std::set<std::thread::id> threads;
};
Seen gSeen;

// The addend is a template argument because Specialize hands out a plain function pointer, which
// cannot carry a value with it.
template <uint32_t Add>
int AddKernel(const MTLKernelArgs& a, size_t first, size_t end)
{
    {
        // The lock covers the recording only. The byte loop below runs outside it, so bands can
        // work at the same time, each writing its own rows.
        std::lock_guard<std::mutex> hold(gSeen.mx);
        gSeen.bands.emplace_back(first, end);
        gSeen.threads.insert(std::this_thread::get_id());
    }
    // Bytes per row, one for each thread: 8 groups of 8 threads give 64.
    const size_t width = a.threadgroups.width * a.threadsPerThreadgroup.width;
    // Both buffers must reach the end of this band, not just its first row. With a width of 64, a
    // band ending at row 4 needs 256 bytes, so a 64-byte output is refused before anything is
    // written.
    if (!a.data[0] || !a.data[1] || a.length[0] < end * width || a.length[1] < end * width)
        return MTLCommandBufferErrorPageFault;
    for (size_t y = first; y < end; ++y)
        for (size_t x = 0; x < width; ++x)
            a.data[1][y * width + x] = uint8_t(a.data[0][y * width + x] + Add);
    // Zero means success; a nonzero result becomes the error code of the command buffer.
    return 0;
}

MTLKernelFunction Specialize(const MTLFunctionConstantValues& v)
{
    // Null, whether for a missing constant or for a value without code, makes the pipeline
    // creation fail, which the test with constant 99 relies on.
    uint32_t add = 0;
    if (!v.GetUInt(0, &add))
        return nullptr;
    return add == 1 ? AddKernel<1> : add == 2 ? AddKernel<2> : nullptr;
}

// Registers the kernel and keeps a device, a queue and the add-one pipeline for one test. Tests
// release the buffers and command buffers they get through it themselves.
struct Rig {
    MTLDevice* device = nullptr;
    MTLCommandQueue* queue = nullptr;
    MTLComputePipelineState* add1 = nullptr;

    Rig()
    {
        MTLLibraryAddKernel("TEST_ADD", Specialize);
        device = MTLCreateSystemDefaultDevice();
        queue = device->newCommandQueue();
        add1 = Pipeline(1, nullptr);
    }
    ~Rig()
    {
        // The pipeline may be null when its creation failed; the queue and the device are released
        // without a check, so the constructor must have got both.
        if (add1)
            add1->release();
        queue->release();
        device->release();
    }
    // Gives the caller a pipeline to release, or null with the reason in error when that is given.
    // The function, the constants and the library are released here, so the pipeline has to live
    // on without them.
    MTLComputePipelineState* Pipeline(uint32_t add, NSError* error)
    {
        MTLLibrary* lib = device->newDefaultLibrary();
        MTLFunctionConstantValues* values = new MTLFunctionConstantValues;
        // The type and index must match what Specialize asks for, an unsigned integer at index 0.
        values->setConstantValue(&add, MTLDataTypeUInt, 0);
        MTLFunction* f = lib->newFunctionWithName("TEST_ADD", values, error);
        MTLComputePipelineState* state = f ? device->newComputePipelineStateWithFunction(f, error) : nullptr;
        if (f)
            f->release();
        values->release();
        lib->release();
        return state;
    }
    // One pass of add1 over rows x width bytes from in to out.
    MTLCommandBuffer* Pass(MTLBuffer* in, MTLBuffer* out, size_t width, size_t rows)
    {
        // The command buffer is returned encoded but not committed, which leaves the caller time
        // to add a handler. The caller commits and releases it.
        MTLCommandBuffer* cmd = queue->commandBuffer();
        MTLComputeCommandEncoder* enc = cmd->computeCommandEncoder();
        enc->setComputePipelineState(add1);
        enc->setBuffer(in, 0, 0);
        enc->setBuffer(out, 0, 1);
        // Groups are 8 threads wide and one row high, so the width has to be a multiple of 8: a
        // width of 20 would give 2 groups and cover only 16 bytes of each row.
        enc->dispatchThreadgroups(MTLSizeMake(width / 8, rows, 1), MTLSizeMake(8, 1, 1));
        enc->endEncoding();
        return cmd;
    }
};

// Run before each dispatch whose bands are counted, as the record is shared by all tests here and
// earlier passes would count as double coverage.
void ResetSeen()
{
    std::lock_guard<std::mutex> hold(gSeen.mx);
    gSeen.bands.clear();
    gSeen.threads.clear();
}

TEST(MetalStandIn, TheDeviceSettingTakesTheDeviceAway)
{
    setenv("ORVEL_METAL_DEVICE", "off", 1);
    EXPECT_EQ(MTLCreateSystemDefaultDevice(), nullptr);
    unsetenv("ORVEL_METAL_DEVICE");
    MTLDevice* device = MTLCreateSystemDefaultDevice();
    ASSERT_NE(device, nullptr);
    device->release();
}

TEST(MetalStandIn, NoCopyBuffersCoverWholePagesOnly)
{
    Rig rig;
    const size_t page = MTLPageSize();
    // Four aligned pages leave room for the accepted cases at p and p + page. The others break one
    // condition each: p + 16 the address, page + 1 and 0 the length, and the last has no memory.
    void* mem = aligned_alloc(page, 4 * page);
    uint8_t* p = static_cast<uint8_t*>(mem);
    struct Case {
        void* at;
        size_t length;
        bool made;
    } const cases[] = {
        {p, 2 * page, true}, {p + page, page, true}, {p + 16, page, false},
        {p, page + 1, false}, {p, 0, false},         {nullptr, page, false},
    };
    for (const Case& c : cases) {
        MTLBuffer* b = rig.device->newBufferWithBytesNoCopy(c.at, c.length, MTLResourceStorageModeShared);
        EXPECT_EQ(b != nullptr, c.made) << (static_cast<uint8_t*>(c.at) - p) << " + " << c.length;
        if (b) {
            EXPECT_EQ(b->contents(), c.at);
            b->release();  // never frees the caller's memory
        }
    }
    free(mem);
    // The device's own memory starts on a page too, while length() still reports the 100 bytes
    // asked for.
    MTLBuffer* made = rig.device->newBufferWithLength(100, MTLResourceStorageModeManaged);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(made->contents()) % page, 0u);
    EXPECT_EQ(made->length(), 100u);
    made->release();
    EXPECT_EQ(rig.device->newBufferWithLength(rig.device->maxBufferLength() + 1, MTLResourceStorageModeShared), nullptr);
}

TEST(MetalStandIn, TheLibraryHoldsWhatWasRegisteredAndNotHidden)
{
    Rig rig;
    NSError error;
    EXPECT_EQ(rig.Pipeline(99, &error), nullptr);  // constants that select no code
    EXPECT_STRNE(error.localizedDescription(), "");
    // Hiding outlasts this rig, so it is undone below before the next lookup; otherwise later
    // tests could not build their pipelines.
    MTLTestHideKernel("TEST_ADD", true);
    EXPECT_EQ(rig.Pipeline(1, &error), nullptr);
    EXPECT_STREQ(error.localizedDescription(), "Function TEST_ADD was not found in the library");
    MTLTestHideKernel("TEST_ADD", false);
    MTLComputePipelineState* back = rig.Pipeline(2, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->threadExecutionWidth(), 32u);
    back->release();
}

TEST(MetalStandIn, BuffersRunInOrderAndCompleteOnTheQueueThread)
{
    Rig rig;
    ASSERT_NE(rig.add1, nullptr);
    const size_t width = 64, rows = 9;
    MTLBuffer* a = rig.device->newBufferWithLength(width * rows, MTLResourceStorageModeShared);
    MTLBuffer* b = rig.device->newBufferWithLength(width * rows, MTLResourceStorageModeShared);
    // The first pass writes 11 to b and the second writes 12 back to a.
    memset(a->contents(), 10, width * rows);
    // a -> b, then b -> a: only in order does a end at 12.
    MTLCommandBuffer* first = rig.Pass(a, b, width, rows);
    MTLCommandBuffer* second = rig.Pass(b, a, width, rows);
    std::thread::id handlerThread;
    int handlerStatus = -1;
    // The handler writes to locals by reference, which holds because the test waits for this
    // buffer before it leaves. It is added before the commit, while the buffer still accepts
    // handlers.
    second->addCompletedHandler([&](MTLCommandBuffer* done) {
        handlerThread = std::this_thread::get_id();
        handlerStatus = done->status();
    });
    first->commit();
    second->commit();
    a->release();  // the command buffers keep both alive
    b->release();
    // Waiting for the second buffer is enough for both, since the queue runs them in order.
    second->waitUntilCompleted();
    EXPECT_EQ(first->status(), MTLCommandBufferStatusCompleted);
    EXPECT_EQ(handlerStatus, MTLCommandBufferStatusCompleted);  // ran before the waiter woke
    EXPECT_NE(handlerThread, std::this_thread::get_id());
    EXPECT_EQ(second->error(), nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(a->contents())[width * rows - 1], 12);  // a lives while the buffers do
    MTLComputeCommandEncoder* late = second->computeCommandEncoder();
    EXPECT_EQ(late, nullptr);  // nothing is encoded after commit
    // The last read of a comes before these releases, because the command buffers hold the
    // remaining references to it.
    first->release();
    second->release();
}

TEST(MetalStandIn, DispatchesRunInBandsOfWholeRowPairs)
{
    // Static, so that the captureless lambdas below can reach it; only those convert to the plain
    // function pointers of the runner.
    static std::atomic<int> runs{0};
    // The first function gives the number of workers, the second runs the job once for each band
    // index. It must not return before all bands are done, hence the joins.
    static const MTLDispatchRunner threads = {
        [] { return 3; },
        [](MTLBandJob job, void* context, int bands) {
            runs++;
            std::vector<std::thread> pool;
            for (int i = 0; i < bands; ++i)
                pool.emplace_back(job, context, i);
            for (std::thread& t : pool)
                t.join();
        }};
    Rig rig;
    // The counts include a single row, less than a pair, and the odd 7 and 1081, whose last band
    // has to end on an odd row.
    for (size_t rows : {size_t(1), size_t(2), size_t(7), size_t(64), size_t(1081)}) {
        ResetSeen();
        MTLSetDispatchRunner(&threads);
        const size_t width = 16;
        MTLBuffer* a = rig.device->newBufferWithLength(width * rows, MTLResourceStorageModeShared);
        MTLBuffer* b = rig.device->newBufferWithLength(width * rows, MTLResourceStorageModeShared);
        MTLCommandBuffer* cmd = rig.Pass(a, b, width, rows);
        cmd->commit();
        cmd->waitUntilCompleted();
        // Taken away only after the wait, when no dispatch can still be using it.
        MTLSetDispatchRunner(nullptr);
        std::vector<int> cover(rows, 0);
        // Read without the lock: the command buffer has completed, so no kernel is adding to the
        // record.
        for (auto [first, end] : gSeen.bands) {
            EXPECT_EQ(first % 2, 0u) << rows;
            for (size_t y = first; y < end; ++y)
                cover[y]++;
        }
        // A count of 0 would be a gap between bands and 2 an overlap; exactly 1 shows the bands
        // split the grid.
        for (size_t y = 0; y < rows; ++y)
            EXPECT_EQ(cover[y], 1) << "row " << y << " of " << rows;
        // The input was never filled, so the expected 1 also depends on new buffers starting out
        // as zeros.
        EXPECT_EQ(static_cast<uint8_t*>(b->contents())[width * rows - 1], 1);
        // Smaller grids may run on a single thread, so more than one is demanded only from 64 rows
        // on.
        if (rows >= 64) {
            EXPECT_GT(gSeen.threads.size(), 1u);
        }
        cmd->release();
        a->release();
        b->release();
    }
    EXPECT_GT(runs.load(), 0);
}

TEST(MetalStandIn, RefusalsFailTheCommandBufferWithTheirCode)
{
    Rig rig;
    const size_t width = 64, rows = 4;
    MTLBuffer* a = rig.device->newBufferWithLength(width * rows, MTLResourceStorageModeShared);
    MTLBuffer* small = rig.device->newBufferWithLength(width, MTLResourceStorageModeShared);
    // Takes over the command buffer: commits it, waits, and returns its error code or 0. The code
    // is copied out before the release, as the error is read through the buffer.
    auto run = [&](MTLCommandBuffer* cmd) {
        cmd->commit();
        cmd->waitUntilCompleted();
        const int code = cmd->error() ? int(cmd->error()->code) : 0;
        EXPECT_EQ(cmd->status(), code ? MTLCommandBufferStatusError : MTLCommandBufferStatusCompleted);
        cmd->release();
        return code;
    };
    // The kernel refuses an output too small for the grid.
    EXPECT_EQ(run(rig.Pass(a, small, width, rows)), MTLCommandBufferErrorPageFault);
    // An offset past the buffer's end, and bytes beyond what setBytes takes.
    MTLCommandBuffer* cmd = rig.Pass(a, a, width, rows);
    // The same pass with a large enough output succeeds, even in place, so the refusal above came
    // from the small buffer alone.
    EXPECT_EQ(run(cmd), 0);
    cmd = rig.queue->commandBuffer();
    MTLComputeCommandEncoder* enc = cmd->computeCommandEncoder();
    enc->setComputePipelineState(rig.add1);
    // The buffer has 256 bytes, so the offset is 257. No kernel error is involved: the binding
    // itself fails the command buffer.
    enc->setBuffer(a, a->length() + 1, 0);
    enc->dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(8, 1, 1));
    enc->endEncoding();
    EXPECT_EQ(run(cmd), MTLCommandBufferErrorInvalidResource);
    cmd = rig.queue->commandBuffer();
    enc = cmd->computeCommandEncoder();
    std::vector<uint8_t> big(MTLComputeCommandEncoder::kMaxBytes + 1);
    enc->setComputePipelineState(rig.add1);
    enc->setBytes(big.data(), big.size(), 0);
    enc->dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(8, 1, 1));
    enc->endEncoding();
    EXPECT_EQ(run(cmd), MTLCommandBufferErrorInvalidResource);
    // The test hook fails the next buffer without running it.
    memset(a->contents(), 0, a->length());
    MTLTestFailNextCommandBuffer(MTLCommandBufferErrorTimeout);
    EXPECT_EQ(run(rig.Pass(a, a, width, rows)), MTLCommandBufferErrorTimeout);
    // Had the kernel run, the cleared byte would now be 1.
    EXPECT_EQ(static_cast<uint8_t*>(a->contents())[0], 0);
    a->release();
    small->release();
}

}  // namespace
