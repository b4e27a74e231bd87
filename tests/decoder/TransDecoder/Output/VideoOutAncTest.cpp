// Time codes and ancillary packets on their way through the video output.
#include <string>
#include <vector>

#include "Common/Profile.h"
#include "decoder/TransDecoder/Output/VideoOutTestUtil.h"
#include "support/TestUtil.h"

using testing::HasSubstr;
using namespace vouttest;

namespace {

// Sends frames and banners with time codes and ancillary packets into the virtual-clock driver and
// reads back what it left in them. Profile keys have to be set before the driver is made and
// opened, and the capabilities passed at opening decide what is kept, moved or removed. After the
// start, FrameOut or SetBanner changes the frame in place, so tests inspect the frame they handed
// over. Tests that loop over cases close the driver after each one, and the fixture closes it
// before the profile.
class VideoOutAncTest : public VideoOutTest {
protected:
    void SetUp() override { ProfileInit(dir.path().c_str(), "decoder.xml", REG_NAME, true); }
    void TearDown() override
    {
        VideoOutTest::TearDown();
        ProfileClose();
    }

    // Only view[0] carries the view count; with views = 2 it holds 1, which brings view[1] into
    // play as well.
    VideoOutFrame* Timed(double ts, int views = 1)
    {
        VideoOutFrame* f = Borrow();
        f->time = ts;
        f->state = VideoMedia::READY;
        f->view[0].viewsMinus1 = views - 1;
        return f;
    }

    testutil::TempDir dir;
};

VideoAnc Packet(uint8_t did, uint16_t line)
{
    VideoAnc a;
    a.did = did;
    a.line = line;
    a.count = 1;
    // A zero byte in 10-bit form: no ones, so the parity bit 8 is 0 and bit 9, its inverse, is 1.
    a.data[0] = 0x200;
    return a;
}

VideoTimeCode Tc(int kind, int frames)
{
    VideoTimeCode tc;
    tc.SetTime(1, 0, 0, frames);
    // The kind sits from bit 5 upwards, so kind 2 adds 0x40. The OR keeps the flag bits SetTime
    // left.
    tc.flags = uint8_t(tc.flags | kind << 5);
    return tc;
}

// Keeps the stored order, which matters to the mirroring test: {2, 0} and {0, 2} are different
// results.
std::vector<int> Kinds(const VideoComplete& view)
{
    std::vector<int> kinds;
    for (const VideoTimeCode& tc : view.timeCodes)
        kinds.push_back(tc.Kind());
    return kinds;
}

}  // namespace

// In the 10-bit form bit 8 makes the number of ones even and bit 9 is its inverse. 0x61 has three
// ones, so its form is 0x161 and 0x261 is refused; 0xFF has eight, so 0x2FF is right and 0x1FF is
// not. Of 0x10060 the low 16 bits leave 0x60.
TEST_F(VideoOutAncTest, DidMapTakesEightBitAndParityFormsOnly)
{
    struct Key {
        const char* did;
        int line;
    };
    const Key keys[8] = {
        {"0x161", 9},    // 10-bit form of 0x61
        {"0x261", 10},   // wrong parity bits: refused
        {"0x41", 11},
        {"0x61", 12},    // a later entry for the same DID wins
        {nullptr, 0},
        {"0x10060", 13}, // only the low 16 bits count
        {"0x1FF", 14},   // 0xFF has an even number of ones: its 10-bit form is 0x2FF
        {"0x2FF", 15},
    };
    for (int i = 0; i < 8; ++i) {
        // Leaves a gap at index 4, so the test also shows that entries after an unset one are
        // still read.
        if (!keys[i].did)
            continue;
        DefSection->SetStr(("VANC_DID_" + std::to_string(i)).c_str(), keys[i].did);
        DefSection->SetInt(("VANC_LINE_" + std::to_string(i)).c_str(), keys[i].line);
    }
    Make();
    std::string log = CaptureOut([&] { Open(25000, 25000, VideoCapability::Make(true, 1, false, 0)); });
    EXPECT_THAT(log, HasSubstr("Move VANC DID 97 to line 9"));
    EXPECT_THAT(log, HasSubstr("Move VANC DID 97 to line 12"));
    EXPECT_THAT(log, Not(HasSubstr("to line 10")));
    EXPECT_THAT(log, Not(HasSubstr("to line 14")));
    EXPECT_EQ(12, drv->VancLine(0x61));
    EXPECT_EQ(11, drv->VancLine(0x41));
    EXPECT_EQ(13, drv->VancLine(0x60));
    EXPECT_EQ(15, drv->VancLine(0xFF));
    EXPECT_EQ(-1, drv->VancLine(0x62));

    Start();
    VideoOutFrame* f = Timed(1.0, 2);
    for (uint8_t did : {0x61, 0x41, 0x50}) {
        VideoAnc a = Packet(did, 3);
        f->view[0].AddVideoAnc(&a);
        f->view[1].AddVideoAnc(&a);
    }
    ASSERT_EQ(0, drv->FrameOut(f, false));
    for (int v : {0, 1}) {
        ASSERT_EQ(3, f->view[v].AncCount());
        EXPECT_EQ(12, f->view[v].Anc(0)->line);
        EXPECT_EQ(11, f->view[v].Anc(1)->line);
        EXPECT_EQ(3, f->view[v].Anc(2)->line) << "DIDs outside the map keep their line";
    }
}

