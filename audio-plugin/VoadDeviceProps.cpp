// Properties of the device (3): 16 channels at 48000 Hz, one input and one output stream.
#include "VoadProps.h"

namespace {

// After the selector come the scope, whether it can be written, and for the element name a limit
// of 2. The entries with kScopeIO belong to one direction. The nominal rate is the only writable
// entry, which is why Set does not look at the selector.
const PropSpec kSpecs[] = {
    {kAudioObjectPropertyBaseClass},
    {kAudioObjectPropertyClass},
    {kAudioObjectPropertyOwner},
    {kAudioObjectPropertyName},
    {kAudioObjectPropertyManufacturer},
    {kAudioDevicePropertyDeviceUID},
    {kAudioDevicePropertyModelUID},
    {kAudioDevicePropertyTransportType},
    {kAudioDevicePropertyRelatedDevices},
    {kAudioDevicePropertyClockDomain},
    {kAudioDevicePropertyDeviceIsAlive},
    {kAudioDevicePropertyDeviceIsRunning},
    {kAudioDevicePropertyIsHidden},
    {kAudioDevicePropertyDeviceCanBeDefaultDevice, kScopeIO},
    {kAudioDevicePropertyDeviceCanBeDefaultSystemDevice, kScopeIO},
    {kAudioDevicePropertyLatency, kScopeIO},
    {kAudioDevicePropertySafetyOffset, kScopeIO},
    {kAudioDevicePropertyPreferredChannelsForStereo, kScopeIO},
    {kAudioDevicePropertyPreferredChannelLayout, kScopeIO},
    {kAudioDevicePropertyStreams},
    {kAudioObjectPropertyOwnedObjects},
    {kAudioObjectPropertyControlList},
    {kAudioDevicePropertyNominalSampleRate, kScopeAny, true},
    {kAudioDevicePropertyAvailableNominalSampleRates},
    {kAudioDevicePropertyZeroTimeStampPeriod},
    {kAudioDevicePropertyIcon},
    {kAudioObjectPropertyElementName, kScopeAny, false, 2},
};

// Writes an AudioChannelLayout piece by piece, because the structure declares room for one
// description and the device needs one per channel: 12 bytes of head and 16 × 20 bytes of
// descriptions, 332 in all.
void ChannelLayout(PropOut& out)
{
    // Tag, channel bitmap and number of descriptions, in the order of the structure. The bitmap is
    // 0 because the tag says that the descriptions count.
    const UInt32 head[3] = {kAudioChannelLayoutTag_UseChannelDescriptions, 0, kDevice_Channels};
    out.Put(head, sizeof head);
    for (UInt32 c = 0; c < kDevice_Channels; ++c) {
        // The labels run from 1 to 16 in channel order; flags and coordinates stay zero.
        AudioChannelDescription d{c + 1, 0, {0, 0, 0}};
        out.Put(&d, sizeof d);
    }
}

OSStatus Get(AudioObjectID object, const AudioObjectPropertyAddress& a, const PropArgs&, PropOut& out)
{
    if (CommonProperty(object, a.mSelector, out))
        return kAudioHardwareNoError;
    // With the global scope both are false. The lists below therefore test for "not the other
    // direction", which yields both halves for global and one half for input or output.
    const bool input = a.mScope == kAudioObjectPropertyScopeInput;
    const bool output = a.mScope == kAudioObjectPropertyScopeOutput;
    switch (a.mSelector) {
    case kAudioObjectPropertyName: out.Object(CFSTR("DeviceName"), false); break;
    case kAudioObjectPropertyManufacturer: out.Object(CFSTR("ManufacturerName"), false); break;
    case kAudioDevicePropertyDeviceUID: out.Object(CFSTR("VoltaneAudioDevice_UID"), false); break;
    case kAudioDevicePropertyModelUID: out.Object(CFSTR("VoltaneAudioDevice_ModelUID"), false); break;
    case kAudioDevicePropertyTransportType: out.U32(kAudioDeviceTransportTypeVirtual); break;
    case kAudioDevicePropertyRelatedDevices: out.U32(kObjectID_Device); break;
    case kAudioDevicePropertyClockDomain:
    case kAudioDevicePropertyIsHidden:
    case kAudioDevicePropertyLatency:
    case kAudioDevicePropertySafetyOffset: out.U32(0); break;
    case kAudioDevicePropertyDeviceIsAlive:
    case kAudioDevicePropertyDeviceCanBeDefaultDevice:
    case kAudioDevicePropertyDeviceCanBeDefaultSystemDevice: out.U32(1); break;
    // The count of running clients is changed by StartIO and StopIO under this lock. It is reduced
    // to 0 or 1, so three clients still read as 1.
    case kAudioDevicePropertyDeviceIsRunning: {
        std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
        out.U32(gDevice_IOIsRunning > 0);
        break;
    }
    // These are channel numbers, counted from 1, not object numbers; both are lists of 32-bit
    // values, so the same writer serves.
    case kAudioDevicePropertyPreferredChannelsForStereo: out.IDs({1, 2}); break;
    case kAudioDevicePropertyPreferredChannelLayout: ChannelLayout(out); break;
    case kAudioDevicePropertyStreams:
        if (!output)
            out.U32(kObjectID_Stream_Input);
        if (!input)
            out.U32(kObjectID_Stream_Output);
        break;
    case kAudioObjectPropertyOwnedObjects:
        // The input half comes first. Global scope gives six objects, input or output scope three.
        if (!output)
            out.IDs({kObjectID_Stream_Input, kObjectID_Volume_Input_Master, kObjectID_Mute_Input_Master});
        if (!input)
            out.IDs({kObjectID_Stream_Output, kObjectID_Volume_Output_Master, kObjectID_Mute_Output_Master});
        break;
    case kAudioObjectPropertyControlList:
        // Unlike the two lists above this one ignores the scope and names all four controls.
        out.IDs({kObjectID_Volume_Input_Master, kObjectID_Mute_Input_Master, kObjectID_Volume_Output_Master,
                 kObjectID_Mute_Output_Master});
        break;
    case kAudioDevicePropertyNominalSampleRate: out.F64(kDevice_SampleRate); break;
    case kAudioDevicePropertyAvailableNominalSampleRates: out.Put(&kDeviceRateRange, sizeof kDeviceRateRange); break;
    // Must stay the period that ZeroStampAt counts in; both take it from kDevice_RingFrames.
    case kAudioDevicePropertyZeroTimeStampPeriod: out.U32(kDevice_RingFrames); break;
    case kAudioDevicePropertyIcon: {
        // The bundle is only borrowed and must not be released. The URL comes from a Copy function
        // and is owned here, so it is passed on with true, where the constant strings go with
        // false. If the bundle or the icon is not found, the read fails instead of returning a
        // null object.
        CFBundleRef bundle = CFBundleGetBundleWithIdentifier(CFSTR("voltane-audio"));
        CFURLRef url = bundle ? CFBundleCopyResourceURL(bundle, CFSTR("qm_128x128.icns"), nullptr, nullptr) : nullptr;
        if (!url)
            return kAudioHardwareUnspecifiedError;
        out.Object(url, true);
        break;
    }
    case kAudioObjectPropertyElementName: {
        // The element is the index: 0 for the master, 1 and 2 for left and right. The limit of 2
        // in this property's table entry has to match the three names.
        static const CFStringRef names[3] = {CFSTR("MasterElementName"), CFSTR("LeftElementName"),
                                             CFSTR("RightElementName")};
        out.Object(names[a.mElement], false);
        break;
    }
    default: return kAudioHardwareUnknownPropertyError;
    }
    return kAudioHardwareNoError;
}

// Only 48000 Hz is ever accepted, and it is already the rate.
OSStatus Set(AudioObjectID, const AudioObjectPropertyAddress&, const PropArgs& args)
{
    Float64 rate;
    if (OSStatus status = WrittenValue(args, &rate))
        return status;
    // An exact comparison: 44100 is refused, and so is a value that is not a number, since it
    // equals nothing.
    return rate == kDevice_SampleRate ? kAudioHardwareNoError : kAudioHardwareIllegalOperationError;
}

}  // namespace

const ObjectOps kDeviceOps = VOAD_OPS(kSpecs, Get, Set);
