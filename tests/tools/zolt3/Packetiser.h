// Codec packets of a slice frame: a 16-byte header and a payload.
//
// A frame whose bytes after its 7-byte header fit one packet travels as they are. A longer frame
// is cut into a run of sub-blocks, each an 8-byte head and a piece of one section's body; every
// section, empty ones included, gets at least one sub-block, so the rebuilt frame is the same
// byte for byte (a section without one is rebuilt as an empty stored section, and a missing
// motion section also empties section 20). Sub-blocks follow the frame's section order and fill each packet greedily; a
// packet ends where the next sub-block would not fit, without padding (a zero byte would end the
// whole run).
//
// Header fields that the codec does not read are written as 0, except byte 10, which the frame
// assembler compares between the packets of a slice (the marker).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FrameWriter.h"

namespace zolt3w {

constexpr size_t kPacketHeaderBytes = 16;
constexpr size_t kSubBlockHeadBytes = 8;
constexpr int kMaxPackets = 255;
// A stream packet holds at most 2000 bytes with its 8-byte stream header.
constexpr int kDefaultMaxPacketBytes = 2000 - 8;
// The smallest packet that carries a sub-block head and one data byte.
constexpr int kMinPacketBytes = int(kPacketHeaderBytes + kSubBlockHeadBytes + 1);

// The header both codec generations read; the long header's words and the group fields are the
// grouped numbering of the generation-5 codec, 0 in ZOLT3 packets.
struct PacketHeader {
    uint16_t flags = 0;
    uint16_t second = 0;   // bytes 2-3
    uint32_t sizeWord = 0;
    uint8_t lastGroup = 0; // byte 8
    uint8_t group = 0;     // byte 9
    uint8_t marker = 0;
    uint8_t count = 0;
    uint8_t index = 0;
    uint16_t third = 0;    // bytes 13-14
};

void WritePacketHeader(uint8_t* out, const PacketHeader& h);

struct SubBlock {
    uint8_t id = 0;
    bool packed = false;
    uint16_t total = 0; // the section's bytes after its head, over all its sub-blocks
    uint16_t count = 0; // the 15-bit count of the section head
    std::vector<uint8_t> data;
};

// Head word: bits 0-7 id, 10 packed, 16-31 total, 33-47 count (bit 32 and the rest 0), 48-63 length.
uint64_t SubBlockHead(const SubBlock& b);

// Sub-blocks of each packet, in packet order.
using PacketPlan = std::vector<std::vector<SubBlock>>;

struct CodecPacket {
    std::vector<uint8_t> bytes; // header and payload

    uint8_t Count() const { return bytes[11]; }
    uint8_t Index() const { return bytes[12]; }
};

struct PacketOptions {
    int maxPacketBytes = kDefaultMaxPacketBytes; // header included
    uint8_t marker = 0;
};

// Sub-block plan of a frame for packets of at most maxPacketBytes.
int PlanPackets(const SliceFrame& frame, int maxPacketBytes, PacketPlan& plan);
// Packets from a plan (count = plan size, index = position), all with the frame's header fields.
int BuildPackets(const SliceFrame& frame, const PacketPlan& plan, uint8_t marker,
                 std::vector<CodecPacket>& out);
// One packet when it fits, otherwise sub-blocks. kWriterTooManyPackets beyond 255 packets.
int Packetise(const SliceFrame& frame, const PacketOptions& options, std::vector<CodecPacket>& out);
// Exactly `count` packets (1..255), choosing the packet size; kWriterTooManyPackets when no
// packet size gives that count.
int PacketiseInto(const SliceFrame& frame, int count, const PacketOptions& options,
                  std::vector<CodecPacket>& out);

// The number a collector files a packet under; byte 12 here, a codec generation with grouped
// numbering passes its own.
using PacketNumbering = int (*)(const CodecPacket&);
int IndexNumber(const CodecPacket& p);

// A packet sequence with the faults of a network: for loss, duplicate and order tests.
class PacketList {
public:
    PacketList() = default;
    explicit PacketList(std::vector<CodecPacket> packets, PacketNumbering number = IndexNumber)
        : packets_(std::move(packets)), number_(number)
    {
    }

    size_t size() const { return packets_.size(); }
    CodecPacket& operator[](size_t i) { return packets_[i]; }
    const CodecPacket& operator[](size_t i) const { return packets_[i]; }

    // Positions refer to the list as it stands; out-of-range positions are ignored.
    void Drop(size_t position);
    void DropIndex(int number);       // every packet filed under this number
    void Duplicate(size_t position);  // the copy follows the original
    void Move(size_t from, size_t to);
    void Reorder(const std::vector<size_t>& order); // new list = old[order[0]], old[order[1]], ...
    void Truncate(size_t position, size_t length);  // cuts a packet to `length` bytes

    // Sorted by packet number; with dedupe a later copy of a number replaces the earlier one, as
    // the slots of a collector do.
    PacketList InIndexOrder(bool dedupe = true) const;

    // The arrays a reassembly call takes: packet pointers and lengths (header included).
    std::vector<const uint8_t*> Pointers() const;
    std::vector<int> Lengths() const;

private:
    std::vector<CodecPacket> packets_;
    PacketNumbering number_ = IndexNumber;
};

} // namespace zolt3w
