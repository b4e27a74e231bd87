// The stream format from the information tags: rebuilt formats, field order, and the check that
// confirms a format or switches to a new one.
#include <gtest/gtest.h>

#include "Common/PosixSync.h"
#include "Common/Profile.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/RecvFrame.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/StreamFormat.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "decoder/TransDecoder/Receive/RecvTestRig.h"

namespace {

// Default for the native mode in SizeTags(): with it, the rows of the reconstruction table get
// their colours from size, rate and the wide tag, while native modes such as 10 or 13 choose
// encoding, space, range and transfer themselves.
constexpr int kUnknownNative = 0xFFFF;

// Builds tags that carry a picture size and a rate but no whole format, so a format has to be
// derived from them. Rates are in thousandths of a frame per second: 29970 is 29.97 and 50000 is
// 50.
SInfoTags SizeTags(int w, int h, int fps, int native = kUnknownNative, int wide = -1)
{
    SInfoTags t;
    t.width = w;
    t.height = h;
    t.fps = fps;
    t.nativeMode = native;
    t.wide = wide;
    // A 32xx version makes this a ZOLT3 stream for the check, which then counts samples as 8 bits;
    // the depth test passes 5105 to get the ZOLT5 rule.
    t.version = 3205;
    return t;
}

// The expected formats are spelled out field by field, so that a table row shows everything
// EqualsTo() is given. Leaving out the last two arguments means 8 bits and a single view.
VideoFmt Fmt(int w, int h, int rate, bool laced, EColorSampling s, EColorEncoding e, EColorSpace cs, EPixelRange r,
             EOTF otf, int bits = 8, int views = 1)
{
    VideoFmt f;
    f.width = w;
    f.height = h;
    f.rate = rate;
    f.interlaced = laced;
    f.sampling = s;
    f.encoding = e;
    f.space = cs;
    f.range = r;
    f.eotf = otf;
    f.bits = bits;
    // The format stores the number of views less one: the default of 1 becomes 0, and the stereo
    // rows pass 2 to get 1.
    f.viewsMinus1 = views - 1;
    return f;
}

::testing::AssertionResult Same(const VideoFmt& got, const VideoFmt& want)
{
    // The comparison is left to EqualsTo(); the texts are built only for the failure message, so a
    // wrong row reports both formats in full instead of a bare false.
    if (got.EqualsTo(want))
        return ::testing::AssertionSuccess();
    std::string g = got.TextFull();
    return ::testing::AssertionFailure() << "got " << g << ", want " << want.TextFull();
}

// The code under test reads and writes process-wide settings, so they are put back to a neutral
// state on both sides of a test: a restart request or a confirmed signal left behind would change
// the outcome of the next check.
class FormatParams : public testing::Test {
protected:
    void SetUp() override
    {
        EmergencyExit = 0;
        recvtest::RunWithFormat(VideoFmt());
        // The lock is taken after RunWithFormat() has returned and is held to the end of SetUp,
        // covering the three assignments below.
        PosixLock lock(ParamsMux);
        RecvOnlyMode = 0;
        SignalWasLocked = 0;
        TransportType = 0;
    }
    void TearDown() override
    {
        EmergencyExit = 0;
        RecvOnlyMode = 0;
        SignalWasLocked = 0;
        recvtest::RunWithFormat(VideoFmt());
    }
};

// One row of the reconstruction table. The first three members are what goes in, slice count and
// sampling being facts of the codec frame and not of the tags; the last two are the results, the
// stream format as coded and the origin format as it was before coding.
struct Rebuilt {
    SInfoTags tags;
    int slices;
    EColorSampling sampling;
    VideoFmt stream;
    VideoFmt origin;
};

using FormatReconstruction = FormatParams;

// The origin is not simply a copy of the stream format. In these rows a 4:2:0 stream has a 4:2:2
// origin, a 4:4:4 YCC stream an RGB one, and a stereo stream an origin with one view. For example,
// 2000x1088 in 8 slices of 4:4:4 gives a stream of 2048x1080 YCC with two views, but an origin of
// 2048x1080 RGB with one.
TEST_F(FormatReconstruction, BroadcastConventionsAndNativeModes)
{
    const auto Y = ENCODING_YCC, R = ENCODING_RGB;
    const auto N = RANGE_NARROW, F = RANGE_FULL;
    const auto S422 = SAMPLING_422, S444 = SAMPLING_444, S420 = SAMPLING_420;
    const Rebuilt cases[] = {
        // PAL: interlaced, narrow, Rec.601; with the wide tag Rec.709 and an HD origin
        {SizeTags(720, 576, 25000), 1, S422, Fmt(720, 576, 25000, true, S422, Y, SPACE_REC601, N, OTF_SDR),
         Fmt(720, 576, 25000, true, S422, Y, SPACE_REC601, N, OTF_SDR)},
        {SizeTags(720, 576, 25000, kUnknownNative, 1), 1, S422, Fmt(720, 576, 25000, true, S422, Y, SPACE_REC709, N, OTF_SDR),
         Fmt(1920, 1080, 25000, true, S422, Y, SPACE_REC709, N, OTF_SDR)},
        // half heights and narrow widths grow to the broadcast sizes
        {SizeTags(352, 288, 25000), 1, S420, Fmt(720, 576, 25000, true, S420, Y, SPACE_REC601, N, OTF_SDR),
         Fmt(720, 576, 25000, true, S422, Y, SPACE_REC601, N, OTF_SDR)},
        {SizeTags(352, 240, 29970), 1, S420, Fmt(720, 480, 29970, true, S420, Y, SPACE_REC601, N, OTF_SDR),
         Fmt(720, 480, 29970, true, S422, Y, SPACE_REC601, N, OTF_SDR)},
        {SizeTags(720, 486, 59940), 1, S422, Fmt(720, 480, 59940, false, S422, Y, SPACE_REC601, N, OTF_SDR),
         Fmt(720, 480, 59940, false, S422, Y, SPACE_REC601, N, OTF_SDR)},
        {SizeTags(640, 360, 59940), 2, S422, Fmt(1280, 720, 59940, false, S422, Y, SPACE_REC709, N, OTF_SDR),
         Fmt(1280, 720, 59940, false, S422, Y, SPACE_REC709, N, OTF_SDR)},
        // 1080: 1440 wide becomes 1920, interlaced only from 25 to 29.99 frames, else full range
        {SizeTags(1440, 1080, 29970), 4, S422, Fmt(1920, 1080, 29970, true, S422, Y, SPACE_REC709, N, OTF_SDR),
         Fmt(1920, 1080, 29970, true, S422, Y, SPACE_REC709, N, OTF_SDR)},
        {SizeTags(1440, 1080, 50000), 4, S422, Fmt(1920, 1080, 50000, false, S422, Y, SPACE_REC709, F, OTF_SDR),
         Fmt(1920, 1080, 50000, false, S422, Y, SPACE_REC709, F, OTF_SDR)},
        // a stereo pair: two half frames in 8 slices (1080) or 4 slices (540)
        {SizeTags(1280, 1080, 24000), 8, S422,
         Fmt(1920, 1080, 24000, false, S422, Y, SPACE_REC709, F, OTF_SDR, 8, 2),
         Fmt(1920, 1080, 24000, false, S422, Y, SPACE_REC709, F, OTF_SDR)},
        {SizeTags(960, 540, 25000), 4, S422, Fmt(1920, 1080, 25000, true, S422, Y, SPACE_REC709, N, OTF_SDR, 8, 2),
         Fmt(1920, 1080, 25000, true, S422, Y, SPACE_REC709, N, OTF_SDR)},
        // other 1080 widths are DCI 2K, wider ones UHD
        {SizeTags(2000, 1088, 24000), 8, S444, Fmt(2048, 1080, 24000, false, S444, Y, SPACE_P3D65, F, OTF_SDR, 8, 2),
         Fmt(2048, 1080, 24000, false, S444, R, SPACE_P3D65, F, OTF_SDR)},
        {SizeTags(2560, 1080, 60000), 8, S420, Fmt(3840, 2160, 60000, false, S420, Y, SPACE_REC2020, F, OTF_SDR),
         Fmt(3840, 2160, 60000, false, S422, Y, SPACE_REC2020, F, OTF_SDR)},
        {SizeTags(4096, 2160, 24000), 8, S422, Fmt(4096, 2160, 24000, false, S422, Y, SPACE_P3D65, F, OTF_SDR),
         Fmt(4096, 2160, 24000, false, S422, Y, SPACE_P3D65, F, OTF_SDR)},
        // not a broadcast size: kept, full range, sRGB
        {SizeTags(1000, 800, 30000), 1, S422, Fmt(1000, 800, 30000, false, S422, Y, SPACE_SRGB, F, OTF_SDR),
         Fmt(1000, 800, 30000, false, S422, Y, SPACE_SRGB, F, OTF_SDR)},
        // native colour modes
        {SizeTags(1920, 1080, 25000, 10), 4, S422, Fmt(1920, 1080, 25000, true, S422, R, SPACE_REC2020, F, OTF_PQ),
         Fmt(1920, 1080, 25000, true, S444, R, SPACE_REC2020, F, OTF_PQ)},
        {SizeTags(1920, 1080, 25000, 0), 4, S422, Fmt(1920, 1080, 25000, true, S422, Y, SPACE_REC601, F, OTF_SDR),
         Fmt(1920, 1080, 25000, true, S444, R, SPACE_REC709, F, OTF_SDR)},
        {SizeTags(1920, 1080, 25000, 2), 4, S444, Fmt(1920, 1080, 25000, true, S444, R, SPACE_XYZ, F, OTF_SDR),
         Fmt(1920, 1080, 25000, true, S444, R, SPACE_XYZ, F, OTF_SDR)},
        {SizeTags(1920, 1080, 25000, 3), 4, S444, Fmt(1920, 1080, 25000, true, S444, Y, SPACE_REC709, F, OTF_SDR),
         Fmt(1920, 1080, 25000, true, S444, R, SPACE_REC709, F, OTF_SDR)},
        {SizeTags(1920, 1080, 25000, 3), 4, S422, Fmt(1920, 1080, 25000, true, S422, Y, SPACE_REC709, F, OTF_SDR),
         Fmt(1920, 1080, 25000, true, S422, Y, SPACE_REC709, F, OTF_SDR)},
        {SizeTags(1920, 1080, 25000, 13), 4, S422, Fmt(1920, 1080, 25000, true, S422, R, SPACE_P3D65, N, OTF_PQ),
         Fmt(1920, 1080, 25000, true, S444, R, SPACE_P3D65, N, OTF_PQ)},
        {SizeTags(1920, 1080, 25000, 6), 4, S422, Fmt(1920, 1080, 25000, true, S422, R, SPACE_REC601, N, OTF_SDR),
         Fmt(1920, 1080, 25000, true, S444, R, SPACE_REC601, N, OTF_SDR)},
        {SizeTags(1920, 1080, 25000, 17), 4, S422, Fmt(1920, 1080, 25000, true, S422, R, SPACE_REC709, F, OTF_SDR),
         Fmt(1920, 1080, 25000, true, S444, R, SPACE_REC709, F, OTF_SDR)},
    };
    for (const Rebuilt& c : cases) {
        // The rows have no names, so the trace identifies a failing one by its input tags. Slices
        // and sampling are not in it: the two rows with native mode 3 differ only in sampling and
        // print the same trace.
        SCOPED_TRACE(testing::Message() << c.tags.width << "x" << c.tags.height << "@" << c.tags.fps << " native "
                                        << c.tags.nativeMode << " wide " << c.tags.wide);
        VideoFmt origin;
        // One call gives both results: the stream format is returned and the origin is written
        // through the first argument. Both are checked with EXPECT, so one wrong format hides
        // neither the other nor the remaining rows.
        VideoFmt stream = FormatReconstruct(origin, c.tags, c.slices, c.sampling);
        EXPECT_TRUE(Same(stream, c.stream));
        EXPECT_TRUE(Same(origin, c.origin));
    }
}

// The tags are those of the first PAL row, which unforced gives narrow range, SDR and Rec.601. A
// different result here therefore comes from the forcing parameters alone.
TEST_F(FormatReconstruction, ForcedRangeAndTransferWin)
{
    nettest::LogMark mark;
    ForceRangeInput = RANGE_FULL;
    ForceEotf = OTF_HLG;
    ForceColorSpace = SPACE_REC2020;
    VideoFmt origin;
    VideoFmt stream = FormatReconstruct(origin, SizeTags(720, 576, 25000), 1, SAMPLING_422);
    EXPECT_EQ(origin.range, RANGE_FULL);
    EXPECT_EQ(stream.range, RANGE_FULL);
    EXPECT_EQ(origin.eotf, OTF_HLG);
    EXPECT_EQ(stream.eotf, OTF_HLG);
    // the forced colour space is the caller's to apply: the origin keeps its own, here none
    EXPECT_EQ(origin.space, SPACE_UNKNOWN);
    // The received values are logged as unknown because size tags carry no range, transfer or
    // colour space. The narrow range and SDR of the PAL row are conventions, not something the
    // sender stated.
    EXPECT_TRUE(mark.Has("Forced PixelRange FULL (received N/A )"));
    EXPECT_TRUE(mark.Has("Forced TransFunc HLG (received UNKN)"));
    EXPECT_TRUE(mark.Has("Forced ColorSpace Rec.2020 (received Unknown)"));
}

// The first five numbers are the arguments of CheckFieldOrder() in its own order; current is the
// value of InvertFields before the call and want the returned order.
struct FieldCase {
    int platform, deinterlace, source, swap, height, current, want;
};

// In the table s is the order taken from the swap hint: 2 for swap 0 or -1, and 0 for swap 1.
// Source 3 on platform 8 with swap 1 gives s, so 0; source 0 with swap 1 gives 2 - s, so 2. Where
// a new order is expected, the current value differs from it, so returning the old value would
// fail the row; the three rows that expect it kept have equal numbers.
TEST_F(FormatParams, FieldOrderFromTheSendersHints)
{
    const FieldCase cases[] = {
        {8, 0, 3, 0, 576, 0, 2},    // LINUX, source 3: s, swap 0 gives 2
        {8, 0, 3, 1, 576, 2, 0},
        {8, 0, 0, 0, 576, 1, 0},    // LINUX, source 0: 2 - s
        {8, 0, 0, 1, 576, 0, 2},
        {8, 0, 2, 0, 576, 1, 1},    // LINUX keeps the current value for source 2
        {3, 0, 1, -1, 486, 0, 2},   // MACOS: s for 1, 4, 5 ...
        {3, 0, 5, 1, 486, 2, 0},
        {3, 0, 2, 1, 486, 0, 2},    // ... and 2 for the others
        {1, 0, 2, 0, 576, 2, 0},    // other platforms: 2 - s for 0, 2, 4
        {1, 0, 3, 1, 576, 2, 0},
        {1, 0, 7, 0, 576, 1, 1},
        {8, 1, 3, 0, 576, 1, 0},    // deinterlaced by the sender
        {8, -1, 3, 0, 576, 1, 0},   // no deinterlace hint counts as deinterlaced
        {8, 0, 3, 0, 360, 1, 0},    // below 480 lines
        {8, 0, -1, 0, 540, 2, 0},   // no source: 0 for 540 and below 480 lines ...
        {8, 0, -1, 0, 400, 2, 0},
        {8, 0, -1, 0, 576, 2, 2},   // ... else the current value
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.platform << " deinterlace " << c.deinterlace << " source "
                                        << c.source << " swap " << c.swap << " height " << c.height);
        // CheckFieldOrder() reads the current order from this global, not from an argument, so it
        // has to be set before the call.
        InvertFields = c.current;
        EXPECT_EQ(CheckFieldOrder(c.platform, c.deinterlace, c.source, c.swap, c.height), c.want);
    }
}

