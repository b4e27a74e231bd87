// The LUT engine against ffmpeg on the same cube files and pictures: lut3d (affine tables within one
// code whatever ffmpeg's interpolation, non-linear ones within two with its tetrahedral one, ours
// being tetrahedral), lut1d (linear), and the engine's YCbCr and range conversion against zscale.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "Convert/ConvertLut.h"
#include "LutKit.h"

using lutkit::Frame;
using mediatest::CaptureOut;
using lutkit::Rgb;

namespace {

std::unique_ptr<ConvertLut> NewEngine()
{
    std::unique_ptr<ConvertLut> lut;
    CaptureOut([&] { lut.reset(ConvertLutCreate()); });
    return lut;
}

// Destroys the engine while output is captured, also when a failed ASSERT leaves the test early.
// It has to be declared after the unique_ptr it refers to: locals die in reverse order, so this
// runs first and leaves that pointer empty.
struct Reset {
    std::unique_ptr<ConvertLut>& lut;
    ~Reset()
    {
        CaptureOut([&] { lut.reset(); });
    }
};

// A random RGB picture with the corners of the cube in its first pixels.
std::unique_ptr<Frame> RandomRgb(int bits, int width, int height, unsigned seed)
{
    // The same arguments give the same picture, which lets callers build one copy for the engine
    // to overwrite and another for ffmpeg.
    auto f = std::make_unique<Frame>(width, height, SAMPLING_444, bits, ENCODING_RGB, RANGE_FULL);
    std::mt19937 rng(seed);
    const int top = (1 << bits) - 1;
    f->Fill([&](int plane, int x, int y) {
        // Bit number plane of x chooses 0 or top, so the eight pixels cover the eight corners. For
        // x = 5, binary 101, planes 0 and 2 get top and plane 1 gets 0.
        if (y == 0 && x < 8)
            return (x >> plane) & 1 ? top : 0;
        // top + 1 is a power of two, so the remainder favours no code value.
        return int(rng() % unsigned(top + 1));
    });
    return f;
}

// The largest difference between our planes and ffmpeg's output of the same layout.
int MaxDiff(const Frame& ours, const std::string& theirs)
{
    const VideoFrame& f = ours.f;
    const int sample = f.SampleBytes();
    // A failed ffmpeg run gives an empty string. The early return keeps the loop from reading past
    // its end, and the huge difference exceeds the tolerance of the callers too.
    EXPECT_EQ(theirs.size(), size_t(3 * f.width * f.height * sample));
    if (theirs.size() != size_t(3 * f.width * f.height * sample))
        return 1 << 20;
    int worst = 0;
    size_t at = 0;
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x, at += size_t(sample)) {
                // char may be signed, so the cast keeps byte 0xFF at 255 instead of -1. Wide
                // samples are little-endian: bytes 0xFF 0x03 give 1023.
                int v = uint8_t(theirs[at]);
                if (sample == 2)
                    v |= uint8_t(theirs[at + 1]) << 8;
                worst = std::max(worst, std::abs(v - ours.Get(plane, x, y)));
            }
    return worst;
}

// Both formats store their planes as G, B, R, so plane 0 of an RGB frame is green here. Every
// depth other than 8 is treated as 10.
const char* PixFmt(int bits) { return bits == 8 ? "gbrp" : "gbrp10le"; }

// A function over RGB values 0..1 that is sampled into a cube. The affine flag selects the
// tolerance and whether trilinear is compared too, since both interpolations reproduce an affine
// function exactly between grid points.
struct Table {
    const char* name;
    std::function<Rgb(Rgb)> f;
    bool affine;
};

// All three functions stay within 0..1 for inputs in 0..1, so clipping plays no part. The swap is
// a rotation of the three channels, so applying it in the wrong direction gives a different
// picture.
const Table kTables[] = {
    {"swap", [](Rgb v) { return Rgb{v[1], v[2], v[0]}; }, true},
    {"matrix",
     [](Rgb v) {
         return Rgb{0.6 * v[0] + 0.3 * v[1] + 0.1 * v[2], 0.2 * v[0] + 0.7 * v[1] + 0.05 * v[2] + 0.05,
                    0.1 * v[0] + 0.2 * v[1] + 0.6 * v[2]};
     },
     true},
    {"look",
     [](Rgb v) {
         // The first term reaches at most 0.9 and the second 0.1, which keeps red at or below 1.
         return Rgb{std::pow(v[0], 0.6) * 0.9 + 0.1 * v[1] * v[2], 0.5 - 0.5 * std::cos(M_PI * v[1]),
                    std::sqrt(v[2] * (0.5 + 0.5 * v[0]))};
     },
     false},
};

