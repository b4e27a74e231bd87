// Rough scaling: nearest sample in both directions, every plane to the destination's own size and
// sample width, the same picture on one thread or over the pool, and one band of lines alone.
#include <gtest/gtest.h>

#include <vector>

#include "Convert/ConvertPointers.h"
#include "Convert/ScaleRough.h"
#include "ScaleKit.h"

using namespace scalekit;

namespace {

TEST(ScaleRough, DoublesLumaAndWidensSamples)
{
    Picture src(Fmt(1920, 1080, SAMPLING_422, 8)), dst(Fmt(3840, 2160, SAMPLING_420, 12));
    FillRandom(src, 1);
    ASSERT_EQ(ScaleFrameRough(src, dst, -1), 0);
    const std::vector<PlaneView> ps = Planes(src), pd = Planes(dst);
    for (int y = 0; y < 2160; y += 7)
        for (int x = 0; x < 3840; x += 3)
            ASSERT_EQ(Get(dst, pd[0], x, y), Get(src, ps[0], x / 2, y / 2) << 4) << x << " " << y;
    // 4:2:2 chroma of 960x1080 into 4:2:0 chroma of 1920x1080: twice across, line for line
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < 1080; y += 5)
            for (int x = 0; x < 1920; x += 3)
                ASSERT_EQ(Get(dst, pd[size_t(p)], x, y), Get(src, ps[size_t(p)], x / 2, y) << 4) << p << " " << x << " " << y;

    // the pool's bands give the same picture (a pool that does not run takes the tasks on this thread)
    for (int workers : {0, 3, 200}) {
        Picture banded(dst.Fmt());
        ASSERT_EQ(ScaleFrameRough(src, banded, workers), 0);
        EXPECT_EQ(Difference(banded, dst), "") << workers << " workers";
    }

    VideoFmt rgb = dst.Fmt();
    rgb.encoding = ENCODING_RGB;
    rgb.sampling = SAMPLING_444;
    Picture other(rgb);
    Paint(other, 0x77);
    EXPECT_EQ(ScaleFrameRough(src, other, 0), -3);
    EXPECT_EQ(other.Y[0], 0x77);
}

// Reductions take the sample at the centre of each destination sample; narrowing goes through the
// converter's own word-to-byte form. Lines wider than any fixed scratch line work too.
TEST(ScaleRough, CentreSamplesAndWidthChanges)
{
    struct Case {
        int sw, sh, sbits, dw, dh, dbits;
    } cases[] = {
        {8, 4, 8, 4, 2, 8}, {8, 4, 12, 4, 2, 8}, {8, 4, 8, 4, 2, 12}, {12, 6, 12, 8, 4, 12},
        {17000, 2, 8, 17500, 2, 12}, {17500, 2, 12, 17000, 2, 8}, {18000, 2, 12, 18000, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                     std::to_string(c.dh));
        Picture src(Fmt(c.sw, c.sh, SAMPLING_444, c.sbits)), dst(Fmt(c.dw, c.dh, SAMPLING_444, c.dbits));
        FillRandom(src, 9);
        ASSERT_EQ(ScaleFrameRough(src, dst, -1), 0);
        const PlaneView ps = Planes(src)[0], pd = Planes(dst)[0];
        const int64_t vstep = (int64_t(c.sh) << 16) / c.dh, hstep = (int64_t(c.sw) << 16) / c.dw;
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; x += 1 + c.dw / 500) {
                const int v = Get(src, ps, int((x * hstep + hstep / 2) >> 16), int((y * vstep + vstep / 2) >> 16));
                int want = v;
                if (c.sbits > 8 && c.dbits <= 8) {
                    const uint16_t w = uint16_t(v);
                    uint8_t b = 0;
                    CnvWide_W_8(&b, &w, 1);
                    want = b;
                } else if (c.sbits <= 8 && c.dbits > 8) {
                    want = v << 4;
                }
                ASSERT_EQ(Get(dst, pd, x, y), want) << x << " " << y;
            }
    }
}

// A band of destination lines alone equals those lines of the whole resize; views go one by one.
TEST(ScaleRough, SlicesAndMedia)
{
    Picture src(Fmt(1280, 720, SAMPLING_420)), whole(Fmt(1920, 1080, SAMPLING_420));
    FillRandom(src, 4);
    ASSERT_EQ(ScaleFrameRough(src, whole, -1), 0);
    Picture banded(whole.Fmt());
    for (int top = 0; top < 1080; top += 200)
        ASSERT_EQ(ScaleFrameRoughSlice(src, banded, VideoDim{1280, std::min(200, 1080 - top)}, VideoDim{0, top}), 0);
    EXPECT_EQ(Difference(banded, whole), "");
    EXPECT_EQ(ScaleFrameRoughSlice(src, banded, VideoDim{1000, 200}, VideoDim{0, 0}), -3);

    VideoMedia a, b;
    ASSERT_TRUE(a.MediaAlloc(Fmt(64, 32), VP_PLAN, true));
    VideoFmt two = Fmt(128, 64);
    two.viewsMinus1 = 1;
    ASSERT_TRUE(b.MediaAlloc(two, VP_PLAN, true));
    FillRandom(a.view[0], 8);
    EXPECT_EQ(ScaleMediaRough(a, b, -1), 0);
    EXPECT_EQ(Get(b.view[0], Planes(b.view[0])[0], 5, 7), Get(a.view[0], Planes(a.view[0])[0], 2, 3));
    b.view[0].encoding = ENCODING_RGB;
    EXPECT_EQ(ScaleMediaRough(a, b, -1), -3);
    a.MediaFree();
    b.MediaFree();
}

}  // namespace
