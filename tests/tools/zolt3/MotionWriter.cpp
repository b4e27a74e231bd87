/*
 * Turns a plan of motion units into five arithmetic-coded streams and the record array a decoder
 * ends up with. Run does the walk for both entry points: PlanRecords passes no streams and gets
 * the records alone, WriteMotion passes five encoders and adds their output as sections. Units are
 * predicted from records that earlier units exported into the same array, so a change to the
 * visiting order or the export also changes the bits coded afterwards.
 */
#include "MotionWriter.h"

#include <cstdlib>

#include "ArithEncoder.h"
#include "RegionSpread.h"
#include "WriterResult.h"

namespace zolt3w {

void MotionContent::Init(const Geometry& g)
{
    empty = false;
    base = kVectorAuto;
    plan.assign(size_t(g.BlocksPerRow(0) * g.BlockRows(0)), UnitChoice());
}

// Counts the decisions EncodeVectorComponent makes for d, so the two must change together. With m
// = floor(log2(|d| + 1)) these are one no-change decision, m unary, m low bits and a sign: d = -3
// gives |d| + 1 = 4, m = 2 and a cost of 6.
int VectorChangeCost(long d)
{
    if (d == 0)
        return 1;
    int m = 0;
    for (unsigned long v = (unsigned long)std::labs(d) + 1; v > 1; v >>= 1)
        ++m;
    return 2 * m + 2;
}

void EncodeVectorComponent(ArithEncoder& e, ArithEncoder& sign, int k, long d)
{
    e.EncodeBit(16 * k, d == 0);
    if (d == 0)
        return;
    // Adding 1 makes v at least 2, so m is at least 1 and the unary run has its closing 1. For d =
    // -5, v = 6 and m = 2: run 0 1, low bits 0 1 (lowest first, the top bit being implied by m),
    // sign 1.
    const unsigned long v = (unsigned long)std::labs(d) + 1;
    int m = 0;
    while ((v >> (m + 1)) != 0)
        ++m;
    for (int i = 1; i <= m; ++i)
        e.EncodeBit(16 * k + i, i == m);
    for (int j = 0; j < m; ++j)
        e.EncodeBit(512 + j, int((v >> j) & 1));
    sign.EncodeBit(k, d < 0);
}

namespace {

bool ValidUnit(const UnitChoice& u)
{
    auto in = [](int v) { return v >= 0 && v <= kVectorLimit; };
    return u.size <= 3 && u.dual <= 1 && u.useOlder <= 1 && in(u.v1x) && in(u.v1y) &&
           (!u.dual || (in(u.v2x) && in(u.v2y)));
}

// The decoder's record array while it decodes the block: units exported over squares of 16x16
// and clipped to the slice, blocks marked done as they are covered.
struct Visit {
    const Geometry& g;
    const RefreshState& refresh;
    std::vector<MotionRecord>& rec;
    std::vector<uint8_t> done;
    int B, R;

    // The refresh map is column-major, unlike the row-major records, and a macroblock spans 2x2
    // luma blocks: with 4 macroblock rows, block (2, 4) reads entry 1 * 4 + 2 = 6.
    uint8_t ClassOf(int c, int r) const { return uint8_t(refresh.map[size_t((c / 2) * refresh.mbRows + r / 2)]); }