// The check with the tags of a stream (tag 0xB4 carries both formats whole).
class FormatCheck : public FormatParams {
protected:
    void SetUp() override
    {
        // The base goes first because it starts from a default format; the 1080p50 formats set
        // afterwards are the ones the checks are to find as the decoder's current state.
        FormatParams::SetUp();
        hd = Fmt(1920, 1080, 50000, false, SAMPLING_422, ENCODING_YCC, SPACE_REC709, RANGE_NARROW, OTF_SDR);
        PosixLock lock(ParamsMux);
        StreamFmt = OriginFmt = hd;
        // Reset so that the value read back in the new-format test is the one the check stored.
        DefSection->SetStr("Wide", nullptr);
    }
    // Adds both whole formats to the size tags, so the check can compare them directly without a
    // frame to rebuild from. The size tags repeat the stream's size and rate and thus agree with
    // it.
    SInfoTags Tags(const VideoFmt& stream, const VideoFmt& input, int version = 3205)
    {
        SInfoTags t = SizeTags(stream.width, stream.height, stream.rate);
        t.streamFmt = stream;
        t.inputFmt = input;
        t.version = version;
        return t;
    }
    VideoFmt hd;
};

TEST_F(FormatCheck, MatchingFormatIsConfirmed)
{
    nettest::LogMark mark;
    SInfoTags t = Tags(hd, hd);
    // A null frame is enough when the tags carry whole formats. The result 0 means only that no
    // format switch was found; SignalWasLocked tells a confirmed format from tags that could not
    // be judged yet, which return 0 too.
    EXPECT_EQ(CheckFormatTags(t, nullptr), 0);
    EXPECT_EQ(SignalWasLocked, 1);
    EXPECT_EQ(EmergencyExit.load(), 0);
    EXPECT_TRUE(mark.Has("Stream 1920x1080p50 4:2:2 YCC Rec.709 8b NARR SDR"));
    // an origin that differs does not undo a confirmed format; it is kept as the new origin
    VideoFmt input = hd;
    input.sampling = SAMPLING_444;
    // The first call has already set SignalWasLocked, and that is why the 4:4:4 origin is accepted
    // here with 0. Before confirmation a changed origin makes the check return 1, as the test of
    // unknown range and transfer shows.
    t = Tags(hd, input);
    EXPECT_EQ(CheckFormatTags(t, nullptr), 0);
    EXPECT_TRUE(OriginFmt.EqualsTo(input));
}

