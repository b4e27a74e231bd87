// A plain P- and R-frame reader written only to check the writer: it follows a decoder's reading
// of the refresh section, the motion-vector block, the quantisation section, the base part and
// the AC streams step by step, into the state a decoder keeps. It is not the codec's decoder and
// shares no code with the writer's side of these sections.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "RefIFrameReader.h"
#include "SliceState.h"

namespace zolt3w::ref {

// The refresh section of an R frame into the state: position and count kept whatever they are;
// "refresh" for values a decoder refuses.
inline std::string ReadRefresh(const std::vector<uint8_t>& f, size_t& at, SliceState& st)
{
    ReadSection s;
    if (!StreamSection(f, at, 16, s))
        return "refresh section";
    at += s.occupied;
    std::vector<uint8_t> b = s.bytes;
    const size_t own = s.stored ? s.occupied - 2 : 16; // a packed one fills a 16-byte buffer
    b.resize(16, 0);
    RefreshState& r = st.refresh;
    const int before = r.position;
    const int p = b[0] | b[1] << 8, n = b[2] | b[3] << 8;
    r.position = p;
    r.count = n;
    r.present = true;
    const int m = int(r.map.size()), hm = st.geometry().MbRows();
    if (p >= m || n > m || (own >= 6 && (b[4] | b[5]) != 0))
        return "refresh";
    const int e = p == 0 ? m : p;
    if (n > e)
        return "refresh";
    if (st.pictureState == 1 && p == 0)
        st.pictureState = 2;
    else if (st.pictureState == 0 && before == 0)
        st.pictureState = n == m ? 2 : p != 0 ? 1 : 0;
    r.window.columnEnd = (e + hm - 1) / hm * 16;
    r.window.rowEnd = (e - 1) % hm * 16 + 16;
    r.window.columnStart = e / hm * 16;
    for (int i = 0; i < m; ++i)
        r.map[size_t(i)] = i < e - n ? 1 : i < e ? 3 : 0;
    return "";
}

struct VectorDecoders {
    ArithDecoder s, r, x, y, t;
};

// One component: no change, or a unary length (at most 13 decisions), its bits and a sign.
inline bool ReadComponent(ArithDecoder& d, ArithDecoder& sign, int k, int base, int& out)
{
    int change = 0;
    if (!d.DecodeBit(16 * k)) {
        int m = 0;
        do {
            if (++m > 13)
                return false;
        } while (!d.DecodeBit(16 * k + m));
        int v = 1 << m;
        for (int j = 0; j < m; ++j)
            v |= d.DecodeBit(512 + j) << j;
        change = sign.DecodeBit(k) ? 1 - v : v - 1;
    }
    out = base + change;
    if (out < 0 || out > 8191)
        out = 4096;
    return true;
}

inline bool ReadVector(VectorDecoders& d, int px, int py, uint16_t& x, uint16_t& y)
{
    const int z = d.r.DecodeBit(0);
    const int k = z ? 1 : 4 * (px < 4096) + 2 * (py < 4096);
    int vx, vy;
    if (!ReadComponent(d.x, d.s, k, z ? 4096 : px, vx) || !ReadComponent(d.y, d.s, k, z ? 4096 : py, vy))
        return false;
    x = uint16_t(vx);
    y = uint16_t(vy);
    return true;
}

inline int Predict(int a, int b)
{
    int s = a + b - 8192;
    return s >= 0 ? 4096 + (s + 1) / 2 : 4096 - (1 - s) / 2;
}

// The motion-vector block into one record per 8x8 luma block.
inline std::string ReadMotion(const std::vector<uint8_t>& f, size_t& at, SliceState& st)
{
    VectorDecoders d;
    ArithDecoder* order[5] = {&d.s, &d.r, &d.x, &d.y, &d.t};
    int lastLength = 0;
    for (ArithDecoder* dec : order) {
        ReadSection s;
        if (!StreamSection(f, at, 0xFFFF, s) || !s.stored)
            return "motion section";
        lastLength = int(s.occupied - 2);
        dec->Init(f.data() + at + 2, lastLength, true);
        at += s.occupied;
    }
    const Geometry& g = st.geometry();
    const int bw = g.width / 8, bh = g.height / 8;
    std::vector<MotionRecord>& rec = st.motion;
    rec.assign(size_t(bw * bh), MotionRecord());
    if (lastLength == 0)
        return "";
    std::vector<bool> done(size_t(bw * bh), false);
    const MotionRecord none;
    auto cls = [&](int c, int r) { return st.refresh.map[size_t((c / 2) * (g.height / 16) + r / 2)]; };
    // One 16x16 square: the record on the blocks of it inside the slice.
    auto square = [&](const MotionRecord& m, int c, int r, int size) {
        for (int y = r; y < r + 2 && y < bh; ++y)
            for (int x = c; x < c + 2 && x < bw; ++x) {
                rec[size_t(y * bw + x)] = m;
                rec[size_t(y * bw + x)].unitSize = uint8_t(x == c && y == r ? size : 0);
                done[size_t(y * bw + x)] = true;
            }
    };
    int base = 196;
    for (int c = 0; c < bw; ++c)
        for (int r = 0; r < bh; ++r) {
            if (done[size_t(r * bw + c)])
                continue;
            MotionRecord a = none, b = none;
            if (r > 0 && c > 0) {
                a = rec[size_t((r - 1) * bw + c)];
                b = rec[size_t(r * bw + c - 1)];
            } else if (r > 0) {
                a = b = rec[size_t((r - 1) * bw + c)];
            } else if (c > 0) {
                a = b = rec[size_t(r * bw + c - 1)];
            }
            MotionRecord m;
            m.dual = uint8_t(d.t.DecodeBit(a.dual + b.dual));
            m.useOlder = uint8_t(d.t.DecodeBit(8 + 4 * (a.useOlder + b.useOlder)));
            m.recycleClass = cls(c, r);
            if (!ReadVector(d, Predict(a.v1x, b.v1x), Predict(a.v1y, b.v1y), m.v1x, m.v1y))
                return "vector run";
            if (m.dual) {
                if (!ReadVector(d, Predict(a.v2x, b.v2x), Predict(a.v2y, b.v2y), m.v2x, m.v2y))
                    return "vector run";
            } else {
                m.v2x = m.v1x;
                m.v2y = m.v1y;
            }
            int size = 1;
            if (d.t.DecodeBit(base))
                size = !d.t.DecodeBit(base + 1) ? 0 : d.t.DecodeBit(base + 2) ? 3 : 2;
            base = 64;
            if (size == 0) {
                m.unitSize = 0;
                rec[size_t(r * bw + c)] = m;
                done[size_t(r * bw + c)] = true;
                continue;
            }
            square(m, c, r, size);
            const int n = size == 1 ? 1 : size == 2 ? 2 : 4;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    if ((i || j) && c + 2 * i < bw && r + 2 * j < bh) {
                        MotionRecord part = m;
                        part.recycleClass = cls(c + 2 * i, r + 2 * j);
                        square(part, c + 2 * i, r + 2 * j, 0);
                    }
        }
    return "";
}

// DC prediction of P and R frames; `unmatched` where no coded neighbour of the block's kind
// exists (the format leaves that value open).
inline int PredictP(const SliceBlocks& s, int c, int column, int row, int unmatched)
{
    const int stride = s.geometry.BlocksPerRow(c);
    const BlockRecord* recs = s.records[c].data();
    const int intra = (recs[row * stride + column].flags >> 1) & 1;
    auto match = [&](const BlockRecord& r) { return (r.flags & 1) && ((r.flags >> 1) & 1) == intra; };
    int l = 0, u = 0, dl = -1, du = -1;
    for (int k = column - 1; k >= 0 && dl < 0; --k)
        if (match(recs[row * stride + k])) {
            l = recs[row * stride + k].dc;
            dl = column - k;
        }
    for (int k = row - 1; k >= 0 && du < 0; --k)
        if (match(recs[k * stride + column])) {
            u = recs[k * stride + column].dc;
            du = row - k;
        }
    if (dl < 0 && du < 0)
        return unmatched;
    if (du < 0) {
        u = l;
        du = row + 1;
    }
    if (dl < 0) {
        l = u;
        dl = column + 1;
    }
    int sum = 2 * l + 2 * u;
    if (du > dl + 2)
        sum = 3 * l + u;
    else if (dl > du + 2)
        sum = 3 * u + l;
    return sum < 0 ? -4 * (-sum / 16) : 4 * (sum / 16);
}

// Reads a P or R frame into `st`, whose state holds what earlier frames left. Returns an empty
// string on success, else what failed.
inline std::string ReadInterFrame(const std::vector<uint8_t>& bytes, SliceState& st, int unmatched = 0)
{
    if (bytes.size() < 9)
        return "short frame";
    std::vector<uint8_t> f = bytes;
    f.resize(f.size() + 70000, 0);
    const uint32_t size = uint32_t(f[0] | f[1] << 8 | f[2] << 16 | uint32_t(f[3]) << 24);
    const int flags = f[5] | f[6] << 8, type = flags >> 14;
    const Geometry& g = st.geometry();
    if (f[4] != 0xD7 || (flags & 1) || (type != 1 && type != 2) || size + 4 != bytes.size() ||
        int(kResolutions[(flags >> 8) & 63]) != g.width || int(kResolutions[(flags >> 2) & 63]) != g.height)
        return "header";
    size_t at = 7;
    std::string e;
    if (type == 2) {
        if (!(e = ReadRefresh(f, at, st)).empty())
            return e;
    } else {
        st.refresh.present = false;
        st.refresh.position = st.refresh.count = 0;
        std::fill(st.refresh.map.begin(), st.refresh.map.end(), 0);
    }
    if (!(e = ReadMotion(f, at, st)).empty())
        return e;
    QuantHeader quant;
    if (!(e = ReadQuantSection(f, at, quant)).empty())
        return e;
    if (quant.entryCount != 0)
        st.tables.SetDcSteps(quant.dcLuma, quant.dcChroma, quant.dcInter);
    SliceBlocks& b = st.blocks;
    auto classOf = [&](int mx, int my) { return st.refresh.map[size_t(mx * g.MbRows() + my)] & 3; };
    if (quant.entryCount == 0) {
        for (int c = 0; c < 3; ++c)
            for (int by = 0; by < g.BlockRows(c); ++by)
                for (int bx = 0; bx < g.BlocksPerRow(c); ++bx) {
                    const int mx = c == 0 ? bx / 2 : bx / g.ChromaBlocksAcross();
                    const int my = c == 0 ? by / 2 : by / g.ChromaBlocksDown();
                    b.Record(c, bx, by) = BlockRecord{uint16_t((c == 0 ? 4 : 0xC) | classOf(mx, my) << 4), 0};
                }
        return at == size + 4 ? "" : "frame length";
    }

    ReadSection present, intra, qmap, dcs, scan;
    if (!StreamSection(f, at, 13826, present))
        return "present map";
    at += present.occupied;
    if (!StreamSection(f, at, 0xFFFF, intra) || !intra.stored)
        return "intra stream";
    ArithDecoder in;
    in.Init(f.data() + at + 2, int(intra.occupied - 2), true);
    at += intra.occupied;
    if (!StreamSection(f, at, 4610, qmap))
        return "quantiser map";
    at += qmap.occupied;
    if (!StreamSection(f, at, 0xFFFF, dcs) || !dcs.stored)
        return "DC stream";
    ArithDecoder dc;
    dc.Init(f.data() + at + 2, int(dcs.occupied - 2), true);
    at += dcs.occupied;
    if (!StreamSection(f, at, 3458, scan))
        return "scan map";
    at += scan.occupied;

    BitReader pb{present.bytes.data(), present.bytes.size(), 0}, qb{qmap.bytes.data(), qmap.bytes.size(), 0},
        sb{scan.bytes.data(), scan.bytes.size(), 0};
    bool ok = true;
    const int bits = g.sampling == 2 ? 12 : 8;
    // Chroma blocks of a macroblock in reading order: (across, down, Cb bit, Cr bit).
    const int slots[4][4] = {{0, 0, 0x02, 0x01}, {0, 1, 0x40, 0x80}, {1, 0, 0x100, 0x200}, {1, 1, 0x400, 0x800}};
    const int nslots = g.sampling == 0 ? 1 : g.sampling == 1 ? 2 : 4;
    for (int my = 0; my < g.MbRows(); ++my)
        for (int mx = 0; mx < g.MbPerRow(); ++mx) {
            const int p = pb.Bits(bits), r = classOf(mx, my);
            auto chroma = [&](int c, int s) -> BlockRecord& {
                return b.Record(c, mx * g.ChromaBlocksAcross() + slots[s][0], my * g.ChromaBlocksDown() + slots[s][1]);
            };
            if (p == 0) {
                for (int k = 0; k < 4; ++k)
                    b.Record(0, 2 * mx + k % 2, 2 * my + k / 2) = BlockRecord{uint16_t(4 | r << 4), 0};
                for (int s = 0; s < nslots; ++s) {
                    chroma(1, s) = BlockRecord{uint16_t(0xC | r << 4), 0};
                    chroma(2, s) = BlockRecord{uint16_t(0xC | r << 4), 0};
                }
                continue;
            }
            int sl = 1, sr = 1;
            if (p & 0x3C) {
                sl = sb.Bit();
                sr = sb.Bit();
            }
            const int q = qb.Bits(4);
            const int lumaBit[4] = {0x20, 0x10, 0x08, 0x04};
            int intraOf[4] = {};
            for (int k = 0; k < 4; ++k)
                if (p & lumaBit[k])
                    intraOf[k] = in.DecodeBit(q);
            for (int k : {0, 2, 1, 3}) {
                const int bx = 2 * mx + k % 2, by = 2 * my + k / 2, coded = (p & lumaBit[k]) ? 1 : 0;
                BlockRecord& rec = b.Record(0, bx, by);
                rec.flags = uint16_t(q << 8 | r << 4 | (k % 2 ? sr : sl) << 2 | intraOf[k] << 1 | coded);
                if (coded)
                    rec.dc = int16_t(DecodeDc(dc, PredictP(b, 0, bx, by, unmatched), intraOf[k], &ok));
            }
            for (int s = 0; s < nslots; ++s)
                for (int c = 1; c < 3; ++c) {
                    const int coded = (p & slots[s][c == 1 ? 2 : 3]) ? 1 : 0;
                    const int ib = coded ? in.DecodeBit(q + (c == 1 ? 128 : 256)) : 0;
                    chroma(c, s).flags = uint16_t(q << 8 | r << 4 | 0xC | ib << 1 | coded);
                }
        }
    for (int c = 1; c < 3; ++c)
        for (int by = 0; by < g.BlockRows(c); ++by)
            for (int bx = 0; bx < g.BlocksPerRow(c); ++bx) {
                BlockRecord& rec = b.Record(c, bx, by);
                if (rec.flags & 1)
                    rec.dc = int16_t(DecodeDc(dc, PredictP(b, c, bx, by, unmatched), (rec.flags >> 1) & 1, &ok));
            }
    if (!ok)
        return "DC value";
    if (!ReadAcStreams(f, at, quant, true, b, e))
        return e;
    return at == size + 4 ? "" : "frame length";
}

} // namespace zolt3w::ref
