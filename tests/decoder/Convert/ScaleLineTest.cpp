// The line scalers: which stages the horizontal scaler chains for a pair of widths, what they refuse,
// the half-width calls that leave a configured scaler alone, and the plane scaler of banners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "Convert/ConvertPointers.h"
#include "Convert/ScaleUniArea.h"
#include "Convert/ScaleUniLine.h"

namespace {

// Checks the horizontal line scaler at two levels: which stage objects it chains for a width pair,
// and whether its samples equal the same kernels called by hand. KindOf turns a stage pointer into
// a Kind, so a table of width pairs can state the expected chain. The later tests configure a
// scaler with SetLine, then run ScaleWidth and compare whole lines. The plane scaler is tested on
// its own: one full pass is checked against the source lines, then serves as the reference for the
// same picture fed in bands.
enum Kind { None, Simple, Lanczos, Restore, Reduce, Spline };

// Names a stage by its dynamic type. A null pointer gives None, so None in the table means that
// the stage is absent.
Kind KindOf(const CScaleLine* s)
{
    if (!s)
        return None;
    if (dynamic_cast<const CScaleSimple*>(s))
        return Simple;
    if (dynamic_cast<const CScaleLanczos*>(s))
        return Lanczos;
    if (dynamic_cast<const CScaleRestore*>(s))
        return Restore;
    if (dynamic_cast<const CScale2KHD*>(s))
        return Reduce;
    // The fallback: a stage that fails all four casts counts as Spline, so a new stage class would
    // be reported as Spline until it gets a cast of its own.
    return Spline;
}

TEST(ScaleLine, StagesByRatio)
{
    // A row gives the widths, the settings and the chain expected. For 720 to 1920 the line
    // doubles to 1440 and 2880, then the nearest sample takes 2880 down to 1920: Lanczos with two
    // doublings, then Simple.
    struct Case {
        int s, d, bits;
        bool anamorph;
        int mode;
        // Rows with ok false expect None twice: a refused pair must leave neither stage behind.
        bool ok;
        Kind first, second;
        // Compared only where the first stage is Lanczos; elsewhere the 0 is filler.
        int doublings;
    } cases[] = {
        {1024, 1920, 8, false, 2, true, Lanczos, Reduce, 1},   // double to 2048, then 16:15
        {1440, 1920, 8, true, 2, true, Restore, None, 0},      // 3:4 restore
        {1440, 1920, 8, false, 2, true, Lanczos, Simple, 1},   // 2880, then nearest
        {1280, 1920, 12, true, 2, true, Restore, None, 0},     // 2:3 restore
        {720, 1920, 8, false, 2, true, Lanczos, Simple, 2},    // two doublings, 2880
        {960, 1920, 8, false, 2, true, Lanczos, None, 1},      // exact doubling
        {960, 1920, 8, false, 1, true, Lanczos, None, 1},      // by averaging
        {960, 1700, 8, false, 3, true, None, Spline, 0},
        {960, 1800, 8, false, 3, true, Lanczos, Reduce, 1},  // 15:8 goes the 2K way in any mode
        {960, 1700, 8, false, 0, true, None, Simple, 0},
        {2048, 1920, 8, false, 2, true, None, Reduce, 0},
        {4096, 1920, 12, false, 2, true, None, Reduce, 0},
        {3840, 1920, 8, false, 2, true, None, Simple, 0},
        {1920, 1920, 8, false, 2, true, None, Simple, 0},
        {3000, 13000, 12, false, 2, false, None, None, 0},     // third doubling's line too long
        {4100, 16000, 12, false, 2, true, Lanczos, Simple, 2}, // 16400-sample stage line
        {0, 1920, 8, false, 2, false, None, None, 0},
        {1920, 0, 8, false, 2, false, None, None, 0},
        {1920, 1280, 0, false, 2, false, None, None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.s) + " to " + std::to_string(c.d) + " bits " + std::to_string(c.bits) +
                     " mode " + std::to_string(c.mode) + (c.anamorph ? " anamorph" : ""));
        // A new scaler for each row, so that no earlier configuration can influence the choice of
        // stages.
        CScaleUniLine line;
        // Both settings go in before SetLine, since the stages are inspected right after it.
        line.anamorph = c.anamorph;
        line.mode = c.mode;
        ASSERT_EQ(line.SetLine(c.s, c.d, c.bits), c.ok);
        EXPECT_EQ(KindOf(line.FirstStage()), c.first);
        EXPECT_EQ(KindOf(line.SecondStage()), c.second);
        if (c.first == Lanczos) {
            EXPECT_EQ(static_cast<const CScaleLanczos*>(line.FirstStage())->Doublings(), c.doublings);
            // Modes 0 and 1 double by averaging, higher modes by the Lanczos kernel.
            EXPECT_EQ(static_cast<const CScaleLanczos*>(line.FirstStage())->linear, c.mode < 2);
        }
        if (c.ok) {
            EXPECT_EQ(line.GetDstWidth(c.s), c.d);
        }
    }
}

