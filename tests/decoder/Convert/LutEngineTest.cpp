// The LUT engine: every pipeline (each set of LUTs, source depth and sampling, in place and packed)
// against a model of what the kernels must compute, built from the YCbCr and range formulas of the
// standards and LUTs whose exact result is known; the false-colour table, the geometry of packing,
// HasPack, asynchronous completion and failures, missing pipelines, the device setting, and LUT
// swaps while frames are packed.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

#include "Common/LeBytes.h"
#include "Convert/ConvertLut.h"
#include "Convert/LutBlocks.h"
#include "Convert/LutKernels.h"
#include "LutKit.h"
#include "decoder/Services/SmpTestUtil.h"
#include "Metal/MTLKernel.h"

using lutkit::Frame;
using mediatest::CaptureOut;
using lutkit::Rgb;

namespace {

// ---- LUTs whose result is exact under any interpolation ----

const double kArtM[9] = {0.8, 0.15, 0.05, 0.1, 0.7, 0.2, 0.05, 0.1, 0.85};
// The rows of kArtM each sum to 1, so grey v comes out as v plus these offsets: white gives 1.03,
// 0.98, 1.01 and black 0.03, -0.02, 0.01. Results just outside 0..1 are intended, since the next
// stage has to receive them unclipped.
const double kArtB[3] = {0.03, -0.02, 0.01};
// Turns the channels round: red comes from green, green from blue and blue from red, each times
// 0.9. A kernel that mixes up the table's axis order or its output order cannot match this by
// luck.
const double kCalM[9] = {0, 0.9, 0, 0, 0, 0.9, 0.9, 0, 0};
const double kCalB[3] = {0.05, 0.06, 0.04};
const double kCurveA[3] = {1.1, 0.9, -0.8}, kCurveB[3] = {-0.05, 0.02, 0.9};
// The domain reaches past 0..1 on both sides, so everything the artistic LUT can produce (-0.02 to
// 1.03) passes through the curves without being clamped.
const double kCurveLo = -0.1, kCurveHi = 1.2;
const FalseColorRec kBands[] = {
    {0.30f, 0.50f, 1, 0, 0, 0.5f},
    {0.90f, 0.80f, 0, 1, 0, 1},   // given high to low
    {0.60f, 0.62f, 0, 0, 1, 0},   // alpha 0: the picture shows through
    {0.45f, 0.47f, 0, 0, 1, 1},   // paints over part of the first
    {-1.0f, 0.02f, 2, 1, -1, 1},  // clamped: 0..0.02 in (1, 1, 0)
};

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Input is clamped to 0..1 first, as a cube has no entries outside that range, but the result is
// not: 1.03 coming in counts as 1, while 1.03 may well go out. An affine function is reproduced
// exactly by trilinear and tetrahedral interpolation alike, so the model needs no table.
Rgb Affine(const double* m, const double* b, Rgb v)
{
    for (double& c : v)
        c = Clamp01(c);
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2] + b[0], m[3] * v[0] + m[4] * v[1] + m[5] * v[2] + b[1],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2] + b[2]};
}

// Fills the cube with red running fastest, then green, then blue. The size has to be set before
// Entries() is asked how many floats to allocate.
void MakeCube(ColorLut3D& lut, int n, const double* m, const double* b)
{
    lut.Clear();
    lut.size = n;
    lut.table = static_cast<float*>(malloc(lut.Entries() * 3 * sizeof(float)));
    float* e = lut.table;
    for (int bb = 0; bb < n; ++bb)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // The first node is at 0 and the last at 1, hence n - 1: a cube of 5 has nodes
                // 0.25 apart, one of 3 has 0, 0.5 and 1.
                const Rgb v = Affine(m, b, {double(r) / (n - 1), double(g) / (n - 1), double(bb) / (n - 1)});
                for (double c : v)
                    *e++ = float(c);
            }
}

// Returns nothing because ASSERT_TRUE leaves a function by a bare return; a caller does not notice
// a failed Alloc by itself. The nine points lie on a straight line, 1.3 / 8 = 0.1625 apart in
// input, so linear interpolation between them is exact.
void MakeCurves(ColorLut1D3& lut)
{
    const int n = 9;
    ASSERT_TRUE(lut.Alloc(n, 32, false));
    lut.domainMin = float(kCurveLo);
    lut.domainMax = float(kCurveHi);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < n; ++i)
            static_cast<float*>(lut.curve[k].data)[i] =
                float(kCurveA[k] * (kCurveLo + (kCurveHi - kCurveLo) * i / (n - 1)) + kCurveB[k]);
}

// The false-colour entry of a 12-bit code index: R, G, B already times alpha, then 1 - alpha.
std::array<double, 4> Band(int index)
{
    // The entry for an index outside every band: no paint and the whole picture, as the result is
    // paint + picture * e[3].
    std::array<double, 4> e = {0, 0, 0, 1};
    for (const FalseColorRec& r : kBands) {
        // The ends may come in either order and may lie outside 0..1: -1.0 to 0.02 becomes 0 to
        // 0.02, which is entries 0..81.
        const double lo = Clamp01(std::min(r.low, r.high)), hi = Clamp01(std::max(r.low, r.high));
        // Both ends are cut down to whole entries and both belong to the band: 0.25 to 0.5 covers
        // 1023 (from 1023.75) to 2047 (from 2047.5).
        if (index >= int(lo * 4095) && index <= int(hi * 4095)) {
            const double a = Clamp01(r.alpha);
            // Assigned, not blended, so the last record that covers an index wins outright. One
            // with alpha 0 gives 0, 0, 0, 1 and so also wipes out an earlier band beneath it.
            e = {Clamp01(r.r) * a, Clamp01(r.g) * a, Clamp01(r.b) * a, 1 - a};
        }
    }
    return e;
}

// ---- the standards' formulas ----

struct Coefficients {
    // The luma weights of red and blue; green's is what remains, 1 - kr - kb.
    double kr, kb;
};
// The P3 spaces take the Rec. 2020 weights, and any space not listed takes those of Rec. 709.
// Decode and Encode both come here, so a wrong pair would largely cancel out in place but show up
// in packed RGB.
Coefficients Family(EColorSpace space)
{
    switch (space) {
    case SPACE_REC601:
        return {0.299, 0.114};
    case SPACE_REC2020:
    case SPACE_REC2100:
    case SPACE_P3D65:
    case SPACE_P3D63:
        return {0.2627, 0.0593};
    default:
        return {0.2126, 0.0722};
    }
}