    // The unit's record over its square, clipped to the slice.
    void Export(const MotionRecord& unit, int c, int r, int size)
    {
        SpreadRegion(
            unit, c, r, size, B, R,
            [&](const MotionRecord& m, int x, int y, int s) {
                MotionRecord& t = rec[size_t(y * B + x)];
                t = m;
                t.unitSize = uint8_t(s);
                done[size_t(y * B + x)] = 1;
            },
            [&](MotionRecord& m, int x, int y) { m.recycleClass = ClassOf(x, y); });
    }
};

int Run(const MotionContent& m, const Geometry& g, const RefreshState& refresh,
        std::vector<MotionRecord>& records, MotionStreams* streams)
{
    const int B = g.BlocksPerRow(0), R = g.BlockRows(0);
    if (m.plan.size() != size_t(B * R) || refresh.map.size() != size_t(g.Macroblocks()))
        return kWriterBadArgument;
    // The whole plan must be valid, even entries at blocks that a larger unit covers and that are
    // not coded.
    for (const UnitChoice& u : m.plan)
        if (!ValidUnit(u))
            return kWriterBadArgument;
    records.assign(size_t(B * R), MotionRecord());
    if (m.empty)
        return kWriterOk;
    Visit v{g, refresh, records, std::vector<uint8_t>(size_t(B * R), 0), B, R};
    const MotionRecord none;
    int sizeBase = 196;
    for (int c = 0; c < B; ++c)
        for (int r = 0; r < R; ++r) {
            if (v.done[size_t(r * B + c)])
                continue;
            const MotionRecord* a = r > 0 ? &records[size_t((r - 1) * B + c)] : nullptr;
            const MotionRecord* b = c > 0 ? &records[size_t(r * B + c - 1)] : nullptr;
            // A missing neighbour is replaced by the other, and the first block uses the default
            // record twice, so neither pointer stays null. Equal neighbours predict their own
            // value: 4093 twice gives a sum of -6, and 4096 - 7 / 2 is 4093.
            if (!a)
                a = b ? b : &none;
            if (!b)
                b = a;
            const UnitChoice& u = m.plan[size_t(r * B + c)];
            MotionRecord unit;
            unit.dual = u.dual;
            unit.useOlder = u.useOlder;
            unit.recycleClass = v.ClassOf(c, r);
            unit.v1x = u.v1x;
            unit.v1y = u.v1y;
            // A single vector fills both slots, so that a later two-vector neighbour can predict
            // its second vector from this record.
            unit.v2x = u.dual ? u.v2x : u.v1x;
            unit.v2y = u.dual ? u.v2y : u.v1y;
            if (streams) {
                ArithEncoder& t = *streams->s[MotionStreams::kStructure];
                t.EncodeBit(a->dual + b->dual, u.dual);
                t.EncodeBit(8 + 4 * (a->useOlder + b->useOlder), u.useOlder);
                EncodeVector(*streams, u.v1x, u.v1y, PredictComponent(a->v1x, b->v1x),
                             PredictComponent(a->v1y, b->v1y), m.base);
                if (u.dual)
                    EncodeVector(*streams, u.v2x, u.v2y, PredictComponent(a->v2x, b->v2x),
                                 PredictComponent(a->v2y, b->v2y), m.base);
                // 16x16: 0; 8x8: 1 0; 32x32: 1 1 0; 64x64: 1 1 1.
                t.EncodeBit(sizeBase, u.size != 1);
                if (u.size != 1) {
                    t.EncodeBit(sizeBase + 1, u.size != 0);
                    if (u.size != 0)
                        t.EncodeBit(sizeBase + 2, u.size == 3);
                }
            }
            sizeBase = 64;
            v.Export(unit, c, r, u.size);
        }
    return kWriterOk;
}

} // namespace

void EncodeVectorChange(MotionStreams& m, int predX, int predY, bool fromZero, long dx, long dy)
{
    m.s[MotionStreams::kReset]->EncodeBit(0, fromZero);
    // Class 1 is kept for changes from zero; the signs of the prediction select 0, 2, 4 or 6. A
    // prediction of (4090, 4100) gives 4.
    const int k = fromZero ? 1 : 4 * (predX < kVectorBias) + 2 * (predY < kVectorBias);
    EncodeVectorComponent(*m.s[MotionStreams::kHorizontal], *m.s[MotionStreams::kSign], k, dx);
    EncodeVectorComponent(*m.s[MotionStreams::kVertical], *m.s[MotionStreams::kSign], k, dy);
}

void EncodeVector(MotionStreams& m, int x, int y, int predX, int predY, VectorBase base)
{
    bool fromZero = base == kVectorFromZero;
    // The reset decision is coded either way and so is not counted; a tie goes to the prediction.
    // For (4096, 4096) predicted as (4099, 4096), zero costs 1 + 1 and the prediction 6 + 1.
    if (base == kVectorAuto)
        fromZero = VectorChangeCost(x - kVectorBias) + VectorChangeCost(y - kVectorBias) <
                   VectorChangeCost(x - predX) + VectorChangeCost(y - predY);
    const int bx = fromZero ? kVectorBias : predX, by = fromZero ? kVectorBias : predY;
    EncodeVectorChange(m, predX, predY, fromZero, x - bx, y - by);
}

int PlanRecords(const MotionContent& m, const Geometry& g, const RefreshState& refresh,
                std::vector<MotionRecord>& records)
{
    return Run(m, g, refresh, records, nullptr);
}

int WriteMotion(const MotionContent& m, const Geometry& g, const RefreshState& refresh,
                std::vector<MotionRecord>& records, SliceFrameBuilder& builder)
{
    std::vector<MotionRecord> next;
    ArithEncoder enc[5];
    MotionStreams streams{{&enc[0], &enc[1], &enc[2], &enc[3], &enc[4]}};
    int r = Run(m, g, refresh, next, &streams);
    if (r != kWriterOk)
        return r;
    for (int i = 0; i < 5; ++i) {
        const uint8_t id = uint8_t(16 + i);
        r = m.empty ? builder.AddEmpty(id) : builder.AddArith(id, enc[i]);
        if (r != kWriterOk)
            return r;
    }
    // Reached once all five sections are accepted, so a failure leaves the caller's records alone,
    // though the builder may already hold some sections.
    records = std::move(next);
    return kWriterOk;
}

} // namespace zolt3w