// What the chains produce, against the kernels called by hand; the long 12-bit line goes through a
// stage line larger than a fixed 32768-byte buffer would hold.
TEST(ScaleLine, ChainsEqualTheirKernels)
{
    // One generator feeds the blocks below in turn, so reordering them changes their data.
    std::mt19937 rng(3);
    auto line = [&](int n, int max) {
        std::vector<uint16_t> v(static_cast<size_t>(n));
        for (auto& x : v)
            x = uint16_t(rng() % uint32_t(max + 1));
        return v;
    };
    {
        const std::vector<uint16_t> src = line(4100, 4095);
        // The second doubling holds 16400 samples of two bytes, 32800 bytes in all.
        std::vector<uint16_t> a(8200), b(16400), want(16000), got(16000);
        ScaleLancH2W(a.data(), 8200, src.data(), 4100);
        ScaleLancH2W(b.data(), 16400, a.data(), 8200);
        HScaleNearW(want.data(), 16000, b.data(), 16400);
        CScaleUniLine uni;
        ASSERT_TRUE(uni.SetLine(4100, 16000, 12));
        uni.ScaleWidth(src.data(), 4100, got.data(), 16000);
        EXPECT_EQ(got, want);
    }
    {
        std::vector<uint8_t> src(1024), doubled(2048), want(1920), got(1920);
        for (auto& x : src)
            x = uint8_t(rng());
        ScaleLancH2B(doubled.data(), 2048, src.data(), 1024);
        HScale2KHDB(want.data(), 1920, doubled.data(), 2048);
        CScaleUniLine uni;
        ASSERT_TRUE(uni.SetLine(1024, 1920, 8));
        uni.ScaleWidth(src.data(), 1024, got.data(), 1920);
        EXPECT_EQ(got, want);
    }
    {
        std::vector<uint8_t> src(3840), got(1920);
        // Values repeat every 256 samples, yet neighbours differ by one, so a pick that is one
        // sample off shows.
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i);
        CScaleUniLine uni;
        ASSERT_TRUE(uni.SetLine(3840, 1920, 8));
        uni.ScaleWidth(src.data(), 3840, got.data(), 1920);
        // At a step of 2 the centre of output i falls on source sample 2i + 1. For i = 200 that is
        // sample 401, stored as 145.
        for (int i = 0; i < 1920; ++i)
            ASSERT_EQ(got[size_t(i)], uint8_t(2 * i + 1)) << i;
    }
}

