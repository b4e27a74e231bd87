// One assembled frame as the receive stack hands it to the decoder thread: the rebuilt slices of
// the codec data and everything the stream sent for the frame beside them (captions, ancillary
// words and packets, time codes, Dolby metadata).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Common/VideoFmt.h"
#include "Common/VideoMedia.h"

// The reassembled codec data of one frame. Slice buffers belong to the frame, only grow and are
// kept across frames.
struct VideoAssembled {
    static constexpr int kMaxSlices = 8;

    uint32_t firstArrival;      // smallest arrival (ms) of the frame's packets
    uint32_t earliestRelease;   // smallest release (ms) of the frame's packets
    uint32_t latestRelease;
    uint16_t sliceCount;        // from the payload type; 0 while the frame is empty
    uint16_t slicesDone;        // slices rebuilt with a non-zero size
    EColorSampling sampling;
    int32_t stamp;              // stream time stamp; -1 while empty
    uint32_t totalBytes;
    uint32_t sliceSize[kMaxSlices];  // 0: the slice is missing
    uint8_t* slice[kMaxSlices];
    uint64_t sliceCapacity[kMaxSlices];

    VideoAssembled();
    ~VideoAssembled();
    VideoAssembled(const VideoAssembled&) = delete;
    VideoAssembled& operator=(const VideoAssembled&) = delete;

    bool Empty() const { return sliceCount == 0; }
    // Grows buffer index to max(size, 4) bytes when it is smaller; false for an index outside
    // 0..7. A failed allocation ends the process.
    bool ReallocSlice(int index, uint64_t size);
    // Zeroes counts, sizes, times and sampling, stamp -1; every buffer's first four bytes become 0.
    void Reset();
};

struct FrameReceived {
    static constexpr uint32_t kCaptionBytes = 1024;
    static constexpr uint32_t kAncWordsMax = 4095;
    static constexpr uint32_t kDolbyBytes = 49152;
    static constexpr uint32_t kAncPackets = 16;
    static constexpr uint32_t kTimeCodes = 16;

    VideoAssembled assembled;
    int32_t ancStamp = -1;          // the stamp captions and ancillary words belong to; -1 unset
    uint32_t captionCount = 0;
    uint8_t captions[kCaptionBytes];
    uint32_t ancWordCount = 0;
    uint32_t ancWords[kAncWordsMax + 1];  // one 10-bit word each
    uint32_t dolbyKind = 0;         // of the last Dolby piece
    uint32_t dolbySize = 0;         // total block size from the last Dolby piece
    uint8_t dolby[kDolbyBytes];
    uint32_t ancPacketCount = 0;
    VideoAnc ancPackets[kAncPackets];
    uint32_t ancPacketKinds[kAncPackets];  // high nibble of each record kind
    uint32_t timeCodeCount = 0;
    VideoTimeCode timeCodes[kTimeCodes];
    uint32_t timeCodeKinds[kTimeCodes];
    uint8_t resync = 0;             // first frame after a rebuffer

    void Reset();
    // Side data of the frame from one packet of type 0x21..0x24 (other types are left alone).
    // Everything is bounded by the payload and by the frame's limits; what does not fit is
    // dropped with a (rate-limited) log line. True when the packet was a side-data type.
    bool AddSideData(uint8_t type, uint32_t stamp, const uint8_t* payload, size_t length);

private:
    bool TakesAncStamp(uint32_t stamp);
    void AddCaptions(const uint8_t* payload, size_t length);
    void AddAncWords(const uint8_t* payload, size_t length);
    void AddDolbyPiece(const uint8_t* payload, size_t length);
    void AddAncRecords(uint32_t stamp, const uint8_t* payload, size_t length);
};

// The decoder thread takes frames (one frame period as the time-out) and gives each one back.
// Null when no frame came within the time-out, while the stack rebuffers or at the end of a file.
FrameReceived* TakeReceived(unsigned timeoutMs);
// Resets the frame and puts it first in the pool; null is ignored.
void ReturnReceived(FrameReceived* frame);