// Normalised R, G, B of a pixel.
Rgb Decode(const Frame& fr, int x, int y)
{
    const VideoFrame& f = fr.f;
    // Nominal levels are defined for 8 bits and grow by s: at 12 bits s is 16, so narrow black is
    // 16 * 16 = 256 and white 256 + 219 * 16 = 3760.
    const int b = std::max(8, int(f.bits));
    const double s = 1 << (b - 8), top = (1 << b) - 1;
    // All three planes are asked for at the pixel's own position, so with subsampled chroma the
    // pixels of a block share one sample; nothing is interpolated between chroma samples.
    const double p0 = fr.Get(0, x, y), p1 = fr.Get(1, x, y), p2 = fr.Get(2, x, y);
    const bool narrow = f.range == RANGE_NARROW;
    if (f.encoding == ENCODING_RGB) {
        auto n = [&](double v) { return narrow ? (v - 16 * s) / (219 * s) : v / top; };
        // RGB frames keep green in plane 0, blue in plane 1 and red in plane 2, hence the order 2,
        // 0, 1. The result is not clamped: narrow codes below black come out negative and those
        // above white exceed 1.
        return {n(p2), n(p0), n(p1)};
    }
    const Coefficients c = Family(f.space);
    const double luma = narrow ? (p0 - 16 * s) / (219 * s) : p0 / top;
    const double middle = 1 << (b - 1), span = narrow ? 224 * s : top - 1;
    const double pb = (p1 - middle) / span, pr = (p2 - middle) / span;
    const double r = luma + 2 * (1 - c.kr) * pr, bl = luma + 2 * (1 - c.kb) * pb;
    // Green is not coded, so it is solved from luma = kr * R + kg * G + kb * B once red and blue
    // are known.
    return {r, (luma - c.kr * r - c.kb * bl) / (1 - c.kr - c.kb), bl};
}

// Codes R, G, B or Cr, Y, Cb of normalised R, G, B.
std::array<int, 3> Encode(Rgb v, EColorEncoding enc, int bits, EPixelRange range, EColorSpace space)
{
    // The inverse direction of Decode. The three codes come back in the order R, G, B or Cr, Y,
    // Cb, which is planes 2, 0, 1 in both cases, so the tests compare plane 0 with element 1,
    // plane 1 with element 2 and plane 2 with element 0.
    const bool narrow = range == RANGE_NARROW;
    const double s = 1 << (bits - 8), top = (1 << bits) - 1;
    std::array<double, 3> code;
    if (enc == ENCODING_RGB) {
        for (int k = 0; k < 3; ++k)
            code[size_t(k)] = narrow ? v[size_t(k)] * 219 * s + 16 * s : v[size_t(k)] * top;
    } else {
        const Coefficients c = Family(space);
        // Luma must be found first, because both chroma values are differences from it: Cb is (B -
        // Y) scaled by 2 * (1 - kb), Cr is (R - Y) scaled by 2 * (1 - kr).
        const double y = c.kr * v[0] + (1 - c.kr - c.kb) * v[1] + c.kb * v[2];
        const double pb = (v[2] - y) / (2 * (1 - c.kb)), pr = (v[0] - y) / (2 * (1 - c.kr));
        const double middle = 1 << (bits - 1);
        code = {pr * (narrow ? 224 * s : top) + middle, narrow ? y * 219 * s + 16 * s : y * top,
                pb * (narrow ? 224 * s : top) + middle};
    }
    std::array<int, 3> out;
    // Narrow codes may go beyond nominal black and white but stay off the reserved codes at both
    // ends: 1..254 at 8 bits, 4..1019 at 10 bits.
    const double lo = narrow ? s : 0, hi = narrow ? 255 * s - 1 : top;
    // Adding 0.5 and then cutting off rounds to the nearest code. The clamp comes after the
    // addition, so a full-range 255 that has become 255.5 still ends as 255.
    for (int k = 0; k < 3; ++k)
        out[size_t(k)] = int(std::clamp(code[size_t(k)] + 0.5, lo, hi));
    return out;
}

// The LUT slots in use. Tests fill it by position, so the order of the members matters: {false,
// false, true, false} is the calibration cube and {} is no LUT at all.
struct Using {
    bool art, curve, cal, fc;
};

// What a pixel becomes: LUTs in the order artistic 3D, 1D, calibration 3D, false colour.
std::array<int, 3> Model(const Frame& fr, int x, int y, Using u, EColorEncoding enc, int bits, EPixelRange range,
                         EColorSpace space)
{
    // Every stage works on normalised R, G, B; only the last line returns to codes, so the same
    // steps serve in-place output and each packed format.
    Rgb v = Decode(fr, x, y);
    if (u.art)
        v = Affine(kArtM, kArtB, v);
    // An input outside the curves' domain takes the value at its nearer end; the output is left
    // unclamped.
    if (u.curve)
        for (int k = 0; k < 3; ++k)
            v[size_t(k)] = kCurveA[k] * std::clamp(v[size_t(k)], kCurveLo, kCurveHi) + kCurveB[k];
    if (u.cal)
        v = Affine(kCalM, kCalB, v);
    // The band is picked by the source pixel's code, before any LUT, while the paint goes over the
    // picture after all of them. Computing the index from v would shift the bands as soon as
    // another LUT is loaded.
    if (u.fc) {
        const VideoFrame& f = fr.f;
        // YCbCr uses the luma code as it is, RGB a Rec. 709 weighted sum of its codes whatever the
        // frame's space. Range plays no part either, so narrow black at 8 bits has index 257, not
        // 0.
        const double code = f.encoding == ENCODING_YCC
                                ? fr.Get(0, x, y)
                                : 0.2126 * fr.Get(2, x, y) + 0.7152 * fr.Get(0, x, y) + 0.0722 * fr.Get(1, x, y);
        // Stretches the code to the table's 4096 entries, so that the top code of any depth
        // reaches 4095: at 8 bits, 128 becomes 2055.53 and thus entry 2056.
        const int index = std::clamp(int(std::lround(code * 4095 / ((1 << f.bits) - 1))), 0, 4095);
        const auto e = Band(index);
        // The paint in e already carries its alpha, so it is added as it is and only the picture
        // is scaled, by 1 - alpha.
        for (int k = 0; k < 3; ++k)
            v[size_t(k)] = e[size_t(k)] + v[size_t(k)] * e[3];
    }
    return Encode(v, enc, bits, range, space);
}

// ---- frames ----

