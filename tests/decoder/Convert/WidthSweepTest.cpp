// Every converter of the table at every width from 1 to 130, on lines of exactly the samples the
// width needs (4:2:2 chroma (width + 1) / 2): under ASan any read or write past a line fails here.
// The packers have their own sweep (PackersTest).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Convert/ColorConvert.h"
#include "Common/ColorMath.h"
#include "Convert/ConvertPointers.h"
#include "Convert/TableConvert.h"

namespace {

struct Line {
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> words;
    Line(bool wide, int n, std::mt19937& rng)
    {
        if (wide) {
            words.resize(static_cast<size_t>(n));
            for (auto& w : words)
                w = uint16_t(rng() & 0xFFF);
        } else {
            bytes.resize(static_cast<size_t>(n));
            for (auto& b : bytes)
                b = uint8_t(rng());
        }
    }
    void* data() { return words.empty() ? static_cast<void*>(bytes.data()) : words.data(); }
};

struct Set {
    Line a, b, c;
    Set(bool wide, int luma, int chroma, std::mt19937& rng)
        : a(wide, luma, rng), b(wide, chroma, rng), c(wide, chroma, rng)
    {
    }
};

TEST(WidthSweep, ColourAndTableConverters)
{
    std::mt19937 rng(130);
    ColorEncodingMatrix toRgb[2][2], toYcc[2][2];  // [input wide][output wide]
    for (int i = 0; i < 2; ++i)
        for (int o = 0; o < 2; ++o) {
            ASSERT_TRUE(toRgb[i][o].MatrixYuvToRgb(i ? 12 : 8, i ? 12 : 8, RANGE_NARROW, SPACE_REC709, o ? 12 : 8,
                                                   o ? 12 : 8, RANGE_FULL, false));
            ASSERT_TRUE(toYcc[i][o].MatrixRgbToYuv(i ? 12 : 8, i ? 12 : 8, RANGE_FULL, o ? 12 : 8, o ? 12 : 8,
                                                   RANGE_NARROW, SPACE_REC709, false));
        }
    ColorComponentRange ranges[2];
    ranges[0].SetYRGB(12, RANGE_NARROW, 12, true);
    ranges[1].SetYRGB(8, RANGE_FULL, 8, true);
    ColorLut1D curve8, curve16;
    curve8.Alloc(200, 8);
    curve16.Alloc(3000, 12);
    ColorLut1D3 curves8, curves16;
    curves8.Alloc(256, 8, true);
    curves16.Alloc(65536, 16, false);

    for (int n = 1; n <= 130; ++n) {
        const int half = (n + 1) / 2;
        for (int member = 0; member < 4; ++member) {
            const bool inW = member < 2, outW = member % 2 == 0;  // WW, WB, BW, BB
            for (int group = 0; group < 4; ++group) {
                const bool fromYcc = group < 2, halved = group % 2 == 1;
                const ColorEncodingMatrix& m = fromYcc ? toRgb[inW][outW] : toYcc[inW][outW];
                const ColorCnvFunc f = gConvert.matrix[4 * group + member];
                uint8_t block[64];
                ASSERT_NE(f(nullptr, nullptr, nullptr, 64, block, nullptr, nullptr, &m), nullptr);
                Set in(inW, n, fromYcc && halved ? half : n, rng);
                Set out(outW, n, !fromYcc && halved ? half : n, rng);
                f(in.a.data(), in.b.data(), in.c.data(), n, out.a.data(), out.b.data(), out.c.data(), block);
            }
            uint8_t block[16];
            ASSERT_NE(gConvert.range[member](nullptr, 16, block, ranges), nullptr);
            Line in(inW, n, rng), out(outW, n, rng);
            gConvert.range[member](in.data(), n, out.data(), block);
        }
        for (int member = 0; member < 4; ++member) {  // (8, 8), (8, W), (W, 8), (W, W)
            const bool inW = member >= 2, outW = member % 2 == 1;
            Set in(inW, n, n, rng), out(outW, n, n, rng);
            gConvert.lut1D1[member](in.a.data(), n, out.a.data(), outW ? &curve16 : &curve8);
            gConvert.lut1D3[member](in.a.data(), in.b.data(), in.c.data(), n, out.a.data(), out.b.data(), out.c.data(),
                                    outW ? &curves16 : &curves8);
        }
        for (int i = 0; i < 12; ++i) {  // 12/12, 12/8, 8/8, 8/12 in each group of four
            const bool inW = i % 4 < 2, outW = i % 4 == 0 || i % 4 == 3;
            const bool halved = i / 4 == 1;
            Set in(inW, n, n, rng), out(outW, n, halved ? half : n, rng);
            gConvert.tabGbrYuv[i](in.a.data(), in.b.data(), in.c.data(), n, out.a.data(), out.b.data(), out.c.data(),
                                  unsigned(i % 13));
        }
        for (int i = 0; i < 8; ++i) {  // 12/12, 12/8, 8/12, 8/8
            const bool inW = i % 4 < 2, outW = i % 2 == 0;
            const bool halved = i >= 4;
            Set in(inW, n, halved ? half : n, rng), out(outW, n, n, rng);
            gConvert.tabYuvGbr[i](in.a.data(), in.b.data(), in.c.data(), n, out.a.data(), out.b.data(), out.c.data(),
                                  unsigned(i));
        }
        for (int i = 0; i < 6; ++i) {
            Set target(i % 2 == 0, n, i < 2 ? n : half, rng);
            Set over(false, n, i < 2 ? n : half, rng);
            Line alpha(false, n, rng);
            gConvert.alphaBlend[i](target.a.data(), target.b.data(), target.c.data(), over.a.bytes.data(),
                                   over.b.bytes.data(), over.c.bytes.data(), alpha.bytes.data(), n);
        }
    }
}

TEST(WidthSweep, PlainLines)
{
    std::mt19937 rng(131);
    for (int n = 1; n <= 130; ++n) {
        Line b(false, n, rng), w(true, n, rng), w2(true, n, rng), b2(false, n, rng);
        CnvWide_8_16(w.words.data(), b.bytes.data(), n);
        CnvWide_8_W(w.words.data(), b.bytes.data(), n);
        CnvWide_W_8(b2.bytes.data(), w.words.data(), n);
        CnvWide_W_16(w2.words.data(), w.words.data(), n);
        SetWords(w.words.data(), 5, n);
        CpyWords(w2.words.data(), w.words.data(), n);
        CpyBytesUC(b2.bytes.data(), b.bytes.data(), n);
        UYVY_YUY2(b.bytes.data(), b2.bytes.data(), n);

        // Two UYVY lines of whole groups to 4:2:0.
        const int half = (n + 1) / 2;
        Line uyvy(false, 4 * half * 2, rng), y(false, 2 * n, rng), cb(false, half, rng), cr(false, half, rng);
        UYVY_YUV420_2L(uyvy.bytes.data(), n, 4 * half, y.bytes.data(), cb.bytes.data(), cr.bytes.data());

        // Quasi 4:2:0 and back on n x 4 pictures.
        Line quasiY(false, n * 4, rng), quasiC(false, n / 2 * 2, rng), quasiR(false, n / 2 * 2, rng);
        Line src(false, 4 * half * 4, rng), yuy2(false, 4 * half * 4, rng);
        UYVY_YUV420_Quasi(src.bytes.data(), n, 4, 4 * half, quasiY.bytes.data(), quasiC.bytes.data(),
                          quasiR.bytes.data(), n, 4);
        YUV420_YUY2_Quasi(quasiY.bytes.data(), quasiC.bytes.data(), quasiR.bytes.data(), n, 0, yuy2.bytes.data(), n,
                          4, 4 * half);

        // BMP rows of n pixels, 3 lines.
        Line bmp(false, 3 * 3 * n, rng), g(false, 3 * n, rng), bb(false, 3 * n, rng), r(false, 3 * n, rng);
        BMP24_GBR444(bmp.bytes.data(), n, 3, 3 * n, g.bytes.data(), bb.bytes.data(), r.bytes.data(), n, 3);
    }
}

}  // namespace
