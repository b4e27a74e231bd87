// Motion-compensated prediction: where each kind of block fetches from and how it rounds, the
// approximation filters and when they run, and the refusal of vectors that leave the picture
// block. Reference pictures hold a pseudo-random value at every byte offset from their plane's
// start, so that every expected sample follows from its source offset alone.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Video/Zolt32/Kernels.h"
#include "decoder/Video/Zolt32/LibraryInit.h"
#include "decoder/Video/Zolt32/OwnedDecompressor.h"
#include "Video/Zolt32/Prediction.h"

using namespace zolt3;

namespace {

constexpr int kPrevious = 0, kOlder = 1;
constexpr int kFilledLines = 80;  // above and below every plane

uint8_t F(int picture, int component, long offset)
{
    const uint32_t v = uint32_t(offset) * 2654435761u + uint32_t(picture * 40503 + component * 9973);
    return uint8_t(v >> 24 ^ v >> 13);
}

struct Predictor : zolt3test::OwnedDecompressor {
    Predictor(int width, int height, EColorSampling sampling)
    {
        EXPECT_EQ(CodecDecompressInitDirect(d.get(), width, height, sampling, ENCODING_YCC, 0), 0);
        for (int pic : {kPrevious, kOlder})
            for (int c = 0; c < 3; ++c) {
                uint8_t* plane = PlaneOf(pic == kPrevious ? d->previous : d->older, c);
                const long w = PlaneWidth(d.get(), c), h = PlaneHeight(d.get(), c);
                for (long o = -kFilledLines * w; o < (h + kFilledLines) * w; ++o)
                    plane[o] = F(pic, c, o);
            }
        records.assign(size_t(width / 8 * (height / 8)), MvInfo{4096, 4096, 4096, 4096, 0, 0, 0, 0, {}});
    }
    int Run(int mask = kPredictAll) { return ApprConstructPartComp(d.get(), records.data(), 0, d->height / 8, d->target, mask); }
    uint8_t Out(int c, int x, int y) const { return PlaneOf(d->current, c)[y * PlaneWidth(d.get(), c) + x]; }
    MvInfo& Record(int bx, int by) { return records[size_t(by * (d->width / 8) + bx)]; }

    std::vector<MvInfo> records;
};

inline int Avg(int a, int b) { return (a + b + 1) >> 1; }

// One sample of a fetch: o the offset of the sample that corresponds to it, the half flags, the
// source stride, and the rounding of the 8-wide kernels or of the 4x4 ones.
int Fetched(int pic, int c, long o, int hx, int hy, long stride, bool small)
{
    auto f = [&](long k) { return int(F(pic, c, k)); };
    if (!hx && !hy)
        return f(o);
    if (!hy || !hx) {
        const int t = f(o - (hx ? 1 : stride)) + f(o);
        return small ? (t + (t >> 8)) >> 1 : (t + 1) >> 1;
    }
    if (small) {
        const int t = f(o - stride - 1) + f(o - stride) + f(o - 1) + f(o);
        return (t + (t >> 9) + 1) >> 2;
    }
    return Avg(Avg(f(o - stride - 1), f(o - stride)), Avg(f(o - 1), f(o)));
}

// Whole part of a displacement in half samples, rounded up, and its half flag.
int Whole(int d) { return (d + 1) >> 1; }
int Half(int d) { return d & 1; }
// The chroma displacement of 4:2:0 and 4:2:2: floor(d / 2) chroma half-samples.
int ChromaOf(int d) { return d >> 1; }

const char* Name(EColorSampling s) { return s == SAMPLING_420 ? "4:2:0" : s == SAMPLING_422 ? "4:2:2" : "4:4:4"; }

// One vector over the whole slice (no edge differs, so no filter runs): every sample is the
// reference's sample at the displaced position, interpolated by the kernel of its size.
TEST(Prediction, OneVectorFetchesFollowTheFormulas)
{
    const int displacements[][2] = {{0, 0}, {2, 0},   {0, -4},  {1, 0},   {0, 1},    {-1, 0},  {0, -1}, {3, 5},
                                    {-5, -7}, {7, -3}, {-62, 62}, {61, -61}, {-130, 9}, {33, 140}};
    for (EColorSampling sampling : {SAMPLING_420, SAMPLING_422, SAMPLING_444}) {
        Predictor p(48, 32, sampling);
        for (const auto& dv : displacements)
            for (int older : {0, 1}) {
                SCOPED_TRACE(testing::Message() << Name(sampling) << " d " << dv[0] << "," << dv[1] << " older " << older);
                for (MvInfo& m : p.records)
                    m = MvInfo{uint16_t(4096 + dv[0]), uint16_t(4096 + dv[1]), uint16_t(4096 + dv[0]),
                               uint16_t(4096 + dv[1]), 0, uint8_t(older), 0, 0, {}};
                ASSERT_EQ(p.Run(), 0);
                const int pic = older ? kOlder : kPrevious;
                int bad = 0;
                for (int c = 0; c < 3 && !bad; ++c) {
                    const int w = PlaneWidth(p.d.get(), c), h = PlaneHeight(p.d.get(), c);
                    const bool full = c == 0 || sampling == SAMPLING_444;
                    const int dx = full ? dv[0] : ChromaOf(dv[0]), dy = full ? dv[1] : ChromaOf(dv[1]);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const long o = long(y + Whole(dy)) * w + x + Whole(dx);
                            const int expected = Fetched(pic, c, o, Half(dx), Half(dy), w, !full);
                            if (p.Out(c, x, y) != expected && bad++ < 3)
                                ADD_FAILURE() << "component " << c << " at " << x << "," << y << ": "
                                              << int(p.Out(c, x, y)) << " != " << expected;
                        }
                }
            }
    }
}

