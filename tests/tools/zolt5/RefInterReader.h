// A plain reader of ZOLT5 P- and R-frame syntax, written only to check the writer, step by step
// from the format's rules and apart from the writer's code: the recycle section and the map it
// makes, the five motion sections walked into motion records, the quantisation section, the base
// part (Present, Intra, Quant, DC, Scan) and the AC sections. It reads into records as a decoder
// holds them; it does not predict or reconstruct pictures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "RefIntraReader.h"

namespace zolt5w::ref {

// The defaults are zero motion, 16384 being the bias, and also serve as the neighbours A and B of
// block (0, 0), which has none.
struct MvRead {
    int x1 = 16384, y1 = 16384, x2 = 16384, y2 = 16384;
    int two = 0, ref = 0, mode = 0, level = 0;
};

// After an error the fields read up to that point stay filled, so a caller checks `error` before
// trusting the arrays. The per-macroblock lists also stay empty when the quantisation section
// gives n = 0.
struct InterRead {
    std::string error; // empty when the frame read
    int type = 0, width = 0, height = 0, sampling = 0;
    int recycleEnd = 0, recycleCount = 0;
    std::vector<int> map; // column-major macroblock modes
    std::vector<MvRead> mv; // row-major per 8x8 luma block
    QuantRead quant;
    std::vector<int> present, mbQuant, scanBits; // raster per macroblock (scanBits sL | sR << 1)
    std::vector<uint16_t> flags[3];
    std::vector<int16_t> dc[3];
    std::vector<int16_t> coefficients[3];

