// The device's I/O operations: the host reads the input from the receive ring and writes its mix,
// which goes out to the capture readers.
#include <cerrno>
#include <cmath>
#include <cstring>

#include "AudioLinkHeader.h"
#include "VoadClock.h"
#include "VoadDriver.h"
#include "VoadLog.h"
#include "VoadRing.h"
#include "VoadSocket.h"

// All readers share this one buffer, so it may be used only under gPlugIn_StateMutex, which
// WriteMix holds around each SendRecord.
static int32_t TempSendBuff[kDevice_RingFrames * kDevice_Channels];  // staging of the mix, 1 MiB, never freed

// A cycle's sample time as a whole number (negative or not a number: 0).
static UInt64 WholeSampleTime(Float64 t) { return t >= 0 && t < 1.8e19 ? UInt64(t) : 0; }

// The two operations accepted here are the ones VOAD_DoIOOperation dispatches; a new one has to be
// added in both places.
OSStatus VOAD_WillDoIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32, UInt32 operation,
                                Boolean* outWillDo, Boolean* outInPlace)
{
    if (OSStatus bad = CheckDevice(driver, device))
        return bad;
    if (outWillDo)
        *outWillDo = operation == kAudioServerPlugInIOOperationReadInput ||
                     operation == kAudioServerPlugInIOOperationWriteMix;
    // In place means the work needs the main buffer alone, which is why VOAD_DoIOOperation ignores
    // the secondary one.
    if (outInPlace)
        *outInPlace = true;
    return kAudioHardwareNoError;
}

// Nothing is prepared per cycle: locking and sending happen inside VOAD_DoIOOperation, so begin
// and end only validate their target.
OSStatus VOAD_BeginIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32, UInt32, UInt32,
                               const AudioServerPlugInIOCycleInfo*)
{
    return CheckDevice(driver, device);
}

OSStatus VOAD_EndIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32, UInt32, UInt32,
                             const AudioServerPlugInIOCycleInfo*)
{
    return CheckDevice(driver, device);
}

static void ReadInput(UInt32 frames, const AudioServerPlugInIOCycleInfo& cycle, void* buffer)
{
    // Mute and volume are atomics, so this path reads them without taking the state mutex. Muted
    // input is zeroed without reading the ring.
    if (gMute_Input_Master_Value.load(std::memory_order_relaxed)) {
        memset(buffer, 0, size_t(frames) * kDevice_BytesPerFrame);
        return;
    }
    RingRead(WholeSampleTime(cycle.mInputTime.mSampleTime), frames, static_cast<int32_t*>(buffer),
             gVolume_Input_Master_Value.load(std::memory_order_relaxed));
}

// Takes a reader out of the group until the capture thread's next pass; a torn one is closed there.
static void TakeOut(int slot, bool torn)
{
    // Needs gPlugIn_StateMutex and a slot that is still live: a second call for the same slot
    // would count it out of gSendCnt twice.
    gSendGroup[slot] = -1;
    // The mark is only ever added here, so a later whole-record removal cannot erase an earlier
    // torn one.
    gSendTorn[slot] = gSendTorn[slot] || torn;
    --gSendCnt;
}

