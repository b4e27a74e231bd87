// How the nine objects answer properties: each object kind has a table of the properties it has
// (by scope and element, and whether they are settable) and a reader and a writer.
#pragma once
#include <cstring>
#include <initializer_list>

#include "VoadState.h"

enum : uint8_t { kScopeGlobal = 1, kScopeInput = 2, kScopeOutput = 4, kScopeIO = 6, kScopeAny = 7 };
constexpr UInt32 kAnyElement = UINT32_MAX;

// The one stream format, virtual and physical: 16 packed signed 32-bit channels at 48000 Hz.
constexpr AudioStreamBasicDescription kDeviceFormat = {
    Float64(kDevice_SampleRate), kAudioFormatLinearPCM, kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked,
    kDevice_BytesPerFrame, 1, kDevice_BytesPerFrame, kDevice_Channels, 32, 0};
constexpr AudioValueRange kDeviceRateRange = {Float64(kDevice_SampleRate), Float64(kDevice_SampleRate)};

struct PropSpec {
    AudioObjectPropertySelector selector;
    uint8_t scopes = kScopeAny;
    bool settable = false;
    UInt32 lastElement = kAnyElement;
};

// What a caller gives besides the address: the qualifier and, for a write or an in-out read (the
// conversion properties), the data.
struct PropArgs {
    UInt32 qualifierSize = 0;
    const void* qualifier = nullptr;
    UInt32 dataSize = 0;
    const void* data = nullptr;
};

// The value a reader answers, collected before it is copied to the caller. An object value is
// handed over retained (the caller releases it); one that nobody takes is released here.
class PropOut {
public:
    PropOut() = default;
    PropOut(const PropOut&) = delete;
    PropOut& operator=(const PropOut&) = delete;
    ~PropOut()
    {
        if (object_ && owned_)
            CFRelease(object_);
    }

    void Put(const void* value, size_t size)
    {
        if (size_ + size > sizeof buf_)
            return;  // no value of this device is that large
        memcpy(buf_ + size_, value, size);
        size_ += UInt32(size);
    }
    void U32(UInt32 v) { Put(&v, sizeof v); }
    void IDs(std::initializer_list<UInt32> ids)
    {
        for (UInt32 id : ids)
            U32(id);
    }
    void F32(Float32 v) { Put(&v, sizeof v); }
    void F64(Float64 v) { Put(&v, sizeof v); }
    // A text or URL value; owned: made for this answer (released unless handed over).
    void Object(CFTypeRef object, bool owned)
    {
        object_ = object;
        owned_ = owned;
        Put(&object, sizeof object);
    }

    UInt32 Size() const { return size_; }
    // '!siz' when the caller's buffer is smaller than the whole value.
    OSStatus CopyTo(UInt32 capacity, UInt32* outSize, void* out)
    {
        if (capacity < size_)
            return kAudioHardwareBadPropertySizeError;
        memcpy(out, buf_, size_);
        *outSize = size_;
        if (object_ && !owned_)
            CFRetain(object_);
        owned_ = false;  // handed over
        return kAudioHardwareNoError;
    }

private:
    alignas(8) uint8_t buf_[512];
    UInt32 size_ = 0;
    CFTypeRef object_ = nullptr;
    bool owned_ = false;
};

struct ObjectOps {
    const PropSpec* specs;
    size_t count;
    OSStatus (*get)(AudioObjectID object, const AudioObjectPropertyAddress& address, const PropArgs& args, PropOut& out);
    OSStatus (*set)(AudioObjectID object, const AudioObjectPropertyAddress& address, const PropArgs& args);
};

extern const ObjectOps kPlugInOps, kBoxOps, kDeviceOps, kStreamOps, kVolumeOps, kMuteOps;

// Class, base class and owner of every object; false for another selector.
bool CommonProperty(AudioObjectID object, AudioObjectPropertySelector selector, PropOut& out);
// The qualifier as an object reference: 'nope' without one, '!siz' for another size.
OSStatus QualifierObject(const PropArgs& args, CFTypeRef* object);
// A written value of type T: '!siz' when the data is smaller.
template <class T>
OSStatus WrittenValue(const PropArgs& args, T* value)
{
    if (args.dataSize < sizeof(T))
        return kAudioHardwareBadPropertySizeError;
    memcpy(value, args.data, sizeof(T));
    return kAudioHardwareNoError;
}
// Tells the host that properties of an object changed (global scope, element 0). Called without
// the state mutex: the host may call back into the plug-in.
void Notify(AudioObjectID object, std::initializer_list<AudioObjectPropertySelector> selectors);

#define VOAD_OPS(specs, get, set) ObjectOps{specs, sizeof(specs) / sizeof(specs[0]), get, set}
