/*
 * Checks the 8x8 inverse and forward DCT kernels in three ways: against fixed outputs, against a
 * double-precision transform, and against one another. The inverse tests take their kernels from
 * one list of forms, which grows with what the processor supports, and run them through a common
 * helper, so a kernel added to that list is picked up by the tests that loop over it. The accuracy
 * tests push random samples through the reference and the kernel and bound the difference. Random
 * inputs come from fixed seeds, so a failure repeats from run to run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "Services/CpuControl.h"
#include "Video/Zolt32/Arch/X86/VectorKernels.h"
#include "Video/Zolt32/Dct.h"
#include "Video/Zolt32/Kernels.h"
#include "decoder/Video/Zolt32/LibraryInit.h"

using namespace zolt3;

namespace {

using Block = std::vector<int16_t>;

// Runs a kernel from one buffer into a separate one, so the input survives and can be fed to the
// next form. Both sides are 64 values in row order.
Block Transform(void (*f)(const int16_t*, int16_t*), const Block& in)
{
    Block out(64);
    f(in.data(), out.data());
    return out;
}

using InverseFunc = void (*)(const int16_t*, int16_t*);
// The two flags steer the tests: weighted forms are left out of the accuracy limits, and short
// forms are left out wherever the input has coefficients outside the upper left 4x4 corner. The
// full pointer is null for forms that are full themselves, so check isShort before calling it.
struct InverseForm {
    const char* name;
    InverseFunc f;
    bool weighted, isShort;
    InverseFunc full;  // a short form's full form
};

// Every form of the inverse this processor can run: the portable ones and their vector twins.
std::vector<InverseForm> InverseForms()
{
    std::vector<InverseForm> forms = {{"NAG", C_IEEE_IDCT_NoAntiGibbs, false, false, nullptr},
                                      {"NAG short", C_IEEE_IDCT_NoAntiGibbs_short, false, true, C_IEEE_IDCT_NoAntiGibbs},
                                      {"AGF", C_IEEE_IDCT, true, false, nullptr},
                                      {"AGF short", C_IEEE_IDCT_short, true, true, C_IEEE_IDCT}};
    // The vector entries are listed only when the capability bit is set, because running them
    // elsewhere would be an illegal instruction. Without the bit the tests still pass, but they
    // then cover just the four portable forms.
    if (CapabilityBits(CPU_GetCapability()) & kCapSSE2) {
        forms.push_back({"SSE2 NAG", SSE2_IDCT_NAG, false, false, nullptr});
        forms.push_back({"SSE2 NAG short", SSE2_IDCT_NAG_short, false, true, SSE2_IDCT_NAG});
        forms.push_back({"SSE2 AGF", SSE2_IDCT_AGF, true, false, nullptr});
        forms.push_back({"SSE2 AGF short", SSE2_IDCT_AGF_short, true, true, SSE2_IDCT_AGF});
    }
    return forms;
}

Block DcOnly(int dc)
{
    Block b(64, 0);
    b[0] = int16_t(dc);
    return b;
}

// Double-precision 8x8 DCT pair of the orthonormal scale (a flat block of a has DC 8 a).
struct ReferenceDct {
    double c[8][8];  // c[k][x] = C(k)/2 cos((2x + 1) k pi / 16)
    ReferenceDct()
    {
        // The factor for k = 0 is sqrt(1/8), which is 1/2 times 1/sqrt(2). That makes the rows
        // orthonormal, so the transposed matrix is the exact inverse; a flat block of 128 gives 64
        // * 128 / 8 = 1024.
        for (int k = 0; k < 8; ++k)
            for (int x = 0; x < 8; ++x)
                c[k][x] = (k ? 0.5 : std::sqrt(0.125)) * std::cos((2 * x + 1) * k * M_PI / 16);
    }
    // Forward: out(v, u) = sum c[v][y] c[u][x] in(y, x); inverse: the transposed sum.
    void Apply(const double* in, double* out, bool inverse) const
    {
        // A plain fourfold sum, slow but without intermediate rounding to integers. The whole
        // input is read again for each output, so the two arrays must not overlap.
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                double s = 0;
                for (int k = 0; k < 8; ++k)
                    for (int l = 0; l < 8; ++l)
                        s += (inverse ? c[k][i] * c[l][j] : c[i][k] * c[j][l]) * in[8 * k + l];
                out[8 * i + j] = s;
            }
    }
    void Forward(const double* in, double* out) const { Apply(in, out, false); }
    void Inverse(const double* in, double* out) const { Apply(in, out, true); }
};

// Halves go up, not away from zero: 2.5 becomes 3 and -2.5 becomes -2. The limits are applied
// while the value is still a double, so the conversion to int cannot overflow.
int RoundClip(double v, int lo, int hi)
{
    double r = std::floor(v + 0.5);
    return int(r < lo ? lo : r > hi ? hi : r);
}

TEST(Idct, ConstantTablesFollowTheirFormulas)
{
    const int rowSetK[4] = {0, 1, 2, 3};  // sets A..D
    // The cosine numbers in the column order of the table. A row holds them multiplied by the
    // weight of its set, in units of 1/16384: set 1 with C2 is 16384 * 1.38704 * 1.30656, which
    // rounds to 29692.
    const int order[7] = {4, 2, 6, 1, 3, 5, 7};
    for (int set = 0; set < 4; ++set) {
        int k = rowSetK[set];
        double w = k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * M_PI / 16);
        for (int i = 0; i < 7; ++i) {
            int n = order[i];
            double cn = n == 4 ? 1.0 : std::sqrt(2.0) * std::cos(n * M_PI / 16);
            EXPECT_EQ(IDCT_RowConstants[set][i], std::lround(16384 * w * cn)) << "set " << set << " C" << n;
        }
    }
    // Both lambdas treat k = 0 apart: sigma would divide zero by zero, where its limit is 1, and s
    // has no sqrt(2) for the constant term.
    auto sigma = [](int k) { return k == 0 ? 1.0 : std::sin(M_PI * k / 16) / (M_PI * k / 16); };
    auto s = [](int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * M_PI / 16); };
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            int i = 8 * v + u;
            // The weights are cut to integers, not rounded as the other two tables are. Entry 54,
            // which is (6, 6), is held to a literal value instead of the formula.
            int gibbs = i == 54 ? 20151 : int(32768 * sigma(v) * sigma(u));
            EXPECT_EQ(IEEE_ANTI_GIBBS[i], gibbs) << v << "," << u;
            // The scale turns butterfly output into DCT coefficients in units of 1/32768. For DC
            // it is 8192, a quarter, which takes 4096 down to 1024. Row 7 and column 7 are halved,
            // so (7, 7) is halved twice: about 107619 becomes 26905, which fits 16 bits.
            double scale = 32768 / (4 * s(v) * s(u));
            if (v == 7)
                scale /= 2;
            if (u == 7)
                scale /= 2;
            EXPECT_EQ(AAN_FDCT_ScaleTab[i], std::lround(scale)) << v << "," << u;
        }
}

// Known outputs of both variants, full and short forms alike.
TEST(Idct, KnownBlocks)
{
    // DC-only blocks: the value of every sample, by row (the DC weight is 1).
    struct Case {
        const char* what;
        Block in;
        std::vector<int> byRow;
    };
    // Together with the DC blocks, this stays inside the 4x4 corner, so the same expectations hold
    // for short forms. The DC cases probe rounding: 5/8 goes to 1 and 3/8 to 0, while exact halves
    // such as 4/8 depend on the row. 2047/8 gives 256, so the kernels do not clip to 255.
    Block c01(64, 0);
    c01[1] = 100;
    const std::vector<Case> cases = {
        {"zero", DcOnly(0), {0, 0, 0, 0, 0, 0, 0, 0}},
        {"DC 8", DcOnly(8), {1, 1, 1, 1, 1, 1, 1, 1}},
        {"DC 5", DcOnly(5), {1, 1, 1, 1, 1, 1, 1, 1}},
        {"DC 3", DcOnly(3), {0, 0, 0, 0, 0, 0, 0, 0}},
        {"DC 1024", DcOnly(1024), {128, 128, 128, 128, 128, 128, 128, 128}},
        {"DC 2047", DcOnly(2047), {256, 256, 256, 256, 256, 256, 256, 256}},
        {"DC -2048", DcOnly(-2048), {-256, -256, -256, -256, -256, -256, -256, -256}},
        {"DC 4", DcOnly(4), {1, 1, 1, 0, 0, 1, 1, 1}},
        {"DC -4", DcOnly(-4), {0, 0, 0, -1, -1, 0, 0, 0}},
        {"DC 12", DcOnly(12), {2, 2, 2, 1, 1, 2, 2, 2}},
    };
    const std::vector<InverseForm> forms = InverseForms();
    for (const auto& form : forms)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << form.name << ", " << c.what);
            Block out = Transform(form.f, c.in);
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(out[i], c.byRow[i / 8]) << "sample " << i;
        }

    // Coefficient (0, 1) alone: a horizontal cosine, every row alike, in both variants.
    const int cosine[8] = {17, 15, 10, 3, -3, -10, -15, -17};
    // The first sample is 100 * sqrt(1/8) * 1/2 * cos(pi/16) = 17.3. Weighting lowers the
    // coefficient only to 99, too little to change a rounded sample.
    for (const auto& form : forms) {
        Block out = Transform(form.f, c01);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(out[i], cosine[i % 8]) << form.name << " sample " << i;
    }

    // Coefficient (7, 7): weighting halves it.
    Block c77(64, 0);
    c77[63] = 1000;
    // Short forms are skipped because (7, 7) lies outside the corner they read.
    for (const auto& form : forms)
        if (!form.isShort) {
            Block out = Transform(form.f, c77);
            EXPECT_EQ(Block(out.begin(), out.begin() + 8), form.weighted ? (Block{5, -14, 21, -24, 24, -21, 14, -5})
                                                                         : (Block{10, -27, 41, -48, 48, -41, 27, -9}))
                << form.name;
        }

    // All 32767: the reference wraps its 32-bit sums and 16-bit results.
    Block full(64, 32767);
    // Pins the overflow behaviour of the portable full form only; the vector forms are not
    // compared on this input.
    Block wrapped = Transform(C_IEEE_IDCT_NoAntiGibbs, full);
    EXPECT_EQ(Block(wrapped.begin(), wrapped.begin() + 8), (Block{652, 523, 865, -157, 369, -2603, -12, 401}));
}

// The weighting step alone shows through a block of one coefficient: weighted (1, 1) = 1000 gives
// the same output as unweighted 987, (7, 7) = 1000 as 509 and -1000 as -510 (floor).
TEST(Idct, WeightingRoundsTowardsMinusInfinity)
{
    // The weight at (7, 7) is 16685/32768, so 1000 becomes 509.19 and is cut to 509, while -1000
    // becomes -509.19 and floors to -510; truncation would give -509. The DC weight is
    // 32768/32768, which leaves -777 as it is.
    const struct {
        int index, in, weighted;
    } cases[] = {{9, 1000, 987}, {63, 1000, 509}, {63, -1000, -510}, {0, -777, -777}};
    for (const auto& c : cases) {
        Block a(64, 0), b(64, 0);
        a[c.index] = int16_t(c.in);
        b[c.index] = int16_t(c.weighted);
        EXPECT_EQ(Transform(C_IEEE_IDCT, a), Transform(C_IEEE_IDCT_NoAntiGibbs, b)) << c.index << " " << c.in;
    }
}

TEST(Idct, ShortFormsIgnoreEverythingOutsideTheCorner)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> value(-2048, 2047);
    const std::vector<InverseForm> forms = InverseForms();
    for (int n = 0; n < 200; ++n) {
        Block corner(64, 0), noisy(64, 0);
        for (int i = 0; i < 64; ++i) {
            noisy[i] = int16_t(value(rng));
            if (i / 8 < 4 && i % 8 < 4)
                corner[i] = noisy[i];
        }
        for (const auto& form : forms) {
            if (form.isShort) {
                // One comparison proves two things: the noise outside the corner has no effect,
                // and the short form matches its own full form bit for bit.
                ASSERT_EQ(Transform(form.f, noisy), Transform(form.full, corner)) << form.name;
            }
        }
    }
    // In place.
    Block b = DcOnly(1024);
    // A second coefficient makes the columns differ, so an in-place call that overwrote input
    // before reading it could show up.
    b[1] = 50;
    Block expect = Transform(C_IEEE_IDCT_NoAntiGibbs, b);
    C_IEEE_IDCT_NoAntiGibbs(b.data(), b.data());
    EXPECT_EQ(b, expect);
}

// IEEE Std 1180-1990: 10000 random blocks per run; pixel ranges [-L, H] and their negations.
struct Ieee1180 {
    uint32_t seed = 1;
    // The standard's generator: integers in [-L, H].
    int Rand(int L, int H)
    {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The mask keeps x
        // below 1, so for L = H = 5 the product with 11 truncates to 0..10 and the result is
        // -5..5.
        seed = seed * 1103515245u + 12345u;
        double x = double(seed & 0x7ffffffe) / double(0x7fffffff);
        return int(x * (L + H + 1)) - L;
    }
};

// The two mse and mean totals hold plain sums while a run is being added up and become averages
// only at its end. The overall mean keeps its sign; the worst position mean is an absolute value.
struct RunFigures {
    int peak = 0;
    double worstPositionMse = 0, worstPositionMean = 0, mse = 0, mean = 0;
};

// Random pixels go through the exact forward transform, then the rounded coefficients go through
// both the exact inverse and the tested one. The generator is created here, so runs with the same
// range and opposite signs use exactly negated pixels.
RunFigures Ieee1180Run(int L, int H, int sign, void (*idct)(const int16_t*, int16_t*))
{
    const int kBlocks = 10000;
    ReferenceDct ref;
    Ieee1180 gen;
    double errSum[64] = {}, errSq[64] = {};
    RunFigures f;
    for (int n = 0; n < kBlocks; ++n) {
        double pixels[64], coef[64], back[64];
        for (double& p : pixels)
            p = gen.Rand(L, H) * sign;
        ref.Forward(pixels, coef);
        Block in(64);
        double rounded[64];
        // The chained assignment hands both inverses the same integers, so the error of rounding
        // the coefficients is not charged to the kernel.
        for (int i = 0; i < 64; ++i)
            rounded[i] = in[i] = int16_t(RoundClip(coef[i], -2048, 2047));
        ref.Inverse(rounded, back);
        Block out = Transform(idct, in);
        for (int i = 0; i < 64; ++i) {
            // The kernel may return values just outside the range, such as 256, so its output is
            // clipped to the same limits as the reference before they are compared.
            int test = out[i] < -256 ? -256 : out[i] > 255 ? 255 : out[i];
            int e = test - RoundClip(back[i], -256, 255);
            f.peak = std::max(f.peak, std::abs(e));
            errSum[i] += e;
            errSq[i] += e * e;
        }
    }
    for (int i = 0; i < 64; ++i) {
        f.worstPositionMse = std::max(f.worstPositionMse, errSq[i] / kBlocks);
        f.worstPositionMean = std::max(f.worstPositionMean, std::fabs(errSum[i]) / kBlocks);
        f.mse += errSq[i];
        f.mean += errSum[i];
    }
    // Divides by 640000, the samples of a whole run, whereas the position figures above divide by
    // the 10000 blocks.
    f.mse /= 64.0 * kBlocks;
    f.mean /= 64.0 * kBlocks;
    return f;
}

// Each full form of the unweighted variant; zero in gives zero out from every form.
TEST(Idct, PassesIeee1180)
{
    const struct {
        int L, H;
    } ranges[] = {{256, 255}, {5, 5}, {300, 300}};
    for (const InverseForm& form : InverseForms()) {
        // Placed before the skip so that weighted and short forms are checked for zero output too.
        EXPECT_EQ(Transform(form.f, Block(64, 0)), Block(64, 0)) << form.name;
        if (form.weighted || form.isShort)
            continue;
        for (const auto& r : ranges)
            for (int sign : {1, -1}) {
                RunFigures f = Ieee1180Run(r.L, r.H, sign, form.f);
                std::printf("IEEE 1180 %s [-%d, %d] sign %+d: peak error %d, mean square error %.6f (worst "
                            "position %.6f), mean error %+.6f (worst position %.6f)\n",
                            form.name, r.L, r.H, sign, f.peak, f.mse, f.worstPositionMse, f.mean, f.worstPositionMean);
                SCOPED_TRACE(testing::Message() << form.name << " [-" << r.L << ", " << r.H << "] sign " << sign);
                EXPECT_LE(f.peak, 1);
                EXPECT_LE(f.worstPositionMse, 0.06);
                EXPECT_LE(f.mse, 0.02);
                EXPECT_LE(f.worstPositionMean, 0.015);
                EXPECT_LE(std::fabs(f.mean), 0.0015);
            }
    }
}

// The weighted variant smooths on purpose and must not pass.
TEST(Idct, WeightedVariantFailsIeee1180)
{
    // One run is enough, since a single sample off by more than 1 already breaks the peak limit.
    RunFigures f = Ieee1180Run(256, 255, 1, C_IEEE_IDCT);
    EXPECT_GT(f.peak, 1);
}

TEST(Fdct, FlatAndCosineBlocks)
{
    SetPortablePointers();
    Block flat(64, 128), out(64);
    C_FDCTW(flat.data(), 8, out.data());
    EXPECT_EQ(out[0], 1024);
    for (int i = 1; i < 64; ++i)
        EXPECT_EQ(out[i], 0) << i;
    // The base form leaves out the final scaling, hence four times the DC found above.
    C_AAN_FDCT_base(flat.data(), 8, out.data());
    EXPECT_EQ(out[0], 4096);

    // Rows start stride elements apart: a 16-wide source.
    std::vector<int16_t> wide(8 * 16, -1);
    // The columns outside the block keep -1, so a kernel that ignored the stride would read them.
    // The cosine matches basis (0, 1): 100 * 8 * sqrt(1/8) * 1/2 * 4 = 565.7, expected as 566.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            wide[16 * y + x] = int16_t(std::lround(100 * std::cos((2 * x + 1) * M_PI / 16)));
    C_FDCTW(wide.data(), 16, out.data());
    EXPECT_EQ(out[1], 566);

    // Against the orthonormal DCT on random samples: the scaled AAN butterfly stays close.
    ReferenceDct ref;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> sample(-256, 255);
    int worst = 0;
    for (int n = 0; n < 2000; ++n) {
        Block in(64);
        double pixels[64], coef[64];
        for (int i = 0; i < 64; ++i)
            pixels[i] = in[i] = int16_t(sample(rng));
        ref.Forward(pixels, coef);
        C_FDCTW(in.data(), 8, out.data());
        // The limit of 2 applies to the largest single difference over 2000 blocks, not to an
        // average.
        for (int i = 0; i < 64; ++i)
            worst = std::max(worst, std::abs(out[i] - RoundClip(coef[i], -2048, 2047)));
    }
    EXPECT_LE(worst, 2);
}

TEST(Fdct, PairFormsRunTheCurrentSingleForms)
{
    SetPortablePointers();
    std::mt19937 rng(5);
    Block a(64), b(64), oneA(64), oneB(64), twoA(64), twoB(64);
    for (int i = 0; i < 64; ++i) {
        a[i] = int16_t(rng() % 256);
        b[i] = int16_t(rng() % 256);
    }
    C_FDCTW(a.data(), 8, oneA.data());
    C_FDCTW(b.data(), 8, oneB.data());
    C_FDCTW_x2(a.data(), b.data(), 8, twoA.data(), twoB.data());
    EXPECT_EQ(oneA, twoA);
    EXPECT_EQ(oneB, twoB);
    C_AAN_FDCT_base(a.data(), 8, oneA.data());
    C_AAN_FDCT_base_x2(a.data(), b.data(), 8, twoA.data(), twoB.data());
    EXPECT_EQ(oneA, twoA);
    // 1D butterfly in place.
    int16_t line[8] = {10, 20, 30, 40, 50, 60, 70, 80}, copy[8];
    // The separate copy has to be made first, because the in-place call then overwrites its own
    // input.
    C_FDCT_1DS(line, copy, 1);
    C_FDCT_1DS(line, line, 1);
    EXPECT_EQ(std::vector<int16_t>(line, line + 8), std::vector<int16_t>(copy, copy + 8));
}

}  // namespace