TEST_F(FormatCheck, NewFormatIsStoredAndAsksForARestart)
{
    nettest::LogMark mark;
    VideoFmt p720 = Fmt(1280, 720, 50000, false, SAMPLING_422, ENCODING_YCC, SPACE_REC709, RANGE_NARROW, OTF_SDR);
    SInfoTags t = Tags(p720, p720);
    // The wide flag travels with the format: on a switch it is expected both in DefaultWide and in
    // the profile, where it outlives the restart.
    t.wide = 1;
    EXPECT_EQ(CheckFormatTags(t, nullptr), 1);
    EXPECT_EQ(SignalWasLocked, 0);
    EXPECT_EQ(EmergencyExit.load(), kAppRestart);
    EXPECT_TRUE(StreamFmt.EqualsTo(hd));  // taken only by the restart
    EXPECT_TRUE(mark.Has("Format SWITCHING from 1920x1080p50"));
    EXPECT_TRUE(mark.Has("Format SWITCHING to   1280x720p50"));
    EXPECT_TRUE(mark.Has("Origin SWITCHING to   1280x720p50"));
    EXPECT_EQ(DefaultWide, 1);
    EXPECT_EQ(DefSection->GetInt("Wide", 0), 1);
    // The new format is read back from storage because StreamFmt still holds the old one: the
    // running decoder keeps its format until it restarts.
    VideoFmt stored;
    LoadStreamFormat(stored, nullptr);
    EXPECT_TRUE(Same(stored, p720));
    // after the restart the same tags confirm the format
    ClearRestartRequest();
    // Stands in for the restart: the request is cleared and the stored format becomes the current
    // one. If the stored copy differed from the tags in a compared field, the next check would ask
    // for a restart again, without end.
    StreamFmt = stored;
    EXPECT_EQ(CheckFormatTags(t, nullptr), 0);
    EXPECT_EQ(SignalWasLocked, 1);
}

