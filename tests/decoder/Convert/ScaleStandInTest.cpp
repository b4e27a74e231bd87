// Rough scaling's least form while the real one is missing: a frame of the target's own size and
// layout is copied exactly; anything else is refused, said once, and nothing is written.
#include <gtest/gtest.h>

#include <string>

#include "Common/LogLimiter.h"
#include "Convert/ScaleRough.h"

namespace {

VideoFmt Fmt(int w, int h)
{
    VideoFmt f;
    f.width = w;
    f.height = h;
    f.sampling = SAMPLING_422;
    return f;
}

TEST(ScaleStandIn, CopiesItsOwnSizeRefusesOthers)
{
    LogLimitOff = true;
    VideoFrame picture;
    ASSERT_TRUE(picture.Realloc(Fmt(64, 32), true));
    memset(picture.Y, 77, size_t(picture.pitch) * 32);
    VideoFrame larger;
    ASSERT_TRUE(larger.Realloc(Fmt(128, 64), true));
    testing::internal::CaptureStdout();
    EXPECT_EQ(ScaleFrameRough(picture, larger, 0), -1);
    larger.encoding = ENCODING_RGB;
    EXPECT_EQ(ScaleFrameRough(picture, larger, 0), -3);
    EXPECT_EQ(FrameConvertEncoding(picture, nullptr, 0), nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(larger.Y[size_t(larger.pitch) * 16], 0);
    EXPECT_NE(log.find("Rough scaling 64x32 -> 128x64 is not available"), std::string::npos) << log;
    EXPECT_NE(log.find("Frame encoding conversion is not available"), std::string::npos) << log;

    VideoFrame copy;
    ASSERT_TRUE(copy.Realloc(Fmt(64, 32), true));
    EXPECT_EQ(ScaleFrameRough(picture, copy, 0), 0);
    EXPECT_EQ(copy.Y[size_t(copy.pitch) * 31 + 5], 77);
    for (VideoFrame* f : {&picture, &larger, &copy})
        f->Free();
}

}  // namespace
