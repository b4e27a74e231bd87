// A plain reader of ZOLT5 I-frame syntax, written only to check the writer, step by step from the
// format's rules and apart from the writer's code: the quantisation section, the base part (Quant,
// DC and Scan sections, DC prediction and DC values, the chroma DC pass) and the AC sections band
// by band. It reads into block records and coefficient blocks as a decoder holds them; it does not
// reconstruct pictures.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/LeBytes.h"
#include "RefReader.h"

namespace zolt5w::ref {

// Scan position of each raster index, by walking the anti-diagonals from the top left, the
// first one to the right.
inline std::vector<int> ZigZag()
{
    std::vector<int> z(64);
    int pos = 0;
    for (int s = 0; s < 15; ++s)
        for (int k = 0; k <= s; ++k) {
            const int row = s % 2 ? k : s - k;
            const int col = s - row;
            if (row < 8 && col < 8)
                z[size_t(8 * row + col)] = pos++;
        }
    return z;
}

struct QuantRead {
    int occupied = 0; // 0: refused
    int n = 0, b = 0, a = 0, e = 0;
    uint16_t map[64] = {};
};

// The quantisation section: refused when it does not open into 64 bytes, when n is above 64 or
// when e does not count the map's 0 and 1 entries.
inline QuantRead ReadQuant(const uint8_t* s, size_t size)
{
    QuantRead q;
    const Opened o = StreamSection(s, size, 64);
    if (o.occupied == 0 || o.content.empty())
        return q;
    q.n = o.content[0];
    if (q.n == 0) {
        q.occupied = o.occupied;
        return q;
    }
    if (q.n > 64 || o.content.size() < 4)
        return q;
    q.map[0] = 0xFFFF;
    q.b = o.content[1];
    q.a = o.content[2];
    q.e = o.content[3];
    BitIO bits{o.content.data(), o.content.size(), 4, 0};
    int counted = 0;
    for (int p = 1; p < q.n; ++p) {
        if (q.e == 0) {
            q.map[p] = 0xFFFF;
        } else if (bits.Bits(1) == 0) {
            q.map[p] = 0;
            ++counted;
        } else if (bits.Bits(1) == 1) {
            q.map[p] = 1;
            ++counted;
        } else {
            q.map[p] = 0xFFFF;
        }
    }
    if (counted != q.e)
        return q;
    q.occupied = o.occupied;
    return q;
}

struct IntraRead {
    std::string error; // empty when the frame read
    int width = 0, height = 0, sampling = 0;
    QuantRead quant;
    std::vector<int> mbQuant; // raster
    std::vector<int> mbScan;  // s1 | s2 << 1 | s3 << 2, raster
    std::vector<uint16_t> flags[3];
    std::vector<int16_t> dc[3];
    std::vector<int16_t> coefficients[3]; // 64 per block, raster order in the block
    int bytesRead = 0;

