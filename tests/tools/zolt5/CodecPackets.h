// Codec packets of a ZOLT5 slice frame: a 16-byte header and a payload.
//
// Header: bytes 0-1 the frame's flags, 2-3 the long header's second word, 4-7 the size field,
// 8 the last group, 9 this packet's group, 10 the slice marker (compared by the collector),
// 11 the packets of the frame (of the group when grouped), 12 this packet's index in the frame
// (in the group), 13-14 the long header's third word, 15 zero. Bytes that a form does not use
// are 0.
//
// Short-header frames: one packet carries the frame's bytes after its 7-byte header as they are;
// several packets carry sub-blocks, each a 12-byte head (u32 the section's bytes as sent, u32
// its length for the rebuilt head, u16 the chunk's bytes, u8 id, u8 flags with bit 2 = packed)
// and a chunk of one section's body, in section order. A section that is not sent is rebuilt as
// an empty raw head when a later one arrives; in P and R frames a non-empty section 20 is then
// emptied too when any of 16 to 20 did not arrive whole.
//
// Long-header frames use grouped numbering: the bytes after the 11-byte header, cut into
// packets, in groups of 255 (the packet number is 255 x group + index); every group is full but
// the last.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "SliceFrame.h"
#include "Zolt3Shared.h"

namespace zolt5w {

constexpr size_t kSubBlockHeadBytes = 12;
constexpr uint8_t kSubBlockPacked = 0x04;
constexpr int kPacketsPerGroup = 255;
constexpr int kMaxGroups = 256;
// A header, a sub-block head and one byte.
constexpr int kMinPacketBytes = int(kPacketHeaderBytes + kSubBlockHeadBytes + 1);


// The number a collector files the packet under: byte 12, plus 255 x byte 9 when grouped; -1
// for a packet cut before byte 12.
int PacketNumber(const CodecPacket& p);
// Byte 12 + 1 equals byte 11 and, when grouped, byte 9 equals byte 8.
bool IsLastPacket(const CodecPacket& p);
// A list of network faults that orders and drops packets by their ZOLT5 number.
PacketList NumberedList(std::vector<CodecPacket> packets);

struct SubBlock {
    uint8_t id = 0;
    uint8_t flags = 0;   // kSubBlockPacked for a packed section
    uint32_t sent = 0;   // the section's bytes as sent, over all its chunks
    uint32_t length = 0; // the length the rebuilt head gives (2 x its value)
    std::vector<uint8_t> chunk;
};

// Sub-block n bytes of a section's body from byte `from`.
SubBlock SectionChunk(const Section& s, size_t from, size_t n);
void AppendSubBlock(const SubBlock& b, std::vector<uint8_t>& out);

struct PlannedPacket {
    std::vector<SubBlock> blocks;
    std::vector<uint8_t> tail; // bytes after the last sub-block that end the packet's walk
};
using PacketPlan = std::vector<PlannedPacket>;

struct PacketOptions {
    int maxPacketBytes = kDefaultMaxPacketBytes; // header included
    uint8_t marker = 0;
    // Short-header frames: sections not sent. They force the sub-block form.
    std::vector<uint8_t> omit;
    // Also leave out the empty raw sections whose rebuilt heads are the same (those followed by a
    // sent section, and not 16 to 19 in front of a non-empty section 20).
    bool omitEmptyRaw = false;
    // Packets carry the size field of the frame the reassembly rebuilds, so that a frame with
    // sections left out can still be rebuilt whole.
    bool patchSize = false;
};

struct Packetisation {
    std::vector<CodecPacket> packets;
    PacketPlan plan;               // the sub-blocks of each packet (sub-block form only)
    std::vector<uint8_t> expected; // the frame a reassembly must give; empty: it must fail
    std::vector<uint8_t> sent;     // ids of the sections sent (sub-block form)

    PacketList List() const { return NumberedList(packets); }
};

// The fewest packets of at most maxPacketBytes (two at least when sections are left out: a single
// packet always carries the whole frame).
int Packetise(const SliceFrame& frame, const PacketOptions& options, Packetisation& out);
// Exactly `count` packets (short form 1..255, long form 1..65280), the bytes spread evenly; 1 is
// the single-packet form. kWriterTooLong when a packet would pass maxPacketBytes.
int PacketiseInto(const SliceFrame& frame, int count, const PacketOptions& options, Packetisation& out);
// A packetisation that rebuilds the same frame by another path each seed: the single-packet form
// now and then, chunks cut at random, packets ended early, empty packets, empty chunks after a
// section's last, tails a reader must step over, empty raw sections left out; long-header frames
// cut at random with empty packets.
int RandomPacketise(const SliceFrame& frame, uint32_t seed, const PacketOptions& options, Packetisation& out);
// Packets from a hand-made plan (sub-block form; count = plan size); sets packets only.
int BuildPackets(const SliceFrame& frame, const PacketPlan& plan, const PacketOptions& options,
                 Packetisation& out);

// What the sub-block reassembly rebuilds from the frame's sections named in `sent`, each sent
// whole in section order: the short header with the type byte 0xD7, then the type's order up to
// the last sent section, absent ones as empty raw heads, with the section-20 rule applied. Its
// size field is its own length - 4: a reassembly gives it when the packets carry that size field,
// and fails otherwise. Empty when a sent id does not fit the type's order.
std::vector<uint8_t> RebuiltFrame(const SliceFrame& frame, const std::vector<uint8_t>& sent);

} // namespace zolt5w
