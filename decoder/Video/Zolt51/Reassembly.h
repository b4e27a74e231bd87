// ZOLT5 codec packets: their numbering (single or grouped), the checks of the frame assembler and
// the rebuilding of a slice frame from its packets.
#pragma once
#include <cstdint>

#include "Video/Interface/ZoltLib.h"

namespace zolt5 {

constexpr int kMaxPackets = 255;  // slots per frame, or packets per group in grouped numbering
constexpr int kPacketStride = 2000;

// Head of one piece of a section inside the payload of a frame sent in several packets without
// grouping; the piece's bytes follow it.
struct SubBlockHead {
    uint32_t sent;    // the section's bytes as sent, over all its pieces
    uint32_t length;  // the length its rebuilt section head gives
    int chunk;        // bytes of this piece
    int id;           // section id 1..63; 0 ends the packet's pieces
    bool packed;      // the section is arithmetic-packed
};
constexpr int kSubBlockHeadBytes = 12;
constexpr uint8_t kSubBlockPacked = 4;  // flags bit
SubBlockHead ReadSubBlockHead(const uint8_t* p);

int CodecMaxNumPackets();
int CodecPacketNo(const ZOLT_RTP_HEADER* header);
bool CodecPacketIsLast(const ZOLT_RTP_HEADER* header);
bool CodecIsCompatible(const ZOLT_RTP_HEADER* header);
// size + 4 + kZoltFrameSlack for a frame whose size word lies in 3..510000, else 0.
int CodecReassembleSize(int count, const ZOLT_RTP_PACKET* const* packets, const int* lengths);
// Rebuilds the frame into out (sized by CodecReassembleSize) and zeroes the slack after it;
// size + 4, or 0 with a zero size word. Every write is checked against size + 4.
int CodecReassembleFrame(uint8_t* out, int count, const ZOLT_RTP_PACKET* const* packets, const int* lengths);

}  // namespace zolt5