    // Chroma columns are halved in both 4:2:0 and 4:2:2, chroma rows in 4:2:0 only.
    int PerRow(int c) const { return c == 0 || sampling == 2 ? width / 8 : width / 16; }
    int Rows(int c) const { return c == 0 || sampling != 0 ? height / 8 : height / 16; }
};

namespace inter {

// One vector component's residual from decoder `mag`, its sign from `sign`; false past 15 steps.
inline bool Residual(ArithmCode& mag, ArithmCode& sign, int c, int& out)
{
    // A first set bit means zero. Otherwise k counts decisions up to the next set bit, and k low
    // bits follow, lowest first, to make m = 2^k + bits, with magnitude m - 1. For k = 2 and bits
    // 1, 0, m is 5 and the magnitude 4. As m is at least 2 here, a sign is read only for a nonzero
    // value. The limit of 15 keeps 16 * c + k inside the 16 contexts of group c.
    out = 0;
    if (mag.DecodeBit(16 * c))
        return true;
    int k = 0;
    do {
        if (++k > 15)
            return false;
    } while (!mag.DecodeBit(16 * c + k));
    int m = 1 << k;
    for (int i = 0; i < k; ++i)
        if (mag.DecodeBit(512 + i))
            m += 1 << i;
    out = sign.DecodeBit(c) ? -(m - 1) : m - 1;
    return true;
}

// d[0] holds signs, d[1] the not-predicted decision, d[2] and d[3] the x and y magnitudes. Both
// components take signs from d[0], so x must be read completely before y. Context group c is 1
// without prediction, else 0, 2, 4 or 6 by the signs of the predicted displacements.
inline bool Vector(ArithmCode* d, int px, int py, int& x, int& y)
{
    const bool off = d[1].DecodeBit(0);
    const int bx = off ? 16384 : px, by = off ? 16384 : py;
    const int c = off ? 1 : 4 * (px < 16384) + 2 * (py < 16384);
    int rx = 0, ry = 0;
    if (!Residual(d[2], d[0], c, rx) || !Residual(d[3], d[0], c, ry))
        return false;
    x = bx + rx;
    y = by + ry;
    // A component out of range falls back to zero motion instead of being clamped: 32000 + 1000
    // gives 16384, not 32767.
    if (x < 0 || x > 32767)
        x = 16384;
    if (y < 0 || y > 32767)
        y = 16384;
    return true;
}

// (a + b) / 2 of the displacements, halves away from zero.
inline int Predict(int a, int b)
{
    // Halving works on the magnitude so both signs round alike: displacements 3 and -4 sum to -1,
    // whose half becomes -1, giving 16383.
    const int s = (a - 16384) + (b - 16384);
    const int h = (s < 0 ? -s : s) / 2 + ((s < 0 ? -s : s) & 1);
    return 16384 + (s < 0 ? -h : h);
}

// The nearest coded block of the same intra kind to the left and above; 4 x floor(|s| / 16).
inline int PredictDcP(const std::vector<uint16_t>& flags, const std::vector<int16_t>& dc, int x, int y,
                      int stride, int intra)
{
    // Bit 0 of the flags says the block is coded and bit 1 gives its intra kind; blocks of the
    // other kind are stepped over, not treated as the end of the search.
    auto usable = [&](int i) { return (flags[size_t(i)] & 1) && ((flags[size_t(i)] >> 1) & 1) == intra; };
    // Without a match the distance stays at one step past the slice edge, and the value is later
    // borrowed from the other side. If both sides lack one, the prediction is 0.
    int L = 0, dL = x + 1, T = 0, dT = y + 1;
    bool noLeft = true, noTop = true;
    for (int k = x - 1; k >= 0 && noLeft; --k)
        if (usable(y * stride + k)) {
            L = dc[size_t(y * stride + k)];
            dL = x - k;
            noLeft = false;
        }
    for (int k = y - 1; k >= 0 && noTop; --k)
        if (usable(k * stride + x)) {
            T = dc[size_t(k * stride + x)];
            dT = y - k;
            noTop = false;
        }
    if (noTop)
        T = L;
    if (noLeft)
        L = T;
    // The nearer neighbour weighs 3 to 1 once the other is more than 2 blocks farther away;
    // otherwise they weigh the same. L = 20 and T = 10 at equal distance give s = 60, then 60 >> 2
    // = 15, and clearing the low two bits leaves 12. The sign is put back afterwards, so rounding
    // goes towards zero.
    const int s = dL > dT + 2 ? 3 * T + L : dT > dL + 2 ? 3 * L + T : 2 * L + 2 * T;
    const int m = ((s < 0 ? -s : s) >> 2) & ~3;
    return s < 0 ? -m : m;
}

} // namespace inter

// Reads a whole P or R frame (size field first) for a slice of this sampling (0 4:2:0, 1 4:2:2,
// 2 4:4:4). P frames clear the macroblock map, R frames write it from their recycle section.
inline InterRead ReadInterFrame(const std::vector<uint8_t>& f, int sampling)
{
    InterRead r;
    r.sampling = sampling;
    const HeaderRead h = ReadHeader(f.data());
    // The size field does not count its own 4 bytes. The comma in these returns stores the message
    // first and then yields r as the result.
    if (h.length == 0 || f.size() != size_t(RdLe32(f.data())) + 4)
        return r.error = "header or size", r;
    if (h.type != 1 && h.type != 2)
        return r.error = "not P or R", r;
    r.type = h.type;
    r.width = h.width;
    r.height = h.height;
    size_t pos = size_t(h.length);
    auto left = [&] { return f.size() - pos; };
    const int mbRows = h.height / 16, mbCols = h.width / 16, mbs = mbRows * mbCols;

    r.map.assign(size_t(mbs), 0);
    if (r.type == 2) {
        const Opened s = StreamSection(f.data() + pos, left(), 16);
        if (s.occupied == 0 || s.content.size() < 4)
            return r.error = "recycle", r;
        const int e = RdLe16(s.content.data()), cnt = RdLe16(s.content.data() + 2);
        if (s.content.size() >= 6 && RdLe16(s.content.data() + 4) != 0)
            return r.error = "recycle third word", r;
        // The count may equal the number of macroblocks but the end may not, since a full window
        // is written with end 0.
        if (e >= mbs || cnt > mbs)
            return r.error = "recycle window", r;
        r.recycleEnd = e;
        r.recycleCount = cnt;
        const int end = e == 0 ? mbs : e;
        if (cnt > end)
            return r.error = "recycle count above end", r;
        for (int i = 0; i < end; ++i)
            r.map[size_t(i)] = i < end - cnt ? 1 : 3;
        pos += size_t(s.occupied);
    }

    // Motion block.
    ArithmCode d[5];
    int fifth = 0;
    // All five sections are opened in stream order before the walk, because each region takes
    // decisions from several of them in turn.
    for (int i = 0; i < 5; ++i) {
        const int b = PredictSection(f.data() + pos, left(), d[i]);
        if (b == 0)
            return r.error = "motion section", r;
        if (i == 4)
            fifth = b - 3;
        pos += size_t(b);
    }
    const int bw = h.width / 8, bh = h.height / 8;
    r.mv.assign(size_t(bw * bh), MvRead());
    // A fifth section of just 3 bytes means no motion: the walk is skipped and every record keeps
    // its defaults, mode 0 included, whatever the map says.
    if (fifth != 0) {
        std::vector<char> done(size_t(bw * bh), 0);
        // The map is indexed by macroblock column first, so the 8x8 block coordinates are halved
        // and the column is multiplied by mbRows.
        auto modeOf = [&](int n, int u) { return r.map[size_t((n / 2) * mbRows + u / 2)]; };
        auto put = [&](MvRead m, int n, int u, int level) {
            // Without this test a block past the right edge would land in the next row: with bw =
            // 4, block 4 of row 0 has the index of row 1's first block.
            if (n >= bw || u >= bh)
                return;
            m.level = level;
            r.mv[size_t(u * bw + n)] = m;
            done[size_t(u * bw + n)] = 1;
        };
        auto quad = [&](MvRead m, int n, int u, int level) {
            put(m, n, u, level);
            put(m, n + 1, u, 0);
            put(m, n, u + 1, 0);
            put(m, n + 1, u + 1, 0);
        };
        // The three size decisions use contexts 196-198 for the first region of the frame and
        // 64-66 for the later ones.
        int t = 196;
        for (int u = 0; u < bh; ++u)
            for (int n = 0; n < bw; ++n) {
                if (done[size_t(u * bw + n)])
                    continue;
                MvRead A, B;
                if (u == 0 && n > 0)
                    A = B = r.mv[size_t(n - 1)];
                else if (n == 0 && u > 0)
                    A = B = r.mv[size_t((u - 1) * bw)];
                else if (u > 0 && n > 0) {
                    // Neighbours are read as they stand now, so a region that has since
                    // overwritten a block also changes what is predicted from it.
                    A = r.mv[size_t(u * bw + n - 1)];
                    B = r.mv[size_t((u - 1) * bw + n)];
                }
                MvRead m;
                m.two = d[4].DecodeBit(A.two + B.two);
                m.ref = d[4].DecodeBit(4 * (A.ref + B.ref) + 8);
                m.mode = modeOf(n, u);
                if (!inter::Vector(d, inter::Predict(A.x1, B.x1), inter::Predict(A.y1, B.y1), m.x1, m.y1))
                    return r.error = "vector run", r;
                // A single vector fills both pairs, so a later two-vector neighbour has a second
                // vector to predict from.
                m.x2 = m.x1;
                m.y2 = m.y1;
                if (m.two &&
                    !inter::Vector(d, inter::Predict(A.x2, B.x2), inter::Predict(A.y2, B.y2), m.x2, m.y2))
                    return r.error = "vector run", r;
                int size = 16;
                // Decision 0 means 16; 1, 0 means 8; 1, 1, 0 means 32; 1, 1, 1 means 64.
                if (d[4].DecodeBit(t))
                    size = !d[4].DecodeBit(t + 1) ? 8 : d[4].DecodeBit(t + 2) ? 64 : 32;
                t = 64;
                if (size == 8) {
                    put(m, n, u, 0);
                    continue;
                }
                const int span = size / 8; // blocks across
                const int level = size == 16 ? 1 : size == 32 ? 2 : 3;
                // Larger regions are laid down in 2x2 quads, each with the mode of the macroblock
                // holding its top left block. At odd positions a quad straddles macroblocks yet
                // keeps that one mode. Blocks that an earlier region covered are overwritten.
                for (int i = 0; i < span; i += 2)
                    for (int j = 0; j < span; j += 2) {
                        if (u + i >= bh || n + j >= bw)
                            continue;
                        MvRead part = m;
                        if (i || j)
                            part.mode = modeOf(n + j, u + i);
                        quad(part, n + j, u + i, i || j ? 0 : level);
                    }
            }
    }

    r.quant = ReadQuant(f.data() + pos, left());
    if (r.quant.occupied == 0)
        return r.error = "quant section", r;
    pos += size_t(r.quant.occupied);
    for (int c = 0; c < 3; ++c) {
        const size_t blocks = size_t(r.PerRow(c) * r.Rows(c));
        r.flags[c].assign(blocks, 0);
        r.dc[c].assign(blocks, 0);
        r.coefficients[c].assign(64 * blocks, 0);
    }
    const int n = r.quant.n;
    // With n = 0 the frame must end here; the planes stay zero, and any leftover byte is an error.
    if (n == 0) {
        if (pos != f.size())
            r.error = "not full";
        return r;
    }
    const Opened presentSec = StreamSection(f.data() + pos, left(), 13826);
    if (presentSec.occupied == 0)
        return r.error = "Present section", r;
    pos += size_t(presentSec.occupied);
    ArithmCode intraDec, dcDec;
    int b = PredictSection(f.data() + pos, left(), intraDec);
    if (b == 0)
        return r.error = "Intra section", r;
    pos += size_t(b);
    const Opened quantSec = StreamSection(f.data() + pos, left(), 4610);
    if (quantSec.occupied == 0)
        return r.error = "Quant section", r;
    pos += size_t(quantSec.occupied);
    b = PredictSection(f.data() + pos, left(), dcDec);
    if (b == 0)
        return r.error = "DC section", r;
    pos += size_t(b);
    const Opened scanSec = StreamSection(f.data() + pos, left(), 3458);
    if (scanSec.occupied == 0)
        return r.error = "Scan section", r;
    pos += size_t(scanSec.occupied);

    BitIO presentBits{presentSec.content.data(), presentSec.content.size()};
    BitIO quantBits{quantSec.content.data(), quantSec.content.size()};
    BitIO scanBits{scanSec.content.data(), scanSec.content.size()};
    const int W8 = bw;
    // The block's flags must already be stored, since its intra kind is taken from them, and the
    // DCs to its left and above must be decoded, since the prediction reads them.
    auto dcOf = [&](int c, int x, int y) -> bool {
        const int stride = r.PerRow(c);
        const size_t k = size_t(y * stride + x);
        const int intra = (r.flags[c][k] >> 1) & 1;
        return intra::DecodeDc(dcDec, inter::PredictDcP(r.flags[c], r.dc[c], x, y, stride, intra), intra,
                               r.dc[c][k]);
    };
    // Chroma blocks of a macroblock in reading order with their present bits.
    struct Slot {
        int across, down, u, v;
    };
    // Each entry gives a chroma block's offset and its U and V present bits. 4:2:0 uses the first
    // entry, 4:2:2 the first two, one above the other, and 4:4:4 all four.
    const Slot slots[4] = {{0, 0, 0x02, 0x01}, {0, 1, 0x40, 0x80}, {1, 0, 0x100, 0x200}, {1, 1, 0x400, 0x800}};
    const int nSlots = sampling == 2 ? 4 : sampling == 1 ? 2 : 1;
    const int across = sampling == 2 ? 2 : 1, down = sampling == 0 ? 1 : 2;
    for (int my = 0; my < mbRows; ++my)
        for (int mx = 0; mx < mbCols; ++mx) {
            const int mode = r.map[size_t(mx * mbRows + my)];
            int pattern = int(presentBits.Bits(8));
            if (sampling == 2)
                pattern |= int(presentBits.Bits(4)) << 8;
            r.present.push_back(pattern);
            const int x = 2 * mx, y = 2 * my;
            // Nothing more is read for an empty macroblock. The coded bit stays clear so DC
            // prediction passes over its blocks, and -1 keeps the quant and scan lists at one
            // entry per macroblock.
            if (pattern == 0) {
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i) {
                        r.flags[0][size_t((y + j) * W8 + x + i)] = uint16_t(4 | (mode & 3) << 3);
                        r.dc[0][size_t((y + j) * W8 + x + i)] = 0;
                    }
                for (int c = 1; c < 3; ++c)
                    for (int j = 0; j < down; ++j)
                        for (int i = 0; i < across; ++i) {
                            const size_t k = size_t((my * down + j) * r.PerRow(c) + mx * across + i);
                            r.flags[c][k] = uint16_t(4 | (mode & 3) << 3);
                            r.dc[c][k] = 0;
                        }
                r.mbQuant.push_back(-1);
                r.scanBits.push_back(-1);
                continue;
            }
            int sL = 1, sR = 1;
            // The two scan bits are present only when a luma block is coded; otherwise both count
            // as 1.
            if (pattern & 0x3C) {
                sL = int(scanBits.Bits(1));
                sR = int(scanBits.Bits(1));
            }
            r.scanBits.push_back(sL | sR << 1);
            const int q = int(quantBits.Bits(4));
            r.mbQuant.push_back(q);
            const int bits[4] = {0x20, 0x10, 0x08, 0x04}; // TL TR BL BR
            int intraOf[4] = {};
            // All four luma intra decisions come first, in row order, while the DCs below follow
            // column order.
            for (int k = 0; k < 4; ++k)
                if (pattern & bits[k])
                    intraOf[k] = intraDec.DecodeBit(q);
            // TL, BL, TR, BR.
            const int order[4][3] = {{0, 0, 0}, {2, 0, 1}, {1, 1, 0}, {3, 1, 1}};
            // Each entry holds the index into bits and intraOf, then the x and y offsets. The left
            // column takes sL and the right one sR.
            for (const auto& o : order) {
                const int k = o[0], bx = x + o[1], by = y + o[2];
                const int coded = (pattern & bits[k]) ? 1 : 0;
                const int s = o[1] == 0 ? sL : sR;
                r.flags[0][size_t(by * W8 + bx)] = uint16_t(q << 8 | (mode & 3) << 3 | s << 2 | intraOf[k] << 1 | coded);
                if (coded && !dcOf(0, bx, by))
                    return r.error = "DC run", r;
            }
            for (int s = 0; s < nSlots; ++s)
                for (int c = 1; c < 3; ++c) {
                    const int bit = c == 1 ? slots[s].u : slots[s].v;
                    const int coded = (pattern & bit) ? 1 : 0;
                    // U and V alternate within each slot and have separate contexts; uncoded
                    // blocks take no decision from the decoder, so testing `coded` first keeps it
                    // in step.
                    const int intra = coded ? intraDec.DecodeBit((c == 1 ? 128 : 256) + q) : 0;
                    const size_t k = size_t((my * down + slots[s].down) * r.PerRow(c) + mx * across + slots[s].across);
                    r.flags[c][k] = uint16_t(q << 8 | (mode & 3) << 3 | 4 | intra << 1 | coded);
                }
        }
    // The DC decoder carries all luma values first, then the whole U plane, then V, each in raster
    // order, so this cannot be merged into the macroblock loop.
    for (int c = 1; c < 3; ++c)
        for (int y = 0; y < r.Rows(c); ++y)
            for (int x = 0; x < r.PerRow(c); ++x)
                if ((r.flags[c][size_t(y * r.PerRow(c) + x)] & 1) && !dcOf(c, x, y))
                    return r.error = "DC run", r;

    ArithmCode ac[3];
    // The AC sections are stored in the order V, U, Y.
    for (int c = 2; c >= 0; --c) {
        b = PredictSection(f.data() + pos, left(), ac[c]);
        if (b == 0)
            return r.error = "AC section", r;
        pos += size_t(b);
    }
    // The sections must fill the frame exactly; this is settled before any coefficient is decoded.
    if (pos != f.size())
        return r.error = "not full", r;
    if (!ReadAcBands(r, ac, true))
        return r.error = "AC run", r;
    return r;
}

} // namespace zolt5w::ref
