/*
 * Turns a plan of motion regions into one record per 8x8 luma block and, when asked, into the five
 * arithmetic-coded motion sections. Run visits blocks in raster order and skips those an earlier
 * region covers. It predicts each vector from the left and upper records, codes the region and
 * spreads its record over the blocks it covers. MotionRecords makes the same walk without coders,
 * so both entry points get the same records from one plan.
 */
#include "MotionBlock.h"

#include "MotionWriter.h"
#include "RegionSpread.h"

namespace zolt5w {

void MotionPlan::Init(const Geometry& g, const RegionChoice& fill)
{
    empty = false;
    base = kVectorAuto;
    regions.assign(size_t(g.BlocksPerRow(0) * g.BlockRows(0)), fill);
}

// The mean of two biased components, with halves rounded away from zero: offsets summing to 3 give
// 2, and -3 gives -2. Negative sums are negated before the division to keep the rounding
// symmetric.
int PredictVector(int a, int b)
{
    const int s = (a - kMvBias) + (b - kMvBias);
    return kMvBias + (s >= 0 ? (s + 1) / 2 : -((1 - s) / 2));
}

namespace {

// The order is part of the format: coder i is written as section 16 + i, from kSign as 16 to
// kStructure as 20.
struct Coders {
    enum { kSign, kNotPredicted, kHorizontal, kVertical, kStructure };
    ArithEncoder e[5];
};

void EncodeVector(Coders& m, int x, int y, int px, int py, VectorBase base)
{
    // In automatic mode zero must be strictly cheaper than the prediction to be chosen; a tie
    // keeps the prediction.
    bool fromZero = base == kVectorFromZero;
    if (base == kVectorAuto)
        fromZero = zolt3w::VectorChangeCost(x - kMvBias) + zolt3w::VectorChangeCost(y - kMvBias) <
                   zolt3w::VectorChangeCost(x - px) + zolt3w::VectorChangeCost(y - py);
    m.e[Coders::kNotPredicted].EncodeBit(0, fromZero);
    // Context 1 is for vectors coded from zero. Predicted ones use 0, 2, 4 or 6 by the signs of
    // the prediction, for example 4 when only px is below the bias.
    const int k = fromZero ? 1 : 4 * (px < kMvBias) + 2 * (py < kMvBias);
    const int bx = fromZero ? kMvBias : px, by = fromZero ? kMvBias : py;
    // Both components share the sign coder, so horizontal has to come before vertical.
    zolt3w::EncodeVectorComponent(m.e[Coders::kHorizontal], m.e[Coders::kSign], k, x - bx);
    zolt3w::EncodeVectorComponent(m.e[Coders::kVertical], m.e[Coders::kSign], k, y - by);
}

// The second vector is checked only when it is used.
bool ValidRegion(const RegionChoice& r)
{
    auto in = [](int v) { return v >= 0 && v <= kMvMax; };
    return r.size <= kRegion64 && r.two <= 1 && r.ref <= 1 && in(r.x1) && in(r.y1) &&
           (!r.two || (in(r.x2) && in(r.y2)));
}

// The record array and cover flags while a decoder walks the slice.
struct Walk {
    const RecycleState& recycle;
    std::vector<MvRecord>& rec;
    std::vector<uint8_t> covered;
    int bw, bh;

