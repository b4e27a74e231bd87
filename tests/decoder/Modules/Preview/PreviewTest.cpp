// Preview images as the control port fetches them: sizes (checked by ImageMagick's identify where
// it is installed), the blue screen, byte-equal refetches, the pixels of known pictures, narrow
// YCbCr that keeps its contrast, stacked views, slice-by-slice sampling, quality and activity.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "Common/LeBytes.h"
#include "Modules/Preview/Prev.h"
#include "Modules/Preview/PrevWrap.h"
#include "support/TestUtil.h"

namespace {
using testutil::TempDir;

TEST(PreviewSize, ByViewHeightRatioAndLimits)
{
    const double wide = 16.0 / 9.0;
    const struct {
        int h, limitW, limitH, align, width, height;
    } cases[] = {
        {1080, 512, 288, 8, 480, 270},  {1080, 512, 288, 16, 480, 270}, {1080, 2048, 1080, 16, 1920, 1080},
        {2160, 512, 288, 8, 480, 270},  {2160, 2048, 1080, 16, 1920, 1080},
        {720, 512, 288, 8, 424, 240},   {720, 512, 288, 16, 416, 240},  {720, 2048, 1080, 16, 1280, 720},
        {540, 512, 288, 8, 480, 270},   {0, 512, 288, 8, 0, 0},
    };
    for (const auto& c : cases) {
        const VideoDim d = PreviewImageSize(c.h, wide, c.limitW, c.limitH, c.align);
        EXPECT_EQ(d.width, c.width) << c.h << " in " << c.limitW << "x" << c.limitH << " /" << c.align;
        EXPECT_EQ(d.height, c.height) << c.h << " in " << c.limitW << "x" << c.limitH << " /" << c.align;
    }
}

VideoFrame Picture(int w, int h, EColorEncoding enc, EColorSampling s, EPixelRange range = RANGE_FULL, int views = 1)
{
    VideoFmt f;
    f.width = w, f.height = h, f.sampling = s, f.bits = 8, f.encoding = enc, f.range = range;
    f.space = SPACE_REC709, f.viewsMinus1 = views - 1;
    VideoFrame frame(f);
    EXPECT_TRUE(frame.Realloc(true));
    return frame;
}

// Fills columns [x0, x1) of lines [y0, y1) with one sample per plane (chroma positions scaled).
void Fill(VideoFrame& f, int x0, int x1, int y0, int y1, int p0, int p1, int p2)
{
    const int xs = f.sampling == SAMPLING_444 ? 0 : 1, ys = f.sampling == SAMPLING_420 ? 1 : 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            f.Y[int64_t(y) * f.pitch + x] = uint8_t(p0);
    for (int y = y0 >> ys; y < y1 >> ys; ++y)
        for (int x = x0 >> xs; x < x1 >> xs; ++x) {
            f.U[int64_t(y) * f.pitchC + x] = uint8_t(p1);
            f.V[int64_t(y) * f.pitchC + x] = uint8_t(p2);
        }
}

struct Bmp {
    std::string bytes;
    int Width() const { return int(RdLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + 18)); }
    int Height() const { return int(RdLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + 22)); }
    // (blue, green, red) of image pixel (x, y), y counted from the top
    const uint8_t* At(int x, int y) const
    {
        return reinterpret_cast<const uint8_t*>(bytes.data()) + 54 + (size_t(Height() - 1 - y) * Width() + x) * 3;
    }
};

class Preview : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(PrevWrap.ModuleCreate(nullptr, nullptr), 0);
        ASSERT_EQ(PrevWrap.ModuleStart(), 0);
        ASSERT_TRUE(PreviewEnabled());
        // the blue screen is encoded at the thread's first wake-up
        ASSERT_TRUE(testutil::Eventually([] { return !Fetch(PREV_BMP_SMALL).empty(); }));
    }
    void TearDown() override
    {
        PrevWrap.ModuleStopEvent();
        PrevWrap.ModuleStopWait();
        PrevWrap.ModuleClose();
        PrevWrap.ModuleDestroy();
        EXPECT_FALSE(PreviewEnabled());
    }

    // What a control-port client reads for the kind.
    static std::string Fetch(EPrevType kind)
    {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
            return {};
        std::string got;
        std::thread reader([&] {
            char buf[65536];
            ssize_t n;
            while ((n = read(sv[1], buf, sizeof buf)) > 0)
                got.append(buf, size_t(n));
        });
        PreviewSendTo(kind, sv[0]);
        close(sv[0]);
        reader.join();
        close(sv[1]);
        return got;
    }
    // The next image of the kind that differs from old (fetching asks for it).
    static std::string FetchNew(EPrevType kind, const std::string& old)
    {
        std::string now;
        testutil::Eventually([&] { return (now = Fetch(kind)) != old; }, 5000);
        return now;
    }
    static std::string Identify(const std::string& image)
    {
        TempDir dir;
        testutil::WriteFile(dir.file("image"), image);
        return testutil::RunTool("identify -format '%m %wx%h' '" + dir.file("image") + "' 2>/dev/null");
    }
    static bool HaveIdentify() { return system("command -v identify >/dev/null 2>&1") == 0; }
};

