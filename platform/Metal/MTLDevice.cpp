/*
 * Makes the device's objects: buffers, functions and compute pipelines. The application registers
 * kernels by name in a process-wide registry; a library looks a name up there, the function it
 * returns carries the specializer with a copy of the constants, and the pipeline call runs that
 * specializer to get the code to execute. The registry is the only state the calls share apart
 * from the cached page size, and its mutex is held just for lookups and changes. Failures come
 * back as null, with a reason where the call takes an NSError.
 */
#include "Metal/MTLDevice.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "Metal/MTLCommandQueue.h"
#include "Metal/MTLKernel.h"

void NSError::Set(long errorCode, const char* fmt, ...)
{
    code = errorCode;
    va_list ap;
    va_start(ap, fmt);
    // A message longer than the description array is cut, and still ends in a zero.
    vsnprintf(description, sizeof description, fmt, ap);
    va_end(ap);
}

size_t MTLPageSize()
{
    // Asked of the system once and then kept; 4096 is used if the system gives no answer.
    static const size_t page = [] {
        long n = sysconf(_SC_PAGESIZE);
        return n > 0 ? size_t(n) : size_t(4096);
    }();
    return page;
}

// ---- the default library: the kernels the application registered ----

namespace {

struct KernelEntry {
    char name[64];
    MTLKernelSpecializer specialize;
    bool hidden;
};

struct KernelRegistry {
    // Entries are never removed, so this limits the number of different names in the life of the
    // process.
    static constexpr size_t kMax = 16;
    std::mutex mx;
    KernelEntry entry[kMax] = {};
    size_t count = 0;
    std::vector<std::string> hidden;  // names hidden by tests, registered or not

    // The caller must hold mx, and the entry returned may be read or changed only while it does.
    KernelEntry* Find(const char* name)
    {
        for (size_t i = 0; i < count; ++i)
            if (strcmp(entry[i].name, name) == 0)
                return &entry[i];
        return nullptr;
    }
};

KernelRegistry& Registry()
{
    // Made on first use, so kernels can be registered from static initialisers in any order, and
    // never destroyed, so it is still there during exit.
    static KernelRegistry* registry = new KernelRegistry;  // lives with the process
    return *registry;
}

}  // namespace

void MTLLibraryAddKernel(const char* name, MTLKernelSpecializer specialize)
{
    // Names of up to 63 characters fit with their ending zero; longer ones are ignored rather than
    // cut, as two cut names could become the same.
    if (!name || !*name || strlen(name) >= sizeof KernelEntry::name || !specialize)
        return;
    KernelRegistry& r = Registry();
    std::lock_guard<std::mutex> hold(r.mx);
    // A known name gets the new specializer in place, even when the table is full. Functions made
    // earlier keep the one they copied.
    KernelEntry* e = r.Find(name);
    if (!e) {
        if (r.count == KernelRegistry::kMax)
            return;
        e = &r.entry[r.count++];
        snprintf(e->name, sizeof e->name, "%s", name);
    }
    e->specialize = specialize;
}

void MTLTestHideKernel(const char* name, bool hidden)
{
    if (!name)
        return;
    KernelRegistry& r = Registry();
    std::lock_guard<std::mutex> hold(r.mx);
    // The old entry is removed first in both cases, so a name is listed at most once and a single
    // call with false shows it again however often it was hidden.
    for (auto it = r.hidden.begin(); it != r.hidden.end(); ++it)
        if (*it == name) {
            r.hidden.erase(it);
            break;
        }
    if (hidden)
        r.hidden.emplace_back(name);
}

MTLFunction* MTLLibrary::newFunctionWithName(const char* name, const MTLFunctionConstantValues* values,
                                             NSError* error)
{
    KernelRegistry& r = Registry();
    MTLKernelSpecializer specialize = nullptr;
    {
        // Only the specializer's pointer is taken out under the lock; the function is built after
        // it is let go.
        std::lock_guard<std::mutex> hold(r.mx);
        const KernelEntry* e = name ? r.Find(name) : nullptr;
        bool hidden = false;
        for (const std::string& h : r.hidden)
            hidden = hidden || (name && h == name);
        if (e && !hidden)
            specialize = e->specialize;
    }
    if (!specialize) {
        // A hidden kernel gives the same error as one that was never registered.
        if (error)
            error->Set(1, "Function %s was not found in the library", name ? name : "(null)");
        return nullptr;
    }
    MTLFunction* f = new (std::nothrow) MTLFunction;
    if (!f) {
        if (error)
            error->Set(MTLCommandBufferErrorOutOfMemory, "no memory for function %s", name);
        return nullptr;
    }
    snprintf(f->name_, sizeof f->name_, "%s", name);
    f->specialize_ = specialize;
    // Copied, so the caller may change or release its values afterwards. Without values no index
    // is set, and GetBool and GetUInt return false for each.
    if (values)
        f->values_.CopyFrom(*values);
    return f;
}

// ---- function constants ----

