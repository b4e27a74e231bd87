// What the codec fuzz targets of both generations make of their input.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/LeBytes.h"
#include "Video/Interface/ZoltLib.h"

namespace zoltfuzz {

// Codec packets: one byte (packets - 1, modulo the most packets asked for), then per packet a little-endian u16 length (taken modulo
// 2001, cut at the input's end) and its bytes. Each packet lies in a heap block of its own length,
// so that the sanitizers see any read past it.
struct Packets {
    std::vector<std::unique_ptr<uint8_t[]>> owned;
    std::vector<const ZOLT_RTP_PACKET*> packets;
    std::vector<int> lengths;
    int Count() const { return int(packets.size()); }
};

inline Packets ReadPackets(const uint8_t* data, size_t size, int most)
{
    Packets p;
    if (size < 1)
        return p;
    const int count = data[0] % most + 1;
    size_t at = 1;
    for (int i = 0; i < count; ++i) {
        size_t n = 0;
        if (at + 2 <= size) {
            n = (data[at] | data[at + 1] << 8) % 2001;
            at += 2;
        }
        n = std::min(n, size - at);
        p.owned.emplace_back(new uint8_t[n ? n : 1]);
        std::memcpy(p.owned.back().get(), data + at, n);
        at += n;
        p.packets.push_back(reinterpret_cast<const ZOLT_RTP_PACKET*>(p.owned.back().get()));
        p.lengths.push_back(int(n));
    }
    return p;
}

// A slice frame: the input in a heap block of its length, its size word set to the length - 4,
// as the frame assembler guarantees. The input must hold the size word.
inline std::unique_ptr<uint8_t[]> ReadFrame(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> frame(new uint8_t[size]);
    std::memcpy(frame.get(), data, size);
    WrLe32(frame.get(), uint32_t(size - 4));
    return frame;
}

}  // namespace zoltfuzz