    uint8_t ModeAt(int n, int u) const { return recycle.Mode(n / 2, u / 2); }
    // Marks the covered blocks so that the walk skips them, and stores records that later blocks
    // predict from. The mode is looked up for each block, since a region can span several
    // macroblocks.
    void Region(const MvRecord& r, int n, int u, int size)
    {
        zolt3w::SpreadRegion(
            r, n, u, size, bw, bh,
            [&](const MvRecord& m, int x, int y, int level) {
                MvRecord& t = rec[size_t(y * bw + x)];
                t = m;
                t.level = uint8_t(level);
                covered[size_t(y * bw + x)] = 1;
            },
            [&](MvRecord& m, int x, int y) { m.mode = ModeAt(x, y); });
    }
};

int Run(const MotionPlan& plan, const Geometry& g, const RecycleState& recycle,
        std::vector<MvRecord>& records, Coders* coders)
{
    const int bw = g.BlocksPerRow(0), bh = g.BlockRows(0);
    if (plan.regions.size() != size_t(bw * bh) || recycle.Macroblocks() != g.Macroblocks())
        return kWriterBadArgument;
    // Every entry is validated, even those a larger region will cover and the walk will not use.
    for (const RegionChoice& r : plan.regions)
        if (!ValidRegion(r))
            return kWriterBadArgument;
    records.assign(size_t(bw * bh), MvRecord());
    if (plan.empty)
        return kWriterOk;
    Walk w{recycle, records, std::vector<uint8_t>(size_t(bw * bh), 0), bw, bh};
    const MvRecord none;
    // Context base of the size bits: 196 for the first region of the slice, 64 for all later ones.
    // The bits use t, t + 1 and t + 2.
    int t = 196;
    for (int u = 0; u < bh; ++u)
        for (int n = 0; n < bw; ++n) {
            if (w.covered[size_t(u * bw + n)])
                continue;
            const MvRecord* a = n > 0 ? &records[size_t(u * bw + n - 1)] : nullptr;
            const MvRecord* b = u > 0 ? &records[size_t((u - 1) * bw + n)] : nullptr;
            // A missing neighbour is replaced by the other one. The first block has neither, so
            // both become the default record.
            if (!a)
                a = b ? b : &none;
            if (!b)
                b = a;
            const RegionChoice& c = plan.regions[size_t(u * bw + n)];
            MvRecord r;
            r.two = c.two;
            r.ref = c.ref;
            r.mode = w.ModeAt(n, u);
            r.x1 = c.x1;
            r.y1 = c.y1;
            // A region with one vector repeats it as the second, so a neighbour with two vectors
            // has something to predict from.
            r.x2 = c.two ? c.x2 : c.x1;
            r.y2 = c.two ? c.y2 : c.y1;
            if (coders) {
                ArithEncoder& s = coders->e[Coders::kStructure];
                // The two flags share this coder on separate contexts: 0 to 2 for the first, and
                // 8, 12 or 16 for ref.
                s.EncodeBit(a->two + b->two, c.two);
                s.EncodeBit(4 * (a->ref + b->ref) + 8, c.ref);
                EncodeVector(*coders, c.x1, c.y1, PredictVector(a->x1, b->x1), PredictVector(a->y1, b->y1),
                             plan.base);
                if (c.two)
                    EncodeVector(*coders, c.x2, c.y2, PredictVector(a->x2, b->x2),
                                 PredictVector(a->y2, b->y2), plan.base);
                // 16x16: 0; 8x8: 1 0; 32x32: 1 1 0; 64x64: 1 1 1.
                s.EncodeBit(t, c.size != kRegion16);
                if (c.size != kRegion16) {
                    s.EncodeBit(t + 1, c.size != kRegion8);
                    if (c.size != kRegion8)
                        s.EncodeBit(t + 2, c.size == kRegion64);
                }
            }
            t = 64;
            w.Region(r, n, u, c.size);
        }
    return kWriterOk;
}

} // namespace

int MotionRecords(const MotionPlan& plan, const Geometry& g, const RecycleState& recycle,
                  std::vector<MvRecord>& records)
{
    return Run(plan, g, recycle, records, nullptr);
}

int WriteMotionBlock(const MotionPlan& plan, const Geometry& g, const RecycleState& recycle,
                     std::vector<MvRecord>& records, SliceFrameBuilder& builder)
{
    // The walk fills a local array, and the caller's records are replaced only once all five
    // sections are added. An empty plan still adds all five, as empty sections.
    std::vector<MvRecord> next;
    Coders coders;
    int r = Run(plan, g, recycle, next, &coders);
    for (int i = 0; i < 5 && r == kWriterOk; ++i) {
        const uint8_t id = uint8_t(16 + i);
        r = plan.empty ? builder.AddEmpty(id) : builder.AddArith(id, coders.e[i]);
    }
    if (r == kWriterOk)
        records = std::move(next);
    return r;
}

} // namespace zolt5w
