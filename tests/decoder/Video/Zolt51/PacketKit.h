// Codec packets built by hand for the reassembly tests, and the rebuild of a frame from them into
// a buffer of exactly the size the library asks for, so that the sanitizers see any write past it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/LeBytes.h"
#include "Video/Interface/ZoltLib.h"
#include "Video/Zolt51/ZoltLib5.h"

namespace zolt5test {

using Bytes = std::vector<uint8_t>;

struct CodecHead {
    uint16_t flags = 0;
    uint16_t second = 0;
    uint32_t size = 0;
    uint8_t lastGroup = 0;
    uint8_t group = 0;
    uint8_t count = 1;
    uint8_t number = 0;
    uint16_t third = 0;

    Bytes Bytes16() const
    {
        Bytes h(16, 0);
        WrLe16(h.data(), flags);
        WrLe16(h.data() + 2, second);
        WrLe32(h.data() + 4, size);
        h[8] = lastGroup;
        h[9] = group;
        h[11] = count;
        h[12] = number;
        WrLe16(h.data() + 13, third);
        return h;
    }
};

// One piece of a section: its 12-byte head, then the bytes. chunkField overrides the head's byte
// count of the piece (for pieces that claim more than they carry).
inline void AddPiece(Bytes& packet, uint8_t id, uint32_t sent, uint32_t length, const Bytes& chunk,
                     bool packed = false, int chunkField = -1)
{
    uint8_t h[12];
    WrLe32(h, sent);
    WrLe32(h + 4, length);
    WrLe16(h + 8, uint16_t(chunkField < 0 ? int(chunk.size()) : chunkField));
    h[10] = id;
    h[11] = packed ? 4 : 0;
    packet.insert(packet.end(), h, h + 12);
    packet.insert(packet.end(), chunk.begin(), chunk.end());
}

struct Rebuilt {
    int size = 0;    // what CodecReassembleSize asked for
    int result = 0;  // what CodecReassembleFrame gave
    Bytes frame;     // the buffer afterwards (size bytes)
};

// Packets in packet-number order, each in a heap block of its own length.
inline Rebuilt Rebuild(const std::vector<Bytes>& packets)
{
    std::vector<std::unique_ptr<uint8_t[]>> own;
    std::vector<const ZOLT_RTP_PACKET*> ptrs;
    std::vector<int> lengths;
    for (const Bytes& p : packets) {
        own.emplace_back(new uint8_t[p.empty() ? 1 : p.size()]);
        std::copy(p.begin(), p.end(), own.back().get());
        ptrs.push_back(reinterpret_cast<const ZOLT_RTP_PACKET*>(own.back().get()));
        lengths.push_back(int(p.size()));
    }
    Rebuilt r;
    const int count = int(packets.size());
    r.size = zolt5::extCall.CodecReassembleSize(count, ptrs.data(), lengths.data());
    if (r.size <= 0)
        return r;
    std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(r.size)]);
    std::fill_n(out.get(), r.size, 0xEE);
    r.result = zolt5::extCall.CodecReassembleFrame(out.get(), count, ptrs.data(), lengths.data());
    r.frame.assign(out.get(), out.get() + r.size);
    return r;
}

}  // namespace zolt5test
