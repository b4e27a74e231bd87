// The timing state that the latency regulator publishes for an outside TZW sync server, and the
// answer to the server's requests (payload type 0xF5).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Common/MutexObj.h"

struct STzwSync {
    uint8_t syncAllowed;          // reply tag 0x24
    uint32_t audioPlayMs;         // 0x22
    uint32_t playFrameMs;         // 0x21: play time of the current output frame
    uint32_t videoPlayMs;         // 0x23
    uint16_t framesInPlay;        // 0x25
    uint8_t tzwMode;              // 0x2B: set by request 0x11
    uint32_t extraDelayMs;        // request 0x12, consumed by the latency regulator
    uint8_t hold;                 // request 0x13, consumed by the latency regulator
    uint64_t playFrameWallMs;     // 0x26
    uint32_t playFrameCounter;    // 0x27
    uint64_t secondWallMs;        // 0x28
    uint32_t streamRate;          // 0x29
    uint32_t outputRate;          // 0x2A
    uint32_t playLatencyMs;       // 0x31
    uint16_t schedMinDelayMs;     // 0x32
    uint32_t reportedLatencyMs;   // 0x33, also CNetStackRecv::ReportLatency
    uint32_t recommendedMs;       // 0x34

    MutexObj mx;  // held while the regulator publishes and while a reply is built

    STzwSync() { Reset(); }
    // Clears every value; sync is allowed.
    void Reset();
};

extern STzwSync TzwSync;

// Reply bytes: the request's header, 95 bytes of tags, 16 more with a current stream.
constexpr size_t kTzwReplyMax = 119;

// Reads the request's records (after its 8-byte header) and builds the answer in reply: the
// request's header, then the tag list. Returns the answer's length (103, or 119 with a current
// stream), 0 when the request asks for none or reply is smaller than kTzwReplyMax.
int TzwCallback(const void* request, size_t length, uint8_t* reply, size_t replySize);
