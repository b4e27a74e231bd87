// The property operations of the driver interface: the checks every call shares, then the
// object's own table, reader and writer.
#include "VoadDriver.h"
#include "VoadProps.h"

namespace {

// Picks the table by kind, so the input and output variants of a stream, volume or mute share one,
// and its reader and writer tell them apart by the object ID they are passed. An ID outside the
// list, 0 included, gives null, which Lookup reports as a bad object.
const ObjectOps* OpsFor(AudioObjectID object)
{
    switch (object) {
    case kObjectID_PlugIn: return &kPlugInOps;
    case kObjectID_Box: return &kBoxOps;
    case kObjectID_Device: return &kDeviceOps;
    case kObjectID_Stream_Input:
    case kObjectID_Stream_Output: return &kStreamOps;
    case kObjectID_Volume_Input_Master:
    case kObjectID_Volume_Output_Master: return &kVolumeOps;
    case kObjectID_Mute_Input_Master:
    case kObjectID_Mute_Output_Master: return &kMuteOps;
    default: return nullptr;
    }
}

// A scope other than these three becomes 0, which overlaps no mask in a table, so Find treats the
// property as absent in that scope.
uint8_t ScopeBit(AudioObjectPropertyScope scope)
{
    switch (scope) {
    case kAudioObjectPropertyScopeGlobal: return kScopeGlobal;
    case kAudioObjectPropertyScopeInput: return kScopeInput;
    case kAudioObjectPropertyScopeOutput: return kScopeOutput;
    default: return 0;
    }
}

const PropSpec* Find(const ObjectOps& ops, const AudioObjectPropertyAddress& address)
{
    for (size_t i = 0; i < ops.count; ++i) {
        const PropSpec& s = ops.specs[i];
        // Selector, scope bit and element must all fit one entry. lastElement is an inclusive
        // limit, and its default of UINT32_MAX lets every element through.
        if (s.selector == address.mSelector && (s.scopes & ScopeBit(address.mScope)) &&
            address.mElement <= s.lastElement)
            return &s;
    }
    return nullptr;
}

// The checks every property call shares; spec receives the property when it exists.
OSStatus Lookup(const void* driver, AudioObjectID object, const AudioObjectPropertyAddress* address,
                const ObjectOps** ops, const PropSpec** spec)
{
    // The order of the checks decides which error a caller sees, and the address is tested before
    // Find dereferences it. A failed driver check leaves *ops unwritten, and *spec is written only
    // once the first two checks pass, so callers use neither after an error.
    if (!IsOurDriver(driver) || !(*ops = OpsFor(object)))
        return kAudioHardwareBadObjectError;
    if (!address)
        return kAudioHardwareIllegalOperationError;
    *spec = Find(**ops, *address);
    return *spec ? kAudioHardwareNoError : kAudioHardwareUnknownPropertyError;
}

}  // namespace

bool CommonProperty(AudioObjectID object, AudioObjectPropertySelector selector, PropOut& out)
{
    // Indexed by object ID, so the rows must follow the order of the kObjectID values; row 0 only
    // fills the place of the unused ID 0. For example, ID 5 (input volume) reads the level control
    // base, the volume control class and the device as owner.
    static const struct {
        AudioClassID base, cls;
        AudioObjectID owner;
    } kinds[kObjectID_Last + 1] = {
        {0, 0, 0},
        {kAudioObjectClassID, kAudioPlugInClassID, kAudioObjectUnknown},
        {kAudioObjectClassID, kAudioBoxClassID, kObjectID_PlugIn},
        {kAudioObjectClassID, kAudioDeviceClassID, kObjectID_PlugIn},
        {kAudioObjectClassID, kAudioStreamClassID, kObjectID_Device},
        {kAudioLevelControlClassID, kAudioVolumeControlClassID, kObjectID_Device},
        {kAudioBooleanControlClassID, kAudioMuteControlClassID, kObjectID_Device},
        {kAudioObjectClassID, kAudioStreamClassID, kObjectID_Device},
        {kAudioLevelControlClassID, kAudioVolumeControlClassID, kObjectID_Device},
        {kAudioBooleanControlClassID, kAudioMuteControlClassID, kObjectID_Device},
    };
    if (object < 1 || object > kObjectID_Last)
        return false;
    // On false nothing has been put into out, so a reader can try this first and then go on to its
    // own selectors.
    switch (selector) {
    case kAudioObjectPropertyBaseClass: out.U32(kinds[object].base); return true;
    case kAudioObjectPropertyClass: out.U32(kinds[object].cls); return true;
    case kAudioObjectPropertyOwner: out.U32(kinds[object].owner); return true;
    default: return false;
    }
}