struct Source {
    EColorSampling sampling;
    EColorEncoding encoding;
    EPixelRange range;
    EColorSpace space;
};
// Between them these cover each chroma layout, both ranges, both encodings and the three sets of
// luma weights in Family, without running every combination.
const Source kSources[] = {
    {SAMPLING_420, ENCODING_YCC, RANGE_NARROW, SPACE_REC709},
    {SAMPLING_422, ENCODING_YCC, RANGE_NARROW, SPACE_REC601},
    {SAMPLING_444, ENCODING_YCC, RANGE_FULL, SPACE_REC2020},
    {SAMPLING_444, ENCODING_RGB, RANGE_NARROW, SPACE_REC709},
};

// The seed fixes the picture, so calling this twice with the same arguments gives two equal
// frames. The tests rely on that to keep an untouched original beside a frame they change in
// place.
std::unique_ptr<Frame> Picture(const Source& s, int bits, int width, int height, unsigned seed)
{
    auto f = std::make_unique<Frame>(width, height, s.sampling, bits, s.encoding, s.range, s.space);
    std::mt19937 rng(seed);
    const int top = (1 << bits) - 1;
    // Any code of the depth may turn up, including narrow-range codes below black or above white
    // and colours no real picture would hold.
    f->Fill([&](int, int, int) { return int(rng() % unsigned(top + 1)); });
    return f;
}

// A LUT engine together with the tables the model knows. The tables are prepared but not loaded:
// until Use is called, or a test adds a LUT itself, the engine has none.
struct Engine {
    std::unique_ptr<ConvertLut> lut;
    ColorLut3D art, cal;
    ColorLut1D3 curves;

    Engine()
    {
        // CaptureOut keeps the engine's log lines out of the test output. If creation fails lut
        // stays null, and Use would dereference it, so the first test checks it.
        CaptureOut([&] { lut.reset(ConvertLutCreate()); });
        MakeCube(art, 5, kArtM, kArtB);
        MakeCube(cal, 3, kCalM, kCalB);
        MakeCurves(curves);
    }
    ~Engine()
    {
        CaptureOut([&] { lut.reset(); });
    }
    // Each slot is either filled or emptied, so the result does not depend on what was loaded
    // before. The four slots change in four separate calls, and a frame processed by another
    // thread can fall between them.
    void Use(Using u)
    {
        CaptureOut([&] {
            if (u.art)
                lut->AddArt3D(art);
            else
                lut->RemArt3D();
            if (u.cal)
                lut->AddCal3D(cal);
            else
                lut->RemCal3D();
            if (u.curve)
                lut->AddCal1D(curves);
            else
                lut->RemCal1D();
            if (u.fc)
                lut->AddFalseColor(kBands, int(std::size(kBands)));
            else
                lut->RemFalseColor();
        });
    }
};

int PackedWord(const std::vector<uint8_t>& out, int pitch, int x, int y, int shift)
{
    const uint8_t* p = out.data() + size_t(y) * size_t(pitch) + 4 * size_t(x);
    // The word is big-endian, and the shift is done before the mask: bytes 3F F0 00 00 form
    // 0x3FF00000, whose field at shift 20 is 1023. In R210, red is at shift 20, green at 10 and
    // blue at 0.
    return int(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]) >> shift & 0x3FF;
}

TEST(LutEngine, EveryPipelineComputesTheModel)
{
    Engine e;
    ASSERT_TRUE(e.lut);
    // Both sizes are odd, so the last column and, for 4:2:0, the last row have chroma samples that
    // cover an incomplete block.
    const int width = 37, height = 5;
    int checked = 0;
    for (int set = 0; set < 16; ++set) {
        const Using u{(set & 1) != 0, (set & 2) != 0, (set & 4) != 0, (set & 8) != 0};
        e.Use(u);
        for (const Source& s : kSources)
            for (int bits : {8, 12}) {
                const std::string what = "LUTs " + std::to_string(set) + " " + TextESampling(s.sampling) + " " +
                                         TextEEncoding(s.encoding) + " " + std::to_string(bits) + "-bit";
                // Changes with the LUT set and the depth, so each round sees other pixels, yet src
                // and inpl in one round are equal.
                const unsigned seed = unsigned(set * 100 + bits);
                const auto src = Picture(s, bits, width, height, seed);
                // In place, quantised as the frame itself; without LUTs the frame stays as it is.
                auto inpl = Picture(s, bits, width, height, seed);
                ASSERT_TRUE(e.lut->InplaceFrame(&inpl->f, nullptr, nullptr)) << what;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        auto m = Model(*src, x, y, u, s.encoding, bits, s.range, s.space);
                        // Without LUTs the expected codes are the source's own, in the model's
                        // order Cr, Y, Cb. Running them through Encode would clamp codes such as 0
                        // in a narrow frame, which the engine leaves alone.
                        if (set == 0)
                            m = {src->Get(2, x, y), src->Get(0, x, y), src->Get(1, x, y)};
                        // One code of tolerance allows for arithmetic of a different precision
                        // falling on the other side of a rounding step.
                        ASSERT_NEAR(inpl->Get(0, x, y), m[1], 1) << what << " Y/G at " << x << "," << y;
                        // Even columns own the chroma of 4:2:2, even columns of even rows that of
                        // 4:2:0. Chroma is thus expected from that one pixel's result, not from an
                        // average over the block.
                        const bool owner = (s.sampling == SAMPLING_444 || x % 2 == 0) &&
                                           (s.sampling != SAMPLING_420 || y % 2 == 0);
                        if (owner) {  // the pixel whose chroma the plane keeps
                            ASSERT_NEAR(inpl->Get(1, x, y), m[2], 1) << what << " Cb/B at " << x << "," << y;
                            ASSERT_NEAR(inpl->Get(2, x, y), m[0], 1) << what << " Cr/R at " << x << "," << y;
                        }
                    }
                // Packed: R210 (RGB, full range) and UYVY (YCbCr, narrow).
                const int pitch = 160;
                std::vector<uint8_t> r210(size_t(pitch * height)), uyvy(size_t(pitch * height));
                ASSERT_TRUE(e.lut->PackFrame(&src->f, VP_R210, r210.data(), width, height, pitch, RANGE_FULL, s.space,
                                             nullptr, nullptr))
                    << what;
                // The same src feeds both packs and the model, so this also depends on PackFrame
                // leaving its source unchanged.
                ASSERT_TRUE(e.lut->PackFrame(&src->f, VP_UYVY, uyvy.data(), width, height, pitch, RANGE_NARROW,
                                             s.space, nullptr, nullptr))
                    << what;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        const auto rgb = Model(*src, x, y, u, ENCODING_RGB, 10, RANGE_FULL, s.space);
                        ASSERT_NEAR(PackedWord(r210, pitch, x, y, 20), rgb[0], 1) << what << " R210 at " << x;
                        ASSERT_NEAR(PackedWord(r210, pitch, x, y, 10), rgb[1], 1) << what << " R210 at " << x;
                        ASSERT_NEAR(PackedWord(r210, pitch, x, y, 0), rgb[2], 1) << what << " R210 at " << x;
                        const auto ycc = Model(*src, x, y, u, ENCODING_YCC, 8, RANGE_NARROW, s.space);
                        // Two pixels share the four bytes U, Y, V, Y. For x = 5 the group starts
                        // at byte 8 and the pixel's luma is byte 8 + 1 + 2 = 11; U and V come from
                        // the even pixel.
                        const uint8_t* pair = uyvy.data() + size_t(y * pitch + x / 2 * 4);
                        ASSERT_NEAR(pair[1 + 2 * (x % 2)], ycc[1], 1) << what << " UYVY Y at " << x << "," << y;
                        if (x % 2 == 0) {
                            ASSERT_NEAR(pair[0], ycc[2], 1) << what << " UYVY U at " << x << "," << y;
                            ASSERT_NEAR(pair[2], ycc[0], 1) << what << " UYVY V at " << x << "," << y;
                        }
                    }
                ++checked;
            }
    }
    // Shows that the loops really ran: 16 LUT sets, 4 sources and 2 depths make 128 rounds.
    EXPECT_EQ(checked, 16 * 4 * 2);
}

