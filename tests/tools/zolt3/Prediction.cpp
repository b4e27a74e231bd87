/*
 * Builds a predicted picture block by block from reference pictures and smooths block edges in
 * place. BlockParts turns a motion record into one or two parts, each a destination area with its
 * source or sources; FetchesInside measures these parts against the reference buffers and
 * PredictRows fetches them, so both work from the same addresses. After each block FilterBlock
 * compares its record with its neighbours' and may rewrite samples of this block and of those to
 * the left and above. Blocks therefore have to be predicted in raster order, and FetchesInside has
 * to hold before PredictRows is called.
 */
#include "Prediction.h"

#include <cstdlib>

namespace zolt3w {

void FetchBlock(const uint8_t* p, ptrdiff_t s, uint8_t* d, ptrdiff_t ds, int w, int h, int hx, int hy)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* q = p + y * s + x;
            int v;
            if (hx && hy) {
                if (w == 4) {
                    // The bias depends on the sum: halves round down below 512 and up from there.
                    // A sum of 510 gives 127, and 514 gives 129.
                    const int t = q[-s - 1] + q[-s] + q[-1] + q[0];
                    v = (t + (t >> 9) + 1) >> 2;
                } else {
                    // Averaging in two steps rounds up twice: 0, 1 above 0, 0 yields a = 1, b = 0
                    // and v = 1, where one rounded division by four would give 0.
                    const int a = (q[-s - 1] + q[-s] + 1) >> 1, b = (q[-1] + q[0] + 1) >> 1;
                    v = (a + b + 1) >> 1;
                }
            } else if (hx || hy) {
                const int t = (hx ? q[-1] : q[-s]) + q[0];
                v = w == 4 ? (t + (t >> 8)) >> 1 : (t + 1) >> 1;
            } else {
                v = q[0];
            }
            d[y * ds + x] = uint8_t(v);
        }
}

namespace {

// x[first..last] rewritten one after the other, each from its already filtered predecessor and
// its unfiltered successor.
void Chain(uint8_t* x, ptrdiff_t step, int first, int last)
{
    // Works in place, so k has to ascend, and it reads one sample beyond each end of the range.
    // Across a step from 10 to 50, the last sample before the edge becomes 20 and the next two
    // become 42 and 48.
    for (int k = first; k <= last; ++k)
        x[k * step] = uint8_t((x[(k - 1) * step] + 2 * x[k * step] + x[(k + 1) * step] + 1) >> 2);
}

} // namespace

void ApprFilterVerL(uint8_t* p, ptrdiff_t stride)
{
    // Reads samples -5 to 4, so on the right it stays inside this block; the next block may not be
    // predicted yet.
    for (int y = 0; y < 8; ++y)
        Chain(p + y * stride, 1, -4, 3);
}

void ApprFilterVerC(uint8_t* p, ptrdiff_t stride)
{
    for (int y = 0; y < 4; ++y)
        Chain(p + y * stride, 1, -3, 2);
}

void ApprFilterHorC(uint8_t* p, ptrdiff_t stride)
{
    for (int x = 0; x < 4; ++x)
        Chain(p + x, stride, -3, 2);
}

void ApprFilterVerC2(uint8_t* p, ptrdiff_t stride)
{
    ApprFilterVerC(p, stride);
    ApprFilterVerC(p + 4 * stride, stride);
}

void ApprFilterHorC2(uint8_t* p, ptrdiff_t stride)
{
    ApprFilterHorC(p, stride);
    ApprFilterHorC(p + 4, stride);
}

