// Codec packet numbering and the rebuilding of a slice frame from its packets.
#pragma once
#include <cstdint>

#include "Video/Interface/ZoltLib.h"

namespace zolt3 {

constexpr int kMaxPackets = 255;
constexpr int kPacketStride = 2000;

// Head of one sub-block inside a multi-packet payload (one little-endian 64-bit word).
struct SubBlockHead {
    int id;         // section identifier 1..63; 0 ends the run
    bool packed;    // the section is a packed byte array
    int total;      // the section's bytes after its head, over all its sub-blocks
    int count15;    // the 15-bit count of the section head
    int length;     // data bytes following this head
};
constexpr int kSubBlockHeadBytes = 8;
SubBlockHead ReadSubBlockHead(const uint8_t* p);

int CodecMaxNumPackets();
int CodecPacketNo(const ZOLT_RTP_HEADER* header);
bool CodecPacketIsLast(const ZOLT_RTP_HEADER* header);
bool CodecIsCompatible(const ZOLT_RTP_HEADER* header);
int CodecReassembleSize(int count, const ZOLT_RTP_PACKET* const* packets, const int* lengths);
int CodecReassembleFrame(uint8_t* out, int count, const ZOLT_RTP_PACKET* const* packets, const int* lengths);

}  // namespace zolt3
