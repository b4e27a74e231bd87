/*
 * Builds the predicted picture of a slice by walking its 8x8 blocks in raster order: a block's
 * three planes are fetched from the two source pictures, then its left and top edges are smoothed
 * in the output. Raster order matters because the smoothing needs the left and upper neighbours to
 * be in place already. Predictor carries the sources, the output and one shared ok flag; a fetch
 * that would leave its source clears the flag, and PredictSlice then stops and reports a bad
 * argument.
 */
#include "InterPrediction.h"

#include <cstdlib>

#include "FetchKernels.h"

namespace zolt5w {

namespace {

struct Predictor {
    const SparePicture& B;
    const SparePicture& R;
    Picture& out;
    // Cleared by the first refused fetch and never set again, so callers may issue several fetches
    // and test once.
    bool ok = true;

    // A w x h block (8x8, 8x4 or 4x4) of plane c from (px, py) moved by (vx, vy) half samples,
    // every `step` lines, into dst.
    void Fetch(const SparePicture& s, int c, int w, int h, int step, int px, int py, int vx, int vy,
               uint16_t* dst, ptrdiff_t ds)
    {
        const ptrdiff_t pitch = s.Pitch(c);
        const int phase = Phase(vx, vy);
        const ptrdiff_t start = (py + FetchOffset(vy)) * pitch + px + FetchOffset(vx);
        // A half-sample phase also reads one line earlier (step lines apart) or one sample
        // earlier, so the range starts there. With step 2, h 4 and both half bits set, it runs
        // from start - 2 * pitch - 1 to start + 6 * pitch + 7.
        const ptrdiff_t lo = start - (phase & kPhaseHalfY ? step * pitch : 0) - (phase & kPhaseHalfX ? 1 : 0);
        const ptrdiff_t hi = start + (h - 1) * step * pitch + w - 1;
        if (!s.Holds(c, lo, hi)) {
            ok = false;
            return;
        }
        const uint16_t* src = s.Origin(c) + start;
        // The 4-wide kernel receives neither h nor step, so width 4 must go with 4x4 blocks and
        // step 1, as Block4 does.
        if (w == 4)
            FetchChroma(phase, src, dst, pitch, ds);
        else
            FetchLuma(phase, h, src, dst, step * pitch, ds);
    }

    // An 8x8 block of plane c (luma, or 4:4:4 chroma) at (px, py).
    void Block8(const MvRecord& r, int c, int px, int py)
    {
        const ptrdiff_t W = out.PlaneWidth(c);
        uint16_t* dst = out.Row(c, py) + px;
        // Records hold components with kMvBias added; taking it off in int gives signed half
        // samples.
        const int v1x = r.x1 - kMvBias, v1y = r.y1 - kMvBias, v2x = r.x2 - kMvBias, v2y = r.y2 - kMvBias;
        if (!r.two) {
            Fetch(r.ref ? R : B, c, 8, 8, 1, px, py, v1x, v1y, dst, W);
        } else if (r.ref) {
            // The two fetches go to scratch blocks because dst takes only their average. A refused
            // fetch leaves its scratch block unwritten, hence the ok test before averaging.
            uint16_t a[64], b[64];
            Fetch(B, c, 8, 8, 1, px, py, v1x, v1y, a, 8);
            Fetch(R, c, 8, 8, 1, px, py, v2x, v2y, b, 8);
            if (ok)
                AverageBlocks(8, a, b, dst, W);
        } else {
            // For vector 2 only the destination moves down a line; py stays the same, and the
            // stride of 2 * W interleaves the two halves.
            Fetch(B, c, 8, 4, 2, px, py, v1x, v1y, dst, 2 * W);
            Fetch(B, c, 8, 4, 2, px, py, v2x, v2y, dst + W, 2 * W);
        }
    }