TEST(LutEngine, FalseColourTable)
{
    Engine e;
    // A 12-bit full-range grey: its code is the table index, and it decodes to code / 4095.
    const Source grey{SAMPLING_444, ENCODING_YCC, RANGE_FULL, SPACE_REC709};
    const FalseColorRec bands[] = {
        {0.5f, 0.25f, 1, 0, 0, 1},      // entries 1023..2047
        {0.7f, 0.75f, 0, 1, 0, 0},      // alpha 0: unchanged
        {0.4f, 0.45f, 0, 0, 1, 0.25f},  // over the first, a quarter blue
    };
    // An ASSERT inside a lambda leaves the lambda and not the test, so the check of HasFalseColor
    // after it still runs.
    CaptureOut([&] { ASSERT_TRUE(e.lut->AddFalseColor(bands, 3)); });
    EXPECT_TRUE(e.lut->HasFalseColor());
    // Entry 1638 traced: the grey is 1638 / 4095 = 0.4, the quarter of blue leaves 0.3 of it, so
    // red and green are 0.3 * 1023 = 307 and blue (0.25 + 0.3) * 1023 = 563. The codes at
    // 1022/1023 and 2047/2048 test both edges of the first band.
    struct Case {
        int code;
        std::array<int, 3> rgb;  // R210 full range
    } const cases[] = {
        {1022, {255, 255, 255}}, {1023, {1023, 0, 0}}, {1500, {1023, 0, 0}},   {1638, {307, 307, 563}},
        {1842, {345, 345, 601}}, {2047, {1023, 0, 0}}, {2048, {512, 512, 512}}, {2900, {724, 724, 724}},
    };
    Frame f(int(std::size(cases)), 1, grey.sampling, 12, grey.encoding, grey.range);
    for (size_t i = 0; i < std::size(cases); ++i) {
        f.Set(0, int(i), 0, cases[i].code);
        // 2048 is the neutral chroma of 12 bits, so each pixel decodes to pure grey.
        f.Set(1, int(i), 0, 2048);
        f.Set(2, int(i), 0, 2048);
    }
    std::vector<uint8_t> out(64);
    ASSERT_TRUE(e.lut->PackFrame(&f.f, VP_R210, out.data(), int(std::size(cases)), 1, 64, RANGE_FULL, SPACE_REC709,
                                 nullptr, nullptr));
    for (size_t i = 0; i < std::size(cases); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(PackedWord(out, 64, int(i), 0, 20 - 10 * k), cases[i].rgb[size_t(k)], 1)
                << "code " << cases[i].code << " component " << k;
    // Removing (null or no records) is a success; nothing is painted afterwards.
    EXPECT_TRUE(e.lut->AddFalseColor(nullptr, 0));
    EXPECT_FALSE(e.lut->HasFalseColor());
    FalseColor none;
    EXPECT_TRUE(e.lut->AddFalseColor(none));
}

TEST(LutEngine, OneDCurvesOfEveryForm)
{
    Engine e;
    const Source rgb{SAMPLING_444, ENCODING_RGB, RANGE_FULL, SPACE_REC709};
    Frame f(4, 1, rgb.sampling, 8, rgb.encoding, rgb.range);
    // These are 0, 0.2, 0.8 and 1 of full range, equal in all three planes, so any change in red
    // comes from the curve.
    const int codes[4] = {0, 51, 204, 255};
    for (int x = 0; x < 4; ++x)
        for (int p = 0; p < 3; ++p)
            f.Set(p, x, 0, codes[x]);
    // Packs the row again on every call, so it shows whatever curve is loaded at that moment. It
    // uses EXPECT because an ASSERT cannot be used in a lambda that returns a value.
    auto pack = [&](int x) {
        std::vector<uint8_t> out(16);
        EXPECT_TRUE(e.lut->PackFrame(&f.f, VP_R210, out.data(), 4, 1, 16, RANGE_FULL, SPACE_REC709, nullptr, nullptr));
        return PackedWord(out, 16, x, 0, 20);  // R
    };
    // 16-bit entries of one shared curve: inverted.
    std::vector<unsigned short> inverse(256);
    // Multiplying by 257 stretches 0..255 exactly onto 0..65535. Code 51 reads entry 204 * 257 =
    // 52428, which is 0.8 and packs as 818.
    for (int i = 0; i < 256; ++i)
        inverse[size_t(i)] = uint16_t((255 - i) * 257);
    ASSERT_TRUE(e.lut->AddCal1D(inverse.data(), 256));
    EXPECT_EQ(pack(0), 1023);
    EXPECT_NEAR(pack(1), 818, 1);
    // An 8-bit curve, entries over 0..255: squares.
    ColorLut1D squares;
    ASSERT_TRUE(squares.Alloc(256, 8));
    for (int i = 0; i < 256; ++i)
        static_cast<uint8_t*>(squares.data)[i] = uint8_t(i * i / 255);
    ASSERT_TRUE(e.lut->AddCal1D(squares));
    EXPECT_NEAR(pack(2), (204 * 204 / 255) * 1023 / 255, 2);
    // Integer curves of three: their own domain counts for nothing, it is 0..1.
    ColorLut1D3 ten;
    ASSERT_TRUE(ten.Alloc(2, 10, false));
    for (int k = 0; k < 3; ++k)
        static_cast<uint16_t*>(ten.curve[k].data)[1] = 1023;
    ten.domainMax = 4.0f;
    ASSERT_TRUE(e.lut->AddCal1D(ten));
    // Code 51 is 0.2 and the curve a straight line from 0 to 1, so 0.2 * 1023 = 205. Had the
    // domain of 0..4 been applied, the result would be near 51.
    EXPECT_NEAR(pack(1), 205, 1);
    // Removal: null and 0 succeed; the slot is empty.
    EXPECT_TRUE(e.lut->AddCal1D(static_cast<const unsigned short*>(nullptr), 0));
    EXPECT_FALSE(e.lut->HasCal1D());
    // Loaded again so that RemCal1D has something to remove; the call before had already emptied
    // the slot.
    ASSERT_TRUE(e.lut->AddCal1D(ten));
    e.lut->RemCal1D();
    EXPECT_FALSE(e.lut->HasCal1D());
    // Refused: past the cap, and empty curves.
    std::vector<unsigned short> huge(65537);
    CaptureOut([&] {
        EXPECT_FALSE(e.lut->AddCal1D(huge.data(), 65537));
        ColorLut1D empty;
        EXPECT_FALSE(e.lut->AddCal1D(empty));
        ColorLut1D3 none;
        EXPECT_FALSE(e.lut->AddCal1D(none));
        ColorLut1D3 flat;  // float curves over an empty domain have no slope
        MakeCurves(flat);
        // Turning an input into a position on the curve divides by the width of the domain, which
        // is 0 here.
        flat.domainMax = flat.domainMin;
        EXPECT_FALSE(e.lut->AddCal1D(flat));
    });
    EXPECT_FALSE(e.lut->HasCal1D());
}

TEST(LutEngine, ThreeDSlotsLogTheirUploads)
{
    Engine e;
    ColorLut3D empty;
    std::string log = CaptureOut([&] {
        EXPECT_FALSE(e.lut->AddArt3D(empty));
        EXPECT_FALSE(e.lut->AddCal3D(empty));
    });
    EXPECT_NE(log.find("MLUT: Empty ArtLUT specified"), std::string::npos) << log;
    EXPECT_NE(log.find("MLUT: Empty CalLUT specified"), std::string::npos) << log;
    log = CaptureOut([&] { EXPECT_TRUE(e.lut->AddCal3D(e.cal)); });
    char expect[128];
    // The size is 3 * 3 * 3 entries of three 4-byte floats, 324 bytes. The text is built with %p
    // because the way a pointer is printed depends on the platform.
    snprintf(expect, sizeof expect, "MLUT: MTL Alloc CalLUT dim 3 buffer 324B from %p - OK",
             static_cast<void*>(e.cal.table));
    EXPECT_NE(log.find(expect), std::string::npos) << log;
    EXPECT_TRUE(e.lut->HasCal3D());
    EXPECT_FALSE(e.lut->HasArt3D());
    e.lut->RemCal3D();
    EXPECT_FALSE(e.lut->HasAnyLut());
}

TEST(LutEngine, HasPackOnlyWhileLutsAreLoaded)
{
    Engine e;
    const VideoPack six[] = {VP_R210, VP_AB30, VP_AR30, VP_BGRA, VP_R10L, VP_UYVY};
    const VideoPack others[] = {VP_V210, VP_NV12, VP_R12L, VP_PLAN};
    for (VideoPack p : six)
        EXPECT_FALSE(e.lut->HasPack(p)) << TextVideoPack(p);  // without LUTs the processor's packers serve
    // False colour alone is enough to make the engine offer its six formats.
    e.Use({false, false, false, true});
    for (VideoPack p : six)
        EXPECT_TRUE(e.lut->HasPack(p)) << TextVideoPack(p);
    for (VideoPack p : others)
        EXPECT_FALSE(e.lut->HasPack(p)) << TextVideoPack(p);
    // What HasPack refuses, PackFrame refuses too.
    Frame f(8, 2, SAMPLING_422, 10, ENCODING_YCC, RANGE_NARROW);
    std::vector<uint8_t> out(4096);
    const std::string log = CaptureOut([&] {
        EXPECT_FALSE(e.lut->PackFrame(&f.f, VP_V210, out.data(), 8, 2, 128, RANGE_NARROW, SPACE_REC709, nullptr,
                                      nullptr));
    });
    EXPECT_NE(log.find("MLUT: No pack into V210"), std::string::npos) << log;
}

// Black of R210 full range, and of UYVY narrow range.
bool BlackRow(const std::vector<uint8_t>& out, int pitch, int y, int from, int to, VideoPack pack)
{
    for (int x = from; x < to; ++x) {
        if (pack == VP_R210) {
            // Compares the three 10-bit fields and leaves out the top two bits of the word, which
            // carry no colour.
            if (PackedWord(out, pitch, x, y, 0) || PackedWord(out, pitch, x, y, 10) || PackedWord(out, pitch, x, y, 20))
                return false;
        } else {
            // Neutral chroma is 128 and narrow black 16. The chroma bytes belong to both pixels of
            // a pair, so from should be even, or a picture pixel's chroma would be judged too. An
            // empty span counts as black.
            const uint8_t* p = out.data() + size_t(y * pitch + x / 2 * 4);
            if (p[0] != 128 || p[1 + 2 * (x % 2)] != 16 || p[2] != 128)
                return false;
        }
    }
    return true;
}

TEST(LutEngine, PackingCentresCropsAndLetterboxes)
{
    Engine e;
    const Source src{SAMPLING_420, ENCODING_YCC, RANGE_NARROW, SPACE_REC709};
    struct Case {
        // w and h are the source, W and H the output; top and rows say where the picture lies in
        // the output, cropX and cropY which source pixel lands in its corner. The 49x23 case has
        // 17 columns and 15 rows too many and drops 8 and 6 first, keeping chroma pairs and rows
        // aligned.
        int w, h, W, H;
        int top, rows, cropX, cropY;
    } const cases[] = {
        {32, 1080, 32, 2160, 540, 1080, 0, 0},  // 1080 rows into 2160: 540 black above, 540 below
        {32, 10, 32, 16, 2, 10, 0, 0},          // 2 * floor(6 / 4) above, 4 below
        {48, 20, 32, 8, 0, 8, 8, 6},            // cropped about the centre
        {49, 23, 32, 8, 0, 8, 8, 6},            // odd margins crop an even number
        {32, 16, 32, 8, 0, 8, 0, 0},            // 8 lines taller: not moved, as the CPU bands pack it
        {32, 18, 32, 8, 0, 8, 0, 4},            // 10 taller: cropped by 4
        {20, 8, 32, 8, 0, 8, 0, 0},             // narrower: the rest of each row black
    };
    for (VideoPack pack : {VP_R210, VP_UYVY})
        for (const Case& c : cases) {
            const auto f = Picture(src, 10, c.w, c.h, unsigned(c.w * c.h));
            const int pitch = c.W * 4;
            // The filler is black in neither format, so a border passes only if the engine has
            // written it.
            std::vector<uint8_t> out(size_t(pitch * c.H), 0xAB);
            const EPixelRange range = pack == VP_R210 ? RANGE_FULL : RANGE_NARROW;
            const EColorEncoding enc = pack == VP_R210 ? ENCODING_RGB : ENCODING_YCC;
            ASSERT_TRUE(e.lut->PackFrame(&f->f, pack, out.data(), c.W, c.H, pitch, range, SPACE_REC709, nullptr,
                                         nullptr));
            const std::string what = TextVideoPack(pack) + std::string(" ") + std::to_string(c.w) + "x" +
                                     std::to_string(c.h) + " into " + std::to_string(c.W) + "x" + std::to_string(c.H);
            const int cols = std::min(c.w, c.W);
            for (int y = 0; y < c.H; ++y) {
                const bool picture = y >= c.top && y < c.top + c.rows;
                if (!picture) {
                    ASSERT_TRUE(BlackRow(out, pitch, y, 0, c.W, pack)) << what << " row " << y;
                    continue;
                }
                // Checks what lies right of the picture, starting at the next even column because
                // UYVY is written in pairs. When the picture fills the width the span is empty and
                // the check passes.
                ASSERT_TRUE(BlackRow(out, pitch, y, (cols + 1) / 2 * 2, c.W, pack)) << what << " row " << y;
                for (int x = 0; x < cols; ++x) {
                    const auto m = Model(*f, x + c.cropX, y - c.top + c.cropY, {}, enc, pack == VP_R210 ? 10 : 8,
                                         range, SPACE_REC709);
                    // One component is enough to check the position: green for R210 and luma for
                    // UYVY, both element 1 of the model's result.
                    const int got = pack == VP_R210 ? PackedWord(out, pitch, x, y, 10)
                                                    : out[size_t(y * pitch + x / 2 * 4 + 1 + 2 * (x % 2))];
                    ASSERT_NEAR(got, m[1], 1) << what << " at " << x << "," << y;
                }
            }
        }
}

TEST(LutEngine, InPlaceRowsOfASlice)
{
    Engine e;
    e.Use({true, false, false, false});
    const Source src{SAMPLING_420, ENCODING_YCC, RANGE_NARROW, SPACE_REC709};
    const auto orig = Picture(src, 8, 40, 12, 5);
    auto f = Picture(src, 8, 40, 12, 5);
    ASSERT_TRUE(e.lut->InplaceSlice(&f->f, f->f, 4, 9));
    for (int y = 0; y < 12; ++y) {
        const bool inside = y >= 4 && y < 9;
        for (int x = 0; x < 40; ++x) {
            const int want = inside ? Model(*orig, x, y, {true, false, false, false}, ENCODING_YCC, 8, RANGE_NARROW,
                                            SPACE_REC709)[1]
                                    : orig->Get(0, x, y);
            // The end row is exclusive, so rows 4 to 8 change. Rows outside get no tolerance at
            // all: they must keep their exact codes.
            ASSERT_NEAR(f->Get(0, x, y), want, inside ? 1 : 0) << x << "," << y;
        }
    }
    // Refused: a 4:2:0 slice starting between chroma rows, rows outside, another sample width.
    VideoFmt wide = f->f;
    wide.bits = 10;
    const std::string log = CaptureOut([&] {
        // Rows 2 and 3 share one chroma row in 4:2:0, so a start at 3 would split it. The next
        // call ends past the 12 rows, and the last names 10 bits for an 8-bit frame.
        EXPECT_FALSE(e.lut->InplaceSlice(&f->f, f->f, 3, 8));
        EXPECT_FALSE(e.lut->InplaceSlice(&f->f, f->f, 8, 13));
        EXPECT_FALSE(e.lut->InplaceSlice(&f->f, wide, 0, 2));
    });
    EXPECT_NE(log.find("MLUT: No in-place rows 3..8 of 12"), std::string::npos) << log;
    EXPECT_TRUE(e.lut->InplaceSlice(&f->f, f->f, 6, 6));  // no rows: nothing to do
}

TEST(LutEngine, RefusesWhatItCannotReach)
{
    Engine e;
    // A LUT has to be loaded, because without one InplaceFrame has nothing to do and reports
    // success.
    e.Use({true, false, false, false});
    Frame f(16, 4, SAMPLING_444, 8, ENCODING_RGB, RANGE_FULL);
    std::vector<uint8_t> out(1024);
    EXPECT_FALSE(e.lut->InplaceFrame(nullptr, nullptr, nullptr));
    EXPECT_FALSE(e.lut->PackFrame(nullptr, VP_BGRA, out.data(), 16, 4, 64, RANGE_FULL, SPACE_REC709, nullptr, nullptr));
    EXPECT_FALSE(e.lut->PackFrame(&f.f, VP_BGRA, nullptr, 16, 4, 64, RANGE_FULL, SPACE_REC709, nullptr, nullptr));
    EXPECT_FALSE(e.lut->PackFrame(&f.f, VP_BGRA, out.data(), 16, 4, 0, RANGE_FULL, SPACE_REC709, nullptr, nullptr));
    EXPECT_FALSE(e.lut->PackFrame(&f.f, nullptr, nullptr, nullptr));
    CaptureOut([&] {  // a pitch shorter than a line
        // Sixteen pixels of 4 bytes need 64 bytes a line, so 60 is too short.
        EXPECT_FALSE(e.lut->PackFrame(&f.f, VP_BGRA, out.data(), 16, 4, 60, RANGE_FULL, SPACE_REC709, nullptr, nullptr));
    });
    VideoFrame borrowed = f.f;  // planes without a buffer of its own
    borrowed.owned = nullptr;
    EXPECT_FALSE(e.lut->InplaceFrame(&borrowed, nullptr, nullptr));
    // Planes that do not lie in the frame's buffer fail on the device, which touches nothing.
    VideoFrame stray = f.f;
    // With a pitch of 1 MiB the second row already starts far beyond this small frame's buffer.
    // The failure is logged as code 3, Metal's page fault.
    stray.pitch = 1 << 20;
    std::string log = CaptureOut([&] { EXPECT_FALSE(e.lut->InplaceFrame(&stray, nullptr, nullptr)); });
    EXPECT_NE(log.find("MLUT: CB Error code 3"), std::string::npos) << log;
    EXPECT_FALSE(e.lut->InplacePrepare(f.f, f.f));
}

// Tables are outside data: NaNs, infinities and huge values read from the files must still give
// codes inside the output's range, in every slot at once, packed and in place.
TEST(LutEngine, NonFiniteTablesStillGiveLegalCodes)
{
    testutil::TempDir dir;
    const char* const wild[] = {"-nan", "+inf", "-inf", "1e30", "-1e30", "0.5"};
    std::string cube = "LUT_3D_SIZE 2\n", curve = "LUT_1D_SIZE 4\n";
    // Eight lines for the 2 * 2 * 2 entries. The different offsets give every column each of the
    // six values, and no entry has the same value in two channels.
    for (int i = 0; i < 8; ++i)
        cube += std::string(wild[i % 6]) + " " + wild[(i + 1) % 6] + " " + wild[(i + 3) % 6] + "\n";
    for (int i = 0; i < 4; ++i)
        curve += std::string(wild[(i + 2) % 6]) + " " + wild[i % 6] + " " + wild[(i + 4) % 6] + "\n";
    testutil::WriteFile(dir.file("wild.cube"), cube);
    testutil::WriteFile(dir.file("wild1d.cube"), curve);
    testutil::WriteFile(dir.file("wild.fc"), "-nan 0.5 +inf -inf -nan -nan\n0.4 +inf 1e30 -1 0.5 +inf\n");
    ColorLut3D art;
    ColorLut1D3 curves;
    FalseColor bands;
    ASSERT_TRUE(art.LoadFromFile(dir.file("wild.cube").c_str(), false));
    ASSERT_TRUE(curves.LoadFromFile(dir.file("wild1d.cube").c_str(), false));
    ASSERT_TRUE(bands.LoadFromFile(dir.file("wild.fc").c_str(), false));
    // Makes sure the NaN survived loading; if the reader had replaced it, the rest of the test
    // would prove nothing.
    ASSERT_TRUE(std::isnan(art.table[0]));

    Engine e;
    CaptureOut([&] {
        ASSERT_TRUE(e.lut->AddArt3D(art));
        ASSERT_TRUE(e.lut->AddCal3D(art));
        ASSERT_TRUE(e.lut->AddCal1D(curves));
        ASSERT_TRUE(e.lut->AddFalseColor(bands));
    });
    const int width = 34, height = 4;
    for (const Source& s : kSources) {
        auto pic = Picture(s, 10, width, height, 5);
        // Packed: UYVY narrow range (1..254).
        std::vector<uint8_t> out(size_t(4 * width * height));
        ASSERT_TRUE(e.lut->PackFrame(&pic->f, VP_UYVY, out.data(), width, height, 4 * width, RANGE_NARROW,
                                     SPACE_REC709, nullptr, nullptr));
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < 2 * width; ++i) {
                const int v = out[size_t(y * 4 * width + i)];
                ASSERT_TRUE(v >= 1 && v <= 254) << "UYVY row " << y << " byte " << i << " = " << v;
            }
        // In place, quantised as the frame's own format.
        ASSERT_TRUE(e.lut->InplaceFrame(&pic->f, nullptr, nullptr));
        // The in-place limits at 10 bits: 4 to 255 * 4 - 1 = 1019 for narrow range, the whole
        // 0..1023 for full.
        const int lo = s.range == RANGE_NARROW ? 4 : 0, hi = s.range == RANGE_NARROW ? 1019 : 1023;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int plane = 0; plane < 3; ++plane) {
                    const int v = pic->Get(plane, x, y);
                    ASSERT_TRUE(v >= lo && v <= hi) << "plane " << plane << " (" << x << ", " << y << ") = " << v;
                }
    }
}

