// The frame scaler beside ffmpeg's two scalers (zscale and swscale, Lanczos): they place samples
// centre-aligned where ours are left-aligned (output sample 2i is source sample i), so they agree
// by PSNR on a smooth picture with texture, never sample for sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "ConvertKit.h"
#include "ScaleKit.h"

using namespace scalekit;

namespace {

// Works in dB for 8-bit samples: an error of one code everywhere gives mse 1 and about 48.1 dB.
// Equal strings would divide by zero, so they return 99 instead.
double Psnr(const std::string& a, const std::string& b)
{
    // Only records a failure and carries on, so the loop below stops at the shorter string, and
    // the max keeps the division defined when a is empty.
    EXPECT_EQ(a.size(), b.size());
    double sum = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        // Plain char may be signed: without the uint8_t step a code of 200 would be read as -56.
        const double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
        sum += d * d;
    }
    const double mse = sum / double(std::max<size_t>(1, a.size()));
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Goes line by line because pitch may exceed width; the result is width * height bytes without
// padding, the layout that rawvideo gray input needs.
std::string Luma(const VideoFrame& f)
{
    std::string out;
    for (int y = 0; y < f.height; ++y)
        out.append(reinterpret_cast<const char*>(f.Y + int64_t(y) * f.pitch), size_t(f.width));
    return out;
}

TEST(ScaleFfmpeg, AgreesWithZscaleAndSwscaleByPsnr)
{
    ASSERT_TRUE(testutil::HaveTool("ffmpeg"));
    struct Case {
        int sw, sh, dw, dh;
    } cases[] = {{1920, 1080, 3840, 2160}, {1280, 720, 1920, 1080}, {2048, 1080, 1920, 1080}, {3840, 2160, 1920, 1080}};
    for (const Case& c : cases) {
        const std::string sizes = convkit::Size(c.sw, c.sh) + " to " + convkit::Size(c.dw, c.dh);
        SCOPED_TRACE(sizes);
        Picture src(Fmt(c.sw, c.sh, SAMPLING_444)), dst(Fmt(c.dw, c.dh, SAMPLING_444));
        // The three waves add up to at most 100 around 128, so v stays within 28 to 228 and
        // clipping does not enter the comparison.
        Fill(src, [](int, int x, int y) {
            const double v = 128 + 60 * std::sin(x / 40.0) * std::cos(y / 33.0) + 30 * std::sin((x - 2 * y) / 17.0) +
                             10 * std::cos((3 * x + y) / 9.0);
            return int(std::lround(std::clamp(v, 0.0, 255.0)));
        });
        CScaleFrame scaler;
        ASSERT_TRUE(scaler.SetFmt(src, dst, false));
        ScaleWhole(scaler, src, dst);
        const std::string ours = Luma(dst);
        const std::string in = "-f rawvideo -pix_fmt gray -s " + convkit::Size(c.sw, c.sh);
        const std::string zscale = convkit::Ffmpeg(Luma(src), in,
                                                   "-vf zscale=w=" + std::to_string(c.dw) + ":h=" + std::to_string(c.dh) +
                                                       ":filter=lanczos -f rawvideo -pix_fmt gray");
        const std::string swscale = convkit::Ffmpeg(Luma(src), in,
                                                    "-vf scale=" + std::to_string(c.dw) + ":" + std::to_string(c.dh) +
                                                        ":flags=lanczos -f rawvideo -pix_fmt gray");
        const double pz = Psnr(ours, zscale), ps = Psnr(ours, swscale);
        // 38 dB allows an mse of about 10.3, or an RMS error near 3.2 codes. Alignment uses up
        // part of that: when doubling, a centred output sample X lies at source position X/2 -
        // 0.25, ours at X/2.
        EXPECT_GT(pz, 38.0) << "zscale";
        EXPECT_GT(ps, 38.0) << "swscale";
        std::printf("%s: PSNR against zscale %.1f dB, swscale %.1f dB\n", sizes.c_str(), pz, ps);
    }
}

}  // namespace