TEST_F(Preview, FirstFetchIsTheBlueScreenAndRefetchesAreEqual)
{
    const Bmp bmp{Fetch(PREV_BMP_SMALL)};
    ASSERT_EQ(bmp.bytes.size(), size_t(480 * 270 * 3 + 54));
    EXPECT_EQ(bmp.bytes.substr(0, 2), "BM");
    EXPECT_EQ(bmp.Width(), 480);
    EXPECT_EQ(bmp.Height(), 270);
    for (const auto& [x, y] : {std::pair{0, 0}, {479, 269}, {240, 135}}) {
        EXPECT_EQ(bmp.At(x, y)[0], 224);
        EXPECT_EQ(bmp.At(x, y)[1], 0);
        EXPECT_EQ(bmp.At(x, y)[2], 0);
    }
    EXPECT_EQ(Fetch(PREV_BMP_SMALL), bmp.bytes);  // nothing passed: the same image
    std::string small, full;
    ASSERT_TRUE(testutil::Eventually([&] { return !(small = Fetch(PREV_JPEG_SMALL)).empty(); }));
    ASSERT_TRUE(testutil::Eventually([&] { return !(full = Fetch(PREV_JPEG_FULL)).empty(); }));
    EXPECT_EQ(small.substr(0, 2), "\xff\xd8");
    EXPECT_EQ(Fetch(PREV_JPEG_SMALL), small);
    if (!HaveIdentify())
        GTEST_SKIP() << "ImageMagick's identify is not installed: JPEG sizes not checked";
    EXPECT_EQ(Identify(bmp.bytes), "BMP3 480x270");
    EXPECT_EQ(Identify(small), "JPEG 480x270");
    EXPECT_EQ(Identify(full), "JPEG 1920x1080");
}

TEST_F(Preview, KnownRgbPictureSampledNearest)
{
    const std::string blue = Fetch(PREV_BMP_SMALL);
    VideoFrame f = Picture(1920, 1080, ENCODING_RGB, SAMPLING_444);
    // four bars, planes G, B, R: red, green, blue, grey 128
    Fill(f, 0, 480, 0, 1080, 0, 0, 255);
    Fill(f, 480, 960, 0, 1080, 255, 0, 0);
    Fill(f, 960, 1440, 0, 1080, 0, 255, 0);
    Fill(f, 1440, 1920, 0, 1080, 128, 128, 128);
    PreviewImage(f, 16.0 / 9.0);
    const Bmp bmp{FetchNew(PREV_BMP_SMALL, blue)};
    ASSERT_EQ(bmp.Width(), 480);
    const struct {
        int x, b, g, r;
    } bars[] = {{60, 0, 0, 255}, {180, 0, 255, 0}, {300, 255, 0, 0}, {420, 128, 128, 128}};
    for (const auto& c : bars)
        for (int y : {0, 135, 269}) {
            EXPECT_EQ(bmp.At(c.x, y)[0], c.b) << c.x << "," << y;
            EXPECT_EQ(bmp.At(c.x, y)[1], c.g) << c.x << "," << y;
            EXPECT_EQ(bmp.At(c.x, y)[2], c.r) << c.x << "," << y;
        }
    f.Free();
}