TEST(LutEngine, CompletionIsAsynchronousWithACallback)
{
    Engine e;
    e.Use({false, false, true, false});
    // Written by the thread that completes the frame and read by the test, hence the atomics. The
    // caller's thread is noted when the object is made.
    struct Done {
        std::atomic<int> calls{0};
        std::atomic<int> error{-1};
        std::atomic<const VideoFrame*> frame{nullptr};
        std::atomic<bool> otherThread{false};
        std::thread::id caller = std::this_thread::get_id();
    } done;
    auto callback = [](void* context, int error, const VideoFrame* frame, void* reserved) {
        Done& d = *static_cast<Done*>(context);
        d.error = error;
        d.frame = frame;
        // True only if the callback ran on another thread and its reserved argument was null.
        d.otherThread = std::this_thread::get_id() != d.caller && !reserved;
        // Counted last: once the test sees calls reach 1, error, frame and otherThread are already
        // set.
        d.calls++;
    };
    Frame f(64, 8, SAMPLING_422, 10, ENCODING_YCC, RANGE_NARROW);
    std::vector<uint8_t> out(64 * 4 * 8);
    ASSERT_TRUE(e.lut->PackFrame(&f.f, VP_R210, out.data(), 64, 8, 256, RANGE_FULL, SPACE_REC709, callback, &done));
    // done, f and out are locals that the pending work still uses, so the test has to wait here
    // before it goes on.
    ASSERT_TRUE(testutil::Eventually([&] { return done.calls == 1; }));
    EXPECT_EQ(done.error, 0);
    EXPECT_EQ(done.frame, &f.f);
    EXPECT_TRUE(done.otherThread);
    // A failed command buffer: the callback gets its code, the log says so.
    done.calls = 0;
    MTLTestFailNextCommandBuffer(MTLCommandBufferErrorTimeout);
    const std::string log = CaptureOut([&] {
        // The call itself still succeeds, since the work was handed over; the failure reaches the
        // caller through the callback alone.
        ASSERT_TRUE(e.lut->InplaceFrame(&f.f, callback, &done));
        ASSERT_TRUE(testutil::Eventually([&] { return done.calls == 1; }));
    });
    EXPECT_EQ(done.error, MTLCommandBufferErrorTimeout);
    EXPECT_NE(log.find("MLUT: CB Error code 2"), std::string::npos) << log;
    // Without a callback a failure is the answer.
    MTLTestFailNextCommandBuffer(MTLCommandBufferErrorTimeout);
    CaptureOut([&] { EXPECT_FALSE(e.lut->InplaceFrame(&f.f, nullptr, nullptr)); });
    // With no LUT there is nothing to wait for: the callback comes at once.
    e.Use({});
    done.calls = 0;
    EXPECT_TRUE(e.lut->InplaceFrame(&f.f, callback, &done));
    // Checked without waiting, because the callback must have run before InplaceFrame returned.
    EXPECT_EQ(done.calls, 1);
}