namespace {

// One fetch: the reference (0 previous, 1 older), the source position of the first output
// sample (line, column, addressed linearly), its line step and half-sample flags.
struct Source {
    int ref, line, col, lines, hx, hy;
};

// A destination area of one block in one plane (w x h samples, `lines` plane lines a row) and
// its one source, or two whose fetches are averaged.
struct Part {
    int line, col, w, h, lines;
    Source a, b;
    bool averaged;
};

Source Luma(int ref, int line, int col, int lines, int vx, int vy)
{
    return Source{ref, line + LumaOffset(vy), col + LumaOffset(vx), lines, HalfFlag(vx), HalfFlag(vy)};
}

// A source from chroma values (halved luma components, or the field's mean).
Source Chroma(int ref, int line, int col, int cx, int cy)
{
    return Source{ref, line + ChromaOffset(cy), col + ChromaOffset(cx), 1, cx & 1, cy & 1};
}

// The parts block (bx, by) predicts in component c.
int BlockParts(const Geometry& g, const MotionRecord& m, int bx, int by, int c, Part out[2])
{
    const int older = m.useOlder ? 1 : 0;
    if (c == 0 || g.sampling == kSampling444) {
        const int y = 8 * by, x = 8 * bx;
        if (m.Field()) {
            // The two parts interleave, one writing lines y, y + 2 and so on, the other the lines
            // between. Both sources count from line y, so the parity of the offset from v2y
            // decides which field the second part reads.
            out[0] = Part{y, x, 8, 4, 2, Luma(0, y, x, 2, m.v1x, m.v1y), {}, false};
            out[1] = Part{y + 1, x, 8, 4, 2, Luma(0, y, x, 2, m.v2x, m.v2y), {}, false};
            return 2;
        }
        if (m.Bi())
            out[0] = Part{y, x, 8, 8, 1, Luma(0, y, x, 1, m.v1x, m.v1y), Luma(1, y, x, 1, m.v2x, m.v2y), true};
        else
            out[0] = Part{y, x, 8, 8, 1, Luma(older, y, x, 1, m.v1x, m.v1y), {}, false};
        return 1;
    }
    const int x = 4 * bx;
    const int count = g.sampling == kSampling422 ? 2 : 1;
    for (int k = 0; k < count; ++k) {
        const int y = g.sampling == kSampling422 ? 8 * by + 4 * k : 4 * by;
        Part& p = out[k];
        p = Part{y, x, 4, 4, 1, {}, {}, false};
        if (m.Field()) {
            // The shift by 2 takes the mean and halves it for chroma: 6 and 4 give 10 >> 2 = 2.
            // Horizontally v2x alone is used.
            p.a = Chroma(0, y, x, ChromaValue(m.v2x), (m.v1y + m.v2y) >> 2);
        } else if (m.Bi()) {
            // The upper 4:2:2 block takes its source line from chroma line 4 by, not 8 by.
            const int from = g.sampling == kSampling422 && k == 0 ? 4 * by : y;
            p.a = Chroma(0, from, x, ChromaValue(m.v1x), ChromaValue(m.v1y));
            p.b = Chroma(1, from, x, ChromaValue(m.v2x), ChromaValue(m.v2y));
            p.averaged = true;
        } else {
            p.a = Chroma(older, y, x, ChromaValue(m.v1x), ChromaValue(m.v1y));
        }
    }
    return count;
}

const PlaneBuffer& PlaneOf(const References& refs, const Source& s, int c)
{
    return (s.ref ? refs.older : refs.previous)->planes[c];
}

ptrdiff_t StartOffset(const PlaneBuffer& p, const Source& s)
{
    return ptrdiff_t(p.lead) + ptrdiff_t(s.line) * p.width + s.col;
}

bool SourceInside(const PlaneBuffer& p, const Source& s, int w, int h)
{
    const ptrdiff_t step = ptrdiff_t(p.width) * s.lines, start = StartOffset(p, s);
    // The first and last address the fetch touches, including the line above and the sample to the
    // left that interpolation reads. Columns may run past a line's end as long as this range stays
    // in the buffer.
    const ptrdiff_t lo = start - (s.hy ? step : 0) - s.hx, hi = start + (h - 1) * step + w - 1;
    return lo >= 0 && hi < ptrdiff_t(p.data.size());
}

void Fetch(const PlaneBuffer& p, const Source& s, uint8_t* dst, ptrdiff_t dstStride, int w, int h)
{
    FetchBlock(p.data.data() + StartOffset(p, s), ptrdiff_t(p.width) * s.lines, dst, dstStride, w, h, s.hx, s.hy);
}

bool LeftAgrees(const MotionRecord& a, const MotionRecord& b)
{
    // True when both records or neither have class 1, so two different classes other than 1 also
    // agree. The block above is tested with it too.
    return (a.recycleClass == 1) == (b.recycleClass == 1);
}

// The approximation filters of component c after block (bx, by) has been fetched.
void FilterBlock(const Geometry& g, const std::vector<MotionRecord>& motion, int bx, int by, int c,
                 PlaneBuffer& plane)
{
    const int B = g.BlocksPerRow(0);
    const MotionRecord& m = motion[size_t(by * B + bx)];
    const bool leftEdge = bx > 0 && LeftAgrees(motion[size_t(by * B + bx - 1)], m);
    const bool topEdge = by > 0 && LeftAgrees(motion[size_t((by - 1) * B + bx)], m);
    const ptrdiff_t W = plane.width;
    if (g.sampling == kSampling444) {
        // Leaving here also keeps the index below valid: block (0, 0) has neither edge and no
        // record before it.
        if (!leftEdge && !topEdge)
            return;
        // Decided on the record before this one in memory, the last of the row above in column 0.
        const MotionRecord& l = motion[size_t(by * B + bx) - 1];
        if (std::abs(l.v1x - m.v1x) < 2 && std::abs(l.v2x - m.v2x) < 2)
            return;
        uint8_t* p = plane.Line(8 * by) + 8 * bx;
        if (leftEdge)
            c == 0 ? ApprFilterVerL(p, W) : ApprFilterVerC2(p, W);
        if (topEdge && c != 0)
            ApprFilterHorC2(p, W);
        return;
    }
    if (c == 0) {
        if (!leftEdge)
            return;
        const MotionRecord& l = motion[size_t(by * B + bx - 1)];
        // Horizontal differences alone decide, and v2x counts only when this block is
        // bi-predicted.
        if (std::abs(l.v1x - m.v1x) >= 2 || (m.Bi() && std::abs(l.v2x - m.v2x) >= 2))
            ApprFilterVerL(plane.Line(8 * by) + 8 * bx, W);
        return;
    }
    const int mx = m.Field() ? m.v2x : m.v1x;
    // The field mean stays in luma units, hence >> 1 and not the >> 2 of the fetch, because it is
    // compared with the luma vector of the block above.
    const int my = m.Field() ? (m.v1y + m.v2y) >> 1 : m.v1y;
    const bool vertical = leftEdge && std::abs(motion[size_t(by * B + bx - 1)].v1x - mx) >= 3;
    const bool horizontal = topEdge && std::abs(motion[size_t((by - 1) * B + bx)].v1y - my) >= 3;
    const int count = g.sampling == kSampling422 ? 2 : 1;
    // In 4:2:2 both stacked blocks share one decision, so the horizontal filter also runs along
    // the seam between them. The order of the two filters matters, since the second reads what the
    // first has written.
    for (int k = 0; k < count; ++k) {
        const int y = g.sampling == kSampling422 ? 8 * by + 4 * k : 4 * by;
        uint8_t* p = plane.Line(y) + 4 * bx;
        if (vertical)
            ApprFilterVerC(p, W);
        if (horizontal)
            ApprFilterHorC(p, W);
    }
}

} // namespace

