// Properties of the input (4) and output (7) streams.
#include "VoadProps.h"

namespace {

// One table serves both streams. Entries with only a selector take the PropSpec defaults: any
// scope, any element, read-only. An entry made settable here also needs handling in Set, which
// treats every selector but IsActive as a format.
const PropSpec kSpecs[] = {
    {kAudioObjectPropertyBaseClass},
    {kAudioObjectPropertyClass},
    {kAudioObjectPropertyOwner},
    {kAudioObjectPropertyName},
    {kAudioObjectPropertyOwnedObjects},
    {kAudioStreamPropertyLatency},
    {kAudioStreamPropertyIsActive, kScopeAny, true},
    {kAudioStreamPropertyDirection},
    {kAudioStreamPropertyTerminalType},
    {kAudioStreamPropertyStartingChannel},
    {kAudioStreamPropertyVirtualFormat, kScopeAny, true},
    {kAudioStreamPropertyPhysicalFormat, kScopeAny, true},
    {kAudioStreamPropertyAvailableVirtualFormats},
    {kAudioStreamPropertyAvailablePhysicalFormats},
};

// Returns a reference to the shared flag itself, so the caller must hold gPlugIn_StateMutex for as
// long as it uses it.
bool& ActiveFlag(AudioObjectID stream)
{
    return stream == kObjectID_Stream_Input ? gStream_Input_IsActive : gStream_Output_IsActive;
}

OSStatus Get(AudioObjectID object, const AudioObjectPropertyAddress& a, const PropArgs&, PropOut& out)
{
    if (CommonProperty(object, a.mSelector, out))
        return kAudioHardwareNoError;
    const bool input = object == kObjectID_Stream_Input;
    switch (a.mSelector) {
    case kAudioObjectPropertyName:
        out.Object(input ? CFSTR("InputStreamName") : CFSTR("OutputStreamName"), false);
        break;
    // A stream owns no objects: out stays empty, and the caller gets success with a size of 0, not
    // an unknown property.
    case kAudioObjectPropertyOwnedObjects: break;
    case kAudioStreamPropertyLatency: out.U32(0); break;
    case kAudioStreamPropertyIsActive: {
        std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
        out.U32(ActiveFlag(object));
        break;
    }
    case kAudioStreamPropertyDirection: out.U32(input ? 1 : 0); break;
    case kAudioStreamPropertyTerminalType:
        out.U32(input ? kAudioStreamTerminalTypeMicrophone : kAudioStreamTerminalTypeSpeaker);
        break;
    case kAudioStreamPropertyStartingChannel: out.U32(1); break;
    case kAudioStreamPropertyVirtualFormat:
    case kAudioStreamPropertyPhysicalFormat: out.Put(&kDeviceFormat, sizeof kDeviceFormat); break;
    case kAudioStreamPropertyAvailableVirtualFormats:
    case kAudioStreamPropertyAvailablePhysicalFormats: {
        AudioStreamRangedDescription d{kDeviceFormat, kDeviceRateRange};
        out.Put(&d, sizeof d);
        break;
    }
    default: return kAudioHardwareUnknownPropertyError;
    }
    return kAudioHardwareNoError;
}

// Only the device's own format is accepted, and it never changes.
OSStatus SetFormat(const PropArgs& args)
{
    AudioStreamBasicDescription f;
    if (OSStatus status = WrittenValue(args, &f))
        return status;
    const AudioStreamBasicDescription& d = kDeviceFormat;
    if (f.mFormatID != d.mFormatID || f.mFormatFlags != d.mFormatFlags || f.mBytesPerPacket != d.mBytesPerPacket ||
        f.mFramesPerPacket != d.mFramesPerPacket || f.mBytesPerFrame != d.mBytesPerFrame ||
        f.mChannelsPerFrame != d.mChannelsPerFrame || f.mBitsPerChannel != d.mBitsPerChannel)
        return kAudioDeviceUnsupportedFormatError;
    // The rate is judged last and has its own error: the right layout at 44100 Hz gives an illegal
    // operation, while a wrong layout gives an unsupported format at whatever rate.
    return f.mSampleRate == d.mSampleRate ? kAudioHardwareNoError : kAudioHardwareIllegalOperationError;
}

OSStatus Set(AudioObjectID object, const AudioObjectPropertyAddress& a, const PropArgs& args)
{
    if (a.mSelector != kAudioStreamPropertyIsActive)
        return SetFormat(args);
    UInt32 value;
    if (OSStatus status = WrittenValue(args, &value))
        return status;
    bool changed;
    {
        std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
        // Comparing and storing under one lock means that of two equal writes only the one that
        // flips the flag reports it. Any nonzero value counts as active: writing 5 to an active
        // stream changes nothing and sends no notification.
        changed = ActiveFlag(object) != (value != 0);
        ActiveFlag(object) = value != 0;
    }
    // Runs after the block above has released the mutex, which is not recursive: a host that reads
    // IsActive from within the notification would lock it again in Get.
    if (changed)
        Notify(object, {kAudioStreamPropertyIsActive});
    return kAudioHardwareNoError;
}

}  // namespace

const ObjectOps kStreamOps = VOAD_OPS(kSpecs, Get, Set);
