// Our stand-in for the GPU device: buffers, the default library of kernels and compute pipelines.
// The device is this machine's processor; ORVEL_METAL_DEVICE=off makes the system have none.
#pragma once
#include "Metal/MTLTypes.h"

class MTLCommandQueue;
struct MTLKernelArgs;
typedef int (*MTLKernelFunction)(const MTLKernelArgs& args, size_t firstRow, size_t endRow);

// Memory the device and the processor share. Made by the device, or laid over memory of the
// caller's (no copy), which must then outlive the buffer.
class MTLBuffer : public MTLObject {
public:
    void* contents() const { return data_; }
    size_t length() const { return length_; }
    // Managed storage tells the device what the processor changed; shared memory needs nothing.
    void didModifyRange(size_t, size_t) {}

private:
    friend class MTLDevice;
    typedef void (*Release)(void*, size_t);
    MTLBuffer(void* data, size_t length, Release release) : data_(data), length_(length), release_(release) {}
    ~MTLBuffer() override
    {
        if (release_)
            release_(data_, length_);
    }

    void* data_;
    size_t length_;
    Release release_;
};

// Values of a kernel's function constants by index (up to 32), fixed when a function is made.
class MTLFunctionConstantValues : public MTLObject {
public:
    static constexpr size_t kMax = 32;
    MTLFunctionConstantValues() = default;

    // A bool or a 32-bit unsigned value; other types and indices are ignored.
    void setConstantValue(const void* value, MTLDataType type, size_t index);
    // For the kernels' specialisation: false when the index holds no value of that type.
    bool GetBool(size_t index, bool* value) const;
    bool GetUInt(size_t index, uint32_t* value) const;
    void CopyFrom(const MTLFunctionConstantValues& other);

private:
    MTLDataType type_[kMax] = {};
    uint32_t value_[kMax] = {};
    bool set_[kMax] = {};
};

class MTLFunction : public MTLObject {
public:
    const char* name() const { return name_; }

private:
    friend class MTLLibrary;
    friend class MTLDevice;
    MTLFunction() = default;

    char name_[64] = "";
    MTLKernelFunction (*specialize_)(const MTLFunctionConstantValues& values) = nullptr;
    MTLFunctionConstantValues values_;
};

// The kernels the application registered (MTLLibraryAddKernel).
class MTLLibrary : public MTLObject {
public:
    // The named kernel with the constants; null, with the reason in error, when the library has none.
    MTLFunction* newFunctionWithName(const char* name, const MTLFunctionConstantValues* values, NSError* error);

private:
    friend class MTLDevice;
    MTLLibrary() = default;
};

class MTLComputePipelineState : public MTLObject {
public:
    // Threads that run in step; threadgroups are sized in multiples of it.
    size_t threadExecutionWidth() const { return 32; }
    size_t maxTotalThreadsPerThreadgroup() const { return 1024; }
    const char* label() const { return name_; }
    MTLKernelFunction Kernel() const { return kernel_; }

private:
    friend class MTLDevice;
    explicit MTLComputePipelineState(MTLKernelFunction kernel) : kernel_(kernel) {}

    MTLKernelFunction kernel_;
    char name_[64] = "";
};

class MTLDevice : public MTLObject {
public:
    const char* name() const { return "Orvel processor compute device"; }
    // The largest buffer it makes (1 GiB).
    size_t maxBufferLength() const { return size_t(1) << 30; }

    MTLCommandQueue* newCommandQueue();
    // Null when the application registered no kernel.
    MTLLibrary* newDefaultLibrary();
    // Null, with the reason in error, when the function's constants select no code.
    MTLComputePipelineState* newComputePipelineStateWithFunction(MTLFunction* function, NSError* error);

    // Zeroed, page-aligned memory; null for 0 bytes, more than maxBufferLength or no memory.
    MTLBuffer* newBufferWithLength(size_t length, MTLResourceOptions options);
    MTLBuffer* newBufferWithBytes(const void* bytes, size_t length, MTLResourceOptions options);
    // Over the caller's memory, which must start on a page and span whole pages; null otherwise.
    MTLBuffer* newBufferWithBytesNoCopy(void* pointer, size_t length, MTLResourceOptions options,
                                        void (*deallocator)(void*, size_t) = nullptr);

private:
    friend MTLDevice* MTLCreateSystemDefaultDevice();
    MTLDevice() = default;
};

// The system's device, or null when it has none (ORVEL_METAL_DEVICE=off).
MTLDevice* MTLCreateSystemDefaultDevice();
// The page size that no-copy buffers are measured in.
size_t MTLPageSize();
