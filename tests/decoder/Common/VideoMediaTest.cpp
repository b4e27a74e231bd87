/*
 * Exercises a media record of four view slots, each with a picture, time codes and ancillary
 * records, next to HDR data and a state for the whole. Allocation fills one slot per requested
 * view, splitting turns each stereo picture into two views over the same memory, and resetting
 * folds them back. Much of the checking concerns ownership: a block belongs to one view and moves
 * with its picture, while ancillary records come from a global pool and have to return there.
 */
#include "Common/VideoMedia.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decoder/Common/MediaTestUtil.h"

using mediatest::CaptureOut;
using mediatest::MakeFmt;

namespace {

VideoFmt Stereo(VideoFmt f, int viewsMinus1)
{
    f.viewsMinus1 = viewsMinus1;
    return f;
}

TEST(VideoMedia, AllocatesOnePicturePerViewAndRefusesMoreThanFour)
{
    VideoMedia m;
    // The value is the number of views minus one, so 4 asks for five and -1 for none; neither may
    // leave a block behind.
    EXPECT_FALSE(m.MediaAlloc(Stereo(MakeFmt(1920, 1080), 4), VP_UYVY, false));
    EXPECT_FALSE(m.MediaAlloc(Stereo(MakeFmt(1920, 1080), -1), VP_UYVY, false));
    for (const VideoComplete& v : m.view)
        EXPECT_EQ(v.owned, nullptr);

    ASSERT_TRUE(m.MediaAlloc(Stereo(MakeFmt(1920, 1080, SAMPLING_422, 10), 3), VP_PLAN, true));
    EXPECT_EQ(m.Views(), 4);
    for (const VideoComplete& v : m.view) {
        EXPECT_EQ(v.pack, VP_PLAN);
        EXPECT_EQ(v.lines, 1088);
        EXPECT_NE(v.owned, nullptr);
    }
    EXPECT_NE(m.view[0].owned, m.view[3].owned);

    // Clear keeps the blocks for the next allocation.
    void* block = m.view[0].owned;
    m.Clear();
    EXPECT_EQ(m.view[0].owned, block);
    EXPECT_EQ(m.view[0].Y, nullptr);
    EXPECT_EQ(m.view[0].bits, 8);
    EXPECT_EQ(m.view[0].width, 0);
    EXPECT_EQ(m.state, VideoMedia::EMPTY);
    // UYVY at this size needs 4147200 bytes, half of what the 10-bit planar picture took, so the
    // kept block is large enough.
    ASSERT_TRUE(m.MediaAlloc(MakeFmt(1920, 1080), VP_UYVY, false));
    EXPECT_EQ(m.view[0].owned, block);
    EXPECT_EQ(m.view[0].pitch, 3840);
    EXPECT_EQ(m.Views(), 1);

    // A failing view frees every view.
    std::string out = CaptureOut([&] { EXPECT_FALSE(m.MediaAlloc(Stereo(MakeFmt(1920, 1080), 1), VP_NULL, false)); });
    EXPECT_NE(out.find("unsupported pack NULL"), std::string::npos) << out;
    for (const VideoComplete& v : m.view)
        EXPECT_EQ(v.owned, nullptr);
    m.MediaFree();
}

// One packing with one stereo type: 3 is side by side, 2 top and bottom, 1 line by line. The sizes
// are those expected of view 0 and view 1 after the split.
struct SplitCase {
    const char* name;
    VideoPack pack;
    int width, height, type;
    int w0, h0, w1, h1;
    ptrdiff_t offset1;  // view 1's first byte from view 0's (packed data or luma)
};

TEST(VideoMedia, SplitStereoAndResetRestoreThePicture)
{
    // The offset is where view 1 begins: 960 UYVY pixels of 2 bytes give 1920, and 960 V210 pixels
    // are 20 blocks of 128 bytes, 2560. V210 packs 6 pixels into 16 bytes and can only be cut
    // between such groups, so 1280 splits at 636, not 640: 106 groups or 1696 bytes, leaving 644
    // for view 1. An odd height gives its extra line to view 1.
    const SplitCase cases[] = {
        {"UYVY side by side", VP_UYVY, 1920, 1080, 3, 960, 1080, 960, 1080, 1920},
        {"V210 side by side", VP_V210, 1920, 1080, 3, 960, 1080, 960, 1080, 2560},
        {"V210 720p side by side", VP_V210, 1280, 720, 3, 636, 720, 644, 720, 1696},
        {"planar side by side", VP_PLAN, 1920, 1080, 3, 960, 1080, 960, 1080, 960},
        {"UYVY top and bottom", VP_UYVY, 1920, 1080, 2, 1920, 540, 1920, 540, 540 * 3840},
        {"planar top and bottom", VP_PLAN, 1920, 1081, 2, 1920, 540, 1920, 541, 540 * 1920},
        {"UYVY line by line", VP_UYVY, 1920, 1080, 1, 1920, 540, 1920, 540, 3840},
        {"planar line by line", VP_PLAN, 1920, 1080, 1, 1920, 540, 1920, 540, 1920},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        VideoMedia m;
        VideoFmt f = MakeFmt(c.width, c.height, SAMPLING_422, 8);
        f.interlaced = true;
        ASSERT_TRUE(m.MediaAlloc(f, c.pack, false));
        const VideoPacked whole = m.view[0];
        void* ownedOf1 = m.view[1].owned;
        bool laced = false;
        // The split reports through the pointer that the picture was interlaced, while types 1 and
        // 2 clear that flag in the view itself.
        ASSERT_TRUE(m.SplitStereo(c.type, &laced));
        EXPECT_TRUE(laced);
        EXPECT_EQ(m.Views(), 2);
        // These are references, so the checks after the reset see the new state of both views.
        const VideoComplete &v0 = m.view[0], &v1 = m.view[1];
        EXPECT_EQ(v0.width, c.w0);
        EXPECT_EQ(v0.height, c.h0);
        EXPECT_EQ(v1.width, c.w1);
        EXPECT_EQ(v1.height, c.h1);
        EXPECT_EQ(v1.viewsMinus1, 1);
        EXPECT_EQ(v1.pack, c.pack);
        EXPECT_EQ(v1.Y - v0.Y, c.offset1);
        EXPECT_EQ(v1.owned, ownedOf1);  // view 1 only points into view 0
        if (c.type != 3) {
            EXPECT_FALSE(v0.interlaced);
        }
        if (c.type == 3) {
            EXPECT_EQ(v1.pitch, whole.pitch);
            EXPECT_EQ(v0.lineBytes + v1.lineBytes, whole.lineBytes);
        }
        if (c.type == 3 && c.pack == VP_PLAN) {
            EXPECT_EQ(v1.U - v0.U, 480);  // half the chroma width
        }
        if (c.type == 2) {
            // The count includes padding lines, so the sum must match the stored lines and not
            // just the visible height.
            EXPECT_EQ(v0.lines + v1.lines, whole.lines);
        }
        if (c.type == 1) {
            // Each view takes every second line, so the pitch doubles. The second set of lines now
            // belongs to view 1, and view 0 must not keep a field pointer to it.
            EXPECT_EQ(v0.pitch, 2 * whole.pitch);
            EXPECT_EQ(v1.pitch, 2 * whole.pitch);
            EXPECT_EQ(v0.odd.Y, nullptr);
        }

        bool progressive = false;
        // The flag passed in is false, and the picture comes back progressive although it was
        // allocated interlaced.
        ASSERT_TRUE(m.ResetStereo(c.type, &progressive));
        EXPECT_EQ(m.Views(), 1);
        EXPECT_EQ(v0.width, whole.width);
        EXPECT_EQ(v0.height, whole.height);
        EXPECT_EQ(v0.lines, whole.lines);
        EXPECT_EQ(v0.pitch, whole.pitch);
        EXPECT_EQ(v0.pitchC, whole.pitchC);
        EXPECT_EQ(v0.lineBytes, whole.lineBytes);
        EXPECT_EQ(v0.Y, whole.Y);
        EXPECT_FALSE(v0.interlaced);
        EXPECT_EQ(v0.odd.Y, nullptr);
        // View 1 has to be blank again, or its pointers would still reach into the block of view
        // 0.
        EXPECT_EQ(v1.width, 0);
        EXPECT_EQ(v1.Y, nullptr);
        EXPECT_EQ(v1.pack, VP_NULL);
        m.MediaFree();
    }
}

TEST(VideoMedia, SplitsTwoPairsIntoFourViews)
{
    VideoMedia m;
    ASSERT_TRUE(m.MediaAlloc(Stereo(MakeFmt(1920, 1080), 1), VP_UYVY, false));
    uint8_t* left = m.view[0].Y;
    uint8_t* right = m.view[1].Y;
    void* rightBlock = m.view[1].owned;
    VideoTimeCode tc;
    tc.SetTime(1, 2, 3, 4);
    m.view[1].AddTimeCode(tc);
    // Each of the two pictures is halved: view 0 becomes 0 and 1, view 1 becomes 2 and 3. The
    // right picture therefore has to move to slot 2, time codes included, to make slot 1 free for
    // the second half of the left one.
    ASSERT_TRUE(m.SplitStereo(3));
    EXPECT_EQ(m.Views(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.view[i].width, 960) << i;
        EXPECT_EQ(m.view[i].viewsMinus1, 3) << i;
    }
    EXPECT_EQ(m.view[1].Y, left + 1920);
    EXPECT_EQ(m.view[2].Y, right);
    EXPECT_EQ(m.view[3].Y, right + 1920);
    EXPECT_EQ(m.view[2].owned, rightBlock);  // the block moved with its picture
    EXPECT_EQ(m.view[2].timeCodes.size(), 1u);
    // Slot 1 now only points into the block of view 0; had it kept the right block's pointer, that
    // block would be freed twice.
    EXPECT_EQ(m.view[1].owned, nullptr);

    ASSERT_TRUE(m.ResetStereo(3));
    EXPECT_EQ(m.Views(), 2);
    EXPECT_EQ(m.view[1].Y, right);
    EXPECT_EQ(m.view[1].width, 1920);
    EXPECT_EQ(m.view[1].owned, rightBlock);
    EXPECT_EQ(m.view[1].timeCodes.size(), 1u);
    EXPECT_EQ(m.view[2].Y, nullptr);
    EXPECT_EQ(m.view[0].width, 1920);
    m.MediaFree();  // each block once: the sanitizer build catches a double free or a leak
}

TEST(VideoMedia, StereoRefusals)
{
    VideoMedia m;
    ASSERT_TRUE(m.MediaAlloc(MakeFmt(64, 16, SAMPLING_420), VP_NV12, false));
    EXPECT_FALSE(m.SplitStereo(3));  // two-plane side by side
    EXPECT_FALSE(m.SplitStereo(0));
    EXPECT_FALSE(m.SplitStereo(4));
    EXPECT_FALSE(m.ResetStereo(2));  // nothing split
    EXPECT_EQ(m.Views(), 1);
    m.MediaFree();

    ASSERT_TRUE(m.MediaAlloc(Stereo(MakeFmt(64, 16), 2), VP_UYVY, false));
    EXPECT_FALSE(m.SplitStereo(2));  // already three views
    m.MediaFree();

    // A view without a packing cannot be taken apart into fields.
    m.view[0].Fmt() = MakeFmt(64, 16);
    std::string out = CaptureOut([&] { EXPECT_FALSE(m.SplitStereo(1)); });
    EXPECT_NE(out.find("CMED: BADD"), std::string::npos) << out;
    EXPECT_EQ(m.view[0].height, 16);
}

TEST(VideoMedia, TimeCodes)
{
    VideoTimeCode tc;
    // The packed form holds two decimal digits per byte with hours on top. Larger values keep
    // their last two digits, so 255 hours read as 55 further down.
    tc.SetTime(12, 34, 56, 7);
    EXPECT_EQ(tc.GetBD(), 0x12345607u);
    EXPECT_TRUE(tc.IsValid());
    VideoTimeCode invalid;
    EXPECT_EQ(invalid.GetBD(), VideoTimeCode::NONE);
    VideoTimeCode big;
    big.SetTime(255, 99, 0, 0);
    EXPECT_EQ(big.GetBD(), 0x55990000u);  // each field stays in its own byte

    // The kind sits in the flags from bit 5 upwards; OR leaves the other bits as they are.
    auto kinded = [](int h, int kind) {
        VideoTimeCode t;
        t.SetTime(h, 0, 0, 0);
        t.flags |= uint8_t(kind << 5);
        return t;
    };
    VideoComplete v;
    EXPECT_EQ(v.GetTimeCode(), VideoTimeCode::NONE);
    v.AddTimeCode(kinded(1, 1));
    v.AddTimeCode(kinded(2, 2));
    v.AddTimeCode(kinded(3, 2));
    EXPECT_TRUE(v.HasTC(1));
    EXPECT_FALSE(v.HasTC(0));
    // Without an argument, kind 2 is preferred to kind 1 although that was added earlier.
    EXPECT_EQ(v.GetTimeCode(), 0x02000000u);  // the first of kind 2
    v.AddTimeCode(kinded(4, 0));
    EXPECT_EQ(v.GetTimeCode(), 0x04000000u);  // kind 0 comes first
    EXPECT_EQ(v.GetTimeCode(2).hours, 2);
    // Asking for a kind that is not there gives a blank record, not an error.
    VideoTimeCode none = v.GetTimeCode(3);
    EXPECT_EQ(none.flags, 0);
    EXPECT_EQ(none.hours, 0);
}

TEST(VideoMedia, AncillaryRecordsComeFromAndReturnToThePool)
{
    VideoAnc words;
    words.line = 9;
    words.did = 0x41;
    words.sdid = 0x07;
    words.count = 3;
    words.data[0] = 0x3FF;
    words.data[1] = 0x200;
    words.data[2] = 0x101;
    words.data[3] = 0x155;  // beyond count: not copied
    VideoAnc bytes;
    // With the 8-bit flag the count is in bytes, so only three of the four bytes set here are
    // passed on and the fourth reads back as 0.
    bytes.flags = VideoAnc::FLAG_8BIT | 1;
    bytes.count = 3;
    memcpy(bytes.data, "\x01\x02\x03\x04", 4);

    // The pool is global, so counts are compared with its level on entry. The sums below rely on
    // no free record being there at the start: the first two additions then create records instead
    // of taking them.
    int64_t before = VancPool.Count();
    const VideoAnc* first;
    {
        VideoMedia m;
        m.view[0].AddVideoAnc(&words);
        m.view[1].AddVideoAnc(&bytes);
        // Null is ignored: the count of this view stays at 1.
        m.view[1].AddVideoAnc(nullptr);
        ASSERT_EQ(m.view[0].AncCount(), 1);
        ASSERT_EQ(m.view[1].AncCount(), 1);
        const VideoAnc* a = m.view[0].Anc(0);
        EXPECT_EQ(a->line, 9);
        EXPECT_EQ(a->did, 0x41);
        EXPECT_EQ(a->sdid, 0x07);
        EXPECT_EQ(a->count, 3);
        EXPECT_EQ(a->data[2], 0x101);
        EXPECT_EQ(a->data[3], 0);
        const VideoAnc* b = m.view[1].Anc(0);
        EXPECT_TRUE(b->Is8Bit());
        EXPECT_EQ(memcmp(b->Bytes(), "\x01\x02\x03\x00", 4), 0);
        EXPECT_EQ(b->flags, VideoAnc::FLAG_8BIT | 1);

        // Kept as an address only, to check that the record just returned sits at the tail of the
        // pool.
        first = a;
        m.view[0].RemVideoAncs();
        EXPECT_EQ(m.view[0].AncCount(), 0);
        EXPECT_EQ(VancPool.Count(), before + 1);
        EXPECT_EQ(VancPool.Tail(), static_cast<const MediaVanc*>(first));
        int64_t created = VancPool.Created();
        m.view[2].AddVideoAnc(&bytes);  // reuses a free record
        EXPECT_EQ(VancPool.Count(), before);
        EXPECT_EQ(VancPool.Created(), created);
        EXPECT_EQ(m.view[2].Anc(0)->count, 3);

        m.ClearAnc();
        // The records of views 1 and 2 come back, which makes both of the created ones free.
        EXPECT_EQ(VancPool.Count(), before + 2);
        m.view[3].AddVideoAnc(&words);
        m.view[3].AddTimeCode(VideoTimeCode{});
        m.Clear();
        EXPECT_EQ(m.view[3].AncCount(), 0);
        EXPECT_TRUE(m.view[3].timeCodes.empty());
        EXPECT_EQ(VancPool.Count(), before + 2);
        // This record is still attached when m goes out of scope, so only the destruction of m can
        // bring the count back up.
        m.view[0].AddVideoAnc(&words);
    }
    // A media record that goes away gives its records back.
    EXPECT_EQ(VancPool.Count(), before + 2);
}

TEST(VideoMedia, StateTextsAndHdrMetadata)
{
    struct {
        int state;
        const char* text;
    } states[] = {{-1, "EMPTY"}, {0, "DROP"}, {1, "SKIP"}, {2, "READY"}, {3, "BANNER"}, {7, "INVALID"}, {-2, "INVALID"}};
    VideoMedia m;
    for (auto s : states) {
        m.state = s.state;
        EXPECT_STREQ(m.TextReady(), s.text);
    }

    VideoHdrMeta h;
    EXPECT_EQ(h.eotf, OTF_UNKNOWN);
    h.whiteX = 0.3127;
    h.whiteY = 0.329;
    h.redX = 0.708;
    h.redY = 0.292;
    h.greenX = 0.17;
    h.greenY = 0.797;
    h.blueX = 0.131;
    h.blueY = 0.046;
    h.masterMax = 1000;
    h.masterMin = 0.005;
    h.maxCLL = 1000;
    h.maxFALL = 400;
    h.eotf = OTF_PQ;
    h.space = SPACE_REC2020;
    char text[256];
    // Chromaticities print with two decimals in the order red, green, blue, so 0.708 becomes 0.71.
    // The minimum luminance gets four, as 0.005 would be lost with two.
    int n = PrintVideoHdr(text, sizeof text, h);
    EXPECT_STREQ(text,
                 "PQ Rec.2020 MCLL:1000 MFALL:400 DML:0.0050/1000  CP 0.71:0.29/0.17:0.80/0.13:0.05 WP 0.31:0.33");
    EXPECT_EQ(n, int(strlen(text)));
    EXPECT_EQ(PrintVideoHdr(nullptr, 10, h), 0);
    h.Clear();
    EXPECT_EQ(h.eotf, OTF_UNKNOWN);
    EXPECT_EQ(h.space, SPACE_UNKNOWN);
    EXPECT_EQ(h.maxCLL, 0);
    m.hdr = VideoHdrMeta{};
    m.hdr.eotf = OTF_HLG;
    // Clearing the media also resets the HDR data, so it cannot carry over to the next picture.
    m.Clear();
    EXPECT_EQ(m.hdr.eotf, OTF_UNKNOWN);
}

}  // namespace