// Narrow-range video keeps its black and white and its colours in the BMP (not a flat grey).
TEST_F(Preview, NarrowYCbCrKeepsItsRange)
{
    const std::string blue = Fetch(PREV_BMP_SMALL);
    VideoFrame f = Picture(1920, 1080, ENCODING_YCC, SAMPLING_420, RANGE_NARROW);
    Fill(f, 0, 640, 0, 1080, 235, 128, 128);      // white
    Fill(f, 640, 1280, 0, 1080, 16, 128, 128);    // black
    Fill(f, 1280, 1920, 0, 1080, 63, 102, 240);   // Rec.709 red
    PreviewImage(f, 16.0 / 9.0);
    const Bmp bmp{FetchNew(PREV_BMP_SMALL, blue)};
    const struct {
        int x, b, g, r;
    } cases[] = {{80, 255, 255, 255}, {240, 0, 0, 0}, {400, 0, 0, 255}};
    for (const auto& c : cases) {
        EXPECT_NEAR(bmp.At(c.x, 100)[0], c.b, 3) << c.x;
        EXPECT_NEAR(bmp.At(c.x, 100)[1], c.g, 3) << c.x;
        EXPECT_NEAR(bmp.At(c.x, 100)[2], c.r, 3) << c.x;
    }
    f.Free();
}

TEST_F(Preview, SizesOfA720LinePicture)
{
    if (!HaveIdentify())
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    const std::string old[3] = {Fetch(PREV_BMP_SMALL), Fetch(PREV_JPEG_SMALL), Fetch(PREV_JPEG_FULL)};
    VideoFrame f = Picture(1280, 720, ENCODING_YCC, SAMPLING_422);
    Fill(f, 0, 1280, 0, 720, 100, 90, 160);
    PreviewImage(f, 16.0 / 9.0);
    EXPECT_EQ(Identify(FetchNew(PREV_BMP_SMALL, old[0])), "BMP3 424x240");
    EXPECT_EQ(Identify(FetchNew(PREV_JPEG_SMALL, old[1])), "JPEG 416x240");
    EXPECT_EQ(Identify(FetchNew(PREV_JPEG_FULL, old[2])), "JPEG 1280x720");
    f.Free();
}

// Two 1080-line views make one image of the stacked views: each fills half the rows.
TEST_F(Preview, StereoViewsAreStacked)
{
    const std::string blue = Fetch(PREV_BMP_SMALL);  // the fetch asks for the next picture
    VideoFmt fmt;
    fmt.width = 1920, fmt.height = 1080, fmt.sampling = SAMPLING_420, fmt.bits = 8, fmt.encoding = ENCODING_YCC;
    fmt.space = SPACE_REC709, fmt.range = RANGE_FULL, fmt.viewsMinus1 = 1;
    VideoMedia media;
    ASSERT_TRUE(media.MediaAlloc(fmt, VP_PLAN, true));
    Fill(media.view[0], 0, 1920, 0, 1080, 255, 128, 128);
    Fill(media.view[1], 0, 1920, 0, 1080, 0, 128, 128);
    PreviewMedia(&media, 16.0 / 9.0);
    const Bmp bmp{FetchNew(PREV_BMP_SMALL, blue)};
    ASSERT_EQ(bmp.Width(), 480);
    ASSERT_EQ(bmp.Height(), 270);
    EXPECT_EQ(bmp.At(10, 0)[1], 255);
    EXPECT_EQ(bmp.At(10, 134)[1], 255);
    EXPECT_EQ(bmp.At(10, 135)[1], 0);
    EXPECT_EQ(bmp.At(10, 269)[1], 0);
    media.MediaFree();
}

// The converter's bands of a stereo picture: view by view, their view told by their index only.
TEST_F(Preview, StereoBandsPlacedByIndex)
{
    const std::string blue = Fetch(PREV_BMP_SMALL);
    VideoFmt fmt;
    fmt.width = 1920, fmt.height = 1080, fmt.sampling = SAMPLING_422, fmt.bits = 8, fmt.encoding = ENCODING_YCC;
    fmt.space = SPACE_REC709, fmt.range = RANGE_FULL, fmt.viewsMinus1 = 1;
    VideoMedia media;
    ASSERT_TRUE(media.MediaAlloc(fmt, VP_PLAN, true));
    Fill(media.view[0], 0, 1920, 0, 1080, 0, 128, 128);
    Fill(media.view[1], 0, 1920, 0, 1080, 255, 128, 128);
    VideoSlice bands[8];
    const int per = SplitVertically(&media.view[0], bands, 4, 8, 0);
    ASSERT_EQ(SplitVertically(&media.view[1], bands + per, 4, 8, 0), per);
    PreviewConfig(media.view[0], 2 * per, 16.0 / 9.0);
    for (int i = 2 * per - 1; i >= 0; --i)  // any order
        EXPECT_TRUE(PreviewUpdateSlice(i, &bands[i], &bands[i].full, &bands[i].pos));
    const Bmp bmp{FetchNew(PREV_BMP_SMALL, blue)};
    EXPECT_EQ(bmp.At(100, 0)[1], 0);
    EXPECT_EQ(bmp.At(100, 134)[1], 0);
    EXPECT_EQ(bmp.At(100, 135)[1], 255);
    EXPECT_EQ(bmp.At(100, 269)[1], 255);
    media.MediaFree();
}

