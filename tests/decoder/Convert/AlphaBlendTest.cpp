// Alpha blending of an overlay into a band, and opaque slice insertion.
#include <gtest/gtest.h>

#include <vector>

#include "Convert/AlphaBlend.h"
#include "Convert/ConvertPointers.h"
#include "Common/VideoFrame.h"
#include "decoder/Common/MediaTestUtil.h"

using mediatest::MakeFmt;

namespace {

TEST(AlphaBlend, WeightsOfOneSample)
{
    struct Case {
        uint8_t alpha;
        int byteWant, wordWant;  // overlay 200 over 40 (bytes) or 1000 (words)
    };
    const Case cases[] = {
        {255, 200, 3200},
        {0, 40, 1000},
        {128, (200 * 129 + 40 * 127) / 256, (3200 * 129 + 1000 * 127) / 256},
        {127, (200 * 127 + 40 * 129) / 256, (3200 * 127 + 1000 * 129) / 256},
    };
    for (const Case& c : cases) {
        const uint8_t over = 200;
        for (int entry = 0; entry < 6; ++entry) {
            const bool words = entry % 2 == 0;
            uint8_t b[3] = {40, 40, 40};
            uint16_t w[3] = {1000, 1000, 1000};
            void* y = words ? static_cast<void*>(w) : b;
            void* u = words ? static_cast<void*>(w + 1) : b + 1;
            void* v = words ? static_cast<void*>(w + 2) : b + 2;
            gConvert.alphaBlend[entry](y, u, v, &over, &over, &over, &c.alpha, 1);
            const int want = words ? c.wordWant : c.byteWant;
            EXPECT_EQ(words ? w[0] : b[0], want) << int(c.alpha) << " entry " << entry;
            // The 400 blenders leave chroma alone.
            EXPECT_EQ(words ? w[1] : b[1], entry >= kBlend400 ? (words ? 1000 : 40) : want);
        }
    }
}

VideoFrame Overlay(EColorSampling sampling, int width, int height, uint8_t alpha)
{
    VideoFrame f(MakeFmt(width, height, sampling, 8, true));
    EXPECT_TRUE(f.Realloc(false));
    memset(f.Y, 200, size_t(f.pitch) * height);
    memset(f.A, alpha, size_t(f.pitch) * height);
    const int chromaLines = sampling == SAMPLING_420 ? (height + 1) / 2 : height;
    memset(f.U, 90, size_t(f.pitchC) * chromaLines);
    memset(f.V, 160, size_t(f.pitchC) * chromaLines);
    return f;
}

// A band of 1000 lines from overlay line 100 of a 1080-line overlay: 980 lines are blended.
TEST(AlphaBlend, ApplyAlphaStopsAtTheOverlaysEnd)
{
    VideoFrame overlay = Overlay(SAMPLING_422, 64, 1080, 255);
    const int width = 64, height = 1000;
    std::vector<uint8_t> y(size_t(width * height), 16), u(size_t(width / 2 * height), 128), v(u.size(), 128);
    EXPECT_EQ(ApplyAlpha(y.data(), u.data(), v.data(), width, height, 100, 8, &overlay), 0);
    EXPECT_EQ(y[size_t(979 * width + 63)], 200);
    EXPECT_EQ(y[size_t(980 * width)], 16);
    EXPECT_EQ(u[size_t(979 * width / 2)], 90);
    EXPECT_EQ(v[size_t(980 * width / 2)], 128);
    overlay.Free();
}

// 4:2:0: the first line of a pair blends luma and the pair's chroma line, the second luma only.
// Words take the overlay at the 12-bit scale. An odd width's last pixel has no chroma in the band.
TEST(AlphaBlend, ApplyAlpha420Words)
{
    VideoFrame overlay = Overlay(SAMPLING_420, 9, 6, 255);
    const int width = 9, height = 5;  // odd: the last line stands alone
    std::vector<uint16_t> y(size_t(width * height), 1), u(size_t(width / 2 * 3), 2), v(u.size(), 3);
    ApplyAlpha(y.data(), u.data(), v.data(), width, height, 1, 12, &overlay);
    EXPECT_EQ(y.front(), 3200);
    EXPECT_EQ(y.back(), 3200);
    EXPECT_EQ(u, std::vector<uint16_t>(u.size(), 90 * 16));  // 3 chroma lines of 4, each written once
    EXPECT_EQ(v[0], 160 * 16);
    overlay.Free();

    // No alpha plane, or a wide overlay: nothing happens.
    VideoFrame plain(MakeFmt(9, 6, SAMPLING_420));
    ASSERT_TRUE(plain.Realloc(true));
    std::vector<uint8_t> band(9 * 6, 7);
    ApplyAlpha(band.data(), band.data(), band.data(), 9, 6, 0, 8, &plain);
    EXPECT_EQ(band, std::vector<uint8_t>(9 * 6, 7));
    plain.Free();
}

TEST(AlphaBlend, InsertSliceClipsAtTheEdges)
{
    VideoFrame frame(MakeFmt(1920, 1080, SAMPLING_420));
    ASSERT_TRUE(frame.Realloc(true));
    VideoFrame slice(MakeFmt(400, 100, SAMPLING_420));
    ASSERT_TRUE(slice.Realloc(false));
    memset(slice.Y, 235, size_t(slice.pitch) * 100);
    memset(slice.U, 50, size_t(slice.pitchC) * 50);
    memset(slice.V, 60, size_t(slice.pitchC) * 50);

    EXPECT_EQ(InsertSlice(frame, slice, VideoDim{1800, 1050}), 0);
    int luma = 0, chroma = 0;
    for (int i = 0; i < 1920 * 1080; ++i)
        luma += frame.Y[i] == 235;
    for (int i = 0; i < 960 * 540; ++i)
        chroma += frame.U[i] == 50;
    EXPECT_EQ(luma, 120 * 30);
    EXPECT_EQ(chroma, 60 * 15);

    // Outside the frame (also left of or above it): nothing.
    VideoFrame before(MakeFmt(1920, 1080, SAMPLING_420));
    ASSERT_TRUE(before.Realloc(true));
    for (VideoDim at : {VideoDim{1920, 0}, VideoDim{0, 1080}, VideoDim{-10, 0}})
        EXPECT_EQ(InsertSlice(before, slice, at), 0);
    EXPECT_EQ(before.Y[0], 16);

    // Sample size, sampling or encoding apart: -1.
    VideoFrame wide(MakeFmt(64, 64, SAMPLING_420, 12));
    ASSERT_TRUE(wide.Realloc(true));
    EXPECT_EQ(InsertSlice(wide, slice, VideoDim{0, 0}), -1);
    VideoFrame other(MakeFmt(64, 64, SAMPLING_422));
    ASSERT_TRUE(other.Realloc(true));
    EXPECT_EQ(InsertSlice(other, slice, VideoDim{0, 0}), -1);

    // A slice with an alpha plane is not inserted.
    VideoFrame withAlpha(MakeFmt(8, 8, SAMPLING_420, 8, true));
    ASSERT_TRUE(withAlpha.Realloc(false));
    memset(withAlpha.Y, 99, size_t(withAlpha.pitch) * 8);
    EXPECT_EQ(InsertSlice(before, withAlpha, VideoDim{0, 0}), 0);
    EXPECT_EQ(before.Y[0], 16);

    for (VideoFrame* f : {&frame, &slice, &before, &wide, &other, &withAlpha})
        f->Free();
}

}  // namespace