// Sends one record to one reader: false when it was taken out.
static bool SendRecord(int slot, const uint8_t* head, UInt32 frames, const int32_t* mix)
{
    const int sock = gSendGroup[slot];
    const size_t record = size_t(frames) * kDevice_BytesPerFrame + kAudioLinkHeaderSize;
    // Room for the whole record is checked before its first byte goes out, so a stalled reader is
    // taken out between records and its framing stays intact.
    if (!SocketHasRoom(sock, record)) {
        VLOG(5, "SOCK buff stall");
        TakeOut(slot, false);
        return false;
    }
    size_t sent = SocketSendAll(sock, head, kAudioLinkHeaderSize, frames > 0);
    if (sent != kAudioLinkHeaderSize) {
        VLOG(5, "SOCK send-1 error %i: %s", errno, strerror(errno));
        VLOG(5, "SOCK send-3 drop sock");
        // Torn only when part of the header left: 0 bytes sent leaves the stream at a record
        // boundary, 10 of 32 does not.
        TakeOut(slot, sent > 0);
        return false;
    }
    // Loaded once per record, so a change made during the send cannot split it between two gains.
    const bool mute = gMute_Output_Master_Value.load(std::memory_order_relaxed);
    const float volume = gVolume_Output_Master_Value.load(std::memory_order_relaxed);
    for (UInt32 done = 0; done < frames;) {
        UInt32 n = frames - done < kDevice_RingFrames ? frames - done : kDevice_RingFrames;
        size_t count = size_t(n) * kDevice_Channels;
        // A muted mix still goes out as zeros, so the samples promised by the header's frame count
        // follow it.
        if (mute) {
            memset(TempSendBuff, 0, count * 4);
        } else {
            // Scaling works on a copy because the next reader needs the host's mix unscaled.
            memcpy(TempSendBuff, mix + size_t(done) * kDevice_Channels, count * 4);
            ScaleSamples(TempSendBuff, count, volume);
        }
        // Advanced before the send so that "done < frames" says whether another chunk follows.
        // With kDevice_RingFrames + 100 frames, the first chunk passes true and the second, of 100
        // frames, passes false.
        done += n;
        if (SocketSendAll(sock, TempSendBuff, count * 4, done < frames) != count * 4) {
            VLOG(5, "SOCK send-2 error %i: %s", errno, strerror(errno));
            VLOG(5, "SOCK send-3 drop sock");
            TakeOut(slot, true);  // the header went out: the reader's stream has lost its framing
            return false;
        }
    }
    return true;
}

static void WriteMix(UInt32 frames, const AudioServerPlugInIOCycleInfo& cycle, const void* buffer)
{
    // Held until the last reader is served, so the group, its count and the staging buffer stay
    // consistent; other users of this mutex wait that long.
    std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
    if (gSendCnt <= 0)
        return;
    UInt64 s = WholeSampleTime(cycle.mOutputTime.mSampleTime);
    uint8_t head[kAudioLinkHeaderSize];
    // The stamp is the anchor plus the time of the cycle's first sample, the reverse of
    // VoadFeedPlace, which subtracts the anchor. One header serves all readers.
    AudioLinkPack(AudioLinkDeviceRecord(SamplesToNs(s) + gDevice_AnchorNanoseconds, int32_t(frames)), head);
    // SendRecord's result is ignored on purpose of the loop: a reader taken out does not keep the
    // others from getting the record.
    for (int slot = 0; slot < kSendGroupSize; ++slot)
        if (gSendGroup[slot] >= 0)
            SendRecord(slot, head, frames, static_cast<const int32_t*>(buffer));
}

OSStatus VOAD_DoIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID device, AudioObjectID stream, UInt32,
                            UInt32 operation, UInt32 frames, const AudioServerPlugInIOCycleInfo* cycle,
                            void* mainBuffer, void*)
{
    if (OSStatus bad = CheckDevice(driver, device))
        return bad;
    if (stream != kObjectID_Stream_Input && stream != kObjectID_Stream_Output)
        return kAudioHardwareBadObjectError;
    if (!cycle || !mainBuffer)
        return kAudioHardwareIllegalOperationError;
    // A record's frame count is a signed 32-bit field.
    if (frames > UInt32(INT32_MAX) / kDevice_BytesPerFrame)
        return kAudioHardwareIllegalOperationError;
    // A known operation paired with the other stream, or any other operation, leaves the buffer
    // untouched and still reports success.
    if (operation == kAudioServerPlugInIOOperationReadInput && stream == kObjectID_Stream_Input)
        ReadInput(frames, *cycle, mainBuffer);
    else if (operation == kAudioServerPlugInIOOperationWriteMix && stream == kObjectID_Stream_Output)
        WriteMix(frames, *cycle, mainBuffer);
    return kAudioHardwareNoError;
}
