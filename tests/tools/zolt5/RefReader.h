// A plain ZOLT5 reader written only to check the writer, step by step from the format's rules:
// the context decoder, the section heads and readers, the bit reader and the frame header. It is
// not the codec, and makes no attempt at speed. Reads past the end of the caller's buffer give 0
// and are counted, so a body that is too short shows.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/LeBytes.h"
#include "FrameHeader.h"

namespace zolt5w::ref {

struct Tables {
    int xLog[512];
    int xExp[545];
    Tables()
    {
        for (int i = 0; i < 512; ++i)
            xLog[i] = int(std::floor(98.0 * std::log(double(i) + 1.0)));
        for (int j = 0; j < 545; ++j)
            xExp[j] = int(std::floor(std::exp((double(j) - 68.0) / 98.0))) + 1;
    }
};

inline const Tables& RefTables()
{
    static const Tables t;
    return t;
}

// The input of a decoder: a buffer of `size` bytes; the position stops advancing at the limit.
struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int p = 0;
    int n = 0;
    int overruns = 0; // bytes taken from beyond the buffer

    uint32_t Take()
    {
        uint32_t b = 0;
        if (size_t(p) < size)
            b = data[p];
        else
            ++overruns;
        if (p < n)
            ++p;
        return b;
    }
};

struct ArithmCode {
    uint16_t contexts[1024] = {};
    int32_t R = 0;
    uint32_t L = 0;
    int32_t k = 0;
    uint32_t K = 0;
    uint32_t C = 0;
    Input in;

    void DecodeInit(const uint8_t* data, size_t size, int limit, bool allContexts)
    {
        in = Input{data, size, 0, limit, 0};
        DecodePrepare(allContexts);
    }

    void DecodePrepare(bool allContexts)
    {
        R = 255;
        L = 0;
        k = -8;
        memset(contexts, 0, (allContexts ? 1024 : 256) * sizeof contexts[0]);
        C = in.Take();
        K = in.Take();
    }

    int DecodeBit(int x)
    {
        const Tables& t = RefTables();
        uint16_t s = contexts[x & 1023];
        const int zeros = s >> 8, ones = s & 255;
        const int base = t.xLog[R - 1] - t.xLog[zeros + ones + 1] + 68;
        int d;
        if (zeros < ones) {
            const int r = t.xExp[base + t.xLog[zeros]];
            if (C < L + uint32_t(R - r)) {
                R -= r;
                d = 1;
            } else {
                L += uint32_t(R - r);
                R = r;
                d = 0;
            }
        } else {
            const int r = t.xExp[base + t.xLog[ones]];
            if (C < L + uint32_t(R - r)) {
                R -= r;
                d = 0;
            } else {
                L += uint32_t(R - r);
                R = r;
                d = 1;
            }
        }
        const int count = d ? ones : zeros;
        if (count == 255)
            s = uint16_t((s >> 1) & 0x7F7F);
        else
            s = uint16_t(s + (d ? 1 : 0x100));
        contexts[x & 1023] = s;
        while (R < 128) {
            R *= 2;
            L *= 2;
            C = 2 * C + ((K >> (-1 - k)) & 1);
            k += 1;
            if (k == 0) {
                k = -8;
                K = in.Take();
                L &= 0xFFFFFE;
                C &= 0xFFFFFF;
                if ((L ^ 0xFFFFFF) < uint32_t(R))
                    R = int32_t(L ^ 0xFFFFFF);
            }
        }
        return d;
    }

    // count bytes along the context tree; those that fit the capacity are kept. Returns p.
    int DecodeByteArray(std::vector<uint8_t>& out, size_t capacity, size_t count)
    {
        out.clear();
        for (size_t i = 0; i < count; ++i) {
            int v = 0;
            for (int node = 128; node >= 1; node /= 2)
                if (DecodeBit(v | node))
                    v |= node;
            if (i < capacity)
                out.push_back(uint8_t(v));
        }
        return in.p;
    }
};

constexpr int kPackedLimit = 131070;

struct Head {
    bool raw;
    int length; // L
};

inline Head ReadHead(const uint8_t* s)
{
    const uint32_t v = RdLe24(s);
    return {(v & 0x800000) != 0, int(2 * (v & 0x7FFFFF))};
}

// A section opened into a byte reader of the given capacity: the bytes it holds, the bytes the
// section occupies (0 when refused). `size` bounds the buffer from the head on.
struct Opened {
    int occupied = 0;
    std::vector<uint8_t> content;
    int overruns = 0;
};

inline Opened StreamSection(const uint8_t* s, size_t size, int capacity)
{
    Opened o;
    const Head h = ReadHead(s);
    if (h.length > capacity)
        return o;
    if (h.raw) {
        o.content.assign(s + 3, s + 3 + std::min<size_t>(size_t(h.length), size - 3));
        o.overruns = h.length - int(o.content.size());
        o.occupied = 3 + h.length;
    } else if (h.length == 0) {
        o.occupied = 3;
    } else {
        ArithmCode dec;
        dec.DecodeInit(s + 3, size - 3, kPackedLimit, false);
        const int b = dec.DecodeByteArray(o.content, size_t(h.length), size_t(h.length));
        o.overruns = dec.in.overruns;
        o.occupied = 3 + std::max(b, 4);
    }
    return o;
}

inline int SectionSize(const uint8_t* s, size_t size)
{
    return StreamSection(s, size, 1 << 24).occupied;
}

// A raw section started as a context decoder (all contexts clear, limit L); 0 unless raw.
inline int PredictSection(const uint8_t* s, size_t size, ArithmCode& dec)
{
    const Head h = ReadHead(s);
    if (!h.raw)
        return 0;
    dec.DecodeInit(s + 3, size - 3, h.length, true);
    return 3 + h.length;
}

// Bits least significant first from a little-endian word at the position.
struct BitIO {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    int offset = 0;

    uint32_t Bits(int n)
    {
        uint8_t w[4] = {};
        for (size_t i = 0; i < 4; ++i)
            if (pos + i < size)
                w[i] = data[pos + i];
        const uint32_t v = (RdLe32(w) >> offset) & (n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1);
        offset += n;
        pos += size_t(offset / 8);
        offset %= 8;
        return v;
    }
};

struct HeaderRead {
    int length = 0; // 7, 11 or 0
    int type = 0, width = 0, height = 0, attributes = 0;
};

inline HeaderRead ReadHeader(const uint8_t* f)
{
    HeaderRead r;
    const uint32_t size = RdLe32(f);
    if (size < 3 || size > 510000 || (f[4] != 0xD7 && f[4] != 0xD8))
        return r;
    const uint16_t flags = RdLe16(f + 5);
    r.type = flags >> 14;
    if (!(flags & 1)) {
        r.width = int(kResolutions[(flags >> 8) & 63]);
        r.height = int(kResolutions[(flags >> 2) & 63]);
        r.attributes = (flags >> 1) & 1;
        r.length = 7;
    } else {
        const uint16_t second = RdLe16(f + 7), third = RdLe16(f + 9);
        r.width = ((flags >> 2) & 0xFFF) * 16 + 16;
        r.height = (second & 0xFFF) * 16 + 16;
        r.attributes = ((flags >> 1) & 1) + 2 + 4 * (second >> 12) + 64 * third;
        r.length = 11;
    }
    return r;
}

} // namespace zolt5w::ref
