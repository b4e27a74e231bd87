/*
 * Checks the text, comparison and enumeration helpers of video formats by feeding them tables of
 * inputs with the exact string or number expected. Most cases build a format from size, scan and
 * rate, override single fields, and compare what comes back either from a printer that fills the
 * caller's buffer or from a member that returns a pointer to text. That returned text lives in
 * storage the calling thread reuses, so a string has to be compared before the same thread asks
 * for the next one.
 */
#include "Common/VideoFmt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

// Fields not set here keep their defaults, and the tests lean on them: the 720x576 mean text below
// reads 4:2:0 YCC 8b SDR although nothing sets these.
VideoFmt Fmt(int w, int h, bool laced, int rate)
{
    VideoFmt f;
    f.width = w;
    f.height = h;
    f.interlaced = laced;
    f.rate = rate;
    return f;
}

// Returning a std::string copies the text out of the local buffer and makes EXPECT_EQ compare
// characters rather than addresses.
std::string Plan(const VideoFmt& f)
{
    char buf[128];
    PrintVideoFmtPlan(buf, sizeof buf, f);
    return buf;
}

TEST(VideoFmt, PlanTextByStandardScanAndRate)
{
    // Rates are thousandths of a frame per second, rounded to hundredths before a name is chosen:
    // 24995 becomes 2500 and still counts as 25, 4 becomes 0 and prints XX, 5 becomes 1 and prints
    // 0.01. Interlaced pictures show the field rate, so 29970 turns into 59.94, except where a
    // PAL, NTSC or psf name applies. 24004 rounds to 24.00 and stays psf, while 24005 gives 24.01,
    // doubled to 48.02.
    struct Case {
        int w, h;
        bool laced;
        int rate;
        const char* text;
    } cases[] = {
        {720, 576, true, 25000, "PAL-576i"},
        {720, 576, true, 24995, "PAL-576i"},
        {720, 576, true, 50000, "576i100"},
        {720, 576, false, 25000, "576p25"},
        {720, 486, true, 29970, "NTSC-480i"},
        {720, 480, true, 29965, "NTSC-480i"},  // h = 2997 after rounding
        {720, 486, true, 30000, "480i60"},
        {720, 487, false, 59940, "480p59.94"},
        {1920, 1080, true, 29970, "1080i59.94"},
        {1920, 1080, true, 23976, "1080psf23.98"},
        {1920, 1080, true, 24004, "1080psf24"},
        {1920, 1080, true, 24005, "1080i48.02"},  // just above the segmented-frame limit
        {1920, 1080, false, 25000, "1080p25"},
        {1920, 1080, false, 23976, "1080p23.98"},
        {1920, 1080, false, 23050, "1080p23.05"},  // two-digit hundredths
        {1280, 720, false, 59940, "720p59.94"},
        {2048, 1080, false, 24000, "2KDCIp24"},
        {3840, 2160, false, 59940, "4KUHD59.94"},
        {3840, 2160, true, 25000, "4KUHDi50"},
        {4096, 2160, false, 60000, "4KDCI60"},
        {7680, 4320, false, 50000, "8KUHD50"},
        {8192, 4320, false, 24000, "8KDCI24"},
        {1000, 800, false, 30000, "1000x800p30"},
        {5000, 3000, false, 30000, "5000x3000p30"},
        {1920, 1080, false, 0, "1080pXX"},
        {1920, 1080, false, 4, "1080pXX"},
        {1920, 1080, false, 5, "1080p0.01"},
        {0, 1080, false, 25000, "Undefined"},
        {1920, 0, false, 25000, "Undefined"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Plan(Fmt(c.w, c.h, c.laced, c.rate)), c.text) << c.w << "x" << c.h << " " << c.rate;
}

TEST(VideoFmt, BaseMeanAndFullTexts)
{
    VideoFmt f = Fmt(1920, 1080, false, 59940);
    f.sampling = SAMPLING_422;
    f.bits = 10;
    f.space = SPACE_REC709;
    f.range = RANGE_NARROW;
    f.eotf = OTF_SDR;
    // The full text adds colour space and range, which the mean text leaves out. The base text
    // gives the size by its short name and, as the formats here show, mentions RGB but not YCC.
    EXPECT_STREQ(f.TextFull(), "1920x1080p59.94 4:2:2 YCC Rec.709 10b NARR SDR");
    EXPECT_STREQ(f.TextBase(), "1080p59.94");
    char buf[128];
    EXPECT_EQ(f.PrintMean(buf, sizeof buf), int(strlen("1920x1080p59.94 4:2:2 YCC 10b SDR")));
    EXPECT_STREQ(buf, "1920x1080p59.94 4:2:2 YCC 10b SDR");

    VideoFmt u = Fmt(3840, 2160, false, 59940);
    u.viewsMinus1 = 1;
    u.encoding = ENCODING_RGB;
    // An unknown range prints as "N/A " with its own trailing space, hence the two spaces before
    // PQ in the full text.
    u.range = RANGE_UNKNOWN;
    u.eotf = OTF_PQ;
    u.sampling = SAMPLING_444;
    EXPECT_STREQ(u.TextBase(), "4KUHD59.94-3D RGB");
    EXPECT_STREQ(u.TextFull(), "3840x2160p59.94-3D 4:4:4 RGB Unknown 8b N/A  PQ");
    u.PrintMean(buf, sizeof buf);
    EXPECT_STREQ(buf, "3840x2160p59.94 4:4:4 RGB 8b PQ 3D");

    // The suffix counts views, not the stored value: 1 means two views and prints 3D, 3 means four
    // and prints X4.
    u.viewsMinus1 = 3;
    EXPECT_STREQ(u.TextBase(), "4KUHD59.94-X4 RGB");
    EXPECT_STREQ(u.TextFull(), "3840x2160p59.94-X4 4:4:4 RGB Unknown 8b N/A  PQ");
    u.PrintMean(buf, sizeof buf);
    EXPECT_STREQ(buf, "3840x2160p59.94 4:4:4 RGB 8b PQ X4");

    VideoFmt pal = Fmt(720, 576, true, 25000);
    pal.PrintMean(buf, sizeof buf);
    EXPECT_STREQ(buf, "720x576i50 4:2:0 YCC 8b SDR");
    EXPECT_STREQ(Fmt(0, 0, false, 0).TextFull(), "Undefined");
    EXPECT_STREQ(Fmt(0, 0, false, 0).TextBase(), "Undefined");
}

TEST(VideoFmt, PrintersAreBoundedAndReportLength)
{
    VideoFmt f = Fmt(1920, 1080, false, 59940);
    char buf[8];
    memset(buf, 'z', sizeof buf);
    // A capacity of 6 leaves room for five characters and the terminator. The result is the length
    // actually written, not that of the whole text, and the 'z' filling shows that the byte after
    // the capacity stays untouched.
    EXPECT_EQ(PrintVideoFmtFull(buf, 6, f), 5);
    EXPECT_STREQ(buf, "1920x");
    EXPECT_EQ(buf[6], 'z');
    EXPECT_EQ(PrintVideoFmtBase(buf, 1, f), 0);
    EXPECT_STREQ(buf, "");
    // The four printers share one signature, which lets them sit in one list.
    for (auto print : {PrintVideoFmtPlan, PrintVideoFmtBase, PrintVideoFmtMean, PrintVideoFmtFull}) {
        EXPECT_EQ(print(nullptr, 64, f), 0);
        EXPECT_EQ(print(buf, 0, f), 0);
    }
}

TEST(VideoFmt, EnumerationTextsAndChecks)
{
    EXPECT_STREQ(TextESampling(2), "4:4:4");
    EXPECT_STREQ(TextESampling(3), "UNKNOWN");
    EXPECT_STREQ(TextEEncoding(1), "RGB");
    EXPECT_STREQ(TextEEncoding(-1), "N/A");
    EXPECT_STREQ(TextEColorSpace(9), "Dolby IPT");
    EXPECT_STREQ(TextEColorSpace(10), "N/A");
    EXPECT_STREQ(TextEPixelRange(1), "NARR");
    EXPECT_STREQ(TextEPixelRange(-1), "N/A ");
    EXPECT_STREQ(TextEOtf(6), "2.6");
    EXPECT_STREQ(TextEOtf(-1), "UNKN");
    EXPECT_STREQ(TextENativeMode(11), "Rec.2020 HGL");
    EXPECT_STREQ(TextENativeMode(15), "Rec.2020 HLG Legal");
    EXPECT_STREQ(TextENativeMode(16), "UNDEFINED");
    EXPECT_STREQ(TextENativeMode(-1), "UNDEFINED");

    // Captureless lambdas convert to plain function pointers, and the cast to int lets checks with
    // different enum results share one table. Values out of range fall back to 0 for sampling,
    // encoding and colour space, but to -1 for pixel range and transfer function.
    struct Check {
        int (*fn)(int);
        int in, out;
    } checks[] = {
        {[](int v) { return int(CheckESampling(v)); }, 2, 2},
        {[](int v) { return int(CheckESampling(v)); }, 3, 0},
        {[](int v) { return int(CheckESampling(v)); }, -1, 0},
        {[](int v) { return int(CheckEEncoding(v)); }, 1, 1},
        {[](int v) { return int(CheckEEncoding(v)); }, 2, 0},
        {[](int v) { return int(CheckEColorSpace(v)); }, 9, 9},
        {[](int v) { return int(CheckEColorSpace(v)); }, -3, 0},
        {[](int v) { return int(CheckEColorSpace(v)); }, 10, 0},
        {[](int v) { return int(CheckEPixelRange(v)); }, -1, -1},
        {[](int v) { return int(CheckEPixelRange(v)); }, 1, 1},
        {[](int v) { return int(CheckEPixelRange(v)); }, 2, -1},
        {[](int v) { return int(CheckEPixelRange(v)); }, -2, -1},
        {[](int v) { return int(CheckEOtf(v)); }, 6, 6},
        {[](int v) { return int(CheckEOtf(v)); }, 7, -1},
        {[](int v) { return int(CheckEOtf(v)); }, -2, -1},
    };
    for (const Check& c : checks)
        EXPECT_EQ(c.fn(c.in), c.out) << c.in;
}

TEST(VideoFmt, TvStandards)
{
    // Sizes must match exactly, yet a width of 720 accepts several heights: 480, 483, 487 and 576
    // pass while 500 does not. Id 8 means no match, and its text also covers an id out of range
    // such as -1.
    struct Case {
        int w, h, id;
        const char* text;
    } cases[] = {
        {720, 480, 0, "SD"},      {720, 483, 0, "SD"},      {720, 487, 0, "SD"},
        {720, 576, 0, "SD"},      {720, 500, 8, "TV-N/A"},  {1280, 720, 1, "HD720"},
        {1920, 1080, 2, "HD1080"}, {1920, 1088, 8, "TV-N/A"}, {2048, 1080, 3, "DCI2K"},
        {3840, 2160, 4, "UHD4K"}, {4096, 2160, 5, "DCI4K"}, {7680, 4320, 6, "UHD8K"},
        {8192, 4320, 7, "DCI8K"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VideoTvId(c.w, c.h), c.id) << c.w << "x" << c.h;
        EXPECT_STREQ(TextTvId(VideoTvId(c.w, c.h)), c.text);
    }
    EXPECT_STREQ(TextTvId(-1), "TV-N/A");
}

TEST(VideoFmt, EqualsToIgnoresOnlyAlpha)
{
    // The base is interlaced at 29970 so that each change below really alters a field; setting a
    // value already present would compare equal and fail the test.
    VideoFmt a = Fmt(1920, 1080, true, 29970);
    VideoFmt b = a;
    b.alpha = true;
    EXPECT_TRUE(a.EqualsTo(b));
    // Each other field on its own makes a difference.
    void (*changes[])(VideoFmt&) = {
        [](VideoFmt& f) { f.width++; },          [](VideoFmt& f) { f.height++; },
        [](VideoFmt& f) { f.sampling = SAMPLING_444; }, [](VideoFmt& f) { f.bits = 10; },
        [](VideoFmt& f) { f.rate = 30000; },     [](VideoFmt& f) { f.interlaced = false; },
        [](VideoFmt& f) { f.viewsMinus1 = 1; },  [](VideoFmt& f) { f.encoding = ENCODING_RGB; },
        [](VideoFmt& f) { f.space = SPACE_REC2020; }, [](VideoFmt& f) { f.range = RANGE_NARROW; },
        [](VideoFmt& f) { f.eotf = OTF_HLG; },
    };
    for (auto change : changes) {
        VideoFmt c = a;
        change(c);
        EXPECT_FALSE(a.EqualsTo(c));
    }
}

TEST(VideoFmt, TextsArePerThread)
{
    VideoDim d{1920, 1080};
    const char* mine = d.TextDim();
    VideoFmt f = Fmt(1280, 720, false, 50000);
    const char* fmtMine = f.TextBase();
    // join() guarantees that the other thread has written its texts before the comparison. With
    // shared storage the first string would read 7x9 instead of 1920x1080.
    std::thread([] {
        VideoDim{7, 9}.TextDim();
        Fmt(720, 576, true, 25000).TextBase();
    }).join();
    EXPECT_STREQ(mine, "1920x1080");
    EXPECT_STREQ(fmtMine, "720p50");
    // Base and full share one buffer per thread: the later call wins.
    const char* full = f.TextFull();
    // EXPECT_EQ on two char pointers compares addresses, which is what proves the sharing.
    EXPECT_EQ(full, fmtMine);
}

}  // namespace