void NoFilter(uint8_t*, int) {}

// Two vectors: field prediction puts vector 1's fetch on the even lines and vector 2's on the odd
// ones, both from the previous picture, each interpolating within its own field; bi-prediction
// averages a fetch from the previous picture with vector 1 and one from the older with vector 2.
// (Field chroma is filtered even where every block moves alike: its filters compare vector 2 and
// the mean of both with the neighbour's vector 1. They are switched off here.)
TEST(Prediction, FieldAndBiPrediction)
{
    ApprFilterVerL = ApprFilterVerC = ApprFilterVerC2 = ApprFilterHorC = ApprFilterHorC2 = NoFilter;
    const int v1[2] = {5, -3}, v2[2] = {-2, 7};  // displacements in half samples
    for (EColorSampling sampling : {SAMPLING_420, SAMPLING_422, SAMPLING_444})
        for (bool bi : {false, true}) {
            SCOPED_TRACE(testing::Message() << Name(sampling) << (bi ? " bi" : " field"));
            Predictor p(32, 32, sampling);
            for (MvInfo& m : p.records)
                m = MvInfo{uint16_t(4096 + v1[0]), uint16_t(4096 + v1[1]), uint16_t(4096 + v2[0]),
                           uint16_t(4096 + v2[1]), 1, uint8_t(bi), 0, 0, {}};
            ASSERT_EQ(p.Run(), 0);
            for (int c = 0; c < 3; ++c) {
                const int w = PlaneWidth(p.d.get(), c), h = PlaneHeight(p.d.get(), c);
                const bool full = c == 0 || sampling == SAMPLING_444;
                int bad = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        int expected;
                        if (full) {
                            const bool odd = !bi && y % 2;
                            const int* v = odd ? v2 : v1;
                            // The odd field starts at the block's own first line (no extra line),
                            // and a field line interpolates with the line two above.
                            const long o1 = long(y - odd + Whole(v[1])) * w + x + Whole(v[0]);
                            if (!bi) {
                                expected = Fetched(kPrevious, c, o1, Half(v[0]), Half(v[1]), 2 * w, false);
                            } else {
                                const long o2 = long(y + Whole(v2[1])) * w + x + Whole(v2[0]);
                                expected = Avg(Fetched(kPrevious, c, o1, Half(v1[0]), Half(v1[1]), w, false),
                                               Fetched(kOlder, c, o2, Half(v2[0]), Half(v2[1]), w, false));
                            }
                        } else if (!bi) {
                            // Across from vector 2 halved, down from the sum of both quartered.
                            const int cx = ChromaOf(v2[0]), cy = (8192 + v1[1] + v2[1]) / 4 - 2048;
                            const long o = long(y + Whole(cy)) * w + x + Whole(cx);
                            expected = Fetched(kPrevious, c, o, Half(cx), Half(cy), w, true);
                        } else {
                            // 4:2:2: the upper half of a block reads around chroma line 4 by.
                            const int by = y / 8, inBlock = y % 8;
                            const int source = sampling == SAMPLING_422 && inBlock < 4 ? 4 * by + inBlock : y;
                            const int c1x = ChromaOf(v1[0]), c1y = ChromaOf(v1[1]);
                            const int c2x = ChromaOf(v2[0]), c2y = ChromaOf(v2[1]);
                            const long o1 = long(source + Whole(c1y)) * w + x + Whole(c1x);
                            const long o2 = long(source + Whole(c2y)) * w + x + Whole(c2x);
                            expected = Avg(Fetched(kPrevious, c, o1, Half(c1x), Half(c1y), w, true),
                                           Fetched(kOlder, c, o2, Half(c2x), Half(c2y), w, true));
                        }
                        if (p.Out(c, x, y) != expected && bad++ < 3)
                            ADD_FAILURE() << "component " << c << " at " << x << "," << y << ": "
                                          << int(p.Out(c, x, y)) << " != " << expected;
                    }
            }
        }
    SetPortablePointers();
}