    // A 4x4 chroma block of 4:2:0 or 4:2:2 at (px, py).
    void Block4(const MvRecord& r, int c, int px, int py)
    {
        const ptrdiff_t W = out.PlaneWidth(c);
        uint16_t* dst = out.Row(c, py) + px;
        // floor(v / 2): chroma half samples (arithmetic shifts floor negative values).
        const int v1x = r.x1 - kMvBias, v1y = r.y1 - kMvBias, v2x = r.x2 - kMvBias, v2y = r.y2 - kMvBias;
        if (!r.two) {
            Fetch(r.ref ? R : B, c, 4, 4, 1, px, py, v1x >> 1, v1y >> 1, dst, W);
        } else if (r.ref) {
            uint16_t a[16], b[16];
            Fetch(B, c, 4, 4, 1, px, py, v1x >> 1, v1y >> 1, a, 4);
            Fetch(R, c, 4, 4, 1, px, py, v2x >> 1, v2y >> 1, b, 4);
            if (ok)
                AverageBlocks(4, a, b, dst, W);
        } else {
            // The vectors are summed before the shift, so rounding happens once: 3 and 4 give 7 >>
            // 2 = 1. A sum of -3 gives -1, where a division would give 0.
            Fetch(B, c, 4, 4, 1, px, py, (v1x + v2x) >> 2, (v1y + v2y) >> 2, dst, W);
        }
    }
};

bool ModeOne(const MvRecord& r)
{
    return r.mode == 1;
}

// Smooths the edges of block (x, y) in place. An edge qualifies only if the neighbour exists and
// both blocks are mode 1 or neither is. Stored vectors are compared with their bias, which cancels
// in the differences.
void Smooth(const std::vector<MvRecord>& records, int bw, int x, int y, const PredictionChoices& choices,
            Picture& out)
{
    const MvRecord& cur = records[size_t(y * bw + x)];
    const MvRecord* left = x > 0 ? &records[size_t(y * bw + x - 1)] : nullptr;
    const MvRecord* above = y > 0 ? &records[size_t((y - 1) * bw + x)] : nullptr;
    const bool leftEdge = left && ModeOne(*left) == ModeOne(cur);
    const bool topEdge = above && ModeOne(*above) == ModeOne(cur);
    const ptrdiff_t W = out.width;
    auto at = [&](int c, int px, int py) { return out.Row(c, py) + px; };
    const Geometry g = out.geometry();

    if (g.sampling == kSampling444) {
        const MvRecord* l = left;
        // Testing y > 0 keeps the index from becoming -1 at the very first block.
        if (!l && y > 0 && choices.left444 == kRecordBefore)
            l = &records[size_t(y * bw + x - 1)];
        // One test on horizontal components against the left record decides for both edges, so a
        // qualifying top edge also depends on l.
        if (!(leftEdge || topEdge) || !l || (std::abs(l->x1 - cur.x1) < 2 && std::abs(l->x2 - cur.x2) < 2))
            return;
        if (leftEdge) {
            FilterVerL(at(0, 8 * x, 8 * y), W);
            for (int c = 1; c < 3; ++c) {
                FilterVerC(at(c, 8 * x, 8 * y), W);
                FilterVerC(at(c, 8 * x, 8 * y + 4), W);
            }
        }
        if (topEdge)
            for (int c = 1; c < 3; ++c) {
                FilterHorC(at(c, 8 * x, 8 * y), W);
                FilterHorC(at(c, 8 * x + 4, 8 * y), W);
            }
        return;
    }
    // Averaging two biased components keeps a single bias, so X and Y stay comparable with a
    // neighbour's stored x1 and y1.
    const int X = cur.Field() ? (cur.x1 + cur.x2) / 2 : cur.x1;
    const int Y = cur.Field() ? (cur.y1 + cur.y2) / 2 : cur.y1;
    if (leftEdge && (std::abs(left->x1 - cur.x1) >= 2 || (cur.Bi() && std::abs(left->x2 - cur.x2) >= 2)))
        FilterVerL(at(0, 8 * x, 8 * y), W);
    const ptrdiff_t CW = g.PlaneWidth(1);
    // In 4:2:2 the second chroma block, four lines lower, repeats the same vector tests against
    // the same neighbours.
    const int blocks = g.sampling == kSampling422 ? 2 : 1;
    const int top = g.sampling == kSampling422 ? 8 * y : 4 * y;
    for (int k = 0; k < blocks; ++k) {
        const int py = top + 4 * k;
        if (leftEdge && std::abs(left->x1 - X) >= 3)
            for (int c = 1; c < 3; ++c)
                FilterVerC(at(c, 4 * x, py), CW);
        if (topEdge && std::abs(above->y1 - Y) >= 3)
            for (int c = 1; c < 3; ++c)
                FilterHorC(at(c, 4 * x, py), CW);
    }
}

} // namespace

int PredictSlice(const std::vector<MvRecord>& records, const SparePicture& last, const SparePicture& reference,
                 Picture& out, const PredictionChoices& choices)
{
    const Geometry g = last.geometry;
    const int bw = g.BlocksPerRow(0), bh = g.BlockRows(0);
    const Geometry rg = reference.geometry;
    // The record count must match exactly, since the loops and Smooth index records without
    // further checks.
    if (records.size() != size_t(bw * bh) || rg.width != g.width || rg.height != g.height ||
        rg.sampling != g.sampling)
        return kWriterBadArgument;
    // A mismatch above leaves out untouched; a fetch refused later leaves it partly predicted.
    out = Picture(g.width, g.height, g.sampling, 0);
    Predictor p{last, reference, out};
    for (int y = 0; y < bh && p.ok; ++y)
        for (int x = 0; x < bw && p.ok; ++x) {
            const MvRecord& r = records[size_t(y * bw + x)];
            p.Block8(r, 0, 8 * x, 8 * y);
            for (int c = 1; c < 3; ++c) {
                if (g.sampling == kSampling444) {
                    p.Block8(r, c, 8 * x, 8 * y);
                } else if (g.sampling == kSampling422) {
                    p.Block4(r, c, 4 * x, 8 * y);
                    p.Block4(r, c, 4 * x, 8 * y + 4);
                } else {
                    p.Block4(r, c, 4 * x, 4 * y);
                }
            }
            // Fetches read the sources and not out, so smoothed samples do not enter the
            // prediction of later blocks.
            if (p.ok)
                Smooth(records, bw, x, y, choices, out);
        }
    return p.ok ? kWriterOk : kWriterBadArgument;
}

} // namespace zolt5w
