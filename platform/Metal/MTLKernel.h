// The kernels of our stand-in GPU are functions of the application that run on the processor. A
// kernel is registered by name with a specialiser that picks its code for the function constants;
// a dispatch hands it the bound buffers and a band of threadgroup rows. The bands of one dispatch
// run in parallel through the dispatch runner the application installs (serially without one).
#pragma once
#include "Metal/MTLDevice.h"

// What a kernel sees of its dispatch. Slot i holds the buffer bound at index i from its offset on,
// or the bytes set at index i; data is null for an unbound slot.
struct MTLKernelArgs {
    static constexpr size_t kSlots = 31;
    uint8_t* data[kSlots] = {};
    size_t length[kSlots] = {};
    MTLSize threadgroups;           // the whole grid
    MTLSize threadsPerThreadgroup;

    template <class T>
    T* At(size_t slot) const { return reinterpret_cast<T*>(data[slot]); }
};

// Runs the threads of threadgroup rows firstRow..endRow-1 (every column); returns 0, or an
// MTLCommandBufferError that fails the command buffer (a kernel refuses bindings it cannot use
// instead of touching memory outside them). Bands start on even rows.
// (MTLKernelFunction is declared in MTLDevice.h.)
typedef MTLKernelFunction (*MTLKernelSpecializer)(const MTLFunctionConstantValues& values);

// Adds a kernel to the default library; a later kernel of the same name replaces it.
void MTLLibraryAddKernel(const char* name, MTLKernelSpecializer specialize);

// Spreads the bands of a dispatch: width() says how many processors may take bands, run() calls
// job(context, band) for band 0..bands-1 and returns when all have run.
typedef void (*MTLBandJob)(void* context, int band);
struct MTLDispatchRunner {
    int (*width)();
    void (*run)(MTLBandJob job, void* context, int bands);
};
// Installed once at start by the application; null goes back to running bands one after another.
void MTLSetDispatchRunner(const MTLDispatchRunner* runner);

// Test hooks of the stand-in: the next command buffer a queue executes fails with the code instead
// of running; a hidden kernel is missing from the default library.
void MTLTestFailNextCommandBuffer(MTLCommandBufferError code);
void MTLTestHideKernel(const char* name, bool hidden);
