// The colour converters against zscale (zimg through ffmpeg, no dithering, 4:4:4) for the three
// coefficient families and both code ranges. zscale rounds; the portable matrix forms truncate (up
// to one code below). Full-range chroma here spans 2^b - 2 codes where zimg takes 2^b - 1: at the
// extremes that moves an RGB result by up to 0.93 of an input code, scaled to the output's depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "Convert/ColorConvert.h"
#include "Common/ColorMath.h"
#include "ConvertKit.h"
#include "Convert/TableConvert.h"

using convkit::Plane;

namespace {

struct Family {
    const char* zscale;
    EColorSpace space;
};
const Family kFamilies[] = {{"709", SPACE_REC709}, {"470bg", SPACE_REC601}, {"2020_ncl", SPACE_REC2020}};

const char* Fmt(bool rgb, int bits)
{
    if (bits == 8)
        return rgb ? "gbrp" : "yuv444p";
    return rgb ? "gbrp12le" : "yuv444p12le";
}

// One picture of n pixels through zscale; planes in and out in the order G, B, R or Y, Cb, Cr.
std::vector<Plane> Zscale(const std::vector<Plane>& in, int inBits, bool fromRgb, int outBits, const Family& f,
                          bool yccNarrow)
{
    const int n = in[0].size();
    std::string raw;
    for (const Plane& p : in)
        convkit::AppendLe(raw, p, inBits);
    const std::string range = yccNarrow ? "limited" : "full";
    const std::string filter = std::string("zscale=dither=none:matrixin=") + f.zscale + ":matrix=" + f.zscale +
                               ":rangein=" + (fromRgb ? "full" : range) + ":range=" + (fromRgb ? range : "full") +
                               ":transferin=709:transfer=709:primariesin=709:primaries=709,format=" +
                               Fmt(!fromRgb, outBits);
    const std::string out = convkit::Ffmpeg(raw, std::string("-f rawvideo -pix_fmt ") + Fmt(fromRgb, inBits) + " -s " +
                                                     convkit::Size(n, 1),
                                            "-vf " + filter + " -f rawvideo");
    std::vector<Plane> planes(3);
    const int sb = outBits > 8 ? 2 : 1;
    if (out.size() != size_t(3 * n * sb)) {
        ADD_FAILURE() << "zscale gave " << out.size() << " bytes";
        return planes;
    }
    for (int k = 0; k < 3; ++k) {
        planes[size_t(k)].words = outBits > 8;
        for (int i = 0; i < n; ++i) {
            const size_t at = size_t((k * n + i) * sb);
            if (sb == 2)
                planes[size_t(k)].w.push_back(uint16_t(uint8_t(out[at]) | uint8_t(out[at + 1]) << 8));
            else
                planes[size_t(k)].b.push_back(uint8_t(out[at]));
        }
    }
    return planes;
}

int MaxDiff(const std::vector<Plane>& a, const std::vector<Plane>& b)
{
    int worst = 0;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < a[size_t(k)].size(); ++i)
            worst = std::max(worst, std::abs(a[size_t(k)].at(i) - b[size_t(k)].at(i)));
    return worst;
}

// Every code combination of interest: random pixels plus the extremes of each plane.
std::vector<Plane> Picture(bool words, int n, std::mt19937& rng)
{
    std::vector<Plane> p;
    for (int k = 0; k < 3; ++k) {
        p.emplace_back(words, n, rng);
        const int top = words ? 4095 : 255;
        for (int i = 0; i < 8; ++i) {
            const int v = (i >> k) & 1 ? top : 0;
            if (words)
                p.back().w[size_t(i)] = uint16_t(v);
            else
                p.back().b[size_t(i)] = uint8_t(v);
        }
    }
    return p;
}

std::vector<Plane> Empty(bool words, int n)
{
    std::vector<Plane> p(3);
    for (Plane& x : p) {
        x.words = words;
        words ? x.w.resize(size_t(n)) : x.b.resize(size_t(n));
    }
    return p;
}

// What the full-range chroma convention may add, in output codes: the largest chroma factor (B from
// Cb, 2 (1 - Kb) < 1.882) times the largest chroma offset times the difference of the two spans.
int ChromaSpanSlack(int inBits, int outBits)
{
    const double half = (1 << (inBits - 1)) - 1, ours = (1 << inBits) - 2, zimg = (1 << inBits) - 1;
    return int(std::ceil(1.882 * half * (1 / ours - 1 / zimg) * ((1 << outBits) - 1)));
}

void* Data(Plane& p) { return p.words ? static_cast<void*>(p.w.data()) : p.b.data(); }

