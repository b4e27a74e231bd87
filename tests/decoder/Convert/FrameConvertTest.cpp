// Whole-frame conversions: YCbCr and RGB through the coefficient tables (which row, which lines,
// which chroma, the pool's bands), a slice into its place, and gamma 2.4 RGB to PQ against the
// published ST 2084 curve.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Convert/ConvertPointers.h"
#include "Convert/FrameConvert.h"
#include "ScaleKit.h"

using namespace scalekit;

namespace {

// Holds a frame the converters allocated. The destructor body runs before the member is destroyed,
// so Free() comes before the delete; a refused conversion leaves a null pointer, which is skipped.
struct Owned {
    std::unique_ptr<VideoFrame> f;
    explicit Owned(VideoFrame* p) : f(p) {}
    ~Owned()
    {
        if (f)
            f->Free();
    }
};

// Starts from the kit's Fmt and overrides encoding and range only, so the colour space stays Fmt's
// unless a case sets it.
VideoFmt Rgb(int w, int h, int bits, EPixelRange range = RANGE_FULL)
{
    VideoFmt f = Fmt(w, h, SAMPLING_444, bits);
    f.encoding = ENCODING_RGB;
    f.range = range;
    return f;
}

TEST(FrameConvert, RefusalsAndTargetFormat)
{
    Picture yuv420(Fmt(64, 33, SAMPLING_420));
    FillRandom(yuv420, 1);
    Owned rgb(FrameConvertEncoding(yuv420, nullptr, -1));
    ASSERT_TRUE(rgb.f);
    EXPECT_EQ(rgb.f->encoding, ENCODING_RGB);
    EXPECT_EQ(rgb.f->sampling, SAMPLING_444);
    EXPECT_EQ(rgb.f->width, 64);
    EXPECT_EQ(rgb.f->height, 32);  // made even
    EXPECT_EQ(rgb.f->bits, 8);

    VideoFmt rgb422 = Rgb(64, 32, 8);
    rgb422.sampling = SAMPLING_422;
    // Each picture breaks one rule: RGB that is not 4:4:4, a height of 1, which rounding down to
    // even would leave at 0, and 14-bit samples.
    Picture bad(rgb422), one(Fmt(64, 1, SAMPLING_444)), deep(Fmt(64, 32, SAMPLING_444, 14));
    EXPECT_EQ(FrameConvertEncoding(bad, nullptr, -1), nullptr);
    EXPECT_EQ(FrameConvertEncoding(one, nullptr, -1), nullptr);
    EXPECT_EQ(FrameConvertEncoding(deep, nullptr, -1), nullptr);

    // a given destination keeps its size and width class; RGB is made 4:4:4, deep widths the source's
    Picture into(Fmt(32, 17, SAMPLING_422, 16));
    // The return value is the destination itself, so it must not go into an Owned, which would
    // delete a stack object.
    ASSERT_EQ(FrameConvertEncoding(yuv420, &into, -1), &into);
    EXPECT_EQ(into.encoding, ENCODING_RGB);
    EXPECT_EQ(into.sampling, SAMPLING_444);
    // The destination asked for 16 bits; the 8-bit source decides.
    EXPECT_EQ(into.bits, 8);
    EXPECT_EQ(into.height, 16);
}

// Each line through the table converter of its widths and sampling at the expected row, run by hand.
TEST(FrameConvert, RowsAndLinesByHand)
{
    // row is the last argument of the table converters. The expected values step by four per
    // colour space: narrow YCbCr to full RGB is 2 for Rec.709 and 10 for Rec.2020, full RGB to
    // narrow YCbCr is 1 for Rec.709 and 5 for Rec.601.
    struct Case {
        const char* what;
        VideoFmt src;
        VideoFmt dst;
        unsigned row;
    } cases[] = {
        {"Rec.709 narrow 4:2:2 to full RGB is row 2", Fmt(48, 6, SAMPLING_422), Rgb(48, 6, 8), 2},
        {"Rec.2020 narrow 12-bit 4:2:0 to narrow 8-bit RGB is row 11",
         [] { VideoFmt f = Fmt(48, 6, SAMPLING_420, 12); f.space = SPACE_REC2020; return f; }(),
         [] { VideoFmt f = Rgb(48, 6, 8, RANGE_NARROW); f.space = SPACE_REC2020; return f; }(), 11},
        {"full RGB to narrow Rec.601 4:2:0 is row 5",
         [] { VideoFmt f = Rgb(48, 6, 8); f.space = SPACE_REC601; return f; }(),
         [] { VideoFmt f = Fmt(48, 6, SAMPLING_420); f.space = SPACE_REC601; return f; }(), 5},
        {"12-bit RGB to 8-bit 4:2:2", Rgb(48, 6, 12), Fmt(48, 6, SAMPLING_422, 8), 1},
        {"DCI P3 converts by the Rec.2020 rows, as its colour matrix does",
         [] { VideoFmt f = Fmt(48, 6, SAMPLING_444); f.space = SPACE_P3D65; return f; }(),
         [] { VideoFmt f = Rgb(48, 6, 8); f.space = SPACE_P3D65; return f; }(), 10},
        {"Rec.2100 too", [] { VideoFmt f = Fmt(48, 6, SAMPLING_422, 12); f.space = SPACE_REC2100; return f; }(),
         [] { VideoFmt f = Rgb(48, 6, 12); f.space = SPACE_REC2100; return f; }(), 10},
        {"10-bit samples are words like 12-bit ones", Fmt(48, 6, SAMPLING_422, 10), Rgb(48, 6, 10), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture src(c.src);
        FillRandom(src, 3);
        Picture dst(c.dst);
        ASSERT_EQ(FrameConvertEncoding(src, &dst, -1), &dst);
        Picture want(c.dst);
        const bool toYcc = c.src.encoding == ENCODING_RGB;
        // Only the storage width counts here, so a 10-bit picture picks the same converters as a
        // 12-bit one.
        const int in = src.IsWide() ? 12 : 8, out = want.IsWide() ? 12 : 8;
        // Every case is 48 by 6; the literal 6 and 48 in this loop must change with the formats
        // above.
        for (int l = 0; l < 6; ++l) {
            const uint8_t* y = src.Y + l * src.pitch;
            uint8_t* oy = want.Y + l * want.pitch;
            if (toYcc) {
                const int cl = want.sampling == SAMPLING_420 ? l / 2 : l;
                // RGB travels as G, B, R in the Y, U and V planes, so y is green here.
                const uint8_t *b = src.U + l * src.pitchC, *r = src.V + l * src.pitchC;
                uint8_t *cb = want.U + cl * want.pitchC, *cr = want.V + cl * want.pitchC;
                // Slot within a group of four: 12 to 12 is 0, 12 to 8 is 1, 8 to 8 is 2, 8 to 12
                // is 3. The last two are the other way round in tabYuvGbr below.
                const int m = in == 12 ? (out == 12 ? 0 : 1) : (out == 12 ? 3 : 2);
                if (want.sampling == SAMPLING_420 && l % 2)
                    gConvert.tabGbrYuv[8 + m](y, b, r, 48, oy, nullptr, nullptr, c.row);
                else
                    gConvert.tabGbrYuv[4 + m](y, b, r, 48, oy, cb, cr, c.row);
            } else {
                const int cl = src.sampling == SAMPLING_420 ? l / 2 : l;
                const int m = in == 12 ? (out == 12 ? 0 : 1) : (out == 12 ? 2 : 3);
                gConvert.tabYuvGbr[(src.sampling == SAMPLING_444 ? 0 : 4) + m](y, src.U + cl * src.pitchC, src.V + cl * src.pitchC, 48, oy,
                                          want.U + l * want.pitchC, want.V + l * want.pitchC, c.row);
            }
        }
        EXPECT_EQ(Difference(dst, want), "");
    }
}

// Bands over the pool equal one pass; alpha comes along; RGB there and back stays within two codes.
TEST(FrameConvert, BandsAlphaAndRoundTrip)
{
    Picture src(Rgb(720, 300, 12), true);
    // Colours run from 200 to 3799, clear of both ends of the 12-bit range, while alpha wraps
    // through all of it.
    Fill(src, [](int p, int x, int y) { return p == 3 ? (x * 7 + y) % 4096 : 200 + (x * 5 + y * 3 + p * 900) % 3600; });
    Owned one(FrameConvertEncoding(src, nullptr, -1));
    Owned pooled(FrameConvertEncoding(src, nullptr, 4));
    ASSERT_TRUE(one.f && pooled.f);
    EXPECT_EQ(Difference(*one.f, *pooled.f), "");
    ASSERT_TRUE(one.f->A);
    // Alpha keeps its source code, 707 at this point, with no range scaling.
    EXPECT_EQ(Get(*one.f, Planes(*one.f)[3], 100, 7), (100 * 7 + 7) % 4096);

    // more workers than tasks kept: a tall picture still converts every line
    Picture tall(Fmt(16, 4320, SAMPLING_420));
    FillRandom(tall, 12);
    // 4320 lines over 200 workers is 21.6 each, so a remainder dropped by the split would show as
    // a difference.
    Owned tallOne(FrameConvertEncoding(tall, nullptr, -1)), tallMany(FrameConvertEncoding(tall, nullptr, 200));
    ASSERT_TRUE(tallOne.f && tallMany.f);
    EXPECT_EQ(Difference(*tallOne.f, *tallMany.f), "");

    Owned back(FrameConvertEncoding(*one.f, nullptr, -1));
    ASSERT_TRUE(back.f);
    int worst = 0;
    // Only the three colour planes are compared, on every third column and line.
    const std::vector<PlaneView> a = Planes(src), b = Planes(*back.f);
    for (size_t p = 0; p < 3; ++p)
        for (int y = 0; y < 300; y += 3)
            for (int x = 0; x < 720; x += 3)
                worst = std::max(worst, std::abs(Get(src, a[p], x, y) - Get(*back.f, b[p], x, y)));
    EXPECT_LE(worst, 2);
}

TEST(FrameConvert, SliceIntoPlace)
{
    // a slice keeps its range (narrow in, narrow out)
    Picture whole(Fmt(96, 40, SAMPLING_422)), rgb(Rgb(96, 40, 8, RANGE_NARROW));
    FillRandom(whole, 6);
    ASSERT_EQ(FrameConvertEncoding(whole, &rgb, -1), &rgb);
    // Declared full range, yet compared with the narrow picture: the slice's range decides, not
    // the destination's.
    Picture sliced(Rgb(96, 40, 8));
    Paint(sliced, 0);
    // Tops 0, 16 and 32 give slices of 16, 16 and 8 lines, so the short last one is covered too.
    for (int top = 0; top < 40; top += 16) {
        const OwnSlice s(whole, top, std::min(16, 40 - top));
        EXPECT_EQ(SliceConvertEncoding(s.slice, VideoDim{0, top}, sliced), std::min(16, 40 - top));
    }
    EXPECT_EQ(Difference(sliced, rgb), "");
    // clipped at the bottom; nothing for the same encoding or a deep destination
    const OwnSlice tail(whole, 24, 16);
    EXPECT_EQ(SliceConvertEncoding(tail.slice, VideoDim{0, 30}, sliced), 10);
    EXPECT_EQ(SliceConvertEncoding(tail.slice, VideoDim{0, 0}, whole), 0);
    Picture deep(Rgb(96, 40, 14));
    EXPECT_EQ(SliceConvertEncoding(tail.slice, VideoDim{0, 0}, deep), 0);
}

// PQ of gamma 2.4 light, 100 cd/m2 at full code: ST 2084 with its published constants.
TEST(FrameConvert, PqAgainstSt2084)
{
    // Takes absolute luminance and returns the PQ signal from 0 to 1, with 1 at 10000 cd/m2.
    auto pq = [](double nits) {
        const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                     c3 = 2392.0 / 4096 * 32;
        const double y = std::pow(nits / 10000, m1);
        return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
    };
    for (int bits : {8, 12}) {
        SCOPED_TRACE(bits);
        const int max = (1 << bits) - 1;
        Picture src(Rgb(256, 4, bits));
        // At 12 bits the codes climb to 4094 without wrapping; at 8 bits they wrap every 16
        // columns. Adding p makes the planes differ, so a swap would show.
        Fill(src, [&](int p, int x, int y) { return (x * 16 + y * 4 + p) % (max + 1); });
        Owned out(FrameConvertPQ(src, nullptr));
        ASSERT_TRUE(out.f);
        EXPECT_EQ(out.f->bits, 12);
        EXPECT_EQ(out.f->eotf, OTF_PQ);
        const std::vector<PlaneView> a = Planes(src), b = Planes(*out.f);
        for (size_t p = 0; p < 3; ++p)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 256; ++x) {
                    // Full code, 255 or 4095, is 100 cd/m2, which PQ puts near 0.508, about code
                    // 2081 of 4095.
                    const double light = 100 * std::pow(double(Get(src, a[p], x, y)) / max, 2.4);
                    EXPECT_NEAR(Get(*out.f, b[p], x, y), pq(light) * 4095, 1.0) << p << " " << x << " " << y;
                }
    }
    // Only 8-bit and 12-bit RGB is accepted: the first picture fails on depth, the second on
    // encoding.
    Picture ten(Rgb(16, 4, 10)), yuv(Fmt(16, 4, SAMPLING_444, 8));
    EXPECT_EQ(FrameConvertPQ(ten, nullptr), nullptr);
    EXPECT_EQ(FrameConvertPQ(yuv, nullptr), nullptr);
}

}  // namespace
