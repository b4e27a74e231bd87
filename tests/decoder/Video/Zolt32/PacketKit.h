// Small builders for slice frames, sub-blocks and codec packets in the reassembly tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "Video/Interface/ZoltLib.h"

namespace packetkit {

using Bytes = std::vector<uint8_t>;

inline uint16_t Flags(int type, int widthIndex = 0, int heightIndex = 0)
{
    return uint16_t(type << 14 | widthIndex << 8 | heightIndex << 2);
}

// One section as it stands in a slice frame.
struct Section {
    int id;
    bool packed;
    int count15;  // the head's count
    Bytes bytes;  // what follows the head
};

inline Section Stored(int id, Bytes bytes)
{
    int n = int(bytes.size());
    return Section{id, false, n / 2, std::move(bytes)};
}

inline Bytes Head(const Section& s)
{
    int h = s.count15 | (s.packed ? 0 : 0x8000);
    return Bytes{uint8_t(h), uint8_t(h >> 8)};
}

inline Bytes Frame(uint16_t flags, const std::vector<Section>& sections)
{
    Bytes f(7);
    f[4] = 0xD7;
    f[5] = uint8_t(flags);
    f[6] = uint8_t(flags >> 8);
    for (const Section& s : sections) {
        Bytes h = Head(s);
        f.insert(f.end(), h.begin(), h.end());
        f.insert(f.end(), s.bytes.begin(), s.bytes.end());
    }
    uint32_t size = uint32_t(f.size() - 4);
    std::memcpy(f.data(), &size, 4);
    return f;
}

struct SubBlock {
    int id;
    bool packed;
    int total;
    int count15;
    Bytes data;
    int length = -1;  // L as written in the head; -1: the data's size
};

inline Bytes Encode(const SubBlock& b)
{
    uint64_t L = uint64_t(b.length < 0 ? int(b.data.size()) : b.length);
    uint64_t w = uint64_t(b.id) | uint64_t(b.packed) << 10 | uint64_t(b.total) << 16 | uint64_t(b.count15) << 33 |
                 L << 48;
    Bytes out(8);
    std::memcpy(out.data(), &w, 8);
    out.insert(out.end(), b.data.begin(), b.data.end());
    return out;
}

// The sub-blocks of a section, its data cut in pieces of at most chunk bytes (one empty sub-block
// for a section without data).
inline std::vector<SubBlock> Cut(const Section& s, size_t chunk)
{
    std::vector<SubBlock> out;
    size_t at = 0;
    do {
        size_t n = std::min(chunk, s.bytes.size() - at);
        out.push_back(SubBlock{s.id, s.packed, int(s.bytes.size()), s.count15,
                               Bytes(s.bytes.begin() + long(at), s.bytes.begin() + long(at + n))});
        at += n;
    } while (at < s.bytes.size());
    return out;
}

// The sub-blocks of all sections in order.
inline std::vector<SubBlock> CutAll(const std::vector<Section>& sections, size_t chunk)
{
    std::vector<SubBlock> all;
    for (const Section& s : sections) {
        auto c = Cut(s, chunk);
        all.insert(all.end(), c.begin(), c.end());
    }
    return all;
}

inline Bytes Packet(uint16_t flags, uint32_t size, int count, int index, const Bytes& payload)
{
    Bytes p(16);
    std::memcpy(p.data(), &flags, 2);
    std::memcpy(p.data() + 4, &size, 4);
    p[11] = uint8_t(count);
    p[12] = uint8_t(index);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// Packets whose payloads are the given runs of sub-blocks.
inline std::vector<Bytes> Packets(uint16_t flags, uint32_t size, const std::vector<std::vector<SubBlock>>& runs)
{
    std::vector<Bytes> out;
    for (size_t i = 0; i < runs.size(); ++i) {
        Bytes payload;
        for (const SubBlock& b : runs[i]) {
            Bytes e = Encode(b);
            payload.insert(payload.end(), e.begin(), e.end());
        }
        out.push_back(Packet(flags, size, int(runs.size()), int(i), payload));
    }
    return out;
}

// The sections cut into sub-blocks and spread over count packets, each carrying at least one.
inline std::vector<Bytes> Spread(uint16_t flags, const std::vector<Section>& sections, int count)
{
    size_t total = 0;
    for (const Section& s : sections)
        total += s.bytes.size();
    std::vector<SubBlock> all = CutAll(sections, std::max<size_t>(1, total / size_t(count)));
    std::vector<std::vector<SubBlock>> runs(static_cast<size_t>(count));
    for (size_t i = 0; i < size_t(count); ++i) {
        size_t from = i * all.size() / size_t(count), to = (i + 1) * all.size() / size_t(count);
        runs[i].assign(all.begin() + long(from), all.begin() + long(to));
    }
    uint32_t size = uint32_t(Frame(flags, sections).size() - 4);
    return Packets(flags, size, runs);
}

// Calls the rebuilding the way the frame assembler does: a buffer of exactly the size asked for.
struct Rebuilt {
    int size = 0;     // CodecReassembleSize
    int result = 0;   // CodecReassembleFrame
    Bytes out;
};

template <class Lib>
Rebuilt Rebuild(const Lib& lib, const std::vector<Bytes>& packets, int count = -1)
{
    std::vector<const ZOLT_RTP_PACKET*> ptrs;
    std::vector<int> lengths;
    for (const Bytes& p : packets) {
        ptrs.push_back(reinterpret_cast<const ZOLT_RTP_PACKET*>(p.data()));
        lengths.push_back(int(p.size()));
    }
    if (count < 0)
        count = int(packets.size());
    Rebuilt r;
    r.size = lib.CodecReassembleSize(count, ptrs.data(), lengths.data());
    r.out.assign(size_t(std::max(r.size, 4)), 0xEE);
    r.result = lib.CodecReassembleFrame(r.out.data(), count, ptrs.data(), lengths.data());
    return r;
}

}  // namespace packetkit