// The output converter's way: configure for n slices, then hand them in one by one. The image is
// made only when all have come, and it equals the picture sampled whole.
TEST_F(Preview, SliceBySliceEqualsWhole)
{
    VideoFrame f = Picture(1920, 1080, ENCODING_YCC, SAMPLING_420);
    for (int band = 0; band < 12; ++band)
        Fill(f, 0, 1920, band * 90, band * 90 + 90, 20 * band, 128 - 8 * band, 60 + 10 * band);
    std::string whole = Fetch(PREV_BMP_SMALL);
    PreviewImage(f, 16.0 / 9.0);
    whole = FetchNew(PREV_BMP_SMALL, whole);
    ASSERT_FALSE(whole.empty());

    Fill(f, 0, 8, 0, 8, 1, 2, 3);  // a change too small to miss, so a new image shows
    VideoSlice cut[8];
    const int n = SplitVertically(&f, cut, 5, 8, 0);
    ASSERT_EQ(n, 5);
    PreviewConfig(f.Fmt(), n, 16.0 / 9.0);
    for (int i = 0; i < n - 1; ++i)
        EXPECT_TRUE(PreviewUpdateSlice(i, cut[i]));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Fetch(PREV_BMP_SMALL), whole);  // one slice missing: nothing new
    EXPECT_TRUE(PreviewUpdateSlice(n - 1, cut[n - 1]));
    const Bmp sliced{FetchNew(PREV_BMP_SMALL, whole)}, before{whole};
    ASSERT_EQ(sliced.bytes.size(), whole.size());
    // only the image pixels of the changed 8x8 corner (2x2 at a quarter of the size) differ
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 480; ++x)
            if (x >= 2 || y >= 2) {
                ASSERT_EQ(memcmp(sliced.At(x, y), before.At(x, y), 3), 0) << x << "," << y;
            }
    EXPECT_NE(memcmp(sliced.At(0, 0), before.At(0, 0), 3), 0);
    EXPECT_FALSE(PreviewUpdateSlice(0, nullptr, nullptr, nullptr));
    f.Free();
}

TEST_F(Preview, QualityKindsAndActivity)
{
    PreviewSetQuality(PREV_JPEG_SMALL, 0);
    PreviewSetQuality(PREV_JPEG_FULL, 150);
    PreviewSetQuality(PREV_BMP_SMALL, 50);
    PreviewSetQuality(EPrevType(9), 50);
    EXPECT_EQ(PrevWrap.Slot(PREV_JPEG_SMALL)->GetQuality(), 1);
    EXPECT_EQ(PrevWrap.Slot(PREV_JPEG_FULL)->GetQuality(), 100);
    EXPECT_EQ(PrevWrap.Slot(PREV_BMP_SMALL)->GetQuality(), 0);
    EXPECT_EQ(PrevWrap.Slot(PREV_TIFF_GRAB), nullptr);
    EXPECT_EQ(PreviewSendTo(PREV_TIFF_GRAB, -1), 0);
    EXPECT_EQ(PreviewSendTo(EPrevType(7), -1), 0);

    EXPECT_EQ(PreviewGetActivity(), 0u);
    Fetch(PREV_BMP_SMALL);
    EXPECT_EQ(PreviewGetActivity(), 0u);  // only the JPEG kinds count
    ASSERT_TRUE(testutil::Eventually([] { return !Fetch(PREV_JPEG_SMALL).empty(); }));
    EXPECT_EQ(PreviewGetActivity(), 1u);
    ASSERT_TRUE(testutil::Eventually([] { return !Fetch(PREV_JPEG_FULL).empty(); }));
    EXPECT_EQ(PreviewGetActivity(), 3u);
}

TEST_F(Preview, SavedFrameIsTheSmallPicture)
{
    TempDir dir;
    ASSERT_EQ(PreviewSave(dir.file("tmp.png").c_str()), 0);
    const std::string png = testutil::ReadFile(dir.file("tmp.png"));
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    if (HaveIdentify()) {
        EXPECT_EQ(Identify(png), "PNG 480x270");
    }
}
}  // namespace