TEST(LutEngine, CreationAndAMissingKernel)
{
    std::unique_ptr<ConvertLut> lut;
    std::string log = CaptureOut([&] { lut.reset(ConvertLutCreate()); });
    ASSERT_TRUE(lut);
    EXPECT_NE(log.find("MLUT: Try to create MTL LIB"), std::string::npos) << log;
    EXPECT_NE(log.find("MLUT: MTL Init finished"), std::string::npos) << log;
    log = CaptureOut([&] { lut.reset(); });
    EXPECT_NE(log.find("MLUT: Release LUT objects"), std::string::npos) << log;

    setenv("ORVEL_METAL_DEVICE", "off", 1);
    log = CaptureOut([&] { lut.reset(ConvertLutCreate()); });
    // Put back before the checks, so that the setting cannot reach later tests in the same
    // process.
    unsetenv("ORVEL_METAL_DEVICE");
    EXPECT_FALSE(lut);
    EXPECT_NE(log.find("MLUT: MTL Device not opened"), std::string::npos) << log;

    // Without the pack kernel the engine still comes up; packing with LUTs fails, in place works.
    MTLTestHideKernel(kLutKernelPack, true);
    log = CaptureOut([&] { lut.reset(ConvertLutCreate()); });
    // The kernel is looked up during creation, so it can be shown again straight away; this engine
    // stays without it while later ones find it.
    MTLTestHideKernel(kLutKernelPack, false);
    ASSERT_TRUE(lut);
    EXPECT_NE(log.find("MLUT: Failed to retrieve kernel LUT_PACK, err=Function LUT_PACK was not found in the library"),
              std::string::npos);
    ColorLut1D3 curves;
    MakeCurves(curves);
    lut->AddCal1D(curves);
    Frame f(8, 2, SAMPLING_444, 8, ENCODING_RGB, RANGE_FULL);
    std::vector<uint8_t> out(64);
    log = CaptureOut([&] {
        EXPECT_FALSE(lut->PackFrame(&f.f, VP_BGRA, out.data(), 8, 2, 32, RANGE_FULL, SPACE_REC709, nullptr, nullptr));
    });
    EXPECT_NE(log.find("MLUT: No RGB pack for B 1D \n"), std::string::npos) << log;
    EXPECT_TRUE(lut->InplaceFrame(&f.f, nullptr, nullptr));
}

