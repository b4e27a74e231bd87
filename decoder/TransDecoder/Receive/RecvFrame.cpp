/*
 * Manages the memory and the reset of a received frame. Slice buffers are allocated on demand,
 * survive Reset and are freed by the destructor, so a reused frame rarely allocates. Reset clears
 * counts and markers but leaves old side data in its arrays, so readers must go by the counts.
 */
#include "TransDecoder/Receive/RecvFrame.h"

#include <cstdlib>
#include <cstring>

#include "Common/Emergency.h"

VideoAssembled::VideoAssembled()
{
    // Must precede Reset, which writes through each non-null slice pointer.
    for (int i = 0; i < kMaxSlices; i++) {
        slice[i] = nullptr;
        sliceCapacity[i] = 0;
    }
    Reset();
}

VideoAssembled::~VideoAssembled()
{
    for (uint8_t*& b : slice) {
        free(b);
        b = nullptr;
    }
}

bool VideoAssembled::ReallocSlice(int index, uint64_t size)
{
    if (index < 0 || index >= kMaxSlices)
        return false;
    // Reset zeroes four bytes of each buffer, so none may be smaller.
    if (size < 4)
        size = 4;
    if (sliceCapacity[index] >= size)
        return true;
    // the old bytes are of no use: a slice is always rebuilt whole
    free(slice[index]);
    slice[index] = static_cast<uint8_t*>(malloc(size));
    if (!slice[index])
        SystemEmergencyExit("Insufficient memory");
    sliceCapacity[index] = size;
    memset(slice[index], 0, 4);
    return true;
}

void VideoAssembled::Reset()
{
    firstArrival = earliestRelease = latestRelease = 0;
    sliceCount = slicesDone = 0;
    sampling = SAMPLING_420;
    stamp = -1;
    totalBytes = 0;
    for (int i = 0; i < kMaxSlices; i++) {
        sliceSize[i] = 0;
        if (slice[i])
            memset(slice[i], 0, 4);
    }
}

void FrameReceived::Reset()
{
    assembled.Reset();
    ancStamp = -1;
    captionCount = 0;
    ancWordCount = 0;
    ancPacketCount = 0;
    timeCodeCount = 0;
    dolbyKind = 0;
    dolbySize = 0;
    resync = 0;
}