// Builds the block through the entry's own protocol and converts the line.
void MatrixConvert(ColorCnvFunc entry, const ColorEncodingMatrix& m, const std::vector<Plane>& in,
                   std::vector<Plane>& out)
{
    int32_t size = 0;
    entry(nullptr, nullptr, nullptr, 4, &size, nullptr, nullptr, nullptr);
    std::vector<uint8_t> block(static_cast<size_t>(size));
    ASSERT_NE(entry(nullptr, nullptr, nullptr, size, block.data(), nullptr, nullptr, &m), nullptr);
    entry(in[0].data(), in[1].data(), in[2].data(), in[0].size(), Data(out[0]), Data(out[1]), Data(out[2]),
          block.data());
}

TEST(ColorZscale, MatrixConvertersBothWays)
{
    ASSERT_TRUE(testutil::HaveTool("ffmpeg"));
    std::mt19937 rng(709);
    const int n = 4096;
    for (const Family& f : kFamilies) {
        for (bool narrow : {true, false}) {
            for (auto [inBits, outBits] : {std::pair{8, 8}, {12, 12}, {8, 12}, {12, 8}}) {
                SCOPED_TRACE(std::string(f.zscale) + (narrow ? " limited " : " full ") + std::to_string(inBits) + " to " +
                             std::to_string(outBits));
                const int tolerance = 1 + (narrow ? 0 : ChromaSpanSlack(inBits, outBits));
                const auto ycc = Picture(inBits > 8, n, rng);
                ColorEncodingMatrix toRgb;
                ASSERT_TRUE(toRgb.MatrixYuvToRgb(inBits, inBits, narrow ? RANGE_NARROW : RANGE_FULL, f.space, outBits,
                                                 outBits, RANGE_FULL, false));
                auto rgb = Empty(outBits > 8, n);
                MatrixConvert(SelectYuv444GBR(inBits, outBits), toRgb, ycc, rgb);
                EXPECT_LE(MaxDiff(rgb, Zscale(ycc, inBits, false, outBits, f, narrow)), tolerance) << "YCbCr to RGB";

                const auto gbr = Picture(inBits > 8, n, rng);
                ColorEncodingMatrix toYcc;
                ASSERT_TRUE(toYcc.MatrixRgbToYuv(inBits, inBits, RANGE_FULL, outBits, outBits,
                                                 narrow ? RANGE_NARROW : RANGE_FULL, f.space, false));
                auto yuv = Empty(outBits > 8, n);
                MatrixConvert(SelectGbrYuv444(inBits, outBits), toYcc, gbr, yuv);
                EXPECT_LE(MaxDiff(yuv, Zscale(gbr, inBits, true, outBits, f, narrow)), tolerance) << "RGB to YCbCr";
            }
        }
    }
}

// The built-in tables round, so they stay within a code of zscale (two with full-range chroma). Their
// narrow rows are 8-bit spans, which 12-bit samples share except in the Rec.2020 group, whose narrow
// rows come from 12-bit spans: 12-bit narrow is compared for that group only.
TEST(ColorZscale, TableConvertersBothWays)
{
    ASSERT_TRUE(testutil::HaveTool("ffmpeg"));
    std::mt19937 rng(2020);
    const int n = 4096;
    for (const Family& f : kFamilies) {
        for (bool narrow : {true, false}) {
            for (int bits : {8, 12}) {
                if (bits == 12 && narrow && f.space != SPACE_REC2020)
                    continue;
                SCOPED_TRACE(std::string(f.zscale) + (narrow ? " limited " : " full ") + std::to_string(bits));
                const bool words = bits > 8;
                const int member = words ? 0 : 3;  // 12 to 12 or 8 to 8 (YCbCr to RGB order: WW ... BB)
                const int tolerance = narrow ? 1 : 2;
                const auto ycc = Picture(words, n, rng);
                auto rgb = Empty(words, n);
                gConvert.tabYuvGbr[kTabYuv444Gbr + member](ycc[0].data(), ycc[1].data(), ycc[2].data(), n, Data(rgb[0]),
                                                           Data(rgb[1]), Data(rgb[2]), TabRow(f.space, narrow, false));
                EXPECT_LE(MaxDiff(rgb, Zscale(ycc, bits, false, bits, f, narrow)), tolerance) << "YCbCr to RGB";

                const auto gbr = Picture(words, n, rng);
                auto yuv = Empty(words, n);
                gConvert.tabGbrYuv[kTabGbrYuv444 + (words ? 0 : 2)](gbr[0].data(), gbr[1].data(), gbr[2].data(), n,
                                                                    Data(yuv[0]), Data(yuv[1]), Data(yuv[2]),
                                                                    TabRow(f.space, false, narrow));
                EXPECT_LE(MaxDiff(yuv, Zscale(gbr, bits, true, bits, f, narrow)), tolerance) << "RGB to YCbCr";
            }
        }
    }
}

}  // namespace
