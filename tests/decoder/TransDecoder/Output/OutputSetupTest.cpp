// How the output set-up derives its formats: the output format from the origin and stream formats
// and the output keys, the export format the decoder scales into, and the prebuffers.
#include <gtest/gtest.h>

#include <functional>

#include "Common/Profile.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Output/OutputFormat.h"
#include "decoder/Services/ServiceTestUtil.h"

namespace {

// Checks the format and timing arithmetic of the output set-up with tables of inputs and expected
// results, without opening an output. Output formats depend on the origin and stream formats, on
// profile keys and on the global Enable10bitDither; export formats and prebuffers are tested from
// their arguments alone. Since keys and the global outlive a call, the first test resets both
// before each row and the fixture clears the global at the end. The row's name or inputs are
// printed on failure.
VideoFmt Fmt(int width, int height, int bits = 8, int rate = 25000)
{
    VideoFmt f;
    f.width = width;
    f.height = height;
    f.bits = bits;
    f.rate = rate;
    f.space = SPACE_REC709;
    return f;
}

class OutputSetup : public ::testing::Test {
protected:
    void TearDown() override { Enable10bitDither = 0; }
    svctest::ScopedSection keys_;
    // These references point into keys_, and members are initialised in declaration order, so
    // keys_ has to stay above them.
    svctest::MapProfile& profile_ = keys_.profile;
    CProfSect& section_ = keys_.section;
};

TEST_F(OutputSetup, OutputFormatFromStreamAndKeys)
{
    struct Case {
        const char* name;
        VideoFmt origin, stream;
        // Sets up whatever the row needs beyond the formats; the loop calls it after the reset, so
        // it starts from empty keys.
        std::function<void(CProfSect&)> keys;
        int dolby;
        int width, height, bits, stereo;
        EColorEncoding encoding;
        EColorSampling sampling;
    };
    const VideoFmt hd8 = Fmt(1920, 1080, 8), hd10 = Fmt(1920, 1080, 10);
    auto none = [](CProfSect&) {};
    // The rows fix how far a key may go. Asking for 12 bits gives 10 from an 8-bit source but 12
    // from a 10-bit one. NoDciOutput narrows 4096 to 3840 and 2048 to 1920 and keeps the height. A
    // forcergb of 1 gives RGB 4:4:4, -1 gives YCC 4:2:2 and -2 gives YCC 4:4:4. PackedStereo
    // values 4 and 9 fall back to 0.
    const Case cases[] = {
        {"held as the origin", hd8, hd8, none, 0, 1920, 1080, 8, 0, ENCODING_YCC, SAMPLING_420},
        {"videooutbits 12 on 8 bits", hd8, hd8, [](CProfSect& s) { s.SetInt("videooutbits", 12); }, 0, 1920, 1080,
         10, 0, ENCODING_YCC, SAMPLING_420},
        {"videooutbits 12 on 10 bits", hd10, hd10, [](CProfSect& s) { s.SetInt("videooutbits", 12); }, 0, 1920,
         1080, 12, 0, ENCODING_YCC, SAMPLING_420},
        {"videooutbits 9 with dither", hd8, hd10,
         [](CProfSect& s) {
             // Key and dither flag are set together here because the loop clears both just before
             // this call.
             s.SetInt("videooutbits", 9);
             Enable10bitDither = 1;
         },
         0, 1920, 1080, 10, 0, ENCODING_YCC, SAMPLING_420},
        {"videooutbits 9 without dither", hd8, hd10, [](CProfSect& s) { s.SetInt("videooutbits", 9); }, 0, 1920,
         1080, 10, 0, ENCODING_YCC, SAMPLING_420},
        {"videooutbits 8 on 10 bits", hd10, hd10, [](CProfSect& s) { s.SetInt("videooutbits", 8); }, 0, 1920, 1080,
         8, 0, ENCODING_YCC, SAMPLING_420},
        {"no-DCI output of DCI 4K", Fmt(4096, 2160), Fmt(4096, 2160), [](CProfSect& s) { s.SetInt("NoDciOutput", 1); },
         0, 3840, 2160, 8, 0, ENCODING_YCC, SAMPLING_420},
        {"no-DCI output of DCI 2K", Fmt(2048, 1080), Fmt(2048, 1080), [](CProfSect& s) { s.SetInt("NoDciOutput", 1); },
         0, 1920, 1080, 8, 0, ENCODING_YCC, SAMPLING_420},
        {"DCI 4K kept", Fmt(4096, 2160), Fmt(4096, 2160), none, 0, 4096, 2160, 8, 0, ENCODING_YCC, SAMPLING_420},
        {"forced RGB", hd8, hd8, [](CProfSect& s) { s.SetInt("forcergb", 1); }, 0, 1920, 1080, 8, 0, ENCODING_RGB,
         SAMPLING_444},
        {"forced 4:4:4 YCC", hd8, hd8, [](CProfSect& s) { s.SetInt("forcergb", -2); }, 0, 1920, 1080, 8, 0,
         ENCODING_YCC, SAMPLING_444},
        {"forced 4:2:2", hd8, hd8, [](CProfSect& s) { s.SetInt("forcergb", -1); }, 0, 1920, 1080, 8, 0, ENCODING_YCC,
         SAMPLING_422},
        {"Dolby: RGB, UHD", hd8, hd8, [](CProfSect& s) { s.SetInt("DolbyUHDonly", 2); }, 1, 3840, 2160, 8, 0,
         ENCODING_RGB, SAMPLING_444},
        {"PackedStereo 2", hd8, hd8, [](CProfSect& s) { s.SetInt("PackedStereo", 2); }, 0, 1920, 1080, 8, 2,
         ENCODING_YCC, SAMPLING_420},
        {"PackedStereo 4 refused", hd8, hd8, [](CProfSect& s) { s.SetInt("PackedStereo", 4); }, 0, 1920, 1080, 8, 0,
         ENCODING_YCC, SAMPLING_420},
        {"PackedStereo 9 refused", hd8, hd8, [](CProfSect& s) { s.SetInt("PackedStereo", 9); }, 0, 1920, 1080, 8, 0,
         ENCODING_YCC, SAMPLING_420},
    };
    for (const Case& c : cases) {
        // Without this a key such as videooutbits would carry over from one row into the next.
        profile_.values.clear();
        Enable10bitDither = 0;
        c.keys(section_);
        // No row expects -1, so a call that fails to write the stereo mode is noticed.
        int stereo = -1;
        const VideoFmt out = SelectOutputFormat(c.origin, c.stream, c.dolby, &stereo);
        EXPECT_EQ(c.width, out.width) << c.name;
        EXPECT_EQ(c.height, out.height) << c.name;
        EXPECT_EQ(c.bits, out.bits) << c.name;
        EXPECT_EQ(c.stereo, stereo) << c.name;
        EXPECT_EQ(c.encoding, out.encoding) << c.name;
        EXPECT_EQ(c.sampling, out.sampling) << c.name;
    }
}

// The scale mode is both input and output: the function may replace the requested mode, and the
// rows check what it leaves behind as well as the size.
TEST_F(OutputSetup, ExportFormatByStereoAndScaling)
{
    struct Case {
        const char* name;
        VideoFmt output, stream, origin;
        // As the row names show, 0 stretches to the full output, 1 letterboxes and 2 cuts the
        // centre.
        int stereo, scaleIn;
        int width, height, views, scaleOut;
    };
    const VideoFmt hd = Fmt(1920, 1080);
    // Letterboxed 4:3 keeps the height: 1080 * 4 / 3 = 1440 wide. Centre cut keeps the width: 1920
    // * 3 / 4 = 1440 lines, more than the output shows. For the DCI origin the aspect comes from
    // the origin and not from the 1280x720 stream: 1920 * 1080 / 2048 = 1012.5, rounded to 1013,
    // and mode 0 turns into 1. Stereo halves one dimension, 540 lines for mode 1 or 960 columns
    // for mode 3, and turns scaling off.
    const Case cases[] = {
        {"same size", hd, hd, hd, 0, 1, 1920, 1080, 0, 1},
        // a 4:3 origin on a 16:9 output: letterbox narrows the picture to 1440
        {"letterbox 4:3", hd, Fmt(720, 576), Fmt(720, 576), 0, 1, 1440, 1080, 0, 1},
        {"letterbox 4:3 HD origin", hd, Fmt(1440, 1080), Fmt(1440, 1080), 0, 1, 1440, 1080, 0, 1},
        {"anamorphic 4:3", hd, Fmt(720, 576), Fmt(720, 576), 0, 0, 1920, 1080, 0, 0},
        {"centre cut 4:3", hd, Fmt(720, 576), Fmt(720, 576), 0, 2, 1920, 1440, 0, 2},
        {"letterbox, same aspect", hd, Fmt(3840, 2160), Fmt(3840, 2160), 0, 1, 1920, 1080, 0, 1},
        {"letterbox, unknown origin size counts as 4:3", hd, Fmt(1920, 800), Fmt(1920, 800), 0, 1, 1440, 1080, 0, 1},
        {"DCI origin on HD: letterbox", hd, Fmt(1280, 720), Fmt(2048, 1080), 0, 0, 1920, 1013, 0, 1},
        {"stereo top/bottom progressive", hd, hd, hd, 1, 1, 1920, 540, 1, 0},
        {"stereo side by side", hd, hd, hd, 3, 1, 960, 1080, 1, 0},
    };
    for (const Case& c : cases) {
        // A copy, because the call writes the mode through the pointer and the table is const.
        int scale = c.scaleIn;
        const VideoFmt x = DeriveExportFormat(c.output, c.stream, c.origin, c.stereo, 0, &scale);
        EXPECT_EQ(c.width, x.width) << c.name;
        EXPECT_EQ(c.height, x.height) << c.name;
        EXPECT_EQ(c.views, int(x.viewsMinus1)) << c.name;
        EXPECT_EQ(c.scaleOut, scale) << c.name;
    }
}

// Rates count frames per 1000 seconds, so 25000 means 0.04 s a frame: 40 frames are the 1.6 and
// two frames the 0.08 in the rows. At 50000, 40 frames would be only 0.8 s and the rows expect
// 1.0. Rate 0 must give the same result as 25000.
TEST_F(OutputSetup, Prebuffers)
{
    struct Case {
        double vDel, aDel;
        int rate, frames;
        double avOff, video, audio;
    } const cases[] = {
        {0.1, 0.05, 25000, 0, 0, 0.1, 0.05 + 1.6},         // the larger delay; a floor of 40 frames' worth
        {0.05, 0.1, 25000, 2, 0, 0.08, 0.1 + 0.08 + 1.6},  // two frames of prebuffer
        {0.05, 0.2, 50000, 0, -0.1, 0.25, 0.2 + 1.0},     // a negative A/V offset delays the video
        {0.2, 0.05, 50000, 0, 0.1, 0.2, 0.25 + 1.0},      // a positive one the audio
        {0.1, 0.05, 0, 0, 0, 0.1, 0.05 + 1.6},            // rate 0: the default rate, no division by zero
    };
    for (const Case& c : cases) {
        const Prebuffers p = ComputePrebuffers(c.vDel, c.aDel, c.rate, c.frames, c.avOff);
        // The expected values are sums of decimals that binary floating point cannot hold exactly,
        // so they are compared with a tolerance.
        EXPECT_NEAR(c.video, p.video, 1e-9) << c.rate << " " << c.frames << " " << c.avOff;
        EXPECT_NEAR(c.audio, p.audio, 1e-9) << c.rate << " " << c.frames << " " << c.avOff;
    }
}

}  // namespace
