// An outside view of Dolby Vision metadata for the tests, written from the wire rules alone and
// sharing no code with the decoder: a bitwise CRC-32/MPEG-2, the reader of 128-byte packets, the
// bits of R10L and R12L components, the tunnelled pixels of the four RGB packings, and a builder
// of content-mapping records.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace dvoracle {

inline std::vector<uint8_t> RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> b(n);
    for (auto& v : b)
        v = uint8_t(rng());
    return b;
}

inline uint32_t Crc32Mpeg2(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= uint32_t(p[i]) << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    }
    return c;
}

inline uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Reads a packet stream (each packet `copies` times in a row) back into the block. Every copy must
// equal the first, every CRC must hold, the flags must run first..last, and the payload of a later
// packet lies in bytes 3-123. error says what broke; the block is empty then.
struct Unpacked {
    std::vector<uint8_t> block;
    size_t packets = 0;
    std::string error;
};

inline Unpacked Unpacketize(const uint8_t* data, size_t bytes, int copies)
{
    Unpacked u;
    const size_t step = 128 * size_t(copies);
    size_t length = 0;
    for (size_t at = 0; at + step <= bytes; at += step) {
        const uint8_t* p = data + at;
        for (int c = 1; c < copies; ++c)
            if (memcmp(p, p + 128 * c, 128) != 0)
                return u.error = "copy " + std::to_string(c) + " of packet " + std::to_string(u.packets) + " differs",
                       u;
        if (Crc32Mpeg2(p, 124) != Be32(p + 124))
            return u.error = "CRC of packet " + std::to_string(u.packets), u;
        const bool first = u.packets == 0;
        if (first ? (p[0] & 0x80) != 0 : (p[0] & 0x80) == 0)
            return u.error = "order flag of packet " + std::to_string(u.packets), u;
        if (p[1] || p[2])
            return u.error = "bytes 1-2 of packet " + std::to_string(u.packets), u;
        size_t take;
        if (first) {
            length = size_t(p[3]) << 8 | p[4];
            take = std::min<size_t>(length, 119);
            u.block.insert(u.block.end(), p + 5, p + 5 + take);
            if (std::any_of(p + 5 + take, p + 124, [](uint8_t b) { return b != 0; }))
                return u.error = "fill of the first packet", u;
        } else {
            take = std::min<size_t>(length - u.block.size(), 121);
            u.block.insert(u.block.end(), p + 3, p + 3 + take);
            if (std::any_of(p + 3 + take, p + 124, [](uint8_t b) { return b != 0; }))
                return u.error = "fill of packet " + std::to_string(u.packets), u;
        }
        ++u.packets;
        const bool last = (p[0] & 0x40) == (first ? 0 : 0x40);
        if (last != (u.block.size() == length))
            return u.error = "last flag of packet " + std::to_string(u.packets - 1), u;
        if (last)
            return u;
    }
    u.block.clear();
    u.error = "the packets end before the block";
    return u;
}

// The data bits of R10L words (bit 0 of the components at 22, 12, 2) or R12L component pairs
// (bit 2 of the components at bits 0 and 12 of each little-endian 24-bit triple), as bytes.
inline std::vector<uint8_t> LowBits(const uint8_t* p, size_t bytes, bool r12)
{
    std::vector<int> bits;
    if (r12) {
        for (size_t t = 0; t + 3 <= bytes; t += 3) {
            const uint32_t v = p[t] | p[t + 1] << 8 | p[t + 2] << 16;
            bits.push_back(v >> 2 & 1);
            bits.push_back(v >> 14 & 1);
        }
    } else {
        for (size_t w = 0; w + 4 <= bytes; w += 4) {
            const uint32_t v = p[w] | p[w + 1] << 8 | p[w + 2] << 16 | uint32_t(p[w + 3]) << 24;
            bits.push_back(v >> 22 & 1);
            bits.push_back(v >> 12 & 1);
            bits.push_back(v >> 2 & 1);
        }
    }
    std::vector<uint8_t> out(bits.size() / 8);
    for (size_t i = 0; i < out.size(); ++i)
        for (int b = 0; b < 8; ++b)
            out[i] = uint8_t(out[i] << 1 | bits[8 * i + b]);
    return out;
}