TEST_F(FormatCheck, ReceiveOnlyModeTakesTheNewFormatAtOnce)
{
    RecvOnlyMode = 1;
    VideoFmt p720 = Fmt(1280, 720, 50000, false, SAMPLING_422, ENCODING_YCC, SPACE_REC709, RANGE_NARROW, OTF_SDR);
    SInfoTags t = Tags(p720, p720);
    // The switch is still reported with 1, but no restart is requested and StreamFmt changes
    // within the call. The second call with the same tags then finds them equal and confirms the
    // signal.
    EXPECT_EQ(CheckFormatTags(t, nullptr), 1);
    EXPECT_EQ(EmergencyExit.load(), 0);
    EXPECT_TRUE(StreamFmt.EqualsTo(p720));
    EXPECT_EQ(CheckFormatTags(t, nullptr), 0);
    EXPECT_EQ(SignalWasLocked, 1);
}

TEST_F(FormatCheck, SampleDepthFollowsTheCodecGeneration)
{
    // a 12-bit format of a ZOLT5 stream counts as 10 bits, a ZOLT3 stream's as 8
    VideoFmt deep = hd;
    deep.bits = 12;
    VideoFmt ten = hd;
    ten.bits = 10;
    // The decoder's formats hold the reduced depth while the tags say 12 bits. Version 5105 brings
    // 12 down to 10, which matches; compared as sent, 12 against 10 would be a format change.
    StreamFmt = OriginFmt = ten;
    SInfoTags t = Tags(deep, deep, 5105);
    EXPECT_EQ(CheckFormatTags(t, nullptr), 0);
    EXPECT_EQ(SignalWasLocked, 1);
    // Cleared so that the second half has to confirm the signal by itself and does not pass on the
    // result of the first.
    SignalWasLocked = 0;
    StreamFmt = OriginFmt = hd;
    t = Tags(deep, deep, 3205);
    EXPECT_EQ(CheckFormatTags(t, nullptr), 0);
    EXPECT_EQ(SignalWasLocked, 1);
}