// A scaler configured for luma takes the half-width chroma calls as they are.
TEST(ScaleLine, HalfWidthsKeepTheConfiguration)
{
    CScaleUniLine uni;
    ASSERT_TRUE(uni.SetLine(1920, 1280, 8));
    // Kept to prove by address that the next SetLine does not replace the stage.
    const CScaleLine* stage = uni.SecondStage();
    // 960 and 640 are exactly half of 1920 and 1280; both must be halves for the configuration to
    // stay.
    EXPECT_TRUE(uni.SetLine(960, 640, 8));
    EXPECT_EQ(uni.SecondStage(), stage);
    EXPECT_EQ(uni.SrcWidth(), 1920);
    // The output starts at 0, so a sample left unwritten would differ from the flat 9.
    std::vector<uint8_t> src(960, 9), out(640, 0);
    uni.ScaleWidth(src.data(), 960, out.data(), 640);
    EXPECT_EQ(out, std::vector<uint8_t>(640, 9));
    EXPECT_EQ(uni.SrcWidth(), 1920);
    // 1000 is not half of 1920, so this call does reconfigure the scaler.
    EXPECT_TRUE(uni.SetLine(1000, 640, 8));
    EXPECT_EQ(uni.SrcWidth(), 1000);
}

// The banner plane scaler: a doubled height interpolates (two, four or six lines), any other ratio
// repeats the nearest line; bands with their neighbours give what one pass gives.
TEST(ScaleLine, UniAreaBandsEqualOnePass)
{
    std::mt19937 rng(17);
    struct Case {
        int sh, dh, mode;
    } cases[] = {{540, 1080, 1}, {540, 1080, 2}, {540, 1080, 3}, {720, 1080, 2}, {1080, 1200, 2}, {1080, 540, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sh) + " to " + std::to_string(c.dh) + " mode " + std::to_string(c.mode));
        // Source and destination widths are equal, which lets output lines be compared with source
        // lines byte for byte.
        const int w = 64;
        std::vector<uint8_t> src(size_t(w) * size_t(c.sh));
        for (auto& v : src)
            v = uint8_t(rng());
        CScaleUniArea area;
        area.verticalMode = c.mode;
        area.SetDim(w, c.sh, w, c.dh, 8);
        std::vector<uint8_t> whole(size_t(w) * size_t(c.dh), 0xEE);
        area.ScaleFull(src.data(), w, whole.data(), w);
        for (int o = 0; o < c.dh; ++o) {
            const uint8_t* line = &whole[size_t(o) * w];
            // At a doubled height the even lines are plain copies in every mode; only odd lines
            // are interpolated.
            if (c.dh == 2 * c.sh && o % 2 == 0) {
                ASSERT_EQ(memcmp(line, &src[size_t(o / 2) * w], size_t(w)), 0) << o;
            }
            if (c.dh != 2 * c.sh) {
                const int k = int((o * ((int64_t(c.sh) << 16) / c.dh)) >> 16);
                ASSERT_EQ(memcmp(line, &src[size_t(k) * w], size_t(w)), 0) << o;
            }
        }
        if (c.dh == 2 * c.sh && c.mode == 2) {
            std::vector<uint8_t> odd(static_cast<size_t>(w));
            ScaleLancV2B(&whole[size_t(w) * 4], &whole[size_t(w) * 6], &whole[size_t(w) * 8], &whole[size_t(w) * 10],
                         odd.data(), w);
            EXPECT_EQ(memcmp(odd.data(), &whole[size_t(w) * 7], size_t(w)), 0);
        }
        // Two-line bands are shorter than the four or six lines that interpolation reads, so they
        // depend on neighbours outside the band. With 540 lines, bands of 16 end in a short one of
        // 12.
        for (int bandLines : {16, 30, 2}) {
            // The fill differs from the 0xEE used above, so a line skipped by both passes still
            // fails the comparison.
            std::vector<uint8_t> banded(whole.size(), 0x11);
            for (int first = 0; first < c.sh; first += bandLines)
                area.ProcessPart(&src[size_t(first) * w], w, first, std::min(bandLines, c.sh - first), banded.data(), w,
                                 true);
            ASSERT_EQ(banded, whole) << "bands of " << bandLines;
        }
    }
}

}  // namespace
