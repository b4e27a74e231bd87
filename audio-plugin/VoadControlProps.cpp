// Properties of the volume (5, 8) and mute (6, 9) controls. Volume in decibels is
// scalar² × 64 − 64 over the range −64 to 0 dB.
#include <cmath>

#include "VoadProps.h"

namespace {

// Not a number fails both comparisons and comes back unchanged, so clamping does not filter it
// out; VolumeSet tests for it separately.
Float32 Clamp(Float32 v, Float32 lo, Float32 hi) { return v < lo ? lo : v > hi ? hi : v; }
// Half of the scale gives 0.25 × 64 − 64 = −48 dB.
Float32 ScalarToDb(Float32 s)
{
    s = Clamp(s, 0, 1);
    return s * s * 64.0f - 64.0f;
}
// The inverse: −48 dB gives the root of 16/64, which is 0.5. Clamping first keeps the root's
// argument within 0 to 1.
Float32 DbToScalar(Float32 db) { return std::sqrt((Clamp(db, -64, 0) + 64.0f) / 64.0f); }

// Depends on the numbering: the input controls are 5 and 6, the output controls 8 and 9. An input
// control with a number above 6 would be reported as output.
AudioObjectPropertyScope ControlScope(AudioObjectID object)
{
    return object <= kObjectID_Mute_Input_Master ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
}

// An in-out value of the conversions: what the caller put in the buffer (0 when only the size is asked).
Float32 InValue(const PropArgs& args)
{
    Float32 v = 0;
    // Copied bytewise, so the buffer need not be aligned for a Float32. A buffer that is too short
    // counts as 0, which converts to −64 dB in one direction and to scalar 1 in the other.
    if (args.data && args.dataSize >= sizeof v)
        memcpy(&v, args.data, sizeof v);
    return v;
}

// The two conversions are not marked writable although they take an input: it arrives in the
// buffer of the read itself.
const PropSpec kVolumeSpecs[] = {
    {kAudioObjectPropertyBaseClass},
    {kAudioObjectPropertyClass},
    {kAudioObjectPropertyOwner},
    {kAudioControlPropertyScope},
    {kAudioControlPropertyElement},
    {kAudioLevelControlPropertyScalarValue, kScopeAny, true},
    {kAudioLevelControlPropertyDecibelValue, kScopeAny, true},
    {kAudioLevelControlPropertyDecibelRange},
    {kAudioLevelControlPropertyConvertScalarToDecibels},
    {kAudioLevelControlPropertyConvertDecibelsToScalar},
};

// Any object other than the input volume gets the output's value, so callers must pass one of the
// two volume controls.
std::atomic<Float32>& Volume(AudioObjectID object)
{
    return object == kObjectID_Volume_Input_Master ? gVolume_Input_Master_Value : gVolume_Output_Master_Value;
}

OSStatus VolumeGet(AudioObjectID object, const AudioObjectPropertyAddress& a, const PropArgs& args, PropOut& out)
{
    if (CommonProperty(object, a.mSelector, out))
        return kAudioHardwareNoError;
    switch (a.mSelector) {
    case kAudioControlPropertyScope: out.U32(ControlScope(object)); break;
    case kAudioControlPropertyElement: out.U32(kAudioObjectPropertyElementMain); break;
    case kAudioLevelControlPropertyScalarValue: out.F32(Volume(object).load()); break;
    case kAudioLevelControlPropertyDecibelValue: out.F32(ScalarToDb(Volume(object).load())); break;
    case kAudioLevelControlPropertyDecibelRange:
        // Two doubles, minimum first, which is the layout of an AudioValueRange.
        out.F64(-64.0);
        out.F64(0.0);
        break;
    // The conversions work on the caller's number and leave the control's own volume out of it.
    case kAudioLevelControlPropertyConvertScalarToDecibels: out.F32(ScalarToDb(InValue(args))); break;
    case kAudioLevelControlPropertyConvertDecibelsToScalar: out.F32(DbToScalar(InValue(args))); break;
    default: return kAudioHardwareUnknownPropertyError;
    }
    return kAudioHardwareNoError;
}

OSStatus VolumeSet(AudioObjectID object, const AudioObjectPropertyAddress& a, const PropArgs& args)
{
    Float32 value;
    if (OSStatus status = WrittenValue(args, &value))
        return status;
    // Not a number has no place on the scale; let in, it would make every sample undefined.
    if (std::isnan(value))
        return kAudioHardwareIllegalOperationError;
    // Only the scalar is stored, so a decibel write is converted: −48 becomes 0.5, and a scalar of
    // 2 is cut to 1. Every selector but the scalar one is taken as decibels; another writable
    // property would need its own branch.
    Float32 scalar = a.mSelector == kAudioLevelControlPropertyScalarValue ? Clamp(value, 0, 1) : DbToScalar(value);
    bool changed;
    {
        // The lock joins the comparison and the store into one step among writers. Readers use the
        // atomic without it.
        std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
        changed = Volume(object).load() != scalar;
        Volume(object).store(scalar);
    }
    // Compared after clamping, so writing 1.5 at full volume announces nothing. Scalar and
    // decibels are announced together because one is computed from the other.
    if (changed)
        Notify(object, {kAudioLevelControlPropertyScalarValue, kAudioLevelControlPropertyDecibelValue});
    return kAudioHardwareNoError;
}

const PropSpec kMuteSpecs[] = {
    {kAudioObjectPropertyBaseClass},
    {kAudioObjectPropertyClass},
    {kAudioObjectPropertyOwner},
    {kAudioControlPropertyScope},
    {kAudioControlPropertyElement},
    {kAudioBooleanControlPropertyValue, kScopeAny, true},
};

std::atomic<bool>& Mute(AudioObjectID object)
{
    return object == kObjectID_Mute_Input_Master ? gMute_Input_Master_Value : gMute_Output_Master_Value;
}

OSStatus MuteGet(AudioObjectID object, const AudioObjectPropertyAddress& a, const PropArgs&, PropOut& out)
{
    if (CommonProperty(object, a.mSelector, out))
        return kAudioHardwareNoError;
    switch (a.mSelector) {
    case kAudioControlPropertyScope: out.U32(ControlScope(object)); break;
    case kAudioControlPropertyElement: out.U32(kAudioObjectPropertyElementMain); break;
    case kAudioBooleanControlPropertyValue: out.U32(Mute(object).load()); break;
    default: return kAudioHardwareUnknownPropertyError;
    }
    return kAudioHardwareNoError;
}

// The selector is not looked at, since the table has a single writable property.
OSStatus MuteSet(AudioObjectID object, const AudioObjectPropertyAddress&, const PropArgs& args)
{
    UInt32 value;
    if (OSStatus status = WrittenValue(args, &value))
        return status;
    bool changed;
    {
        std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
        // The exchange returns the old state, so storing and comparing are one operation. Any
        // nonzero value means muted: writing 5 to a muted control changes nothing.
        changed = Mute(object).exchange(value != 0) != (value != 0);
    }
    if (changed)
        Notify(object, {kAudioBooleanControlPropertyValue});
    return kAudioHardwareNoError;
}

}  // namespace

// One table serves the input and the output control of a kind; the functions tell them apart by
// the object's number.
const ObjectOps kVolumeOps = VOAD_OPS(kVolumeSpecs, VolumeGet, VolumeSet);
const ObjectOps kMuteOps = VOAD_OPS(kMuteSpecs, MuteGet, MuteSet);