TEST_F(FormatCheck, UnknownRangeAndTransferAreFullAndSdr)
{
    VideoFmt tagged = hd;
    tagged.range = RANGE_UNKNOWN;
    tagged.eotf = OTF_UNKNOWN;
    tagged.space = SPACE_UNKNOWN;
    VideoFmt input = tagged;
    input.space = SPACE_REC2020;
    VideoFmt want = hd;
    want.range = RANGE_FULL;
    want.space = SPACE_REC2020;  // an unknown stream colour space takes the origin's
    // The stream format is set to the expected outcome, full range and Rec.2020, so that only the
    // origin differs: OriginFmt is still the narrow Rec.709 one from SetUp.
    StreamFmt = want;
    SInfoTags t = Tags(tagged, input);
    EXPECT_EQ(CheckFormatTags(t, nullptr), 1);  // the origin changed from what the decoder had
    VideoFmt stored;
    LoadStreamFormat(stored, nullptr);
    EXPECT_TRUE(Same(stored, want));
    EXPECT_EQ(OriginFmt.range, RANGE_FULL);
    EXPECT_EQ(OriginFmt.eotf, OTF_SDR);
}

TEST_F(FormatCheck, ForcedParametersApplyToBothFormats)
{
    nettest::LogMark mark;
    ForceColorSpace = SPACE_REC2020;
    ForceRangeInput = RANGE_FULL;
    ForceEotf = OTF_PQ;
    VideoFmt input = hd;
    // The RGB origin makes the encodings differ from the YCC stream. This decides how far the
    // forced colour space reaches: only to the origin here, while range and transfer are forced on
    // both formats.
    input.sampling = SAMPLING_444;
    input.encoding = ENCODING_RGB;
    SInfoTags t = Tags(hd, input);
    EXPECT_EQ(CheckFormatTags(t, nullptr), 1);
    VideoFmt stored;
    LoadStreamFormat(stored, nullptr);
    EXPECT_EQ(stored.space, SPACE_REC709);  // the encodings differ: the stream keeps its colour space
    EXPECT_EQ(stored.range, RANGE_FULL);
    EXPECT_EQ(stored.eotf, OTF_PQ);
    EXPECT_EQ(OriginFmt.space, SPACE_REC2020);
    EXPECT_EQ(OriginFmt.range, RANGE_FULL);
    EXPECT_EQ(OriginFmt.eotf, OTF_PQ);
    EXPECT_TRUE(mark.Has("Forced ColorSpace Rec.2020 (received Rec.709)"));
    EXPECT_TRUE(mark.Has("Forced PixelRange FULL (received NARR)"));
    EXPECT_TRUE(mark.Has("Forced TransFunc PQ (received SDR)"));
    // with equal encodings the stream's colour space is forced too (loading the stored format
    // reads the forcing parameters again)
    ForceColorSpace = SPACE_REC2020;
    SInfoTags same = Tags(hd, hd);
    // StreamFmt is still the Rec.709 format, as no restart has taken place. Forcing Rec.2020 on
    // equal encodings makes the tagged stream differ from it, hence the 1 although the tags
    // themselves equal the current format.
    EXPECT_EQ(CheckFormatTags(same, nullptr), 1);
    LoadStreamFormat(stored, nullptr);
    EXPECT_EQ(stored.space, SPACE_REC2020);
}

