/*
 * Checks the block kernels against rules worked out in plain arithmetic: clip tables, half-sample
 * fetches, stores, residuals, error measures and line differences. Inputs are small pictures whose
 * samples make each expected value computable by hand, or seeded random bytes compared with a slow
 * model. Most tests call the C_ functions directly; the last one instead checks the global kernel
 * pointers and the tables filled from them. Those pointers are shared state, so that test puts
 * back the one it swaps and refills the tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Services/CpuCapability.h"
#include "Video/Zolt32/BlockOps.h"
#include "Video/Zolt32/Dct.h"
#include "Video/Zolt32/Kernels.h"
#include "Video/Zolt32/Prediction.h"
#include "Video/Zolt32/Reconstruct.h"
#include "Video/Zolt32/Quant.h"
#include "Video/Zolt32/Reconstruct.h"
#include "decoder/Video/Zolt32/LibraryInit.h"

using namespace zolt3;

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ClipTables, FollowTheirFormulas)
{
    // The tables are filled at run time, so this has to come before the first lookup.
    BaseClipTableInit();
    auto clamp = [](double v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); };
    // Halves move away from zero on both sides. A bare floor(v + 0.5) would turn -1.5 into -1, so
    // negative values are mirrored, rounded and mirrored back.
    auto roundAway = [](double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); };
    // The index is the value plus 512, so the table accepts -512 to 639; entry 0 gives 0 and entry
    // 1151 gives 255.
    for (int k = 0; k < 1152; ++k)
        ASSERT_EQ(CLIP_BYTE[k], clamp(k - 512)) << k;
    // A signed difference is halved and re-centred on 128. The clamp matters at the top end: k =
    // 511 is 255 / 2 = 127.5, rounds to 128, and 128 + 128 = 256 is stored as 255.
    for (int k = 0; k < 512; ++k)
        ASSERT_EQ(SIGN_SHIFT_ROUND1[k], clamp(roundAway((k - 256) / 2.0) + 128)) << k;
    // Same scheme for a quarter of the difference, with the zero point at 512: k = 0 gives -128 +
    // 128 = 0, and k = 1023 gives 127.75, rounded to 128 and clamped to 255.
    for (int k = 0; k < 1024; ++k)
        ASSERT_EQ(SIGN_SHIFT_ROUND2[k], clamp(roundAway((k - 512) / 4.0) + 128)) << k;
    EXPECT_EQ(SIGN_SHIFT_ROUND1[256 - 3], 126);  // -1.5 rounds to -2
    EXPECT_EQ(SIGN_SHIFT_ROUND2[512 + 6], 130);  // 1.5 rounds to 2
}

// A source picture with the sample of interest at (1, 1), so that left and upper samples exist.
struct Source {
    static constexpr int kStride = 24;
    Bytes pixels = Bytes(kStride * 20, 0);
    uint8_t* at() { return pixels.data() + kStride + 1; }
    void Set(int left, int s, int up = 0, int upLeft = 0)
    {
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 23; ++x)
                pixels[y * kStride + x] = uint8_t(y % 2 ? (x % 2 ? s : left) : (x % 2 ? up : upLeft));
    }
};

TEST(BlockOps, HalfSampleRounding)
{
    // Horizontal: the 8-wide forms round up, the 4x4 forms only from a sum of 256 on.
    const struct {
        FetchFunc f;
        int left, s, up, upLeft, expect;
        const char* what;
    } cases[] = {
        {C_GetInter8x8_x, 10, 11, 0, 0, 11, "8x8 x 10 11"},
        {C_GetInter4x4_x, 10, 11, 0, 0, 10, "4x4 x 10 11"},
        {C_GetInter8x8_x, 200, 57, 0, 0, 129, "8x8 x 200 57"},
        {C_GetInter4x4_x, 200, 57, 0, 0, 129, "4x4 x 200 57"},
        {C_GetInter4x4_y, 0, 101, 100, 0, 100, "4x4 y 100 101"},
        {C_GetInter4x4_y, 0, 201, 200, 0, 201, "4x4 y 200 201"},
        {C_GetInter8x4_y, 0, 101, 100, 0, 101, "8x4 y 100 101"},
        {C_GetInter4x4xy, 128, 128, 127, 127, 127, "4x4 xy sum 510"},
        {C_GetInter4x4xy, 129, 129, 128, 128, 129, "4x4 xy sum 514"},
        {C_GetInter8x8xy, 128, 128, 127, 127, 128, "8x8 xy 127 127 128 128"},
    };
    // Only the first output sample is compared. For 8x8 xy the rows average to 127 and 128, and
    // (127 + 128 + 1) >> 1 = 128; the 4x4 form takes the whole sum, 510 / 4 = 127.5, and gives
    // 127.
    for (const auto& c : cases) {
        Source src;
        src.Set(c.left, c.s, c.up, c.upLeft);
        Bytes dst(16 * 16, 0);
        c.f(src.at(), dst.data(), Source::kStride, 16);
        EXPECT_EQ(dst[0], c.expect) << c.what;
    }
}

// Every fetch kernel writes exactly its block and reads the samples its rule names.
TEST(BlockOps, FetchKernelsCoverTheirBlocks)
{
    std::mt19937 rng(11);
    Bytes picture(40 * 40);
    for (uint8_t& b : picture)
        b = uint8_t(rng());
    const int stride = 40;
    // Starting three lines down and three samples in keeps the left and upper neighbours inside
    // the picture, also for the 20x20 area that the model walks below.
    const uint8_t* src = picture.data() + 3 * stride + 3;
    const struct {
        FetchFunc f;
        int w, h, mode;  // 0 copy, 1 x, 2 y, 3 xy
        bool small;
    } kernels[] = {
        {C_GetBlock8x8NA, 8, 8, 0, false},   {C_GetBlock8x4NA, 8, 4, 0, false},   {C_GetBlock8x16NA, 8, 16, 0, false},
        {C_GetBlock16x16NA, 16, 16, 0, false}, {C_GetBlock4x4NA, 4, 4, 0, false}, {C_GetInter8x8_x, 8, 8, 1, false},
        {C_GetInter8x4_x, 8, 4, 1, false},   {C_GetInter16x16_x, 16, 16, 1, false}, {C_GetInter8x8_y, 8, 8, 2, false},
        {C_GetInter8x4_y, 8, 4, 2, false},   {C_GetInter16x16_y, 16, 16, 2, false}, {C_GetInter8x8xy, 8, 8, 3, false},
        {C_GetInter8x4xy, 8, 4, 3, false},   {C_GetInter16x16xy, 16, 16, 3, false}, {C_GetInter4x4_x, 4, 4, 1, true},
        {C_GetInter4x4_y, 4, 4, 2, true},    {C_GetInter4x4xy, 4, 4, 3, true},
    };
    for (const auto& k : kernels) {
        // The destination is larger than the largest block and filled with a marker, so a store to
        // the right of the block or below it shows up as a changed 0xEE.
        Bytes dst(20 * 20, 0xEE);
        k.f(src, dst.data(), stride, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const uint8_t* p = src + y * stride + x;
                int expect = 0xEE;
                if (x < k.w && y < k.h) {
                    int l = p[-1], s = p[0], u = p[-stride], ul = p[-stride - 1];
                    // The large xy form averages two rounded averages, so it can exceed the true
                    // mean: samples 0, 1, 0, 0 give 1. The small xy form rounds the sum once;
                    // below 512 only a remainder of 3 rounds up, so 510 gives 127 and 511 gives
                    // 128.
                    if (k.mode == 0)
                        expect = s;
                    else if (!k.small && k.mode == 1)
                        expect = (l + s + 1) >> 1;
                    else if (!k.small && k.mode == 2)
                        expect = (u + s + 1) >> 1;
                    else if (!k.small)
                        expect = (((ul + u + 1) >> 1) + ((l + s + 1) >> 1) + 1) >> 1;
                    else if (k.mode == 3)
                        expect = int(std::floor((ul + u + l + s) / 4.0 + ((ul + u + l + s) >= 512 ? 0.5 : 0.25)));
                    else {
                        int t = k.mode == 1 ? l + s : u + s;
                        // Even sums are exact. An odd sum drops its half below 256 and rounds it
                        // up from there on: 21 gives 10, 257 gives 129.
                        expect = t % 2 == 0 ? t / 2 : t >= 256 ? t / 2 + 1 : t / 2;
                    }
                }
                ASSERT_EQ(dst[y * 20 + x], expect) << k.w << "x" << k.h << " mode " << k.mode << " at " << x << ","
                                                   << y;
            }
    }
}

TEST(BlockOps, StoresAndResiduals)
{
    // The base value 250 is near the top of the byte range, so a residual of 10 must saturate at
    // 255 rather than wrap to 4.
    Bytes picture(16 * 8, 250);
    picture[1] = 5;
    std::vector<int16_t> v(64, 0);
    v[0] = 10;
    v[1] = -10;
    v[2] = -300;
    v[3] = 300;
    C_Add8x8Residual(picture.data(), v.data(), 16);
    EXPECT_EQ(picture[0], 255);  // 250 + 10
    EXPECT_EQ(picture[1], 0);    // 5 - 10
    EXPECT_EQ(picture[2], 0);
    EXPECT_EQ(picture[3], 255);
    EXPECT_EQ(picture[8], 250);  // outside the block: untouched

    // The first line holds values on both sides of each clamp limit and the extremes of int16_t.
    // The 77s fill the later lines, and the destination stride of 9 leaves one untouched byte
    // after each line.
    std::vector<int16_t> s = {-1, 0, 1, 254, 255, 256, 32767, -32768};
    s.resize(64, 77);
    Bytes out(8 * 9, 9);
    C_SHORT2BYTE(s.data(), out.data(), 9);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 9), (Bytes{0, 0, 1, 254, 255, 255, 255, 0, 9}));
    EXPECT_EQ(out[9], 77);

    std::vector<int16_t> a(64), b(64, 0x0F0F), r(64);
    for (int i = 0; i < 64; ++i)
        a[i] = int16_t(i * 100 - 3000);
    // The source comes first and the destination second. From here on a holds 0x0F0F everywhere,
    // and the residual check further down uses those values.
    C_Copy64Short(b.data(), a.data());
    EXPECT_EQ(a, b);
    C_Clear64Short(b.data());
    EXPECT_EQ(b, std::vector<int16_t>(64, 0));
    std::vector<int16_t> o(64, 0x0100);
    C_Or64Short(std::vector<int16_t>(64, 0x0011).data(), o.data());
    EXPECT_EQ(o, std::vector<int16_t>(64, 0x0111));

    Bytes pic(10 * 12);
    for (size_t i = 0; i < pic.size(); ++i)
        pic[i] = uint8_t(i);
    std::vector<int16_t> widened(64);
    C_Get8x8toShort(pic.data() + 13, widened.data(), 12);
    EXPECT_EQ(widened[9], 13 + 12 + 1);
    C_Get8x8Residual(a.data(), pic.data() + 13, r.data(), 12);
    EXPECT_EQ(r[9], a[9] - (13 + 12 + 1));

    // The 10x10 neighbourhood starts one line up and one sample left.
    Bytes nb(100);
    C_Get10x10Block(nb.data(), pic.data() + 13, 12);
    EXPECT_EQ(nb[0], 0);
    EXPECT_EQ(nb[11], 13);
    EXPECT_EQ(nb[99], 9 * 12 + 9);

    Bytes avg(8 * 8);
    Bytes pa(64, 10), pb(64, 11);
    // Both inputs are packed blocks; only the output has a stride. The average rounds up, 10 and
    // 11 giving 11.
    C_Block8x8Inter(avg.data(), pa.data(), pb.data(), 8);
    EXPECT_EQ(avg[63], 11);
    Bytes pa4(16, 200), pb4(16, 57);
    C_Block4x4Inter(avg.data(), pa4.data(), pb4.data(), 8);
    EXPECT_EQ(avg[8 * 3 + 3], 129);
}

TEST(BlockOps, EncoderMeasures)
{
    Bytes a(16 * 16), b(16 * 16);
    std::mt19937 rng(2);
    for (int i = 0; i < 256; ++i) {
        // Staying below 200 keeps a + 3 from wrapping, so every pair differs by exactly 3. The
        // first measure ignores such a constant offset and gives 0, while the plain sums count 3
        // per sample.
        a[i] = uint8_t(rng() % 200);
        b[i] = uint8_t(a[i] + 3);
    }
    EXPECT_EQ(C_GetDcAdjSAD16x16A(a.data(), b.data(), 16), 0);
    EXPECT_EQ((C_GetSADNA<16, 16>(a.data(), b.data(), 16)), 3 * 256);
    Bytes ref8(64);  // references are contiguous
    for (int i = 0; i < 64; ++i)
        ref8[i] = b[16 * (i / 8) + i % 8];
    EXPECT_EQ((C_GetSADNA<8, 8>(a.data(), ref8.data(), 16)), 3 * 64);
    EXPECT_EQ((C_GetSADNA<16, 8>(a.data(), b.data(), 16)), 3 * 128);
    EXPECT_EQ(C_Get8x8in8x8Error(a.data(), b.data()), 3 * 64);

    // The interpolating SADs compare against what the fetch kernel of the same suffix gives.
    Bytes big(24 * 24);
    for (uint8_t& v : big)
        v = uint8_t(rng());
    const uint8_t* src = big.data() + 24 + 1;  // a line above and a sample left for the halves
    Bytes fetched(16 * 16);
    // The output stride equals the block width here and in the 16-wide fetches, which gives the
    // packed reference the SADs expect. The 16x8 sum can then use the top half of a 16x16 fetch.
    C_GetInter8x8xy(src, fetched.data(), 24, 8);
    EXPECT_EQ((C_GetSADxy<8, 8>(src, fetched.data(), 24)), 0);
    C_GetInter16x16_y(src, fetched.data(), 24, 16);
    EXPECT_EQ((C_GetSAD_y<16, 8>(src, fetched.data(), 24)), 0);
    EXPECT_EQ((C_GetSAD_y<16, 16>(src, fetched.data(), 24)), 0);
    C_GetInter16x16_x(src, fetched.data(), 24, 16);
    EXPECT_EQ((C_GetSAD_x<16, 16>(src, fetched.data(), 24)), 0);
    // Guards against a measure that returns 0 for everything: the uninterpolated source must
    // differ from its averaged copy.
    EXPECT_GT((C_GetSADNA<16, 16>(src, fetched.data(), 24)), 0);

    // Variance: a flat block has 1 (the + 1), a block of two levels 64 values apart 1025.
    std::vector<int16_t> flat(64, 90), two(64);
    for (int i = 0; i < 64; ++i)
        two[i] = int16_t(i < 32 ? 0 : 64);
    EXPECT_EQ(C_GetVariance(flat.data()), 1);
    // The mean is 32 and each sample lies 32 away from it, so the mean square is 1024, plus 1. The
    // next measure is a plain sum of squares, neither centred nor divided: 32 * 64 * 64.
    EXPECT_EQ(C_GetVariance(two.data()), 1025);
    EXPECT_EQ(C_GetMSE64(two.data()), 32 * 64 * 64);
    std::vector<int16_t> out(64);
    Bytes flatPixels(8 * 8, 90);
    EXPECT_EQ(C_GetVariance8x8toShort(flatPixels.data(), out.data(), 8), 1);
    EXPECT_EQ(C_Get8x8ResidualMSE64(flat.data(), flatPixels.data(), out.data(), 8), 0);
}

TEST(BlockOps, LineDifferencesAndTheInterlaceTest)
{
    std::vector<int16_t> a(64), b(64), out(64);
    for (int i = 0; i < 64; ++i) {
        // Squares make each pair of lines recognisable, since neighbours differ by -1, -3, -5 and
        // so on. The linear b shows only how far apart the subtracted lines are: -100 for adjacent
        // lines, -200 for two apart.
        a[i] = int16_t((i / 8) * (i / 8));  // row r holds r^2
        b[i] = int16_t(100 * (i / 8));
    }
    C_ProgressiveDiff(out.data(), a.data(), b.data());
    const int progressive[8] = {0 - 1, -100, 4 - 9, -100, 16 - 25, -100, 36 - 49, -100};
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(out[8 * r + 5], progressive[r]) << r;
    C_InterlacedDiff(out.data(), a.data(), b.data());
    const int interlaced[8] = {0 - 4, 16 - 36, -200, -200, 1 - 9, 25 - 49, -200, -200};
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(out[8 * r + 2], interlaced[r]) << r;

    // Two fields of different brightness interlace; a vertical ramp does not; equality is false.
    Bytes fields(256), ramp(256), flat(256, 9);
    for (int i = 0; i < 256; ++i) {
        fields[i] = uint8_t((i / 16) % 2 ? 200 : 20);
        ramp[i] = uint8_t(i / 16 * 10);
    }
    EXPECT_TRUE(C_CheckBlockInterlaced(fields.data()));
    EXPECT_FALSE(C_CheckBlockInterlaced(ramp.data()));
    EXPECT_FALSE(C_CheckBlockInterlaced(flat.data()));
}

TEST(KernelDispatch, PortableFormsAndTables)
{
    // Any capability: these kernels have no vector twin.
    for (uint8_t on : {0, 1}) {
        CpuCapability cap{};
        // Setting all bytes to 0 or 1 switches every flag off or on without naming the fields.
        std::memset(&cap, on, sizeof cap);
        InitOptimizedPointers(cap);
        EXPECT_EQ(CapabilityBits(cap) & (kCapSSE | kCapSSE2 | kCapSSSE3 | kCapSSE41),
                  on ? kCapSSE | kCapSSE2 | kCapSSSE3 | kCapSSE41 : 0);
        EXPECT_EQ(ApprFilterVerC, C_mFilterVerC);
        EXPECT_EQ(GetInter4x4xy, C_GetInter4x4xy);
        EXPECT_EQ(Block4x4Inter, C_Block4x4Inter);
        EXPECT_EQ(IdctInterQFull, C_IdctInterFullNAG);
        EXPECT_EQ(FDCT_X2, C_FDCTW_x2);
    }
    // The loop ends with pointers chosen for an invented capability. The checks below compare the
    // tables with whatever the pointers hold after this call.
    X86_InitOptimizedPointers();

    // The tables take the pointers as they stand when they are filled.
    FetchFunc keep = GetInter8x8_y;
    GetInter8x8_y = C_GetBlock8x8NA;
    FillKernelTables();
    EXPECT_EQ(CopyBlock8x8[1], C_GetBlock8x8NA);
    GetInter8x8_y = keep;
    // Restoring the pointer is not enough: entry 1 of CopyBlock8x8 would keep the copy kernel
    // until the tables are filled again.
    FillKernelTables();
    // Index 0 is xy, 1 is y, 2 is x and 3 a plain copy, so bit 0 set means no horizontal half and
    // bit 1 set no vertical half.
    const FetchFunc c8x8[4] = {GetInter8x8xy, GetInter8x8_y, GetInter8x8_x, GetBlock8x8NA};
    const FetchFunc c4x4[4] = {C_GetInter4x4xy, C_GetInter4x4_y, C_GetInter4x4_x, C_GetBlock4x4NA};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(CopyBlock8x8[i], c8x8[i]);
        EXPECT_EQ(CopyBlock4x4[i], c4x4[i]);
    }
    // The 8x8 error table runs in the opposite order to the other two.
    EXPECT_EQ(GetErrBlock8x8[0], GetSAD8x8NA);
    // An index cannot be carried over between these tables unchanged: 3 selects xy here but the
    // whole-sample form in GetErrBlock16x8.
    EXPECT_EQ(GetErrBlock8x8[3], GetSAD8x8xy);
    EXPECT_EQ(GetErrBlock16x16[0], GetSAD16x16xy);
    EXPECT_EQ(GetErrBlock16x8[3], GetSAD16x8NA);
}

}  // namespace