TEST(LutFfmpeg, ThreeDTablesMatchLut3d)
{
    ASSERT_TRUE(testutil::HaveTool("ffmpeg"));
    auto lut = NewEngine();
    Reset reset{lut};
    ASSERT_TRUE(lut);
    testutil::TempDir dir;
    for (const Table& t : kTables)
        for (int n : {17, 33}) {
            const std::string path = dir.file(std::string(t.name) + std::to_string(n) + ".cube");
            testutil::WriteFile(path, lutkit::Cube3D(n, t.f, "TITLE \"" + std::string(t.name) + "\"\n"));
            ColorLut3D cube;
            ASSERT_TRUE(cube.LoadFromFile(path.c_str(), false));
            CaptureOut([&] { ASSERT_TRUE(lut->AddArt3D(cube)); });
            for (int bits : {8, 10}) {
                // The seed depends on size and depth, for example 17 + 8 = 25, and must match the
                // one used for ours below.
                const auto src = RandomRgb(bits, 96, 16, unsigned(n + bits));
                const std::string raw = src->Raw();
                auto ours = RandomRgb(bits, 96, 16, unsigned(n + bits));
                // One engine result serves both interpolation modes, because the engine is not
                // told which of them ffmpeg uses.
                ASSERT_TRUE(lut->InplaceFrame(&ours->f, nullptr, nullptr));
                for (const char* interp : {"tetrahedral", "trilinear"}) {
                    if (!t.affine && std::string(interp) != "tetrahedral")
                        continue;  // a curved table differs between interpolations by more than rounding
                    const std::string theirs = lutkit::Ffmpeg(raw, PixFmt(bits), 96, 16,
                                                              "lut3d=file=" + path + ":interp=" + interp);
                    EXPECT_LE(MaxDiff(*ours, theirs), t.affine ? 1 : 2) << t.name << " " << n << " " << interp << " "
                                                                        << bits << "-bit";
                }
            }
        }
}

TEST(LutFfmpeg, OneDCurvesMatchLut1d)
{
    ASSERT_TRUE(testutil::HaveTool("ffmpeg"));
    auto lut = NewEngine();
    Reset reset{lut};
    testutil::TempDir dir;
    // Each channel has its own curve, one of them falling, so exchanged channels cannot pass
    // unnoticed.
    const auto curves = [](double v) { return Rgb{std::pow(v, 2.2), std::sqrt(v), 1.0 - v * v}; };
    // With 16 entries, 8-bit codes meet an entry only every 255 / 15 = 17 codes and the rest are
    // interpolated. With 256 entries each 8-bit code has its own entry, as each 10-bit code has
    // with 1024.
    for (int n : {16, 256, 1024}) {
        const std::string path = dir.file("curve" + std::to_string(n) + ".cube");
        testutil::WriteFile(path, lutkit::Cube1D(n, curves));
        ColorLut1D3 three;
        ASSERT_TRUE(three.LoadFromFile(path.c_str(), true));
        ASSERT_TRUE(lut->AddCal1D(three));
        for (int bits : {8, 10}) {
            const auto src = RandomRgb(bits, 96, 16, unsigned(n * bits));
            auto ours = RandomRgb(bits, 96, 16, unsigned(n * bits));
            ASSERT_TRUE(lut->InplaceFrame(&ours->f, nullptr, nullptr));
            const std::string theirs =
                lutkit::Ffmpeg(src->Raw(), PixFmt(bits), 96, 16, "lut1d=file=" + path + ":interp=linear");
            EXPECT_LE(MaxDiff(*ours, theirs), 2) << n << " entries, " << bits << "-bit";
        }
    }
}