TEST_F(FormatCheck, SizeTagsAloneWaitForAFrame)
{
    SInfoTags t = SizeTags(1440, 1080, 50000);
    t.audio.rate = 44100;
    t.audio.channels = 6;
    t.audio.codec = CODEC_GSM;
    t.audio.lowBand = 1;
    // Slice count and sampling, which the reconstruction needs, come only from a frame, so without
    // one the video format is neither confirmed nor rejected. The sound tags do not depend on it
    // and are taken in the same call, the low band flag as extra.
    EXPECT_EQ(CheckFormatTags(t, nullptr), 0);
    EXPECT_EQ(SignalWasLocked, 0);
    EXPECT_EQ(StreamSnd.rate, 44100u);
    EXPECT_EQ(StreamSnd.channels, 6);
    EXPECT_EQ(StreamSnd.codec, CODEC_GSM);
    EXPECT_EQ(StreamSnd.extra, 1);
    // with a frame the formats are rebuilt: 1440 wide at 50 frames is 1920x1080p50, full range
    FrameReceived frame;
    // Four slices keep this a single view; the stereo rows at 1080 lines have eight.
    frame.assembled.sliceCount = 4;
    frame.assembled.sampling = SAMPLING_422;
    StreamFmt = OriginFmt = Fmt(1920, 1080, 50000, false, SAMPLING_422, ENCODING_YCC, SPACE_REC709, RANGE_FULL, OTF_SDR);
    EXPECT_EQ(CheckFormatTags(t, &frame), 0);
    EXPECT_EQ(SignalWasLocked, 1);
    // a format tag without a rate and no size tags: nothing to rebuild from, nothing changes
    SignalWasLocked = 0;
    // A rate of 0 makes the format tag count as absent although its size is filled in, and width
    // and height of the tags themselves are unset.
    SInfoTags rateless;
    rateless.streamFmt = hd;
    rateless.streamFmt.rate = 0;
    EXPECT_EQ(CheckFormatTags(rateless, &frame), 0);
    EXPECT_EQ(SignalWasLocked, 0);
    EXPECT_EQ(EmergencyExit.load(), 0);
    // tags with neither size nor format leave everything as it is
    SInfoTags none;
    none.audio.rate = 32000;
    EXPECT_EQ(CheckFormatTags(none, &frame), 0);
    EXPECT_EQ(StreamSnd.rate, 32000u);
}