// On the worker pools the bands of a frame run at once; they must give the bytes one band gives.
class LutEnginePools : public smptest::PoolFixture {};

TEST_F(LutEnginePools, BandsOnThePoolsGiveTheSameBytes)
{
    Engine e;
    e.Use({true, true, true, true});
    const Source src{SAMPLING_420, ENCODING_YCC, RANGE_NARROW, SPACE_REC709};
    // The reference is made before Up starts the pools. The packing source is a second, equal
    // picture because this one is changed in place.
    auto serialIn = Picture(src, 10, 200, 67, 77);
    std::vector<uint8_t> serialOut(200 * 4 * 67);
    ASSERT_TRUE(e.lut->InplaceFrame(&serialIn->f, nullptr, nullptr));
    auto packSrc = Picture(src, 10, 200, 67, 77);
    ASSERT_TRUE(e.lut->PackFrame(&packSrc->f, VP_AB30, serialOut.data(), 200, 67, 800, RANGE_FULL, SPACE_REC709,
                                 nullptr, nullptr));
    Up(4, 0, false);
    // With a single worker both runs would take the same path and the comparison would prove
    // nothing.
    ASSERT_GT(SMP_GetNum(), 1u);
    auto pooledIn = Picture(src, 10, 200, 67, 77);
    std::vector<uint8_t> pooledOut(serialOut.size());
    ASSERT_TRUE(e.lut->InplaceFrame(&pooledIn->f, nullptr, nullptr));
    ASSERT_TRUE(e.lut->PackFrame(&packSrc->f, VP_AB30, pooledOut.data(), 200, 67, 800, RANGE_FULL, SPACE_REC709,
                                 nullptr, nullptr));
    // Compared exactly, without the tolerance used against the model: cutting the 67 rows into
    // bands must not change a single code.
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < 67; ++y)
            for (int x = 0; x < 200; ++x)
                ASSERT_EQ(pooledIn->Get(plane, x, y), serialIn->Get(plane, x, y)) << plane << " " << x << "," << y;
    EXPECT_EQ(serialOut, pooledOut);
}