bool FetchesInside(const Geometry& g, const std::vector<MotionRecord>& motion, const References& refs)
{
    const int B = g.BlocksPerRow(0), R = g.BlockRows(0);
    for (int by = 0; by < R; ++by)
        for (int bx = 0; bx < B; ++bx)
            for (int c = 0; c < 3; ++c) {
                Part parts[2];
                const int n = BlockParts(g, motion[size_t(by * B + bx)], bx, by, c, parts);
                for (int k = 0; k < n; ++k) {
                    const Part& p = parts[k];
                    if (!SourceInside(PlaneOf(refs, p.a, c), p.a, p.w, p.h) ||
                        (p.averaged && !SourceInside(PlaneOf(refs, p.b, c), p.b, p.w, p.h)))
                        return false;
                }
            }
    return true;
}

// The rows above first must already be in target, because filtering a top edge reads and changes
// them. Ranges passed from top to bottom give the same result as one call over all of them.
void PredictRows(const Geometry& g, const std::vector<MotionRecord>& motion, const References& refs,
                 int first, int end, int mask, PictureBuffer& target)
{
    const int B = g.BlocksPerRow(0);
    for (int c = 0; c < 3; ++c) {
        if (!(mask & (1 << c)))
            continue;
        PlaneBuffer& plane = target.planes[c];
        for (int by = first; by < end; ++by)
            for (int bx = 0; bx < B; ++bx) {
                Part parts[2];
                const int n = BlockParts(g, motion[size_t(by * B + bx)], bx, by, c, parts);
                for (int k = 0; k < n; ++k) {
                    const Part& p = parts[k];
                    const ptrdiff_t stride = ptrdiff_t(plane.width) * p.lines;
                    uint8_t* dst = plane.Line(p.line) + p.col;
                    if (!p.averaged) {
                        Fetch(PlaneOf(refs, p.a, c), p.a, dst, stride, p.w, p.h);
                        continue;
                    }
                    // Both fetches are packed with p.w samples to a row; the largest averaged
                    // part, 8x8, fills the 64 bytes.
                    uint8_t a[64], b[64];
                    Fetch(PlaneOf(refs, p.a, c), p.a, a, p.w, p.w, p.h);
                    Fetch(PlaneOf(refs, p.b, c), p.b, b, p.w, p.w, p.h);
                    for (int y = 0; y < p.h; ++y)
                        for (int x = 0; x < p.w; ++x)
                            dst[y * stride + x] = uint8_t((a[y * p.w + x] + b[y * p.w + x] + 1) >> 1);
                }
                // Has to wait for both parts of a field block, since the filters work on
                // consecutive lines and these belong to alternating parts.
                FilterBlock(g, motion, bx, by, c, plane);
            }
    }
}

} // namespace zolt3w