TEST(ApproximationFilters, RecursiveChainsAcrossAStep)
{
    // A step of 80 right at the edge: each filtered sample feeds the next one.
    const int verL[10] = {0, 0, 0, 0, 20, 65, 76, 79, 80, 80};
    const int verC[8] = {0, 0, 0, 20, 65, 76, 79, 80};
    std::vector<uint8_t> a(16 * 16), b(16 * 16);
    auto step = [](std::vector<uint8_t>& v, bool across) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                v[size_t(y * 16 + x)] = uint8_t((across ? x : y) >= 8 ? 80 : 0);
    };
    step(a, true);
    C_mFilterVerL(a.data() + 2 * 16 + 8, 16);  // lines 2..9
    for (int y = 0; y < 16; ++y)
        for (int x = 3; x < 13; ++x)
            EXPECT_EQ(a[size_t(y * 16 + x)], y >= 2 && y < 10 ? verL[x - 3] : (x >= 8 ? 80 : 0)) << x << "," << y;

    step(a, true);
    C_mFilterVerC2(a.data() + 8, 16);  // two bands of four lines
    for (int y = 0; y < 16; ++y)
        for (int x = 4; x < 12; ++x)
            EXPECT_EQ(a[size_t(y * 16 + x)], y < 8 ? verC[x - 4] : (x >= 8 ? 80 : 0)) << x << "," << y;

    step(b, false);
    C_mFilterHorC2(b.data() + 8 * 16 + 4, 16);  // eight columns
    for (int y = 4; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(b[size_t(y * 16 + x)], x >= 4 && x < 12 ? verC[y - 4] : (y >= 8 ? 80 : 0)) << x << "," << y;
}

// Filter calls, recorded through the filter pointers.
struct Calls {
    static inline std::vector<std::string> log;
    static inline const CSlice* slice = nullptr;
    static std::string Where(const char* kind, const uint8_t* p)
    {
        for (int c = 0; c < 3; ++c) {
            const uint8_t* plane = PlaneOf(slice->current, c);
            const long w = PlaneWidth(slice, c), o = p - plane;
            if (o >= 0 && o < w * PlaneHeight(slice, c))
                return std::string(kind) + " " + "YBR"[c] + std::to_string(o % w) + "," + std::to_string(o / w);
        }
        return std::string(kind) + " elsewhere";
    }
    template <char K>
    static void Record(uint8_t* p, int)
    {
        static const char* names[] = {"VerL", "VerC", "VerC2", "HorC", "HorC2"};
        log.push_back(Where(names[K - '0'], p));
    }
};

struct RecordFilters {
    explicit RecordFilters(const CSlice* s)
    {
        Calls::log.clear();
        Calls::slice = s;
        ApprFilterVerL = Calls::Record<'0'>;
        ApprFilterVerC = Calls::Record<'1'>;
        ApprFilterVerC2 = Calls::Record<'2'>;
        ApprFilterHorC = Calls::Record<'3'>;
        ApprFilterHorC2 = Calls::Record<'4'>;
    }
    ~RecordFilters() { SetPortablePointers(); }
};