void MTLFunctionConstantValues::setConstantValue(const void* value, MTLDataType type, size_t index)
{
    if (!value || index >= kMax)
        return;
    // Read through the type the caller names, so value must point to a bool or a 32-bit unsigned.
    // A bool is stored as 1 or 0.
    if (type == MTLDataTypeBool)
        value_[index] = *static_cast<const bool*>(value) ? 1 : 0;
    else if (type == MTLDataTypeUInt)
        value_[index] = *static_cast<const uint32_t*>(value);
    else
        return;
    type_[index] = type;
    set_[index] = true;
}

// Copies just the three arrays and leaves the MTLObject base of the target alone.
void MTLFunctionConstantValues::CopyFrom(const MTLFunctionConstantValues& other)
{
    memcpy(type_, other.type_, sizeof type_);
    memcpy(value_, other.value_, sizeof value_);
    memcpy(set_, other.set_, sizeof set_);
}

// On false, *value is left as it was, so a caller can put a default there first. A value set as an
// unsigned integer is not converted.
bool MTLFunctionConstantValues::GetBool(size_t index, bool* value) const
{
    if (index >= kMax || !set_[index] || type_[index] != MTLDataTypeBool)
        return false;
    *value = value_[index] != 0;
    return true;
}

bool MTLFunctionConstantValues::GetUInt(size_t index, uint32_t* value) const
{
    if (index >= kMax || !set_[index] || type_[index] != MTLDataTypeUInt)
        return false;
    *value = value_[index];
    return true;
}

// ---- the device ----

MTLDevice* MTLCreateSystemDefaultDevice()
{
    const char* setting = getenv("ORVEL_METAL_DEVICE");
    // Only the exact text "off" counts; any other value, or none, gives a device.
    if (setting && strcmp(setting, "off") == 0)
        return nullptr;
    return new (std::nothrow) MTLDevice;
}

MTLCommandQueue* MTLDevice::newCommandQueue() { return new (std::nothrow) MTLCommandQueue; }

// The library holds no list of its own. Kernels registered after this call are found too, since
// the lookup goes to the registry each time.
MTLLibrary* MTLDevice::newDefaultLibrary()
{
    KernelRegistry& r = Registry();
    {
        std::lock_guard<std::mutex> hold(r.mx);
        if (r.count == 0)
            return nullptr;
    }
    return new (std::nothrow) MTLLibrary;
}

MTLComputePipelineState* MTLDevice::newComputePipelineStateWithFunction(MTLFunction* function, NSError* error)
{
    if (!function) {
        if (error)
            error->Set(1, "no function");
        return nullptr;
    }
    // Called without the registry's lock, so a specializer may itself use the registry. It picks
    // the code once; the pipeline keeps only the result and a copy of the name, not the function.
    MTLKernelFunction kernel = function->specialize_(function->values_);
    if (!kernel) {
        if (error)
            error->Set(2, "function %s has no code for its constants", function->name());
        return nullptr;
    }
    MTLComputePipelineState* state = new (std::nothrow) MTLComputePipelineState(kernel);
    if (state)
        snprintf(state->name_, sizeof state->name_, "%s", function->name());
    else if (error)
        error->Set(MTLCommandBufferErrorOutOfMemory, "no memory for pipeline %s", function->name());
    return state;
}

namespace {

// Gives free the signature that a buffer's release callback needs.
void FreePages(void* p, size_t) { free(p); }

}  // namespace

MTLBuffer* MTLDevice::newBufferWithLength(size_t length, MTLResourceOptions)
{
    const size_t page = MTLPageSize();
    // The upper limit also keeps the rounding below from overflowing.
    if (length == 0 || length > maxBufferLength())
        return nullptr;
    // Rounded up to whole pages, as aligned_alloc is given a multiple of its alignment: with
    // 4096-byte pages, 5000 becomes 8192. The buffer still reports 5000 as its length.
    const size_t rounded = (length + page - 1) / page * page;
    void* p = aligned_alloc(page, rounded);
    if (!p)
        return nullptr;
    memset(p, 0, rounded);
    MTLBuffer* b = new (std::nothrow) MTLBuffer(p, length, FreePages);
    // No buffer exists to release the memory, so it is freed here.
    if (!b)
        free(p);
    return b;
}

MTLBuffer* MTLDevice::newBufferWithBytes(const void* bytes, size_t length, MTLResourceOptions options)
{
    if (!bytes)
        return nullptr;
    // Length limits are checked in there, so a length of 0 or one too large gives null before
    // anything is copied.
    MTLBuffer* b = newBufferWithLength(length, options);
    if (b)
        memcpy(b->contents(), bytes, length);
    return b;
}

MTLBuffer* MTLDevice::newBufferWithBytesNoCopy(void* pointer, size_t length, MTLResourceOptions,
                                               void (*deallocator)(void*, size_t))
{
    const size_t page = MTLPageSize();
    // With 4096-byte pages a length of 8192 passes and 5000 is refused; the length is not rounded
    // here, since the memory past it is the caller's.
    if (!pointer || length == 0 || length > maxBufferLength() || reinterpret_cast<uintptr_t>(pointer) % page ||
        length % page)
        return nullptr;
    // The deallocator runs when the buffer is destroyed; without one the caller frees the memory
    // itself. When null is returned it has not been called, and the memory is still the caller's.
    return new (std::nothrow) MTLBuffer(pointer, length, deallocator);
}