TEST_F(FormatCheck, StandardDefinitionFieldOrderIsStored)
{
    VideoFmt pal = Fmt(720, 576, 25000, true, SAMPLING_422, ENCODING_YCC, SPACE_REC601, RANGE_NARROW, OTF_SDR);
    StreamFmt = OriginFmt = pal;
    AutoFields = 1;
    // The hints below are those of the first field order row: platform 8, source 3, swap 0 and 576
    // lines give 2. Starting from 0 forces a change.
    InvertFields = 0;
    nettest::LogMark mark;
    SInfoTags t = Tags(pal, pal);
    t.platform = 8;
    t.deinterlace = 0;
    t.source = 3;
    t.swapFields = 0;
    // A changed field order asks for a restart without showing in the result: the call returns 0
    // and the request is found in EmergencyExit only.
    EXPECT_EQ(CheckFormatTags(t, nullptr), 0);  // the format itself is confirmed
    EXPECT_EQ(SignalWasLocked, 1);
    EXPECT_TRUE(mark.Has("AUTOMATIC FIELDS ORDER NEED CHANGE: OLD=0 NEW=2"));
    EXPECT_EQ(DefSection->GetInt("InvertFields", 0), 2);
    EXPECT_EQ(EmergencyExit.load(), kAppRestart);
    ClearRestartRequest();
    // once stored, the same hints change nothing
    EXPECT_EQ(CheckFormatTags(t, nullptr), 0);
    // The test does not set InvertFields after the first call, so this passes only if the check
    // itself has put the new order into effect.
    EXPECT_TRUE(mark.Has("Field order = 2"));
    EXPECT_EQ(EmergencyExit.load(), 0);
}

TEST_F(FormatCheck, PlayedFileKeepsItsConfirmedFormat)
{
    // The same 720p50 tags make an unconfirmed stream ask for a restart. Here the format is
    // already confirmed and the transport is a file, and the differing tags are ignored: no
    // restart, and StreamFmt stays at 1080p50.
    SignalWasLocked = 1;
    TransportType = kTransportFile;
    VideoFmt p720 = Fmt(1280, 720, 50000, false, SAMPLING_422, ENCODING_YCC, SPACE_REC709, RANGE_NARROW, OTF_SDR);
    SInfoTags t = Tags(p720, p720);
    EXPECT_EQ(CheckFormatTags(t, nullptr), 0);
    EXPECT_EQ(EmergencyExit.load(), 0);
    EXPECT_TRUE(StreamFmt.EqualsTo(hd));
}

}  // namespace
