/*
 * Derives the device's timeline from the host's tick counter. ClockCompute has to run first, since
 * starting I/O divides by the timebase and the zero time stamps use the ticks per ring. The first
 * client to start sets the anchor in ticks and in nanoseconds and empties the ring; later clients
 * only raise the count, and the last one to stop empties the ring again. The time stamps count
 * from the tick anchor and ClockAnchor hands out the nanosecond one, all under the state mutex.
 */
#include "VoadClock.h"

#include <cmath>

#include "VoadDriver.h"
#include "VoadLog.h"
#include "VoadRing.h"

void ClockCompute()
{
    mach_timebase_info(&gMachTimeBase);
    // Ticks × numer / denom gives nanoseconds, so the frequency is the inverse. With a timebase of
    // 125/3 that is 24 MHz, 500 ticks per frame and 8192000 ticks per ring.
    gHostClockFrequency = Float64(gMachTimeBase.denom) * 1e9 / Float64(gMachTimeBase.numer);
    gDevice_HostTicksPerFrame = gHostClockFrequency / kDevice_SampleRate;
    gDevice_HostTicksPerRing = gHostClockFrequency * kDevice_RingFrames / kDevice_SampleRate;
}

// The product needs 128 bits: in 64 it would overflow after about 4.4 days of audio. Both
// directions round down, so a round trip can lose a frame: 1 frame becomes 20833 ns, which
// converts back to 0.
UInt64 SamplesToNs(UInt64 samples) { return UInt64((unsigned __int128)samples * 1000000000u / kDevice_SampleRate); }

UInt64 NsToSamples(UInt64 ns) { return UInt64((unsigned __int128)ns * kDevice_SampleRate / 1000000000u); }

ZeroStamp ZeroStampAt(UInt64 now, UInt64 anchor, Float64 ticksPerRing)
{
    // The comparison keeps the unsigned subtraction from wrapping when now lies before the anchor.
    // Each stamp is computed from the anchor and not from the previous stamp, so rounding errors
    // do not add up.
    Float64 n = now > anchor ? std::ceil(Float64(now - anchor) / ticksPerRing) : 0.0;
    return ZeroStamp{n * kDevice_RingFrames, anchor + UInt64(n * ticksPerRing)};
}

IOAnchor ClockAnchor()
{
    std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
    return IOAnchor{gDevice_IOIsRunning > 0, gDevice_AnchorNanoseconds};
}

OSStatus VOAD_StartIO(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32)
{
    if (OSStatus bad = CheckDevice(driver, device))
        return bad;
    std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
    // One more would wrap the count to 0, which means stopped.
    if (gDevice_IOIsRunning == UINT64_MAX)
        return kAudioHardwareIllegalOperationError;
    if (gDevice_IOIsRunning == 0) {
        gDevice_AnchorHostTime = mach_absolute_time() - 1;
        // Dividing first keeps the product small, at the price of the remainder: with 125/3 up to
        // two ticks, about 83 ns, are dropped.
        gDevice_AnchorNanoseconds = gDevice_AnchorHostTime / gMachTimeBase.denom * gMachTimeBase.numer;
        RingClear();
        gDevice_IOIsRunning = 1;
        VLOG(3, "StartIO");
    } else {
        ++gDevice_IOIsRunning;
    }
    return kAudioHardwareNoError;
}

OSStatus VOAD_StopIO(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32)
{
    if (OSStatus bad = CheckDevice(driver, device))
        return bad;
    std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
    if (gDevice_IOIsRunning == 0)
        return kAudioHardwareIllegalOperationError;
    if (gDevice_IOIsRunning == 1) {
        gDevice_IOIsRunning = 0;
        RingClear();
        VLOG(3, "StopIO");
    } else {
        --gDevice_IOIsRunning;
    }
    return kAudioHardwareNoError;
}

OSStatus VOAD_GetZeroTimeStamp(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32,
                               Float64* outSampleTime, UInt64* outHostTime, UInt64* outSeed)
{
    if (OSStatus bad = CheckDevice(driver, device))
        return bad;
    if (!outSampleTime || !outHostTime || !outSeed)
        return kAudioHardwareIllegalOperationError;
    std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
    ZeroStamp z = ZeroStampAt(mach_absolute_time(), gDevice_AnchorHostTime, gDevice_HostTicksPerRing);
    *outSampleTime = z.sampleTime;
    *outHostTime = z.hostTime;
    *outSeed = 1;  // the timeline never changes
    return kAudioHardwareNoError;
}