TEST(LutEngine, LutsChangeWhileFramesArePacked)
{
    Engine e;
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        // Walks through all 16 LUT sets again and again until told to stop.
        for (int i = 0; !stop; ++i)
            e.Use({(i & 1) != 0, (i & 2) != 0, (i & 4) != 0, (i & 8) != 0});
    });
    const Source src{SAMPLING_422, ENCODING_YCC, RANGE_NARROW, SPACE_REC709};
    auto f = Picture(src, 10, 96, 16, 3);
    std::vector<uint8_t> out(96 * 4 * 16);
    for (int i = 0; i < 200; ++i) {
        // Which LUTs a frame meets is a matter of timing, so success is all that is checked.
        // EXPECT is needed here: an ASSERT would return with the thread still joinable, and
        // destroying such a std::thread ends the program.
        EXPECT_TRUE(e.lut->PackFrame(&f->f, VP_AR30, out.data(), 96, 16, 96 * 4, RANGE_FULL, SPACE_REC709, nullptr,
                                     nullptr));
        EXPECT_TRUE(e.lut->InplaceFrame(&f->f, nullptr, nullptr));
    }
    // Must come before join, as the swapper loops until it sees the flag. Joining here also ends
    // its use of e before e is destroyed.
    stop = true;
    swapper.join();
}

}  // namespace