TEST_F(VideoOutAncTest, WithoutAncillaryCapabilityPacketsAreRemoved)
{
    // The first capability argument is the ancillary one: false here, true in the DID map test.
    Open(25000, 25000, VideoCapability::Make(false, 1, false, 0));
    Start();
    VideoOutFrame* f = Timed(1.0, 2);
    VideoAnc a = Packet(0x61, 9);
    f->view[0].AddVideoAnc(&a);
    f->view[1].AddVideoAnc(&a);
    ASSERT_EQ(0, drv->FrameOut(f, false));
    EXPECT_EQ(0, f->view[0].AncCount());
    EXPECT_EQ(0, f->view[1].AncCount());
}

// Mode 0 drops the codes. Mode 2 appends whichever of kinds 0 and 2 is missing, so {2} becomes {2,
// 0}; with both present nothing is added, and kind 1 alone or an empty list stays as it is. Modes
// 1 and 3 are shown keeping kind 0 and kind 2.
TEST_F(VideoOutAncTest, TimeCodeModesRemoveKeepOrMirrorKindsZeroAndTwo)
{
    struct Case {
        int mode;
        std::vector<int> in, out;
    };
    const Case cases[] = {
        {0, {0, 2}, {}},     {1, {0}, {0}},       {3, {2}, {2}},       {2, {0}, {0, 2}},
        {2, {2}, {2, 0}},    {2, {0, 2}, {0, 2}}, {2, {1}, {1}},       {2, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.in.size() << " codes");
        // The mode is fixed when the output opens, so each case needs a new driver.
        Make();
        Open(25000, 25000, VideoCapability::Make(false, c.mode, false, 0));
        Start();
        VideoOutFrame* f = Timed(1.0, 2);
        for (int v : {0, 1})
            for (int kind : c.in)
                f->view[v].AddTimeCode(Tc(kind, 10 + kind));
        ASSERT_EQ(0, drv->FrameOut(f, false));
        for (int v : {0, 1}) {
            EXPECT_EQ(c.out, Kinds(f->view[v]));
            // a mirrored code is a copy of the one it mirrors
            if (c.mode == 2 && c.in.size() == 1 && c.out.size() == 2) {
                // Frame numbers are 10 + kind, so a code mirrored from kind 0 must say 10 and not
                // the 12 that a kind 2 code of its own would have.
                EXPECT_EQ(f->view[v].timeCodes[0].frames, f->view[v].timeCodes[1].frames);
            }
        }
        // The base version closes the driver and checks that all frames came back, but leaves the
        // profile open for the next case. The fixture's final TearDown then finds the driver
        // closed and skips that part.
        VideoOutTest::TearDown();
    }
}

TEST_F(VideoOutAncTest, BannerTestDataFollowsTheProfile)
{
    struct Case {
        int vanc;
        bool interlaced;
        uint8_t did, sdid, count, flags;
        std::vector<uint16_t> head;  // first words, with their parity bits
        uint16_t lastWord;
    };
    // The first two rows differ only in interlacing, which changes the expected flags from 3 to 0.
    // In the third, the character '1' is 0x31 with three ones and becomes 0x131, while '3' is 0x33
    // with four and becomes 0x233; the last word is '0', 0x30, as 0x230.
    const Case cases[] = {
        {1, false, 0x61, 0x01, 43, 3, {0x296, 0x269, 0x22B, 0x17F}, 0x125},
        {1, true, 0x61, 0x01, 43, 0, {0x296, 0x269, 0x22B, 0x17F}, 0x125},
        {2, false, 0x60, 0x00, 10, 0, {0x131, 0x132, 0x233}, 0x230},  // "1234567890"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vout_test_vanc " << c.vanc << (c.interlaced ? " interlaced" : ""));
        DefSection->SetInt("vout_test_vanc", c.vanc);
        DefSection->SetInt("vout_test_tc", 1);
        Make();
        Open(25000, 25000);
        Start();
        VideoOutFrame* banner = Borrow();
        // Has to be set before SetBanner, since the flags of the packet added there depend on it.
        banner->view[0].interlaced = c.interlaced;
        ASSERT_EQ(0, drv->SetBanner(banner));
        const VideoComplete& view = banner->view[0];
        ASSERT_EQ(1, view.AncCount());
        const VideoAnc* a = view.Anc(0);
        EXPECT_EQ(c.did, a->did);
        EXPECT_EQ(c.sdid, a->sdid);
        EXPECT_EQ(0, a->line);
        EXPECT_EQ(c.count, a->count);
        EXPECT_EQ(c.flags, a->flags);
        for (size_t i = 0; i < c.head.size(); ++i)
            EXPECT_EQ(c.head[i], a->data[i]) << i;
        EXPECT_EQ(c.lastWord, a->data[c.count - 1]);

        // With vout_test_tc at 1 the banner gets one code of each kind, in this order and all with
        // the same time.
        EXPECT_EQ((std::vector<int>{0, 1, 2}), Kinds(view));
        for (const VideoTimeCode& tc : view.timeCodes)
            EXPECT_EQ(0x01020304u, tc.GetBD());
        VideoOutTest::TearDown();
    }
}
