// A plain I-frame reader written only to check the writer: it follows the decoder's reading of
// the quantisation section, the base part and the AC streams step by step, into the block
// records and coefficient planes a decoder holds. It is not the codec's decoder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "FrameWriter.h"
#include "IFrameWriter.h"
#include "QuantTables.h"
#include "RefArithDecoder.h"
#include "ScanOrder.h"

namespace zolt3w::ref {

// Bits least significant first from consecutive bytes; bytes past the end read as 0.
struct BitReader {
    const uint8_t* data = nullptr;
    size_t size = 0, bit = 0;
    int Bit()
    {
        size_t byte = bit / 8;
        int b = byte < size ? (data[byte] >> (bit % 8)) & 1 : 0;
        ++bit;
        return b;
    }
    int Bits(int n)
    {
        int v = 0;
        for (int i = 0; i < n; ++i)
            v |= Bit() << i;
        return v;
    }
};

struct ReadSection {
    bool stored = false;
    std::vector<uint8_t> bytes; // stored: up to the frame's end (a map may read on); packed: decoded
    size_t occupied = 0;
};

// frame: the slice frame followed by spare zero bytes. Returns false when the byte count exceeds
// the reader's capacity.
inline bool StreamSection(const std::vector<uint8_t>& frame, size_t at, size_t capacity, ReadSection& s)
{
    int h = int16_t(frame[at] | frame[at + 1] << 8);
    size_t n = 2 * size_t(h & 0x7FFF);
    if (capacity < n)
        return false;
    s.stored = h < 0;
    if (h < 0) {
        s.bytes.assign(frame.begin() + long(at) + 2, frame.end());
        s.occupied = 2 + n;
    } else if (h == 0) {
        s.bytes.clear();
        s.occupied = 2;
    } else {
        ArithDecoder dec;
        dec.Init(frame.data() + at + 2, 65534, false);
        int read = dec.DecodeByteArray(s.bytes, n, n);
        s.occupied = 2 + size_t(PackedBodyBytes(read));
    }
    return true;
}

// I-frame DC prediction: 4 x floor(|left + up| / 8) with the sign of the sum, a missing
// neighbour standing in for the other, none giving 0.
inline int PredictI(const std::vector<int16_t>& dcs, int column, int row, int stride)
{
    int left = column > 0 ? dcs[size_t(row * stride + column - 1)] : 0;
    int up = row > 0 ? dcs[size_t((row - 1) * stride + column)] : 0;
    if (column == 0)
        left = up;
    if (row == 0)
        up = left;
    int s = left + up;
    return s < 0 ? -4 * (-s / 8) : 4 * (s / 8);
}

inline int DecodeDc(ArithDecoder& d, int prediction, int intra, bool* ok)
{
    int z = d.DecodeBit(1023);
    int k = z ? 1 : prediction < 0 ? 2 : 0;
    int dd = k + 4 * intra;
    long base = z ? 0 : prediction;
    if (d.DecodeBit(16 * dd))
        return int(base);
    int m = 0;
    do {
        if (++m > 17) {
            *ok = false;
            return 0;
        }
    } while (!d.DecodeBit(64 * intra + 16 * k + m));
    long v = 1l << m;
    for (int j = 0; j < m; ++j)
        if (d.DecodeBit(512 + j))
            v |= 1l << j;
    long r = d.DecodeBit(1022 - dd) ? base + 1 - v : base + v - 1;
    if (r < -32767 || r > 32767)
        *ok = false;
    return int(r);
}

// One block's AC: the extent class, or -1 for a magnitude that does not fit 15 bits.
inline int DecodeAc(ArithDecoder& d, int cls, int n, uint16_t* coef, const uint16_t* map)
{
    if (n < 2)
        return 1;
    const int last = n - 1, t = n < 37 ? 3 : 2;
    int c = 1;
    for (;;) {
        int i = -1;
        for (int j = c; j < n && i < 0; ++j)
            if (map[j] != 0)
                i = j;
        if (i < 0 || d.DecodeBit(cls + 128 + c))
            break;
        int pos = last;
        if (i != last) {
            int zeros = 0;
            for (int j = i; j < last; ++j) {
                if (map[j] == 0)
                    continue;
                if (d.DecodeBit(2 * (zeros + c) + (zeros < t ? 1 : 0))) {
                    pos = j;
                    break;
                }
                ++zeros;
            }
        }
        int mag = 1;
        if (map[pos] != 1 && !d.DecodeBit(256 + 8 * pos)) {
            int mant = 0, bits = 0;
            for (;;) {
                mant |= d.DecodeBit(1000 + bits) << bits;
                ++bits;
                if (d.DecodeBit(257 + 8 * pos + bits - 1))
                    break;
                if (bits >= 15)
                    return -1;
            }
            mag = (1 << bits) + mant;
        }
        coef[kInvZigZag[pos]] = uint16_t(mag | (d.DecodeBit(1023) ? 0x8000 : 0));
        c = pos + 1;
        if (c >= n)
            break;
    }
    return c >= 11 ? 8 : c == 1 ? 1 : 4;
}

// The quantisation section at `at` (moved past it): entry count, DC steps and entry map.
inline std::string ReadQuantSection(const std::vector<uint8_t>& f, size_t& at, QuantHeader& quant)
{
    ReadSection s;
    if (!StreamSection(f, at, 32, s))
        return "quant section";
    at += s.occupied;
    BitReader qr{s.bytes.data(), s.bytes.size(), 0};
    quant = QuantHeader();
    quant.entryCount = qr.Bits(8);
    if (quant.entryCount > 64)
        return "entry count";
    if (quant.entryCount == 0)
        return "";
    quant.dcLuma = uint8_t(qr.Bits(8));
    quant.dcChroma = uint8_t(qr.Bits(8));
    quant.dcInter = uint8_t(qr.Bits(8));
    const int m = qr.Bits(8);
    int counted = 0;
    for (int i = 1; i < quant.entryCount; ++i) {
        uint16_t e = kEntryAny;
        if (m != 0)
            e = qr.Bit() == 0 ? 0 : qr.Bit() ? 1 : kEntryAny;
        counted += e != kEntryAny;
        quant.entryMap[i] = e;
    }
    if (counted != m)
        return "map count";
    quant.Normalise();
    return "";
}

// The three AC streams at `at` (Cr, Cb, luma; moved past them) into the records and
// coefficient planes: I frames every block with the class of its quantiser, P and R frames
// coded blocks with the class |DC|. False with `error` set on failure.
inline bool ReadAcStreams(const std::vector<uint8_t>& f, size_t& at, const QuantHeader& quant,
                          bool inter, SliceBlocks& state, std::string& error)
{
    const Geometry& g = state.geometry;
    ArithDecoder ac[3];
    for (int c = 2; c >= 0; --c) {
        ReadSection a;
        if (!StreamSection(f, at, 0xFFFF, a) || !a.stored) {
            error = "AC stream";
            return false;
        }
        ac[c].Init(f.data() + at + 2, int(a.occupied - 2), true);
        at += a.occupied;
    }
    bool ok = true;
    for (int c = 0; c < 3; ++c) {
        const int cs = g.BlocksPerRow(c), rows = g.BlockRows(c);
        auto one = [&](int bx, int by) {
            BlockRecord& r = state.Record(c, bx, by);
            if (inter && !(r.flags & 1))
                return;
            uint16_t* coef = state.coefficients[c].data() + 64 * size_t(by * cs + bx);
            std::fill(coef, coef + 64, 0);
            coef[0] = uint16_t(r.dc < 0 ? 0x8000 | -r.dc : r.dc);
            const int cls = inter ? (r.dc < 0 ? -r.dc : r.dc) : (r.flags >> 9) & 7;
            int e = DecodeAc(ac[c], cls, quant.entryCount, coef, quant.entryMap);
            ok = ok && e > 0;
            r.flags = uint16_t((r.flags & 0x0FFF) | (e > 0 ? e : 0) << 12);
        };
        if (c == 0) {
            for (int y = 0; y < rows; y += 2)
                for (int bx = 0; bx < cs; ++bx) {
                    one(bx, y);
                    one(bx, y + 1);
                }
        } else {
            for (int by = 0; by < rows; ++by)
                for (int bx = 0; bx < cs; ++bx)
                    one(bx, by);
        }
    }
    if (!ok)
        error = "AC magnitude";
    return ok;
}

// Reads an I frame into `state` (whose records hold what the earlier frames left) and `quant`.
// Returns an empty string on success, else what failed.
inline std::string ReadIFrame(const std::vector<uint8_t>& bytes, int sampling, SliceBlocks& state,
                              QuantHeader& quant)
{
    if (bytes.size() < 9)
        return "short frame";
    std::vector<uint8_t> f = bytes;
    f.resize(f.size() + 70000, 0); // a packed section may read on; loads re-read the last byte
    const uint32_t size = uint32_t(f[0] | f[1] << 8 | f[2] << 16 | uint32_t(f[3]) << 24);
    const int flags = f[5] | f[6] << 8;
    if (f[4] != 0xD7 || (flags & 1) || (flags >> 14) != 0 || size + 4 != bytes.size())
        return "header";
    Geometry g{int(kResolutions[(flags >> 8) & 63]), int(kResolutions[(flags >> 2) & 63]), sampling};
    if (g.width != state.geometry.width || g.height != state.geometry.height ||
        g.sampling != state.geometry.sampling)
        state.Init(g);

    size_t at = 7;
    std::string e = ReadQuantSection(f, at, quant);
    if (!e.empty())
        return e;
    if (quant.entryCount == 0) {
        for (int c = 0; c < 3; ++c)
            for (BlockRecord& r : state.records[c])
                r = BlockRecord{uint16_t(c == 0 ? 4 : 0xC), 0};
        return at == size + 4 ? "" : "frame length";
    }

    ReadSection qmap, dcs, scan;
    if (!StreamSection(f, at, 4610, qmap))
        return "quantiser map";
    at += qmap.occupied;
    if (!StreamSection(f, at, 0xFFFF, dcs) || !dcs.stored)
        return "DC stream";
    const size_t dcAt = at + 2, dcLen = dcs.occupied - 2;
    at += dcs.occupied;
    if (!StreamSection(f, at, 3458, scan))
        return "scan map";
    at += scan.occupied;

    BitReader qb{qmap.bytes.data(), qmap.bytes.size(), 0}, sb{scan.bytes.data(), scan.bytes.size(), 0};
    ArithDecoder dc;
    dc.Init(f.data() + dcAt, int(dcLen), true);
    bool ok = true;
    auto dcOf = [&](int c) {
        std::vector<int16_t> v;
        for (const BlockRecord& r : state.records[c])
            v.push_back(r.dc);
        return v;
    };
    std::vector<int16_t> lumaDc = dcOf(0);
    const int stride = g.BlocksPerRow(0);
    for (int my = 0; my < g.MbRows(); ++my)
        for (int mx = 0; mx < g.MbPerRow(); ++mx) {
            const int q = qb.Bits(4);
            for (int c = 1; c < 3; ++c)
                for (int j = 0; j < g.ChromaBlocksDown(); ++j)
                    for (int i = 0; i < g.ChromaBlocksAcross(); ++i)
                        state.Record(c, mx * g.ChromaBlocksAcross() + i, my * g.ChromaBlocksDown() + j)
                            .flags = uint16_t(q << 8 | 0xF);
            const int b1 = sb.Bit(), b2 = sb.Bit(), b3 = sb.Bit();
            auto decode = [&](int bx, int by) {
                int v = DecodeDc(dc, PredictI(lumaDc, bx, by, stride), 1, &ok);
                lumaDc[size_t(by * stride + bx)] = int16_t(v);
                state.Record(0, bx, by).dc = int16_t(v);
            };
            const int x = 2 * mx, y = 2 * my;
            state.Record(0, x, y).flags = uint16_t(q << 8 | b2 << 2 | 2 | 1);
            decode(x, y);
            state.Record(0, x, y + 1).flags = uint16_t(q << 8 | b2 << 2 | 2 | (b1 ? 0 : 1));
            state.Record(0, x + 1, y).flags = uint16_t(q << 8 | b3 << 2 | 2 | (b1 ? 0 : 1));
            state.Record(0, x + 1, y + 1).flags = uint16_t(q << 8 | b3 << 2 | 2 | (b1 ? 0 : 1));
            if (!b1) {
                decode(x, y + 1);
                decode(x + 1, y);
                decode(x + 1, y + 1);
            }
        }
    for (int c = 1; c < 3; ++c) {
        std::vector<int16_t> v = dcOf(c);
        const int cs = g.BlocksPerRow(c);
        for (int by = 0; by < g.BlockRows(c); ++by)
            for (int bx = 0; bx < cs; ++bx) {
                BlockRecord& r = state.Record(c, bx, by);
                r.dc = v[size_t(by * cs + bx)] =
                    int16_t(DecodeDc(dc, PredictI(v, bx, by, cs), (r.flags >> 1) & 1, &ok));
            }
    }
    if (!ok)
        return "DC value";

    if (!ReadAcStreams(f, at, quant, false, state, e))
        return e;
    return at == size + 4 ? "" : "frame length";
}

} // namespace zolt3w::ref
