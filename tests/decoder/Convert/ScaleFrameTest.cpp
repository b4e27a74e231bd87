// The frame and slice scaler: slices scaled at once on their own threads, then their seams, equal the
// picture scaled as one band, for every vertical scheme and random splits; the schemes against
// hand-worked lines; a smooth picture against the function it samples; a ramp exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <random>
#include <thread>
#include <vector>

#include "Common/LogLimiter.h"
#include "Convert/ConvertPointers.h"
#include "ScaleKit.h"

using namespace scalekit;

namespace {

struct SeamCase {
    const char* what;
    VideoFmt src, dst;
    // Passed to the Picture constructors, not to SetFmt, which sees only the two formats.
    bool alpha;
};

// Random slice heights (even, at least 2 lines, up to count slices) that cover the picture.
std::vector<int> RandomSplit(int height, int count, std::mt19937& rng)
{
    std::vector<int> tops = {0};
    // Needs height of at least 4, or the range is empty. For 1080 lines it draws 1 to 539, so the
    // cuts fall on even lines from 2 to 1078 and the last slice keeps at least 2 lines.
    std::uniform_int_distribution<int> at(1, height / 2 - 1);
    while (int(tops.size()) < count)
        tops.push_back(2 * at(rng));
    std::sort(tops.begin(), tops.end());
    // Equal draws would make slices of no lines; dropping them means fewer than count slices may
    // come back.
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    return tops;
}

TEST(ScaleFrame, SlicesAndSeamsEqualOneBand)
{
    // The last case is only 40 lines high, but its output line is 4400 samples of 2 bytes, 8800
    // bytes.
    const SeamCase cases[] = {
        {"1080 to 2160, doubling", Fmt(1920, 1080), Fmt(3840, 2160), false},
        {"720 to 1080, blend, 4:2:0", Fmt(1280, 720, SAMPLING_420), Fmt(1920, 1080, SAMPLING_420), false},
        {"2160 to 1080, 12 bits with alpha", Fmt(3840, 2160, SAMPLING_422, 12), Fmt(1920, 1080, SAMPLING_422, 12),
         true},
        {"1080i to 720i, fields", Fmt(1920, 1080, SAMPLING_422, 8, true), Fmt(1280, 720, SAMPLING_422, 8, true), false},
        {"1080i 4:2:0 to 720i, chroma as one plane", Fmt(1920, 1080, SAMPLING_420, 8, true),
         Fmt(1280, 720, SAMPLING_420, 8, true), false},
        {"1080i 4:2:2 to 2160p 4:2:0, first field's chroma", Fmt(1920, 1080, SAMPLING_422, 8, true),
         Fmt(3840, 2160, SAMPLING_420), false},
        {"2048 to 1920, 2K reduction", Fmt(2048, 1080, SAMPLING_422, 12), Fmt(1920, 1080, SAMPLING_422, 12), false},
        {"4096x2160 to HD, 4K reduction", Fmt(4096, 2160), Fmt(1920, 1080), false},
        {"2160 to 720, nearest", Fmt(3840, 2160, SAMPLING_444), Fmt(1280, 720, SAMPLING_444), false},
        {"576 to 1080, blend up", Fmt(720, 576, SAMPLING_420, 12), Fmt(1920, 1080, SAMPLING_420, 12), false},
        {"12-bit lines of more than 8192 bytes, blend", Fmt(2200, 40, SAMPLING_444, 12),
         Fmt(4400, 60, SAMPLING_444, 12), false},
    };
    std::mt19937 rng(2323);
    for (const SeamCase& c : cases) {
        SCOPED_TRACE(c.what);
        Picture src(c.src, c.alpha);
        FillRandom(src, rng());
        CScaleFrame scaler;
        ASSERT_TRUE(scaler.SetFmt(c.src, c.dst, false));

        // one band, twice over different canaries: every destination sample is written
        Picture whole(c.dst, c.alpha), again(c.dst, c.alpha);
        Paint(whole, 0x5A);
        Paint(again, 0xA5);
        ScaleWhole(scaler, src, whole);
        // Setting the same formats again has to leave the result unchanged, since the sliced
        // passes below start this way too.
        ASSERT_TRUE(scaler.SetFmt(c.src, c.dst, false));
        ScaleWhole(scaler, src, again);
        ASSERT_EQ(Difference(whole, again), "");

        // The first split asks for 8 slices, the other two for 2 to 8 each, before equal cuts are
        // dropped.
        for (int split = 0; split < 3; ++split) {
            const std::vector<int> tops = RandomSplit(c.src.height, split == 0 ? 8 : 2 + int(rng() % 7), rng);
            std::vector<std::unique_ptr<OwnSlice>> slices;
            for (size_t i = 0; i < tops.size(); ++i) {
                const int end = i + 1 < tops.size() ? tops[i + 1] : c.src.height;
                slices.push_back(std::make_unique<OwnSlice>(src, tops[i], end - tops[i]));
            }
            Picture sliced(c.dst, c.alpha);
            Paint(sliced, uint8_t(rng()));
            ASSERT_TRUE(scaler.SetFmt(c.src, c.dst, false));
            std::vector<std::thread> threads;
            // Each thread holds a reference to its element of slices, so that vector must not grow
            // or go away until the joins are done. All threads share one scaler and one
            // destination.
            for (auto& s : slices)
                threads.emplace_back([&scaler, &sliced, &s] { scaler.ScaleSlice(s->slice, sliced); });
            for (auto& t : threads)
                t.join();
            // Seams come only after every join: a line near a cut can need source lines from both
            // sides of it, so no slice may still be in work.
            for (auto& s : slices)
                scaler.ScaleBorder(s->slice, sliced);
            std::string tops_text;
            for (int t : tops)
                tops_text += std::to_string(t) + " ";
            EXPECT_EQ(Difference(sliced, whole), "") << "slices at " << tops_text;
        }
    }
}

// Source line k of a plane, scaled across, is what the schemes place; with equal widths it is the
// line itself.
TEST(ScaleFrame, VerticalSchemes)
{
    // The pictures are 16 samples wide on both sides, so only the vertical scheme acts. In want, o
    // is the output line, col the source column and out the finished output column, which only the
    // doubling case reads.
    struct Case {
        const char* what;
        int sh, dh;
        std::function<int(int o, const std::vector<int>& col, const std::vector<int>& out)> want;
    } cases[] = {
        {"equal heights copy", 64, 64, [](int o, const std::vector<int>& s, const std::vector<int>&) { return s[size_t(o)]; }},
        {"more than 2:1 down takes the nearest line", 216, 72,
         [](int o, const std::vector<int>& s, const std::vector<int>&) { return s[size_t(3 * o)]; }},
        {"2:1 down is decimation", 216, 108,
         [](int o, const std::vector<int>& s, const std::vector<int>&) { return s[size_t(2 * o)]; }},
        {"doubling: even lines are source lines, odd ones the half-line filter", 54, 108,
         [](int o, const std::vector<int>& s, const std::vector<int>& out) {
             if (o % 2 == 0)
                 return s[size_t(o / 2)];
             if (o == 107)
                 return out[106];  // the last line repeats the one above
             auto even = [&](int n) { return out[size_t(std::clamp(n, 0, 106))]; };
             return std::clamp((9 * (even(o - 1) + even(o + 1)) - even(o - 3) - even(o + 3) + 7) >> 4, 0, 255);
         }},
        {"blend between the two lines around the position", 72, 108,
         [](int o, const std::vector<int>& s, const std::vector<int>&) {
             const int64_t inv = (int64_t(72) << 16) / 108, pos = o * inv;
             const int k = int(pos >> 16), f = int(pos & 0xFFFF);
             if (k + 1 >= 72)
                 return s[size_t(k)];
             // Halving brings the weights to 15 bits. As inv is even, f is even too and the
             // weights sum to exactly 0x8000, so a constant column stays constant.
             return int((uint32_t((0x10000 - f) >> 1) * uint32_t(s[size_t(k)]) + uint32_t(f >> 1) * uint32_t(s[size_t(k + 1)])) >> 15);
         }},
        {"a 2-line picture from 1 line is the nearest line", 1, 2,
         [](int, const std::vector<int>& s, const std::vector<int>&) { return s[0]; }},
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture src(Fmt(16, c.sh, SAMPLING_444));
        FillRandom(src, rng());
        Picture dst(Fmt(16, c.dh, SAMPLING_444));
        CScaleFrame scaler;
        ASSERT_TRUE(scaler.SetFmt(src, dst, false));
        ScaleWhole(scaler, src, dst);
        const PlaneView ps = Planes(src)[0], pd = Planes(dst)[0];
        // Takes columns 0, 5, 10 and 15, both edges included. The whole output column is read
        // before any check, because doubling looks at lines below o as well as above.
        for (int x = 0; x < 16; x += 5) {
            std::vector<int> col(size_t(c.sh)), out(size_t(c.dh));
            for (int y = 0; y < c.sh; ++y)
                col[size_t(y)] = Get(src, ps, x, y);
            for (int y = 0; y < c.dh; ++y)
                out[size_t(y)] = Get(dst, pd, x, y);
            for (int o = 0; o < c.dh; ++o)
                ASSERT_EQ(out[size_t(o)], c.want(o, col, out)) << "line " << o << " column " << x;
        }
    }
}

// Plane sizes by scan and sampling, and the refusals, which keep the last configuration.
TEST(ScaleFrame, PlaneSizesAndRefusals)
{
    LogLimitOff = true;
    CScaleFrame scaler;
    ASSERT_TRUE(scaler.SetFmt(Fmt(1920, 1080, SAMPLING_422, 8, true), Fmt(1280, 720, SAMPLING_420, 8, true), true));
    // Interlaced luma is scaled by field, so 1080 and 720 lines count as 540 and 360.
    EXPECT_EQ(scaler.Luma().SrcHeight(), 540);
    EXPECT_EQ(scaler.Luma().DstHeight(), 360);
    EXPECT_EQ(scaler.Chroma().SrcWidth(), 960);
    // The two chroma sides count differently here: 540 is one field of the 4:2:2 source, while 360
    // is the whole 4:2:0 destination plane of a 720-line picture, not 180 lines per field.
    EXPECT_EQ(scaler.Chroma().SrcHeight(), 540);
    EXPECT_EQ(scaler.Chroma().DstWidth(), 640);
    EXPECT_EQ(scaler.Chroma().DstHeight(), 360);
    EXPECT_TRUE(scaler.Luma().Line().anamorph);

    ASSERT_TRUE(scaler.SetFmt(Fmt(1280, 720, SAMPLING_420), Fmt(1920, 1080, SAMPLING_444), false));
    // Progressive 4:2:0 halves the 720 source lines; the 4:4:4 destination has chroma at full
    // size, so this plane grows 3 times each way while luma grows 1.5 times.
    EXPECT_EQ(scaler.Chroma().SrcHeight(), 360);
    EXPECT_EQ(scaler.Chroma().DstWidth(), 1920);
    EXPECT_EQ(scaler.Chroma().DstHeight(), 1080);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(scaler.SetFmt(Fmt(1280, 720), Fmt(1920, 1080, SAMPLING_422, 12), false));
    VideoFmt rgb = Fmt(1920, 1080, SAMPLING_444);
    rgb.encoding = ENCODING_RGB;
    EXPECT_FALSE(scaler.SetFmt(Fmt(1920, 1080, SAMPLING_444), rgb, false));
    EXPECT_FALSE(scaler.SetFmt(Fmt(1920, 1080, SAMPLING_444), rgb, false));
    const std::string log = testing::internal::GetCapturedStdout();
    // These sizes come from the last accepted call, 1280x720 to 1920x1080, not from any of the
    // three refused ones.
    EXPECT_EQ(scaler.Luma().SrcWidth(), 1280);
    EXPECT_EQ(scaler.Luma().DstHeight(), 1080);
    size_t said = 0;
    for (size_t at = log.find("cannot be scaled"); at != std::string::npos; at = log.find("cannot be scaled", at + 1))
        ++said;
    // Three calls are refused but the phrase appears twice; the last two calls pass the same pair
    // of formats.
    EXPECT_EQ(said, 2u) << log;

    // after a refusal nothing is written, and a slice of another size than configured is skipped
    Picture src(Fmt(1280, 720)), dst(Fmt(1920, 1080, SAMPLING_422, 12));
    FillRandom(src, 5);
    Paint(dst, 0x33);
    ScaleWhole(scaler, src, dst);
    EXPECT_EQ(dst.Y[0], 0x33);
    Picture other(Fmt(1920, 1080));
    Paint(other, 0x33);
    // An accepted SetFmt makes the scaler usable again after the refusals.
    ASSERT_TRUE(scaler.SetFmt(Fmt(1280, 720), other, false));
    Picture wrong(Fmt(1000, 720));
    FillRandom(wrong, 6);
    ScaleWhole(scaler, wrong, other);
    EXPECT_EQ(other.Y[0], 0x33);
    // Skipping the 1000-wide picture must not disturb the configuration, so the right one scales
    // without another SetFmt. Output sample 0 is source sample 0 because the scaler is
    // left-aligned.
    ScaleWhole(scaler, src, other);
    EXPECT_EQ(other.Y[0], src.Y[0]);
}

// A smooth picture, scaled, matches the function it samples at the positions each scaler documents
// (left-aligned: output sample 2i is source sample i when doubling), within a code or two; and a
// ramp of slope 2, doubled both ways, is exact away from the last line and column (which repeat).
TEST(ScaleFrame, AnalyticOracle)
{
    // Stays within 2048 plus or minus 1800, that is 248 to 3848, so 12-bit samples hold it without
    // clipping.
    auto smooth = [](double x, double y) {
        return 2048 + 1500 * std::sin(x / 97.0) * std::cos(y / 61.0) + 300 * std::sin((x + y) / 150.0);
    };
    struct Case {
        const char* what;
        int sw, sh, dw, dh;
        // In the 2K reduction 16 samples give 15, each a mix of two neighbours whose weight shifts
        // by 1/16: X = 14 lies at 14 + 15/16 and X = 15 starts the next group at 16 + 1/16. The 4K
        // one does the same over every other sample, so X = 15 lies at 32 + 1/8.
        std::function<double(int)> x, y;  // destination sample and line to source position
    } cases[] = {
        {"1080 to 2160", 1920, 1080, 3840, 2160, [](int X) { return X / 2.0; }, [](int Y) { return Y / 2.0; }},
        {"2048 to 1920", 2048, 1080, 1920, 1080,
         [](int X) { return 16 * (X / 15) + X % 15 + (X % 15 + 1) / 16.0; }, [](int Y) { return double(Y); }},
        {"4096x2160 to HD", 4096, 2160, 1920, 1080,
         [](int X) { return 32 * (X / 15) + 2 * (X % 15) + (X % 15 + 1) / 8.0; }, [](int Y) { return 2.0 * Y; }},
        {"720 to 1080", 1280, 720, 1920, 1080,
         [](int X) {  // doubled to 2560, then the nearest of those
             // The step truncates to 87381, which decides the pick: X = 1 gives 131071 >> 16 = 1,
             // so source position 0.5, where an exact step would reach sample 2.
             const int64_t step = (int64_t(2560) << 16) / 1920;
             return double((X * step + step / 2) >> 16) / 2;
         },
         [](int Y) { return double(Y * ((int64_t(720) << 16) / 1080)) / 65536; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture src(Fmt(c.sw, c.sh, SAMPLING_444, 12)), dst(Fmt(c.dw, c.dh, SAMPLING_444, 12));
        Fill(src, [&](int, int x, int y) { return int(std::lround(smooth(x, y))); });
        CScaleFrame scaler;
        ASSERT_TRUE(scaler.SetFmt(src, dst, false));
        ScaleWhole(scaler, src, dst);
        const PlaneView p = Planes(dst)[0];
        int worst = 0;
        // Stops short of the last two lines and columns, where a scaler has no source beyond the
        // edge and cannot follow the function.
        for (int Y = 0; Y < c.dh - 2; Y += 7)
            for (int X = 0; X < c.dw - 2; X += 3)
                worst = std::max(worst, int(std::lround(std::fabs(Get(dst, p, X, Y) - smooth(c.x(X), c.y(Y))))));
        // Counted in 12-bit codes. The picture changes by up to about 17 codes per source sample,
        // so a scaler half a sample off would miss by some 8 codes on the slopes and fail.
        EXPECT_LE(worst, 2);
    }

    Picture ramp(Fmt(960, 540, SAMPLING_444, 12)), doubled(Fmt(1920, 1080, SAMPLING_444, 12));
    // The largest value is 2 * 959 + 2 * 539 = 2996, which fits 12 bits. Output X, Y lies at
    // source X/2, Y/2, so the slope of 2 makes every expected value the whole number X + Y.
    Fill(ramp, [](int, int x, int y) { return 2 * x + 2 * y; });
    CScaleFrame scaler;
    ASSERT_TRUE(scaler.SetFmt(ramp, doubled, false));
    ScaleWhole(scaler, ramp, doubled);
    for (const PlaneView& p : Planes(doubled))
        for (int Y = 0; Y < 1079; ++Y)
            for (int X = 0; X < 1919; ++X)
                ASSERT_EQ(Get(doubled, p, X, Y), X + Y) << X << " " << Y;
}

}  // namespace
