#include "Reconstruction.h"

#include <algorithm>
#include <cstring>

#include "BlockFilters.h"
#include "Transform.h"

namespace zolt3w {

void PlaneBuffer::Init(int w, int h, uint8_t fill)
{
    width = w;
    height = h;
    lead = size_t(kMargin) * size_t(w);
    data.assign(size_t(h + 2 * kMargin) * size_t(w), fill);
}

void PlaneBuffer::InitShare(int w, int h, uint8_t fill)
{
    width = w;
    height = h;
    lead = kShareLead;
    data.assign(kShareBytes, fill);
}

void PictureBuffer::Init(const Geometry& g, BufferLayout layout)
{
    geometry = g;
    for (int c = 0; c < 3; ++c) {
        if (layout == kLayoutShare)
            planes[c].InitShare(g.PlaneWidth(c), g.PlaneHeight(c), 128);
        else
            planes[c].Init(g.PlaneWidth(c), g.PlaneHeight(c), 128);
    }
}

Picture PictureBuffer::ToPicture() const
{
    Picture p(geometry.width, geometry.height, geometry.sampling);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < p.PlaneHeight(c); ++y)
            std::copy_n(planes[c].Line(y), p.PlaneWidth(c), p.Row(c, y));
    return p;
}

void ReconstructBlockValues(const BlockRecord& rec, const uint16_t* coefficients,
                            const uint16_t* matrix, bool intra, bool weighted, int16_t out[64])
{
    const int extent = rec.flags >> 12;
    int16_t t[64] = {};
    if (extent < 2) {
        t[0] = DequantDcOnly(rec.dc, matrix[0]);
    } else {
        const int size = extent <= 4 ? 4 : 8; // the 4x4 corner or the whole block
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c)
                t[8 * r + c] = DequantCoefficient(coefficients[8 * r + c], matrix[8 * r + c]);
    }
    if (intra && (rec.flags & kFlagDcOffset))
        t[0] = int16_t(uint16_t(t[0] + 1024));
    if (weighted)
        InverseDctWeighted(t, out);
    else
        InverseDct(t, out);
}

namespace {

// Lines 1..3 mirrored to -1..-3 and h-2..h-4 to h..h+2, from what the plane holds then.
void MirrorTop(PlaneBuffer& p)
{
    for (int k = 1; k <= 3; ++k)
        std::memcpy(p.Line(-k), p.Line(k), size_t(p.width));
}

void MirrorBottom(PlaneBuffer& p)
{
    const int h = p.height;
    for (int k = 1; k <= 3; ++k)
        std::memcpy(p.Line(h - 1 + k), p.Line(h - 1 - k), size_t(p.width));
}

struct ComponentPass {
    const SliceBlocks& blocks;
    const QuantTables& tables;
    const FrameRules& rules;
    PlaneBuffer& plane;
    int c, B, R;

    void Block(int bx, int by)
    {
        const BlockRecord& rec = blocks.Record(c, bx, by);
        const bool inter = rules.type != kFrameI;
        if (!inter || (rec.flags & kFlagCoded)) {
            // Every block of an I frame is intra; P and R frames write intra blocks and add the
            // others to the prediction, with ringing suppression unless the quantiser is 0.
            const bool intra = !inter || (rec.flags & kFlagIntra);
            const int q = (rec.flags >> 8) & 15;
            const int set = !intra ? kSetInter : c == 0 ? kSetIntraLuma : kSetIntraChroma;
            int16_t v[64];
            ReconstructBlockValues(rec, blocks.Coefficients(c, bx, by), tables.Matrix(set, q), intra,
                                   !intra && q != 0, v);
            ptrdiff_t stride = plane.width;
            int line = 8 * by;
            if (c == 0 && !(rec.flags & kFlagFrameDct)) { // a field pair: even lines, then odd
                stride *= 2;
                if (by % 2)
                    line = 8 * by - 7;
            }
            uint8_t* dst = plane.Line(line) + 8 * bx;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    uint8_t& d = dst[y * stride + x];
                    d = uint8_t(std::clamp(int(v[8 * y + x]) + (intra ? 0 : d), 0, 255));
                }
        }
        if (!rules.filters)
            return;
        if (rules.type == kFrameR)
            FilterBlockR(plane.Line(0), plane.width, blocks.records[c].data(), B, R, bx, by, c == 0,
                         blocks.geometry.sampling, rules.window);
        else
            FilterBehind(bx, by);
    }

    void Filter(int x, int y)
    {
        FilterBlockI(plane.Line(0), plane.width, blocks.records[c].data(), B, R, x, y, c == 0);
    }

    // One block row and one block column behind (the same in I and P frames).
    void FilterBehind(int bx, int by)
    {
        if (bx > 0 && by > 0)
            Filter(bx - 1, by - 1);
        if (bx == B - 1 && by > 0)
            Filter(bx, by - 1);
        if (by == R - 1 && bx > 0)
            Filter(bx - 1, by);
        if (bx == B - 1 && by == R - 1)
            Filter(bx, by);
    }
};

} // namespace

void ClearUncodedBlocks(SliceBlocks& blocks)
{
    for (auto& records : blocks.records)
        for (BlockRecord& r : records)
            if (!(r.flags & kFlagCoded))
                r.flags &= uint16_t(~(0x0F00 | kFlagCoded));
}

void ReconstructFrame(const SliceBlocks& blocks, const QuantTables& tables, const FrameRules& rules,
                      PictureBuffer& buf, const std::function<void(int, int)>& predict)
{
    const Geometry& g = blocks.geometry;
    const int rows = g.BlockRows(0);
    for (int i = 0; i < rows; i += 2) {
        if (predict)
            predict(i == 0 ? 0 : i + 1, std::min(i + 3, rows));
        for (int c = 0; c < 3; ++c) {
            ComponentPass pass{blocks, tables, rules, buf.planes[c], c, g.BlocksPerRow(c), g.BlockRows(c)};
            if (i == 0)
                MirrorTop(pass.plane);
            if (i + 2 == rows)
                MirrorBottom(pass.plane);
            if (c == 0) {
                for (int bx = 0; bx < pass.B; ++bx)
                    for (int by = i; by < i + 2; ++by)
                        pass.Block(bx, by);
            } else {
                // 4:2:0 chroma has one block row per pair of luma rows.
                const int per = pass.R == rows ? 2 : 1, top = i / 2 * per;
                for (int by = top; by < top + per; ++by)
                    for (int bx = 0; bx < pass.B; ++bx)
                        pass.Block(bx, by);
            }
        }
    }
}

void ReconstructIFrame(const SliceBlocks& blocks, const QuantTables& tables, bool filters,
                       PictureBuffer& buf)
{
    FrameRules rules;
    rules.filters = filters;
    ReconstructFrame(blocks, tables, rules, buf);
}

} // namespace zolt3w