TEST(LutFfmpeg, ConversionMatchesZscale)
{
    ASSERT_TRUE(testutil::HaveTool("ffmpeg"));
    auto lut = NewEngine();
    Reset reset{lut};
    struct Family {
        const char* zscale;
        EColorSpace space;
    } const families[] = {{"709", SPACE_REC709}, {"470bg", SPACE_REC601}, {"2020_ncl", SPACE_REC2020}};
    const int width = 96, height = 8;
    for (const Family& fam : families) {
        // YCbCr 4:4:4 10-bit narrow into R210 full range. Codes within the legal range keep the
        // colours mostly inside the cube, where neither side clips differently.
        Frame ycc(width, height, SAMPLING_444, 10, ENCODING_YCC, RANGE_NARROW, fam.space);
        std::mt19937 rng(3);
        // Luma covers 64..940 and chroma 64..960, the 10-bit narrow ranges with both ends
        // included.
        ycc.Fill([&](int plane, int, int) { return plane ? 64 + int(rng() % 897) : 64 + int(rng() % 877); });
        // Four bytes per pixel is what R210 takes. The UYVY half below reuses this pitch although
        // it needs only two, so its rows end in unused bytes.
        const int pitch = width * 4;
        std::vector<uint8_t> r210(size_t(pitch * height));
        ASSERT_TRUE(lut->PackFrame(&ycc.f, VP_R210, r210.data(), width, height, pitch, RANGE_FULL, fam.space, nullptr,
                                   nullptr));
        // Dithering is off because its noise would add to the rounding difference being measured.
        const std::string rgb = lutkit::Ffmpeg(
            ycc.Raw(), "yuv444p10le", width, height,
            std::string("zscale=dither=none:matrixin=") + fam.zscale + ":rangein=limited:range=full", "gbrp10le");
        ASSERT_EQ(rgb.size(), size_t(3 * width * height * 2));
        int worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = r210.data() + y * pitch + 4 * x;
                // R210 is a big-endian word with red in bits 20 to 29, green in 10 to 19 and blue
                // in 0 to 9. The array below reorders them so that index k is also the plane
                // number in the gbrp output.
                const uint32_t w = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
                const int ours[3] = {int(w >> 10 & 0x3FF), int(w & 0x3FF), int(w >> 20 & 0x3FF)};  // G, B, R
                for (int k = 0; k < 3; ++k) {
                    const size_t at = 2 * size_t((k * height + y) * width + x);
                    const int theirs = uint8_t(rgb[at]) | uint8_t(rgb[at + 1]) << 8;
                    worst = std::max(worst, std::abs(ours[k] - theirs));
                }
            }
        EXPECT_LE(worst, 1) << fam.zscale << " YCbCr to R210";

        // RGB 10-bit full range into UYVY narrow: luma of every pixel, chroma of the even ones.
        auto src = RandomRgb(10, width, height, 9);
        std::vector<uint8_t> uyvy(size_t(pitch * height));
        ASSERT_TRUE(lut->PackFrame(&src->f, VP_UYVY, uyvy.data(), width, height, pitch, RANGE_NARROW, fam.space, nullptr,
                                   nullptr));
        // The 4:4:4 output has chroma at every pixel. As neighbouring pixels are random, the
        // one-code limit holds only if the engine takes chroma from the even pixel alone instead
        // of averaging the pair.
        const std::string yuv = lutkit::Ffmpeg(
            src->Raw(), "gbrp10le", width, height,
            std::string("zscale=dither=none:matrix=") + fam.zscale + ":rangein=full:range=limited", "yuv444p");
        ASSERT_EQ(yuv.size(), size_t(3 * width * height));
        worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Two pixels share four bytes in the order U, Y0, V, Y1. For x = 5 the pair starts
                // at byte 8 and the luma is its byte 3.
                const uint8_t* pair = uyvy.data() + y * pitch + x / 2 * 4;
                auto plane = [&](int k) { return int(uint8_t(yuv[size_t((k * height + y) * width + x)])); };
                worst = std::max(worst, std::abs(pair[1 + 2 * (x % 2)] - plane(0)));
                if (x % 2 == 0)
                    worst = std::max({worst, std::abs(pair[0] - plane(1)), std::abs(pair[2] - plane(2))});
            }
        EXPECT_LE(worst, 1) << fam.zscale << " RGB to UYVY";
    }
}

}  // namespace
