// The DeckLink driver's choices that need no card: display-mode search, pixel formats and row
// bytes, audio channel counts and feeding bounds.
#include <gtest/gtest.h>

#include "Drivers/DeckLink/BlackMagicAudio.h"
#include "Drivers/DeckLink/BmFormats.h"
#include "Drivers/DeckLink/BmModeSearch.h"

namespace {

// Builds one entry of a card's mode list. The rate is computed from duration and scale rather than
// passed in, so the two cannot disagree: 1001 and 30000 give 2997.
DisMode Mode(const char* name, int w, int h, int64_t duration, int64_t scale, bool field, uint32_t code)
{
    DisMode m;
    snprintf(m.name, sizeof m.name, "%s", name);
    m.code = code;
    m.width = w, m.height = h, m.duration = duration, m.scale = scale, m.field = field;
    m.rate = BmModeRate(duration, scale);
    return m;
}

TEST(BmModeSearch, WantedRatesAndTheirAlternative)
{
    // The input rate is in thousandths of a frame per second, f and f2 in hundredths. f2 is half
    // of f for 50 and above and double for 30 and below. 23976 rounds to 2398 first, so its double
    // is 4796, not 4795.
    struct Case {
        int rate, f, f2;
    } cases[] = {{59940, 5994, 2997}, {29970, 2997, 5994}, {25000, 2500, 5000}, {50000, 5000, 2500},
                 {23976, 2398, 4796}, {60000, 6000, 3000}, {30000, 3000, 6000}};
    for (const Case& c : cases) {
        int f2 = 0;
        EXPECT_EQ(BmWantedRate(c.rate, &f2), c.f) << c.rate;
        EXPECT_EQ(f2, c.f2) << c.rate;
    }
    // Rounded to nearest as well: 6000000 / 1001 is 5994.006 and 2400000 / 1001 is 2397.6.
    // Truncation would give 2397 here, and a wanted 2398 would not match the card's mode.
    EXPECT_EQ(BmModeRate(1001, 60000), 5994);
    EXPECT_EQ(BmModeRate(1001, 24000), 2398);
}

TEST(BmModeSearch, ChoosesByTheStepsInOrder)
{
    // There is no 720-line mode, no 2160p50 and nothing near 12 fps, so the later cases have to
    // fall through to the inexact steps.
    const CModeList card = {
        Mode("1080i59.94", 1920, 1080, 1001, 30000, true, 1),  Mode("1080p29.97", 1920, 1080, 1001, 30000, false, 2),
        Mode("1080p50", 1920, 1080, 1000, 50000, false, 3),    Mode("1080p25", 1920, 1080, 1000, 25000, false, 4),
        Mode("2160p25", 3840, 2160, 1000, 25000, false, 5),    Mode("NTSC", 720, 486, 1001, 30000, true, 6),
        Mode("1080p59.94", 1920, 1080, 1001, 60000, false, 7),
    };
    // A null how marks a direct match, slack included; a text names the fallback step that chose.
    // For 640x360 at 12 fps, rate outweighs size: NTSC is closer in size, but 2500 is nearer to
    // 1200 than 2997 is.
    struct Case {
        const char* what;
        int w, h, rate;
        bool field;
        uint32_t code;
        const char* how;
    } cases[] = {
        // both match size and rate: the later replaces the first only with the wanted field flag
        {"29.97 interlaced", 1920, 1080, 29970, true, 1, nullptr},
        {"29.97 progressive", 1920, 1080, 29970, false, 2, nullptr},
        {"16 pixels of slack", 1916, 1088, 25000, false, 4, nullptr},
        {"59.94 exact", 1920, 1080, 59940, false, 7, nullptr},
        {"720p50: more dim", 1280, 720, 50000, false, 3, "selected same FPS but more Dim"},
        {"3840x2160p50: twice less fps", 3840, 2160, 50000, false, 5, "selected twice more or less FPS"},
        {"960x540p25: twice more dim", 960, 540, 25000, false, 4, "selected twice more Dim"},
        {"720x480 i29.97", 720, 480, 29970, true, 6, nullptr},
        {"nothing near: nearest rate", 640, 360, 12000, false, 4, "selected NEAREST"},
    };
    for (const Case& c : cases) {
        // Starts non-null so that a null afterwards proves the search wrote it.
        const char* how = "unset";
        const DisMode m = BmChooseMode(card, c.w, c.h, c.rate, c.field, &how);
        EXPECT_EQ(m.code, c.code) << c.what;
        if (c.how)
            EXPECT_STREQ(how, c.how) << c.what;
        else
            EXPECT_EQ(how, nullptr) << c.what;
    }
    const char* how = nullptr;
    // An empty list yields an unset mode, so the result needs an IsSet check before use.
    EXPECT_FALSE(BmChooseMode({}, 1920, 1080, 25000, false, &how).IsSet());
}

TEST(BmModeSearch, TiesOfTheLargerAndNearestSearches)
{
    // more-dim: the smallest larger mode wins; at equal size the wanted field flag
    const CModeList list = {Mode("a", 3840, 2160, 1000, 50000, false, 1), Mode("b", 1920, 1080, 1000, 50000, true, 2),
                            Mode("c", 1920, 1080, 1000, 50000, false, 3)};
    DisMode m;
    // All three modes are larger than 1280x720 at the same rate. 3840x2160 comes first but gives
    // way to the smaller 1920x1080, and the field flag then decides between codes 2 and 3.
    SearchMoreDim(list, 1280, 720, 5000, false, &m);
    EXPECT_EQ(m.code, 3u);
    DisMode i;
    SearchMoreDim(list, 1280, 720, 5000, true, &i);
    EXPECT_EQ(i.code, 2u);
    // nearest ignores the field flag; ties keep the earlier mode
    DisMode n;
    SearchNearest(list, 1920, 1080, 5000, &n);
    // The rates are all equal, yet the first entry, 3840x2160, does not win, so size counts too.
    // Codes 2 and 3 tie, and 2 stays although it is interlaced.
    EXPECT_EQ(n.code, 2u);
    // a search never replaces a mode an earlier step found
    SearchExact(list, 3840, 2160, 5000, false, &n);
    EXPECT_EQ(n.code, 2u);
}

TEST(BmFormats, PixelFormatsPacksAndRowBytes)
{
    // Depths without a format of their own may go out in a lower one: 12-bit YCC as 10-bit, 16-bit
    // RGB as 12-bit. Depths 9 and 11 are refused, not rounded.
    struct Case {
        int bits, encoding;
        bool ok;
        uint32_t fmt;
        VideoPack pack;
        // Row bytes for 1920 pixels: UYVY takes 2 bytes a pixel and BGRA 4. V210 takes 128 bytes
        // per 48 pixels, so 40 * 128 = 5120; R10L takes 256 per 64, so 30 * 256 = 7680; R12L takes
        // 36 per 8, so 240 * 36 = 8640.
        int pitch1920;
    } cases[] = {
        {8, ENCODING_YCC, true, bmd::Fmt8BitYUV, VP_UYVY, 3840},
        {9, ENCODING_YCC, false, 0, 0, 0},
        {10, ENCODING_YCC, true, bmd::Fmt10BitYUV, VP_V210, 5120},
        {12, ENCODING_YCC, true, bmd::Fmt10BitYUV, VP_V210, 5120},
        {8, ENCODING_RGB, true, bmd::Fmt8BitBGRA, VP_BGRA, 7680},
        {9, ENCODING_RGB, false, 0, 0, 0},
        {10, ENCODING_RGB, true, bmd::Fmt10BitRGBXLE, VP_R10L, 7680},
        {11, ENCODING_RGB, false, 0, 0, 0},
        {12, ENCODING_RGB, true, bmd::Fmt12BitRGBLE, VP_R12L, 8640},
        {16, ENCODING_RGB, true, bmd::Fmt12BitRGBLE, VP_R12L, 8640},
        {8, 7, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t fmt = 0;
        VideoPack pack = 0;
        ASSERT_EQ(BmFrameMode(c.bits, c.encoding, &fmt, &pack), c.ok) << c.bits << " " << c.encoding;
        if (!c.ok)
            continue;
        EXPECT_EQ(fmt, c.fmt);
        EXPECT_EQ(pack, c.pack);
        EXPECT_EQ(BmFramePitch(1920, fmt), c.pitch1920);
    }
    // odd widths round up to whole groups
    EXPECT_EQ(BmFramePitch(721, bmd::Fmt10BitYUV), 16 * 128);
    // One pixel past a group of 64 costs a whole further 256 bytes.
    EXPECT_EQ(BmFramePitch(65, bmd::Fmt10BitRGBXLE), 512);
    EXPECT_EQ(BmFramePitch(720, bmd::Fmt10BitRGB), 12 * 256);
    EXPECT_EQ(BmFramePitch(1920, bmd::FmtH265), 0);
    EXPECT_STREQ(BmFmtName(bmd::Fmt12BitRawJPEG), "bmdFormat12BitRAWJPEG");
    EXPECT_STREQ(BmFmtName(1), "bmd Format Other");
}

TEST(BmFormats, ResultsAndConnectionNames)
{
    EXPECT_STREQ(BmError(BM_S_OK), "S_OK");
    EXPECT_STREQ(BmError(BM_E_ACCESSDENIED), "E_ACCESSDENIED");
    // A result without a name in the table comes back as its hex value.
    EXPECT_STREQ(BmError(BM_E_NOINTERFACE), "0x80000004");
    EXPECT_STREQ(BmGetConnName(bmd::ConnOpticalSDI), "Optical-SDI");
    EXPECT_STREQ(BmGetConnName(64), "unknown");
}

TEST(BmAudio, ChannelsAndFeedingBounds)
{
    // The stream's count is rounded up to 2, 8 or 16 and then capped by the card: 10 channels
    // become 16, but 8 on an 8-channel card.
    struct Ch {
        int stream, card, expect;
    } channels[] = {{1, 16, 2}, {2, 16, 2}, {6, 16, 8}, {8, 16, 8}, {10, 16, 16}, {10, 8, 8}, {6, 2, 2}, {2, 2, 2}};
    for (const Ch& c : channels)
        EXPECT_EQ(CBlackMagicAudio::ChannelsFor(c.stream, c.card), c.expect) << c.stream << " on " << c.card;
    // Both bounds are what is missing to a fill level, 1056 for least and 4800 for most, cut down
    // to a multiple of 48 and never below 0. With 1000 on the card, 56 becomes 48 and 3800 becomes
    // 3792.
    struct Turn {
        int onCard, least, most;
    } turns[] = {{0, 1056, 4800}, {1100, 0, 3696}, {1000, 48, 3792}, {1055, 0, 3744}, {4800, 0, 0}, {6000, 0, 0}};
    for (const Turn& t : turns) {
        int least = -1, most = -1;
        CBlackMagicAudio::TurnBounds(t.onCard, &least, &most);
        EXPECT_EQ(least, t.least) << t.onCard;
        EXPECT_EQ(most, t.most) << t.onCard;
    }
}

}  // namespace