// One tunnelled pixel back as its 12-bit luma and chroma.
enum Packing { RGBL10, BGRA, RGBX, RGB10 };
struct Ycc {
    int y, c;
};
inline Ycc TunnelPixel(const uint8_t* p, Packing k)
{
    const uint32_t w = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
    uint32_t r = 0, g = 0, b = 0;
    switch (k) {
    case RGBL10: r = w >> 24, g = w >> 14 & 0xFF, b = w >> 4 & 0xFF; break;
    case RGB10: r = w >> 2 & 0xFF, g = w >> 12 & 0xFF, b = w >> 22 & 0xFF; break;
    case BGRA: b = p[0], g = p[1], r = p[2]; break;
    case RGBX: r = p[0], g = p[1], b = p[2]; break;
    }
    return {int(g << 4 | (b & 15)), int(r << 4 | b >> 4)};
}

// The metadata bit a tunnelled pixel carries: chroma bit 0 XOR the parity of the luma and
// chroma bits 1-11.
inline int TunnelBit(Ycc p)
{
    int ones = 0;
    for (int i = 0; i < 12; ++i)
        ones += (p.y >> i & 1) + (i ? p.c >> i & 1 : 0);
    return (p.c & 1) ^ (ones & 1);
}

// Bytes from the bits of count pixels (4 bytes each, rows of rowPixels pixels pitch bytes apart).
inline std::vector<uint8_t> TunnelBytes(const uint8_t* out, int rowPixels, int rows, int pitch, Packing k,
                                        size_t count)
{
    std::vector<uint8_t> bytes;
    unsigned acc = 0;
    size_t n = 0;
    for (int r = 0; r < rows && bytes.size() < count; ++r)
        for (int x = 0; x < rowPixels && bytes.size() < count; ++x) {
            acc = acc << 1 | unsigned(TunnelBit(TunnelPixel(out + r * pitch + 4 * x, k)));
            if (++n % 8 == 0)
                bytes.push_back(uint8_t(acc)), acc = 0;
        }
    return bytes;
}

// A content-mapping record: little-endian, fields of a version-3 record two bytes lower from
// offset 10 on, its size field 16 bits wide (else 32).
struct CmuTrimSpec {
    int target = 1;
    float lift = 0, gain = 0, gamma = 0, chroma = 0, saturation = 0, toneDetail = 0;
};
struct CmuSpec {
    int version = 2;
    long sizeField = -1;  // -1: the record's length
    int target = 48;
    float minLum = 0.005f, peakLum = 1000;
    int space = 1, encoding = 0, range = 2;
    float crush = 0.01f, mid = 0.1f, clip = 0.75f;
    std::vector<CmuTrimSpec> trims;
    size_t extra = 0;  // bytes after the trims
};

inline std::vector<uint8_t> BuildCmu(const CmuSpec& s)
{
    const size_t base = s.version == 3 ? 106 : 108;
    std::vector<uint8_t> r(base + 40 * s.trims.size() + s.extra, 0);
    auto at = [&](size_t off) { return s.version == 3 && off >= 10 ? off - 2 : off; };
    auto u16 = [&](size_t off, unsigned v) { r[off] = uint8_t(v), r[off + 1] = uint8_t(v >> 8); };
    auto u32 = [&](size_t off, uint32_t v) { u16(off, v & 0xFFFF), u16(off + 2, v >> 16); };
    auto f32 = [&](size_t off, float v) {
        uint32_t b;
        memcpy(&b, &v, 4);
        u32(off, b);
    };
    r[0] = uint8_t(s.version), r[1] = 0x4C, r[2] = 0x1B, r[3] = 0xD0;
    u32(4, 0x12345678);
    const uint32_t size = s.sizeField < 0 ? uint32_t(r.size()) : uint32_t(s.sizeField);
    if (s.version == 3)
        u16(8, size);
    else
        u32(8, size);
    u16(at(22), unsigned(s.target));
    f32(at(68), s.minLum);
    f32(at(72), s.peakLum);
    r[at(76)] = uint8_t(s.space), r[at(77)] = uint8_t(s.encoding), r[at(78)] = uint8_t(s.range);
    f32(at(96), s.crush);
    f32(at(100), s.mid);
    f32(at(104), s.clip);
    for (size_t i = 0; i < s.trims.size(); ++i) {
        const size_t t = base + 40 * i;
        const CmuTrimSpec& m = s.trims[i];
        u16(t, unsigned(m.target));
        r[t + 2] = 2, r[t + 3] = 1;
        f32(t + 16, m.lift), f32(t + 20, m.gain), f32(t + 24, m.gamma);
        f32(t + 28, m.chroma), f32(t + 32, m.saturation), f32(t + 36, m.toneDetail);
    }
    return r;
}

}  // namespace dvoracle