    int PerRow(int c) const { return c == 0 || sampling == 2 ? width / 8 : width / 16; }
    int Rows(int c) const { return c == 0 || sampling != 0 ? height / 8 : height / 16; }
};

namespace intra {

// Left and top DC of the same component; a missing one counts as the other, both missing as 0.
inline int PredictDcI(const std::vector<int16_t>& dc, int x, int y, int stride)
{
    int left = x > 0 ? dc[size_t(y * stride + x - 1)] : 0;
    const int top = y > 0 ? dc[size_t((y - 1) * stride + x)] : left;
    if (x == 0)
        left = top;
    const int s = left + top;
    const int m = (std::abs(s) >> 1) & ~3;
    return s < 0 ? -m : m;
}

// One DC value; false when the length run passes 15.
inline bool DecodeDc(ArithmCode& dec, int prediction, int cls, int16_t& out)
{
    const int off = dec.DecodeBit(1023);
    const int base = off ? 0 : prediction;
    const int z = off ? 1 : prediction < 0 ? 2 : 0;
    const int d = z + 4 * cls;
    if (dec.DecodeBit(16 * d)) {
        out = int16_t(base);
        return true;
    }
    int u = 0;
    do {
        if (++u > 15)
            return false;
    } while (!dec.DecodeBit(16 * d + u));
    int h = 1 << u;
    for (int i = 0; i < u; ++i)
        if (dec.DecodeBit(512 + i))
            h += 1 << i;
    out = int16_t(dec.DecodeBit(1022 - d) ? base - (h - 1) : base + (h - 1));
    return true;
}

// AC coefficients of one block; the class 1, 4 or 8, or 0 when a magnitude run passes 15.
inline int DecodeAc(ArithmCode& dec, int a, int n, const uint16_t* map, const std::vector<int>& izz,
                    int16_t* coefficients)
{
    if (n < 2)
        return 1;
    const int K = n < 37 ? 3 : 2;
    int c = 1;
    while (c < n) {
        int i = c;
        while (i < n && map[i] == 0)
            ++i;
        if (i >= n)
            break;
        if (dec.DecodeBit(128 + a + c))
            break;
        int pos = -1;
        if (i == n - 1) {
            pos = n - 1;
        } else {
            int k = 0;
            for (int p = i; pos < 0; ++p) {
                if (map[p] != 0) {
                    if (dec.DecodeBit(2 * (c + k) + (k < K ? 1 : 0)))
                        pos = p;
                    else
                        ++k;
                }
                if (pos < 0 && p + 1 == n - 1)
                    pos = n - 1;
            }
        }
        int v = 1;
        if (map[pos] != 1 && !dec.DecodeBit(256 + 12 * pos)) {
            int e = 0, m = 0;
            do {
                if (dec.DecodeBit(1000 + m))
                    e += 1 << m;
                if (++m > 15)
                    return 0;
            } while (!dec.DecodeBit(256 + 12 * pos + m));
            v = (1 << m) + e;
        }
        coefficients[izz[size_t(pos)]] = int16_t(dec.DecodeBit(1023) ? -v : v);
        c = pos + 1;
    }
    return c >= 11 ? 8 : c == 1 ? 1 : 4;
}

} // namespace intra

// The three AC sections band by band into the coefficient blocks (cleared, the DC at [0]): every
// block of an I frame (a = q >> 1) or the coded blocks of a P or R frame (a = q); each block's
// class goes into flag bits 12-15. False when a magnitude run passes 15.
template <typename Read>
bool ReadAcBands(Read& r, ArithmCode* ac, bool interFrame)
{
    const std::vector<int> zz = ZigZag();
    std::vector<int> izz(64);
    for (int i = 0; i < 64; ++i)
        izz[size_t(zz[size_t(i)])] = i;
    auto block = [&](int c, int x, int y) {
        const size_t k = size_t(y * r.PerRow(c) + x);
        const uint16_t flags = r.flags[c][k];
        if (interFrame && !(flags & 1))
            return true;
        int16_t* co = r.coefficients[c].data() + 64 * k;
        std::fill(co, co + 64, int16_t(0));
        co[0] = r.dc[c][k];
        const int a = interFrame ? (flags >> 8) & 15 : (flags >> 9) & 7;
        const int cls = intra::DecodeAc(ac[c], a, r.quant.n, r.quant.map, izz, co);
        r.flags[c][k] = uint16_t(cls << 12 | (flags & 0x0FFF));
        return cls != 0;
    };
    for (int i = 0; i < r.height / 8; i += 2) {
        for (int x = 0; x < r.PerRow(0); ++x)
            for (int y = i; y < i + 2; ++y)
                if (!block(0, x, y))
                    return false;
        for (int c = 1; c < 3; ++c) {
            const int first = r.sampling == 0 ? i >> 1 : i, end = r.sampling == 0 ? (i + 2) >> 1 : i + 2;
            for (int y = first; y < end; ++y)
                for (int x = 0; x < r.PerRow(c); ++x)
                    if (!block(c, x, y))
                        return false;
        }
    }
    return true;
}

// Reads a whole I frame (size field first) for a slice of this sampling (0 4:2:0, 1 4:2:2,
// 2 4:4:4).
inline IntraRead ReadIntraFrame(const std::vector<uint8_t>& f, int sampling)
{
    IntraRead r;
    r.sampling = sampling;
    const HeaderRead h = ReadHeader(f.data());
    if (h.length == 0 || f.size() != size_t(RdLe32(f.data())) + 4)
        return r.error = "header or size", r;
    if (h.type != 0)
        return r.error = "not an I frame", r;
    r.width = h.width;
    r.height = h.height;
    size_t pos = size_t(h.length);
    auto left = [&] { return f.size() - pos; };

    r.quant = ReadQuant(f.data() + pos, left());
    if (r.quant.occupied == 0)
        return r.error = "quant section", r;
    pos += size_t(r.quant.occupied);
    const int n = r.quant.n;
    for (int c = 0; c < 3; ++c) {
        const size_t blocks = size_t(r.PerRow(c) * r.Rows(c));
        r.flags[c].assign(blocks, 0);
        r.dc[c].assign(blocks, 0);
        r.coefficients[c].assign(64 * blocks, 0);
    }
    if (n == 0) {
        for (int c = 0; c < 3; ++c)
            r.flags[c].assign(r.flags[c].size(), 4);
        r.bytesRead = int(pos);
        if (pos != f.size())
            r.error = "not full";
        return r;
    }

    const Opened quantSec = StreamSection(f.data() + pos, left(), 4610);
    if (quantSec.occupied == 0)
        return r.error = "Quant section", r;
    pos += size_t(quantSec.occupied);
    ArithmCode dcDec;
    const int dcBytes = PredictSection(f.data() + pos, left(), dcDec);
    if (dcBytes == 0)
        return r.error = "DC section", r;
    pos += size_t(dcBytes);
    const Opened scanSec = StreamSection(f.data() + pos, left(), 3458);
    if (scanSec.occupied == 0)
        return r.error = "Scan section", r;
    pos += size_t(scanSec.occupied);

    BitIO quantBits{quantSec.content.data(), quantSec.content.size()};
    BitIO scanBits{scanSec.content.data(), scanSec.content.size()};
    const int W8 = r.PerRow(0), mbRows = r.height / 16, mbCols = r.width / 16;
    auto decodeDc = [&](int c, int x, int y) {
        const int stride = r.PerRow(c);
        return intra::DecodeDc(dcDec, intra::PredictDcI(r.dc[c], x, y, stride), 1,
                               r.dc[c][size_t(y * stride + x)]);
    };
    for (int my = 0; my < mbRows; ++my)
        for (int mx = 0; mx < mbCols; ++mx) {
            const int x = 2 * mx, y = 2 * my;
            const int q = int(quantBits.Bits(4));
            r.mbQuant.push_back(q);
            // Chroma blocks of this macroblock.
            const int across = sampling == 2 ? 2 : 1, down = sampling == 0 ? 1 : 2;
            for (int c = 1; c < 3; ++c)
                for (int j = 0; j < down; ++j)
                    for (int i = 0; i < across; ++i)
                        r.flags[c][size_t((my * down + j) * r.PerRow(c) + mx * across + i)] =
                            uint16_t(q << 8 | 7);
            const int s1 = int(scanBits.Bits(1)), s2 = int(scanBits.Bits(1));
            auto& fl = r.flags[0];
            fl[size_t(y * W8 + x)] = uint16_t(q << 8 | 2 | s2 << 2 | 1);
            if (!decodeDc(0, x, y))
                return r.error = "DC run", r;
            fl[size_t((y + 1) * W8 + x)] = uint16_t(q << 8 | 2 | s2 << 2 | (s1 ? 0 : 1));
            if (s1 == 0 && !decodeDc(0, x, y + 1))
                return r.error = "DC run", r;
            const int s3 = int(scanBits.Bits(1));
            r.mbScan.push_back(s1 | s2 << 1 | s3 << 2);
            fl[size_t(y * W8 + x + 1)] = uint16_t(q << 8 | 2 | s3 << 2 | (s1 ? 0 : 1));
            fl[size_t((y + 1) * W8 + x + 1)] = uint16_t(q << 8 | 2 | s3 << 2 | (s1 ? 0 : 1));
            if (s1 == 0 && (!decodeDc(0, x + 1, y) || !decodeDc(0, x + 1, y + 1)))
                return r.error = "DC run", r;
        }
    for (int c = 1; c < 3; ++c)
        for (int y = 0; y < r.Rows(c); ++y)
            for (int x = 0; x < r.PerRow(c); ++x)
                if ((r.flags[c][size_t(y * r.PerRow(c) + x)] & 1) && !decodeDc(c, x, y))
                    return r.error = "DC run", r;

    ArithmCode ac[3];
    for (int c = 2; c >= 0; --c) {
        const int b = PredictSection(f.data() + pos, left(), ac[c]);
        if (b == 0)
            return r.error = "AC section", r;
        pos += size_t(b);
    }
    r.bytesRead = int(pos);
    if (pos != f.size())
        return r.error = "not full", r;

    if (!ReadAcBands(r, ac, false))
        return r.error = "AC run", r;
    return r;
}

} // namespace zolt5w::ref
