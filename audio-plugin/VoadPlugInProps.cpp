// Properties of the plug-in object (1).
#include <cstdio>

#include "VoadProps.h"

namespace {

// Each selector needs an answer from CommonProperty or a case in Get, or reading it ends in the
// unknown-property error. Only the last row is marked settable, matching what Set handles.
const PropSpec kSpecs[] = {
    {kAudioObjectPropertyBaseClass},
    {kAudioObjectPropertyClass},
    {kAudioObjectPropertyOwner},
    {kAudioObjectPropertyManufacturer},
    {kAudioObjectPropertyOwnedObjects},
    {kAudioPlugInPropertyBoxList},
    {kAudioPlugInPropertyTranslateUIDToBox},
    {kAudioPlugInPropertyDeviceList},
    {kAudioPlugInPropertyTranslateUIDToDevice},
    {kAudioPlugInPropertyResourceBundle},
    {kAudioObjectPropertyCustomPropertyInfoList},
    {FourCC("PCst"), kScopeAny, true},
};

bool Acquired()
{
    // The lock covers just this read; callers get a snapshot and fill their output without holding
    // the mutex.
    std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
    return gBox_Acquired;
}

// The object a translation answers: `found` when the qualifier is the text `uid`, else none.
OSStatus Translate(const PropArgs& args, CFStringRef uid, AudioObjectID found, PropOut& out)
{
    CFTypeRef text;
    if (OSStatus status = QualifierObject(args, &text))
        return status;
    // The type is checked before the cast because a qualifier can be any CF object. A null or
    // non-string one counts as no match, and the comparison is case-sensitive.
    bool same = text && CFGetTypeID(text) == CFStringGetTypeID() &&
                CFStringCompare(static_cast<CFStringRef>(text), uid, 0) == kCFCompareEqualTo;
    // An unknown UID is still a successful call; the answer is then kAudioObjectUnknown.
    out.U32(same ? found : kAudioObjectUnknown);
    return kAudioHardwareNoError;
}

OSStatus Get(AudioObjectID object, const AudioObjectPropertyAddress& a, const PropArgs& args, PropOut& out)
{
    // Asked first, so a selector it answers never reaches the switch; base class, class and owner
    // have no case below for that reason.
    if (CommonProperty(object, a.mSelector, out))
        return kAudioHardwareNoError;
    switch (a.mSelector) {
    case kAudioObjectPropertyManufacturer: out.Object(CFSTR("ManufacturerName"), false); break;
    case kAudioObjectPropertyOwnedObjects:
        // The list is the box alone, or box then device while the box is acquired.
        out.U32(kObjectID_Box);
        if (Acquired())
            out.U32(kObjectID_Device);
        break;
    case kAudioPlugInPropertyBoxList: out.U32(kObjectID_Box); break;
    case kAudioPlugInPropertyTranslateUIDToBox: return Translate(args, CFSTR("VoltaneAudioBox_UID"), kObjectID_Box, out);
    case kAudioPlugInPropertyDeviceList:
        // Without an acquired box nothing is put out, and the result is an empty list with a
        // success status.
        if (Acquired())
            out.U32(kObjectID_Device);
        break;
    case kAudioPlugInPropertyTranslateUIDToDevice:
        return Translate(args, CFSTR("VoltaneAudioDevice_UID"), kObjectID_Device, out);
    case kAudioPlugInPropertyResourceBundle: out.Object(CFSTR(""), false); break;
    case kAudioObjectPropertyCustomPropertyInfoList: {
        // Tells the host how to marshal the custom property: its value is a CFString, its
        // qualifier a property list.
        AudioServerPlugInCustomPropertyInfo info{FourCC("PCst"), kAudioServerPlugInCustomPropertyDataTypeCFString,
                                                 kAudioServerPlugInCustomPropertyDataTypeCFPropertyList};
        out.Put(&info, sizeof info);
        break;
    }
    case FourCC("PCst"): {
        CFTypeRef qualifier;
        if (OSStatus status = QualifierObject(args, &qualifier))
            return status;
        CFShow(qualifier);
        out.Object(CFSTR("VOAD PlugIn Custom Property"), false);
        break;
    }
    default: return kAudioHardwareUnknownPropertyError;
    }
    return kAudioHardwareNoError;
}

// Only the custom property is settable: it is shown and nothing is kept.
OSStatus Set(AudioObjectID, const AudioObjectPropertyAddress&, const PropArgs& args)
{
    // Both objects are fetched before either is shown, so a bad qualifier or value returns its
    // error with nothing printed.
    CFTypeRef qualifier, value;
    if (OSStatus status = QualifierObject(args, &qualifier))
        return status;
    if (OSStatus status = WrittenValue(args, &value))
        return status;
    CFShow(qualifier);
    CFShow(value);
    return kAudioHardwareNoError;
}

}  // namespace

// Binds the table to its two handlers, so a new property needs a row above as well as its code.
const ObjectOps kPlugInOps = VOAD_OPS(kSpecs, Get, Set);