// When the filters run: on edges inside the slice between blocks that agree in whether they were
// refreshed earlier, on luma when the horizontal vectors differ by 2 (or, bi-predicted, the
// second ones), on 4:2:0 and 4:2:2 chroma from a difference of 3 against the block's own chroma
// vector; in 4:4:4 both edges on the record before this one in memory.
TEST(ApproximationFilters, WhenTheyRun)
{
    struct Rec {
        int v1x, v1y, v2x, v2y, dual, older, refresh;
    };
    const Rec zero{4096, 4096, 4096, 4096, 0, 0, 0};
    const struct {
        const char* what;
        EColorSampling sampling;
        Rec left, above, block;  // the block at (1, 1), its left and upper neighbours
        std::vector<std::string> calls;
    } cases[] = {
        {"luma differs by 1", SAMPLING_420, zero, zero, {4097, 4096, 4097, 4096, 0, 0, 0}, {}},
        {"luma differs by 2", SAMPLING_420, zero, zero, {4098, 4096, 4098, 4096, 0, 0, 0}, {"VerL Y8,8"}},
        {"differs by 3", SAMPLING_420, zero, zero, {4093, 4096, 4093, 4096, 0, 0, 0},
         {"VerL Y8,8", "VerC B4,4", "VerC R4,4"}},
        {"refreshed earlier against not", SAMPLING_420, {4096, 4096, 4096, 4096, 0, 0, 1},
         {4096, 4096, 4096, 4096, 0, 0, 1}, {4080, 4080, 4080, 4080, 0, 0, 3}, {}},
        {"both refreshed earlier", SAMPLING_420, {4096, 4096, 4096, 4096, 0, 0, 1}, {4096, 4096, 4096, 4096, 0, 0, 1},
         {4080, 4080, 4080, 4080, 0, 0, 1}, {"VerL Y8,8", "VerC B4,4", "HorC B4,4", "VerC R4,4", "HorC R4,4"}},
        {"second vectors of a bi-predicted block", SAMPLING_420, zero, zero, {4096, 4096, 4098, 4096, 1, 1, 0},
         {"VerL Y8,8"}},
        {"second vectors of a field block", SAMPLING_420, zero, zero, {4096, 4096, 4098, 4096, 1, 0, 0}, {}},
        {"field chroma across from vector 2", SAMPLING_420, zero, zero, {4096, 4096, 4099, 4096, 1, 0, 0},
         {"VerC B4,4", "VerC R4,4"}},
        {"field chroma down from the mean", SAMPLING_422, zero, zero, {4096, 4094, 4096, 4100, 1, 0, 0}, {}},
        {"field chroma down from the mean, 3", SAMPLING_422, zero, zero, {4096, 4099, 4096, 4099, 1, 0, 0},
         {"HorC B4,8", "HorC B4,12", "HorC R4,8", "HorC R4,12"}},
        {"4:2:2 both halves", SAMPLING_422, zero, zero, {4092, 4092, 4092, 4092, 0, 0, 0},
         {"VerL Y8,8", "VerC B4,8", "HorC B4,8", "VerC B4,12", "HorC B4,12", "VerC R4,8", "HorC R4,8", "VerC R4,12",
          "HorC R4,12"}},
        {"4:4:4 on the left record's horizontal vectors", SAMPLING_444, zero, {4096, 4000, 4096, 4000, 0, 0, 0},
         {4098, 4096, 4098, 4096, 0, 0, 0}, {"VerL Y8,8", "VerC2 B8,8", "HorC2 B8,8", "VerC2 R8,8", "HorC2 R8,8"}},
        {"4:4:4 vertical difference alone", SAMPLING_444, zero, {4096, 4000, 4096, 4000, 0, 0, 0},
         {4096, 4096, 4096, 4096, 0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Predictor p(16, 16, c.sampling);  // 2 x 2 blocks: the block at (1, 1) and its neighbours
        auto set = [&](int bx, int by, const Rec& r) {
            p.Record(bx, by) = MvInfo{uint16_t(r.v1x), uint16_t(r.v1y), uint16_t(r.v2x), uint16_t(r.v2y),
                                      uint8_t(r.dual), uint8_t(r.older), uint8_t(r.refresh), 0, {}};
        };
        set(0, 0, c.above);
        set(1, 0, c.above);
        set(0, 1, c.left);
        set(1, 1, c.block);
        RecordFilters recording(p.d.get());
        ASSERT_EQ(p.Run(), 0);
        std::vector<std::string> expected = c.calls;
        EXPECT_EQ(Calls::log, expected);
    }
}

// The slice's own edges: no block of column 0 has a left edge to filter, none of row 0 a top
// edge. Inside, the rules hold everywhere: row 0 filters its left edges, column 0 of later rows
// its top edges (in 4:4:4 decided on the last record of the row above).
TEST(ApproximationFilters, SliceEdges)
{
    for (EColorSampling sampling : {SAMPLING_420, SAMPLING_444}) {
        Predictor p(32, 16, sampling);
        for (int bx = 0; bx < 4; ++bx)
            p.Record(bx, 0).vector1X = p.Record(bx, 0).vector2X = uint16_t(4096 + 8 * bx);
        p.Record(0, 1).vector1Y = p.Record(0, 1).vector2Y = 4080;
        RecordFilters recording(p.d.get());
        ASSERT_EQ(p.Run(), 0);
        if (sampling == SAMPLING_420)
            EXPECT_EQ(Calls::log, (std::vector<std::string>{"VerL Y8,0", "VerL Y16,0", "VerL Y24,0", "VerC B4,0",
                                                            "VerC B8,0", "VerC B12,0", "HorC B0,4", "VerC R4,0",
                                                            "VerC R8,0", "VerC R12,0", "HorC R0,4"}));
        else  // (0, 1) against (3, 0): 4096 against 4120
            EXPECT_EQ(Calls::log, (std::vector<std::string>{"VerL Y8,0", "VerL Y16,0", "VerL Y24,0", "VerC2 B8,0",
                                                            "VerC2 B16,0", "VerC2 B24,0", "HorC2 B0,8", "VerC2 R8,0",
                                                            "VerC2 R16,0", "VerC2 R24,0", "HorC2 R0,8"}));
    }
}

// Component by component, strip by strip, as the worker-pool tasks predict: the same samples as
// all components at once over the whole slice.
TEST(Prediction, MaskFormAndStripsMatchOneCall)
{
    std::mt19937 rng(11);
    for (EColorSampling sampling : {SAMPLING_420, SAMPLING_422, SAMPLING_444}) {
        SCOPED_TRACE(Name(sampling));
        Predictor whole(64, 48, sampling), parts(64, 48, sampling);
        for (size_t i = 0; i < whole.records.size(); ++i) {
            auto v = [&] { return uint16_t(4096 + int(rng() % 61) - 30); };
            MvInfo m{v(), v(), v(), v(), uint8_t(rng() % 2), uint8_t(rng() % 2), uint8_t(rng() % 4), 0, {}};
            whole.records[i] = parts.records[i] = m;
        }
        ASSERT_EQ(whole.Run(), 0);
        const int rows = 6;
        for (int component = 0; component < 3; ++component)
            for (int i = 0; i < rows; i += 2) {
                const int first = i == 0 ? 0 : i + 1, last = std::min(i + 3, rows);
                ASSERT_EQ(ApprConstructPartComp(parts.d.get(), parts.records.data(), first, last, parts.d->target,
                                                1 << component),
                          0);
            }
        for (int c = 0; c < 3; ++c) {
            const size_t n = size_t(PlaneWidth(whole.d.get(), c) * PlaneHeight(whole.d.get(), c));
            EXPECT_EQ(std::memcmp(PlaneOf(whole.d->current, c), PlaneOf(parts.d->current, c), n), 0) << c;
        }
    }
}

// A fetch whose first or last byte, interpolation taps included, would lie outside its plane's
// share of the picture block is refused; one that ends exactly at the share's edge is not.
TEST(Prediction, VectorsStayInsideThePlaneShare)
{
    const struct {
        int width, bx;
        uint16_t vx, vy;
        int result;
    } cases[] = {
        // 64 wide: the share starts 1984 lines above the plane.
        {64, 0, 4096, 128, 0},   // first byte exactly at the share's start
        {64, 0, 4094, 128, -1},  // one further left
        {64, 0, 4096, 129, 0},   // half-sample: one line less down, the tap line above it
        {64, 0, 4097, 129, 0},   // half a sample right: the tap to the left is the whole sample
        {64, 0, 4095, 129, -1},  // half a sample left: its tap one further
        // 4096 wide: the share ends 607 lines below the plane's start.
        {4096, 511, 4096, 5294, 0},
        {4096, 511, 4098, 5294, -1},
        {4096, 510, 4112, 5294, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " block " << c.bx << " vector " << c.vx << "," << c.vy);
        zolt3test::OwnedDecompressor o;
        ASSERT_EQ(CodecDecompressInitDirect(o.d.get(), c.width, 16, SAMPLING_420, ENCODING_YCC, 0), 0);
        std::vector<MvInfo> records(size_t(c.width / 8 * 2), MvInfo{4096, 4096, 4096, 4096, 0, 0, 0, 0, {}});
        records[size_t(c.bx)] = MvInfo{c.vx, c.vy, c.vx, c.vy, 0, 0, 0, 0, {}};
        EXPECT_EQ(ApprConstructPartComp(o.d.get(), records.data(), 0, 2, o.d->target, kPredictLuma), c.result);
    }
}

}  // namespace
