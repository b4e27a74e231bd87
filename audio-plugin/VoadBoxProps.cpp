// Properties of the box (2), which holds the device while it is acquired.
#include <syslog.h>

#include "Dispatch.h"
#include "VoadProps.h"

namespace {

// The third field marks the properties that can be written: name, identify and acquired, the same
// three that Set has a case for. Base class, class and owner have no case in Get, so
// CommonProperty has to answer them. A new entry needs a case in Get, and one in Set if it is
// writable.
const PropSpec kSpecs[] = {
    {kAudioObjectPropertyBaseClass},
    {kAudioObjectPropertyClass},
    {kAudioObjectPropertyOwner},
    {kAudioObjectPropertyName, kScopeAny, true},
    {kAudioObjectPropertyModelName},
    {kAudioObjectPropertyManufacturer},
    {kAudioObjectPropertyOwnedObjects},
    {kAudioObjectPropertyIdentify, kScopeAny, true},
    {kAudioObjectPropertySerialNumber},
    {kAudioObjectPropertyFirmwareVersion},
    {kAudioBoxPropertyBoxUID},
    {kAudioBoxPropertyTransportType},
    {kAudioBoxPropertyHasAudio},
    {kAudioBoxPropertyHasVideo},
    {kAudioBoxPropertyHasMIDI},
    {kAudioBoxPropertyIsProtected},
    {kAudioBoxPropertyAcquired, kScopeAny, true},
    {kAudioBoxPropertyAcquisitionFailed},
    {kAudioBoxPropertyDeviceList},
};

// Appends the value to out. A case that appends nothing and still returns success reports an empty
// list, which differs from the error for an unknown selector.
OSStatus Get(AudioObjectID object, const AudioObjectPropertyAddress& a, const PropArgs&, PropOut& out)
{
    if (CommonProperty(object, a.mSelector, out))
        return kAudioHardwareNoError;
    switch (a.mSelector) {
    case kAudioObjectPropertyName: {
        std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
        out.Object(CFRetain(gBox_Name), true);  // retained under the lock: a rename may release it
        break;
    }
    case kAudioObjectPropertyModelName: out.Object(CFSTR("Voltane Model"), false); break;
    case kAudioObjectPropertyManufacturer: out.Object(CFSTR("ManufacturerName"), false); break;
    // The box owns no objects, so the list stays empty.
    case kAudioObjectPropertyOwnedObjects: break;
    case kAudioObjectPropertyIdentify: out.U32(0); break;
    case kAudioObjectPropertySerialNumber: out.Object(CFSTR("00000001"), false); break;
    case kAudioObjectPropertyFirmwareVersion: out.Object(CFSTR("1.0"), false); break;
    case kAudioBoxPropertyBoxUID: out.Object(CFSTR("VoltaneAudioBox_UID"), false); break;
    case kAudioBoxPropertyTransportType: out.U32(kAudioDeviceTransportTypeVirtual); break;
    case kAudioBoxPropertyHasAudio: out.U32(1); break;
    case kAudioBoxPropertyHasVideo:
    case kAudioBoxPropertyHasMIDI:
    case kAudioBoxPropertyIsProtected:
    case kAudioBoxPropertyAcquisitionFailed: out.U32(0); break;
    case kAudioBoxPropertyAcquired:
    // Acquired and the device list are two views of one flag and are read under the same lock that
    // Set writes it with. While the box is not acquired the list is empty, not an error.
    case kAudioBoxPropertyDeviceList: {
        std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
        if (a.mSelector == kAudioBoxPropertyAcquired)
            out.U32(gBox_Acquired);
        else if (gBox_Acquired)
            out.U32(kObjectID_Device);
        break;
    }
    default: return kAudioHardwareUnknownPropertyError;
    }
    return kAudioHardwareNoError;
}

// Each case first takes the value out of the caller's buffer, then changes the state, and notifies
// only after the lock is gone.
OSStatus Set(AudioObjectID, const AudioObjectPropertyAddress& a, const PropArgs& args)
{
    switch (a.mSelector) {
    case kAudioObjectPropertyName: {
        CFTypeRef name;
        if (OSStatus status = WrittenValue(args, &name))
            return status;
        // The type is checked before the value is retained and stored, because Get later hands it
        // out as a string without looking again.
        if (!name || CFGetTypeID(name) != CFStringGetTypeID())
            return kAudioHardwareIllegalOperationError;
        {
            std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
            // Retain comes before release: if the host writes back the very string that is stored,
            // releasing first could free it.
            CFRetain(name);
            if (gBox_Name)
                CFRelease(gBox_Name);
            gBox_Name = static_cast<CFStringRef>(name);
        }
        // The lock's block has ended by now. The mutex is not recursive, so a read of the name
        // made on this thread during the notification would otherwise block in Get.
        Notify(kObjectID_Box, {kAudioObjectPropertyName});
        return kAudioHardwareNoError;
    }
    case kAudioObjectPropertyIdentify: {
        // The value is fetched only to reject a malformed write; what it says makes no difference.
        UInt32 value;
        if (OSStatus status = WrittenValue(args, &value))
            return status;
        syslog(LOG_NOTICE, "The identify property has been set on the Box implemented by the VOAD driver.");
        // Two seconds later listeners are told that the property changed, and reading it gives 0.
        // The lambda captures nothing, so it converts to the plain function pointer that
        // dispatch_after_f takes, and the context can be null.
        dispatch_after_f(dispatch_time(DISPATCH_TIME_NOW, 2 * NSEC_PER_SEC),
                         dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), nullptr,
                         [](void*) { Notify(kObjectID_Box, {kAudioObjectPropertyIdentify}); });
        return kAudioHardwareNoError;
    }
    case kAudioBoxPropertyAcquired: {
        UInt32 value;
        if (OSStatus status = WrittenValue(args, &value))
            return status;
        bool changed;
        {
            std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
            // Both sides are compared as booleans: writing 2 to a box that is already acquired is
            // no change, so nothing is stored or announced.
            changed = gBox_Acquired != (value != 0);
            gBox_Acquired = value != 0;
        }
        if (changed) {
            AudioServerPlugInHostRef host = gPlugIn_Host;
            // VOAD_Initialize reads this key back, so the two strings must stay equal. Without a
            // host or its storage callback the new state still holds, but only for this run.
            if (host && host->WriteToStorage)
                host->WriteToStorage(host, CFSTR("box acquired"), value ? kCFBooleanTrue : kCFBooleanFalse);
            // The box's device list follows the flag, so both are announced together. The
            // plug-in's own list is announced separately, from a global queue.
            Notify(kObjectID_Box, {kAudioBoxPropertyAcquired, kAudioBoxPropertyDeviceList});
            dispatch_async_f(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), nullptr,
                             [](void*) { Notify(kObjectID_PlugIn, {kAudioPlugInPropertyDeviceList}); });
        }
        return kAudioHardwareNoError;
    }
    default: return kAudioHardwareUnknownPropertyError;
    }
}

}  // namespace

const ObjectOps kBoxOps = VOAD_OPS(kSpecs, Get, Set);
