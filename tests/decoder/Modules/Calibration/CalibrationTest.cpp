// The calibration port's framing and commands, and the patterns they draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Modules/Calibration/CalMAN.h"

namespace {

// The command is held as a copy, so it outlives the framer that is local to Frame.
struct Framed {
    CCalFramer::Result result;
    std::string command;
};

// Drives the framer in the order it needs: copy at most Room() bytes to Space(), report them with
// Added(), then ask Take(). The first result other than kMore ends the run, so bytes after it are
// not looked at.
Framed Frame(const std::string& bytes)
{
    CCalFramer f;
    size_t at = 0;
    Framed out{CCalFramer::kMore, ""};
    // Checking Room() also ends the loop when the buffer is full; otherwise it would go on copying
    // zero bytes forever.
    while (at < bytes.size() && f.Room()) {
        const size_t n = std::min(f.Room(), bytes.size() - at);
        memcpy(f.Space(), bytes.data() + at, n);
        f.Added(n);
        at += n;
        char* c = nullptr;
        out.result = f.Take(c);
        if (out.result != CCalFramer::kMore) {
            out.command = c && out.result == CCalFramer::kCommand ? c : "";
            return out;
        }
    }
    return out;
}

TEST(CalFraming, FirstStxToFirstEtx)
{
    const struct {
        // A hex escape swallows any hex digits that follow it, so a command starting with A to F
        // needs its literal split after the \x02.
        std::string bytes;
        // An ETX before any STX breaks the stream even if a good frame follows. So do 2048 bytes
        // without an ETX, with or without a leading STX. An empty frame is still a command, and
        // CalExecute refuses it.
        CCalFramer::Result result;
        const char* command;
    } cases[] = {
        {"\x02INIT:5.7\x03", CCalFramer::kCommand, "INIT:5.7"},
        {"noise\x02QUERRY\x03tail", CCalFramer::kCommand, "QUERRY"},
        {"\x02RGB_S:1,2,3,4\x03\x02QUERRY\x03", CCalFramer::kCommand, "RGB_S:1,2,3,4"},  // the second is lost
        {"\x02INIT:5", CCalFramer::kMore, ""},
        {"\x03\x02INIT\x03", CCalFramer::kBroken, ""},
        {"abc\x03", CCalFramer::kBroken, ""},
        {std::string(2048, 'x'), CCalFramer::kBroken, ""},
        {"\x02" + std::string(2047, 'x'), CCalFramer::kBroken, ""},
        {"\x02\x03", CCalFramer::kCommand, ""},
    };
    for (const auto& c : cases) {
        const Framed f = Frame(c.bytes);
        EXPECT_EQ(f.result, c.result) << c.bytes.substr(0, 32);
        EXPECT_EQ(f.command, c.command) << c.bytes.substr(0, 32);
    }
}

// Runs one command and returns exactly the n answer bytes, so the answer needs no terminating
// zero.
std::string Exec(CalPatternState& s, const char* command, bool* shutdown = nullptr)
{
    uint8_t answer[64];
    bool end = false;
    const size_t n = CalExecute(s, command, answer, end);
    if (shutdown)
        *shutdown = end;
    return std::string(reinterpret_cast<char*>(answer), n);
}

const std::string kAck = "\x06", kNak = "\x15";

TEST(CalCommands, AnswersAndState)
{
    CalPatternState s;
    s.Reset();
    EXPECT_EQ(Exec(s, "QUERRY"), kAck + "0,0,0");
    EXPECT_EQ(Exec(s, "INIT:5.7"), kAck);
    EXPECT_STREQ(s.line1, "Connected");
    EXPECT_STREQ(s.line2, "v.5.7");
    // Refused for a missing argument, an unknown level, too few numbers (RGB_S and RGB_B take 4,
    // RGB_A takes 7), an unreadable file, wrong case or an unknown name.
    for (const char* refused : {"INIT", "INIT:", "CONF_LEVEL:Medium", "RGB_S:1,2,3", "RGB_B:1,2,3", "RGB_A:1,2,3,4,5,6",
                                "PNG_PUSH", "PNG_PUSH:", "PNG_PUSH:/nonexistent/pattern.png", "init:1", "BOGUS", ""})
        EXPECT_EQ(Exec(s, refused), kNak) << refused;
    EXPECT_EQ(s.kind, kCalText);  // refused commands changed nothing

    // Cleared by hand so that the check below proves the command set it.
    s.patternChanged = false;
    EXPECT_EQ(Exec(s, "RGB_S:1,2,3,50"), kAck);
    EXPECT_EQ(s.kind, kCalPatch);
    // Levels arrive in 10 bits and are kept in 12, so each is multiplied by 4: 1 becomes 4, 3
    // becomes 12 and 1023 becomes 4092.
    EXPECT_EQ(s.fg.r, 4);
    EXPECT_EQ(s.fg.b, 12);
    EXPECT_EQ(s.bg.g, 0);
    EXPECT_EQ(s.size, 50);
    EXPECT_TRUE(s.patternChanged);
    EXPECT_EQ(Exec(s, "RGB_B:1023,0,0,256"), kAck);
    EXPECT_EQ(s.fg.r, 4092);
    // The fourth number of RGB_B is a grey background level, 256 * 4 = 1024, not a size; the size
    // is then 15.
    EXPECT_EQ(s.bg.r, 1024);
    EXPECT_EQ(s.bg.b, 1024);
    EXPECT_EQ(s.size, 15);
    // Three foreground levels, three background levels, then the size.
    EXPECT_EQ(Exec(s, "RGB_A:0,1023,0,10,20,30,40"), kAck);
    EXPECT_EQ(s.fg.g, 4092);
    EXPECT_EQ(s.bg.b, 120);
    EXPECT_EQ(s.size, 40);
    // levels beyond 10 bits would leave the 12-bit pattern: they are held to the range
    EXPECT_EQ(Exec(s, "RGB_S:5000,-7,1023,400"), kAck);
    EXPECT_EQ(s.fg.r, 4092);
    EXPECT_EQ(s.fg.g, 0);
    // The size is a percentage and is held to 100.
    EXPECT_EQ(s.size, 100);

    EXPECT_EQ(Exec(s, "CONF_LEVEL:Limited"), kAck);
    EXPECT_EQ(s.range, 1);
    s.settingsChanged = false;
    EXPECT_EQ(Exec(s, "CONF_LEVEL:Limited"), kAck);  // "Already Legal range"
    // Repeating the current range is acknowledged but does not raise the flag.
    EXPECT_FALSE(s.settingsChanged);
    EXPECT_EQ(Exec(s, "CONF_LEVEL:Full"), kAck);
    EXPECT_EQ(s.range, 0);
    EXPECT_EQ(Exec(s, "PNG_SIZE"), kAck);
    bool end = false;
    EXPECT_EQ(Exec(s, "SHUTDOWN", &end), kAck);
    // The command only raises this flag; stopping is left to the caller.
    EXPECT_TRUE(end);
}

TEST(CalCommands, HdrRecord)
{
    CalPatternState s;
    s.Reset();
    EXPECT_EQ(s.hdrMeta.eotf, OTF_PQ);
    EXPECT_EQ(s.sdrMeta.maxCLL, 100);
    EXPECT_EQ(Exec(s, "CONF_HDR:HDR 2084:0.708,0.292,0.170,0.797,0.131,0.046,0.3127,0.3290,0.005,1000,1100,400"), kAck);
    EXPECT_EQ(s.hdrMeta.eotf, OTF_PQ);  // "HDR" then "2084": the last match wins
    EXPECT_DOUBLE_EQ(s.hdrMeta.redX, 0.708);
    EXPECT_DOUBLE_EQ(s.hdrMeta.whiteY, 0.329);
    EXPECT_DOUBLE_EQ(s.hdrMeta.dolbyMin, 0.005);
    EXPECT_DOUBLE_EQ(s.hdrMeta.dolbyMax, 1000);
    EXPECT_DOUBLE_EQ(s.hdrMeta.maxCLL, 1100);
    EXPECT_DOUBLE_EQ(s.hdrMeta.dolbyAvg, 400);
    // This value is not among the twelve numbers sent; the 1000 went to dolbyMax.
    EXPECT_DOUBLE_EQ(s.hdrMeta.masterMax, 4000);
    const VideoHdrMeta before = s.hdrMeta;
    EXPECT_EQ(Exec(s, "CONF_HDR:HLG:0.1,0.2,0.3"), kNak);  // incomplete: nothing replaced
    EXPECT_DOUBLE_EQ(s.hdrMeta.redX, before.redX);
    EXPECT_EQ(Exec(s, "CONF_HDR:HLG:1,2,3,4,5,6,7,8,9,10,11,12"), kAck);
    EXPECT_EQ(s.hdrMeta.eotf, OTF_HLG);
}

// Reads one 16-bit sample. The pitches are in bytes, so the row offset is added before the cast,
// and x then counts samples.
uint16_t Sample(const VideoFrame& f, int plane, int x, int y)
{
    const uint8_t* p = plane == 0 ? f.Y : plane == 1 ? f.U : f.V;
    return reinterpret_cast<const uint16_t*>(p + int64_t(y) * (plane ? f.pitchC : f.pitch))[x];
}

// RGB_B 1023,0,0,256: a red patch of 15 % of width and height on grey 1024.
TEST(CalPatterns, PatchOnBackground)
{
    VideoFmt fmt;
    // With 4:4:4 sampling all three planes have full size, so one x,y addresses the same pixel in
    // each.
    fmt.width = 3840, fmt.height = 2160, fmt.sampling = SAMPLING_444, fmt.bits = 12, fmt.encoding = ENCODING_RGB;
    VideoFrame f(fmt);
    ASSERT_TRUE(f.Realloc(true));
    // 15 % of 3840 is 576, half of it 288 to each side; 15 % of 2160 is 324, half of it 162. As
    // both corners count, the patch is 577 by 325 pixels.
    CalRgbPattern(f, ColorRGB{4092, 0, 0}, ColorRGB{1024, 1024, 1024}, 15);
    // planes G, B, R; the patch spans 1920 -+ 288 by 1080 -+ 162, both corners included
    const struct {
        // The points at 1631, 2209 and 917 lie one pixel outside the patch and catch an edge that
        // is off by one.
        int x, y;
        uint16_t r, g;
    } cases[] = {{0, 0, 1024, 1024},       {1920, 1080, 4092, 0}, {1632, 918, 4092, 0}, {2208, 1242, 4092, 0},
                 {1631, 1080, 1024, 1024}, {2209, 1080, 1024, 1024}, {1920, 917, 1024, 1024}, {3839, 2159, 1024, 1024}};
    for (const auto& c : cases) {
        EXPECT_EQ(Sample(f, 2, c.x, c.y), c.r) << c.x << "," << c.y;
        EXPECT_EQ(Sample(f, 0, c.x, c.y), c.g) << c.x << "," << c.y;
    }
    CalRgbPattern(f, ColorRGB{4092, 0, 0}, ColorRGB{8, 8, 8}, 0);  // size 0: background only
    EXPECT_EQ(Sample(f, 2, 1920, 1080), 8);
    CalStartPattern(f, "Connected", "v.5.7");
    bool text = false;
    for (int x = 0; x < 3840 && !text; ++x)
        text = Sample(f, 0, x, 7 * 216 + 100) == 1024;  // row 7 of ten
    EXPECT_TRUE(text);
    f.Free();
}

// The module's picture: drawn for the output size when something changed, null otherwise.
TEST(CalPatterns, ExportOnlyWhatChanged)
{
    VideoFmt out;
    out.width = 1280, out.height = 720, out.bits = 10;
    // CalMAN is a global object that remembers the last size drawn, so the order of these calls
    // matters. A null result means nothing new to show, not a failure.
    VideoMedia* m = CalMAN.ExportMedia(out);
    ASSERT_NE(m, nullptr);  // a new size
    EXPECT_EQ(m->view[0].width, 1280);
    // The picture stays 12-bit RGB although the output asks for 10 bits.
    EXPECT_EQ(m->view[0].bits, 12);
    EXPECT_EQ(m->view[0].encoding, ENCODING_RGB);
    EXPECT_EQ(m->hdr.maxCLL, 100);  // the SDR record
    EXPECT_EQ(CalMAN.ExportMedia(out), nullptr);
    out.width = 1920, out.height = 1080;
    EXPECT_NE(CalMAN.ExportMedia(out), nullptr);
    EXPECT_FALSE(CalMAN_Banner());
    EXPECT_EQ(CalMAN_ExportMedia(out), nullptr);  // not active
    CalMAN.ModuleDestroy();
}
}  // namespace