OSStatus QualifierObject(const PropArgs& args, CFTypeRef* object)
{
    if (!args.qualifier)
        return kAudioHardwareIllegalOperationError;
    if (args.qualifierSize != sizeof(CFTypeRef))
        return kAudioHardwareBadPropertySizeError;
    // Copies only the reference, without retaining it: the object still belongs to the caller of
    // the property operation.
    memcpy(object, args.qualifier, sizeof(CFTypeRef));
    return kAudioHardwareNoError;
}

// Reports all the selectors in one host call. The address array holds four; selectors past the
// fourth are dropped, so a longer list needs a larger array.
void Notify(AudioObjectID object, std::initializer_list<AudioObjectPropertySelector> selectors)
{
    // Until a host has been stored there is nobody to tell, and the change goes unreported.
    AudioServerPlugInHostRef host = gPlugIn_Host;
    if (!host || !host->PropertiesChanged)
        return;
    AudioObjectPropertyAddress addresses[4];
    UInt32 n = 0;
    for (AudioObjectPropertySelector s : selectors)
        if (n < 4)
            addresses[n++] = {s, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    host->PropertiesChanged(host, object, n, addresses);
}

Boolean VOAD_HasProperty(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t,
                         const AudioObjectPropertyAddress* address)
{
    // Lookup needs both places to write to, though only its status matters here; a null address
    // therefore also answers false.
    const ObjectOps* ops;
    const PropSpec* spec;
    return Lookup(driver, object, address, &ops, &spec) == kAudioHardwareNoError;
}

OSStatus VOAD_IsPropertySettable(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t,
                                 const AudioObjectPropertyAddress* address, Boolean* outSettable)
{
    const ObjectOps* ops;
    const PropSpec* spec;
    if (OSStatus status = Lookup(driver, object, address, &ops, &spec))
        return status;
    if (!outSettable)
        return kAudioHardwareIllegalOperationError;
    *outSettable = spec->settable;
    return kAudioHardwareNoError;
}

OSStatus VOAD_GetPropertyDataSize(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t,
                                  const AudioObjectPropertyAddress* address, UInt32 qualifierSize,
                                  const void* qualifier, UInt32* outSize)
{
    const ObjectOps* ops;
    const PropSpec* spec;
    if (OSStatus status = Lookup(driver, object, address, &ops, &spec))
        return status;
    if (!outSize)
        return kAudioHardwareIllegalOperationError;
    // The size is measured by running the full reader, so it follows the same path as the data
    // itself. An object value made for this answer is not handed over, and out releases it on
    // return.
    PropOut out;
    // No data is passed on a size query: a reader that takes input from args.data finds null and a
    // size of 0 here.
    PropArgs args{qualifierSize, qualifier, 0, nullptr};
    if (OSStatus status = ops->get(object, *address, args, out))
        return status;
    *outSize = out.Size();
    return kAudioHardwareNoError;
}

OSStatus VOAD_GetPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t,
                              const AudioObjectPropertyAddress* address, UInt32 qualifierSize, const void* qualifier,
                              UInt32 dataSize, UInt32* outSize, void* outData)
{
    const ObjectOps* ops;
    const PropSpec* spec;
    if (OSStatus status = Lookup(driver, object, address, &ops, &spec))
        return status;
    if (!outSize || !outData)
        return kAudioHardwareIllegalOperationError;
    // The answer is gathered in out and not written straight to outData, because args.data points
    // to that same buffer and a conversion still has to read its input from it.
    PropOut out;
    PropArgs args{qualifierSize, qualifier, dataSize, outData};  // the conversions read their input here
    if (OSStatus status = ops->get(object, *address, args, out))
        return status;
    // A short buffer gets no partial value. A stream format takes 40 bytes, so a dataSize of 32
    // returns the size error and leaves outSize and outData as they were.
    return out.CopyTo(dataSize, outSize, outData);
}

OSStatus VOAD_SetPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t,
                              const AudioObjectPropertyAddress* address, UInt32 qualifierSize, const void* qualifier,
                              UInt32 dataSize, const void* data)
{
    const ObjectOps* ops;
    const PropSpec* spec;
    if (OSStatus status = Lookup(driver, object, address, &ops, &spec))
        return status;
    // Writers rely on this check: they are reached only for selectors their own table marks
    // settable, and with data that is not null.
    if (!spec->settable || !data)
        return kAudioHardwareIllegalOperationError;
    return ops->set(object, *address, PropArgs{qualifierSize, qualifier, dataSize, data});
}
