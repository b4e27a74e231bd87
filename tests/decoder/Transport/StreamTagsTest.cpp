/*
 * Feeds hand-built settings payloads to the three tag parsers and to the format unpackers below
 * them. A payload is a fixed part, a marker byte, a list version and then tags of id, length and
 * value, which CTagList walks. SNetwTags and SInfoTags start again from their defaults at each
 * update, while SMetaTags keeps its texts from one packet to the next. Log output is part of what
 * is checked, so the wording of the log lines matters to these tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Common/LeBytes.h"
#include "PacketWriter.h"
#include "Transport/FormatPack.h"
#include "Transport/StreamTags.h"
#include "Transport/TagList.h"

using namespace streamsender;

namespace {

// Puts the tags first and lets the fixed part default, since most callers vary only the tags. The
// vbr cases below rely on that default being a buffer of 1000 KiB and one second.
Bytes Settings(const Bytes& tags, BufferSettings s = {})
{
    return SettingsPayload(s, tags);
}

// Runs fn with stdout captured and returns what it printed. The framework allows one stdout
// capture at a time, so fn must not call LogOf itself.
std::string LogOf(const std::function<void()>& fn)
{
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

TEST(NetwTags, FixedPartCountsOnlyTheBytesPresent)
{
    SNetwTags n;
    Bytes six = {0x10, 0x00, 0x00, 0x00, 0x40, 0x1F};  // 16 KiB, time 0, 8000 Kbit/s
    n.UpdateNetw(six.data(), six.size(), false);
    EXPECT_EQ(n.bufferKB, 16);
    // The time is in hundredths of a second, so the 100 that replaces 0 gives vbrMs = 100 * 10 =
    // 1000.
    EXPECT_EQ(n.bufferTime, 100);  // 0 stands for one second
    EXPECT_EQ(n.vbrMs, 1000u);
    EXPECT_DOUBLE_EQ(n.bufferSeconds, 1.0);
    EXPECT_EQ(n.bitrate, 8000);
    EXPECT_EQ(n.fecType, 0);
    EXPECT_EQ(n.fecDistance, 0);
    EXPECT_EQ(n.fecPackets, 0);
    // Shuffle is a factor, so a missing one becomes 1 and not 0 like the other absent FEC fields.
    EXPECT_EQ(n.shuffle, 1);
    EXPECT_EQ(n.version, 3000);
    // The generation is the thousands of the version: 3000 gives 3, and 5105 further down gives 5.
    EXPECT_EQ(n.generation, 3);
    EXPECT_EQ(n.bufferBytes, 16u * 1024);
    EXPECT_EQ(n.estBitrate, 16u * 8000 / 1000);

    // nothing at all, and a buffer of 0 KiB
    for (size_t len : {size_t(0), size_t(1), size_t(3)}) {
        Bytes zero(len, 0);
        // The same n is used again, so a result left over from the 16 KiB parse would show.
        // Lengths 1 and 3 end in the middle of a 16-bit field.
        n.UpdateNetw(zero.data(), zero.size(), false);
        // A buffer of 0 KiB is held as 1 byte, not 0.
        EXPECT_EQ(n.bufferBytes, 1u);
        EXPECT_EQ(n.vbrMs, 1000u);
        EXPECT_EQ(n.shuffle, 1);
    }
    // A null pointer counts as an empty payload even when the length says 100.
    n.UpdateNetw(nullptr, 100, false);
    EXPECT_EQ(n.bufferBytes, 1u);
}

TEST(NetwTags, FecFieldsAndTagsNeedTheMarker)
{
    BufferSettings s;
    s.bufferKB = 500;
    s.bufferTime = 50;
    s.fecType = 2;
    s.fecDistance = 20;
    s.fecPackets = 4;
    // A shuffle of 0 that is really present is raised to 1 too, as expected below.
    s.shuffle = 0;
    Bytes tags;
    PutTag16(tags, 0x72, 5105);
    PutTag32(tags, 0x30, 777);
    PutTag16(tags, 0xA4, 30);
    PutTag16(tags, 0xA5, 40);
    PutTag8(tags, 0xB1, 3);
    SNetwTags n;
    Bytes p = Settings(tags, s);
    n.UpdateNetw(p.data(), p.size(), false);
    EXPECT_EQ(n.fecType, 2);
    EXPECT_EQ(n.fecDistance, 20);
    EXPECT_EQ(n.fecPackets, 4);
    EXPECT_EQ(n.shuffle, 1);
    EXPECT_EQ(n.version, 5105);
    EXPECT_EQ(n.generation, 5);
    EXPECT_EQ(n.startTime, 777u);
    EXPECT_EQ(n.minJitter1, 30);
    // The separate flag tells a given jitter from the default, which the value alone need not do.
    EXPECT_EQ(n.minJitter1Given, 1);
    EXPECT_EQ(n.minJitter2, 40);
    EXPECT_EQ(n.encryption, 3);
    // Without a 0xA8 tag this follows from the buffer time: 50 hundredths of a second are 500 ms.
    EXPECT_EQ(n.vbrMs, 500u);

    // without the marker, or with a list version below 0x20, the tags are not read
    Bytes noMarker = p;
    // Byte 11 is the marker and byte 12 the list version; the first tag starts at byte 13. Each
    // copy spoils just one of the two, so both conditions are tested alone.
    noMarker[11] = 0x35;
    Bytes oldList = p;
    oldList[12] = 0x1F;
    for (const Bytes& b : {noMarker, oldList}) {
        // n still holds 5105 and 777 from the parse before, so this also shows that an update
        // resets what it does not find.
        n.UpdateNetw(b.data(), b.size(), false);
        EXPECT_EQ(n.version, 3000);
        EXPECT_EQ(n.startTime, 0u);
        EXPECT_EQ(n.minJitter1Given, 0);
    }
    // a version tag below 1000 counts as missing
    Bytes low;
    PutTag16(low, 0x72, 999);
    Bytes q = Settings(low);
    n.UpdateNetw(q.data(), q.size(), false);
    EXPECT_EQ(n.version, 3000);
}

TEST(NetwTags, VbrTagIsTakenOnlyNearTheBufferTime)
{
    // The tag value has to lie less than 20 ms from the 1000 ms buffer time here: 981 and 1019
    // pass, 1020 does not. Without a total the rate is worked out from the accepted time, 1000 *
    // 8000 / 981 = 8154 in whole numbers. With a total, that 24-bit number is taken as it is.
    struct Case {
        uint16_t vbr;
        bool withTotal;
        uint32_t expectVbr;
        uint32_t expectRate;
    } const cases[] = {
        {1000, false, 1000, 1000 * 8000 / 1000},  // buffer 1000 KiB, time 1 s
        {1019, true, 1019, 0x123456},
        {981, false, 981, 1000u * 8000 / 981},
        {1020, true, 1000, 1000 * 8000 / 1000},  // refused: its total bit rate is ignored too
        {0, false, 1000, 8000},
    };
    for (const Case& c : cases) {
        Bytes v;
        PutLe16(v, c.vbr);
        if (c.withTotal)
            PutLe24(v, 0x123456);
        Bytes tags;
        PutTag(tags, 0xA8, v);
        Bytes p = Settings(tags);
        SNetwTags n;
        std::string log = LogOf([&] { n.UpdateNetw(p.data(), p.size(), true); });
        EXPECT_EQ(n.vbrMs, c.expectVbr) << c.vbr;
        EXPECT_EQ(n.estBitrate, c.expectRate) << c.vbr;
        // A refused value leaves vbrMs at the buffer time, so a result that differs from the tag
        // means refusal. This holds only while no case has a refused value equal to 1000.
        bool refused = c.expectVbr != c.vbr;
        EXPECT_EQ(log.find("BAD value, ignored") != std::string::npos, refused) << log;
    }
}

TEST(NetwTags, LogLines)
{
    BufferSettings s;
    s.bufferKB = 300;
    s.bufferTime = 150;
    s.bitrate = 9000;
    s.fecType = 1;
    s.fecDistance = 10;
    s.fecPackets = 1;
    s.shuffle = 2;
    Bytes p = Settings({}, s);
    SNetwTags n;
    std::string log = LogOf([&] { n.UpdateNetw(p.data(), p.size(), true); });
    EXPECT_NE(log.find("NETS: TAG v.1 BuffSize: 300KB | BuffTime:1.50s | Bitrate:9000Kbps"), std::string::npos) << log;
    // The bracket is distance plus packets, and the factor behind it is the shuffle.
    EXPECT_NE(log.find("TAG FEC - XOR (10+1)*2"), std::string::npos) << log;
    // Distance and packets stay set, so the type alone decides that FEC is logged as disabled.
    s.fecType = 0;
    p = Settings({}, s);
    log = LogOf([&] { n.UpdateNetw(p.data(), p.size(), true); });
    EXPECT_NE(log.find("TAG FEC - Disabled"), std::string::npos);
    log = LogOf([&] { n.UpdateNetw(p.data(), p.size(), false); });
    EXPECT_EQ(log, "");
}

// The version tag's verdict is the codec registry's, once the decoder has installed it.
TEST(NetwTags, VersionVerdictFromTheRegistry)
{
    Bytes tags;
    PutTag16(tags, 0x72, 3300);
    Bytes p = Settings(tags);
    SNetwTags n;
    std::string log = LogOf([&] { n.UpdateNetw(p.data(), p.size(), true); });
    // The line break belongs to the search: with no check installed, nothing may follow the
    // number.
    EXPECT_NE(log.find("TAG Version v.3.300\n"), std::string::npos) << log;
    // The check is kept outside the SNetwTags objects, so the existing n uses it at its next
    // update. A result of true is logged as OK and false as INCOMPATIBLE.
    TagsSetCodecCheck([](unsigned short version) { return version < 3300; });
    log = LogOf([&] { n.UpdateNetw(p.data(), p.size(), true); });
    EXPECT_NE(log.find("TAG Version v.3.300 - INCOMPATIBLE"), std::string::npos) << log;
    tags.clear();
    PutTag16(tags, 0x72, 3205);
    p = Settings(tags);
    log = LogOf([&] { n.UpdateNetw(p.data(), p.size(), true); });
    EXPECT_NE(log.find("TAG Version v.3.205 - OK"), std::string::npos) << log;
    // Later tests in the same process would otherwise still log verdicts from this check.
    TagsSetCodecCheck(nullptr);
}

TEST(TagList, EndsAtIdZeroEndOrAValuePastTheEnd)
{
    Bytes tags;
    PutTag8(tags, 0x21, 1);
    PutTag8(tags, 0x22, 2);
    Bytes p = Settings(tags);
    struct Case {
        Bytes payload;
        size_t expect;
    };
    Bytes idZero = p;
    // A tag with an 8-bit value takes 3 bytes, so the second one starts 3 after the first at 13.
    idZero[13 + 3] = 0;  // second tag's id
    Bytes cutValue = p;
    cutValue.pop_back();  // the second value now reaches past the end
    // An id with no length byte behind it, which yields no tag.
    Bytes lengthOnly = Settings({0x21});
    const Case cases[] = {{p, 2}, {idZero, 1}, {cutValue, 1}, {lengthOnly, 0}, {Settings({}), 0}};
    for (const Case& c : cases) {
        Bytes exact = c.payload;
        CTagList list(exact.data(), exact.size());
        StreamTag t;
        size_t n = 0;
        while (list.Next(t))
            n++;
        EXPECT_EQ(n, c.expect);
    }
}

// Fills a VideoFmt in one call. The rate is in thousandths of a frame per second, so 59940 is
// 59.94. alpha is not set here and keeps its default.
VideoFmt Fmt(int w, int h, int rate, EColorSampling s, int bits, bool laced, EColorSpace space, EPixelRange range,
             EOTF eotf, int viewsMinus1 = 0, EColorEncoding enc = ENCODING_YCC)
{
    VideoFmt f;
    f.width = w;
    f.height = h;
    f.rate = rate;
    f.sampling = s;
    f.bits = bits;
    f.interlaced = laced;
    f.space = space;
    f.range = range;
    f.eotf = eotf;
    f.viewsMinus1 = viewsMinus1;
    f.encoding = enc;
    return f;
}

TEST(FormatPack, VideoFormatFieldsByHand)
{
    // 1920x1080i59.94, 10 bits, 4:2:2, YCbCr, narrow, Rec.709, PQ: laid out bit by bit.
    const uint8_t wire[] = {0x7F, 0x07, 0x37, 0x04, 0x24, 0xEA, 0x90, 0x45, 0x21, 0x00};
    VideoFmt f;
    // Width and height are stored minus one: 0x077F is 1919, read as 1920. Bytes 4-7 form
    // 0x4590EA24: the low half 0xEA24 is the rate 59940, bits 20-23 hold 9 for 10 bits, bit 24
    // marks interlaced, bits 26-27 hold 1 for 4:2:2 and bits 30-31 hold 1 for narrow.
    ASSERT_EQ(VideoFmtUnpack(wire, sizeof wire, f), 10u);
    EXPECT_EQ(f.width, 1920);
    EXPECT_EQ(f.height, 1080);
    EXPECT_EQ(f.rate, 59940);
    EXPECT_EQ(f.bits, 10);
    EXPECT_TRUE(f.interlaced);
    EXPECT_EQ(f.sampling, SAMPLING_422);
    EXPECT_EQ(f.encoding, ENCODING_YCC);
    EXPECT_EQ(f.range, RANGE_NARROW);
    // Bytes 8-9 form 0x0021: the lowest four bits hold 1 for Rec.709, the next four hold 2 for PQ.
    EXPECT_EQ(f.space, SPACE_REC709);
    EXPECT_EQ(f.eotf, OTF_PQ);
    EXPECT_EQ(f.viewsMinus1, 0);
    EXPECT_FALSE(f.alpha);
    EXPECT_EQ(VideoFmtUnpack(wire, 9, f), 0u);
}

TEST(FormatPack, OddFieldValues)
{
    // The cases can only set bits in this format, never clear them, so its values matter. Rec.709
    // is stored as 1, which is why the "space 15" case needs to add just 14.
    VideoFmt base = Fmt(1280, 720, 50000, SAMPLING_420, 8, false, SPACE_REC709, RANGE_FULL, OTF_SDR);
    struct Case {
        const char* name;
        uint32_t orWord;   // OR-ed into bytes 4-7
        uint16_t orExt;    // OR-ed into bytes 8-9
        // Looks only at the field its case altered. The lambdas capture nothing, which lets them
        // convert to this plain function pointer.
        void (*check)(const VideoFmt&);
    } const cases[] = {
        {"range 2", 2u << 30, 0, [](const VideoFmt& f) { EXPECT_EQ(f.range, RANGE_UNKNOWN); }},
        {"range 3", 3u << 30, 0, [](const VideoFmt& f) { EXPECT_EQ(f.range, RANGE_UNKNOWN); }},
        {"range bit 2", 0, 1u << 11, [](const VideoFmt& f) { EXPECT_EQ(f.range, RANGE_UNKNOWN); }},
        {"transfer 7", 0, 7u << 4, [](const VideoFmt& f) { EXPECT_EQ(f.eotf, OTF_UNKNOWN); }},
        {"transfer 15", 0, 15u << 4, [](const VideoFmt& f) { EXPECT_EQ(f.eotf, OTF_UNKNOWN); }},
        {"sampling 3", 3u << 26, 0, [](const VideoFmt& f) { EXPECT_EQ(f.sampling, SAMPLING_444); }},
        {"encoding 2", 2u << 28, 0, [](const VideoFmt& f) { EXPECT_EQ(f.encoding, ENCODING_RGB); }},
        {"encoding 3", 3u << 28, 0, [](const VideoFmt& f) { EXPECT_EQ(f.encoding, ENCODING_RGB); }},
        {"space 15", 0, 14, [](const VideoFmt& f) { EXPECT_EQ(f.space, SPACE_UNKNOWN); }},
        {"space high bits", 0, 1u << 12, [](const VideoFmt& f) { EXPECT_EQ(f.space, SPACE_UNKNOWN); }},
        {"views", 1u << 25, 3u << 9, [](const VideoFmt& f) { EXPECT_EQ(f.viewsMinus1, 7); }},
        {"bits 16", 15u << 20, 0, [](const VideoFmt& f) { EXPECT_EQ(f.bits, 16); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = PackVideoFmt(base);
        ASSERT_EQ(b.size(), 10u);
        uint32_t w = RdLe32(b.data() + 4) | c.orWord;
        uint16_t e = uint16_t(RdLe16(b.data() + 8) | c.orExt);
        b[4] = uint8_t(w), b[5] = uint8_t(w >> 8), b[6] = uint8_t(w >> 16), b[7] = uint8_t(w >> 24);
        b[8] = uint8_t(e), b[9] = uint8_t(e >> 8);
        VideoFmt f;
        ASSERT_EQ(VideoFmtUnpack(b.data(), b.size(), f), 10u);
        c.check(f);
    }
}

// The long form of the first format takes 12 bytes, so the second begins at 12 and not at 10. The
// unpacker has to use the size it found for the first, and returns 12 + 10 = 22.
TEST(FormatPack, LongFormShiftsTheSecondFormatOfTagB4)
{
    VideoFmt stream = Fmt(3840, 2160, 50000, SAMPLING_420, 10, false, SPACE_REC2020, RANGE_NARROW, OTF_HLG);
    VideoFmt input = Fmt(1920, 1080, 25000, SAMPLING_444, 12, true, SPACE_P3D65, RANGE_FULL, OTF_PQ, 0,
                         ENCODING_RGB);
    Bytes b = PackVideoFmt(stream, true);
    ASSERT_EQ(b.size(), 12u);
    Bytes second = PackVideoFmt(input);
    b.insert(b.end(), second.begin(), second.end());
    VideoFmt s, i;
    ASSERT_EQ(TagVideoFmtUnpack(b.data(), b.size(), s, i), 22u);
    EXPECT_TRUE(s.EqualsTo(stream));
    EXPECT_TRUE(i.EqualsTo(input));
    // the second format cut short: the tag is refused and the formats stay as they were
    VideoFmt keepS = Fmt(1, 1, 0, SAMPLING_420, 8, false, SPACE_UNKNOWN, RANGE_FULL, OTF_SDR), keepI = keepS;
    // In 21 bytes the first format is whole and only the second lacks a byte, yet neither output
    // may change. Both must therefore be decoded before either is stored.
    EXPECT_EQ(TagVideoFmtUnpack(b.data(), 21, keepS, keepI), 0u);
    EXPECT_EQ(keepS.width, 1);
    EXPECT_EQ(keepI.width, 1);
}

TEST(FormatPack, AudioConfiguration)
{
    AudioCfg c;
    Bytes b = PackAudioCfg(5, 2, true, 6);  // 44100 Hz, Speex, low band, 6 channels
    ASSERT_EQ(AudioCfgUnpack(b.data(), b.size(), c), 2u);
    EXPECT_EQ(c.rate, 44100u);
    EXPECT_EQ(c.codec, 2);
    EXPECT_EQ(c.lowBand, 1);
    EXPECT_EQ(c.channels, 6);
    EXPECT_EQ(c.bits, 16);
    // The unpack still succeeds and returns 2, so a caller has to look for a rate of 0 itself.
    b = PackAudioCfg(12, 0, false, 64);  // a rate index beyond the nine rates gives 0 Hz
    ASSERT_EQ(AudioCfgUnpack(b.data(), b.size(), c), 2u);
    EXPECT_EQ(c.rate, 0u);
    EXPECT_EQ(c.channels, 64);
    EXPECT_EQ(AudioCfgUnpack(b.data(), 1, c), 0u);
}

TEST(InfoTags, DefaultsAndEveryTag)
{
    SInfoTags empty;
    EXPECT_EQ(empty.valid, 0);
    // -1 means not given in these fields, because 0 is a value a tag can carry, as the deinterlace
    // tag below does.
    EXPECT_EQ(empty.wide, -1);
    EXPECT_EQ(empty.source, -1);
    EXPECT_EQ(empty.swapFields, -1);
    EXPECT_EQ(empty.deinterlace, -1);
    EXPECT_EQ(empty.nativeMode, 0xFFFF);
    EXPECT_EQ(empty.audio.rate, 48000u);
    EXPECT_EQ(empty.audio.channels, 2);

    VideoFmt stream = Fmt(1920, 1080, 50000, SAMPLING_422, 10, false, SPACE_REC709, RANGE_NARROW, OTF_SDR);
    Bytes tags;
    PutTag8(tags, 0x21, 4);
    PutTag8(tags, 0x22, 1);
    PutTag8(tags, 0x23, 0);
    PutTag16(tags, 0x25, 1080);
    PutTag16(tags, 0x26, 1920);
    PutTag8(tags, 0x27, 1);
    // The tag counts hundredths and fps counts thousandths, so 5994 becomes 59940.
    PutTag16(tags, 0x70, 5994);
    PutTag8(tags, 0x71, 3);
    PutTag16(tags, 0x72, 3205);
    PutTag8(tags, 0xA0, 1);
    PutTag16(tags, 0xA1, 200);
    PutTag16(tags, 0xA2, 3000);
    PutTag16(tags, 0xA3, 60);
    PutTag8(tags, 0xA6, 0);
    PutTag8(tags, 0xB2, 20);
    // Tag 0xB4 carries two formats back to back, the stream's and then the input's.
    Bytes fmts = PackVideoFmt(stream);
    Bytes in = PackVideoFmt(stream);
    fmts.insert(fmts.end(), in.begin(), in.end());
    PutTag(tags, 0xB4, fmts);
    PutTag(tags, 0xB5, PackAudioCfg(6, 3, false, 8));
    // Three bytes, lowest first, make 0x030201, which the log prints as 30201h.
    PutTag(tags, 0xB6, Bytes{0x01, 0x02, 0x03});
    Bytes p = Settings(tags);
    SInfoTags info;
    std::string log = LogOf([&] { info.UpdateInfo(p.data(), p.size(), true); });
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.source, 4);
    EXPECT_EQ(info.swapFields, 1);
    EXPECT_EQ(info.deinterlace, 0);
    EXPECT_EQ(info.height, 1080);
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.wide, 1);
    EXPECT_EQ(info.fps, 59940);
    EXPECT_EQ(info.platform, 3);
    EXPECT_EQ(info.version, 3205);
    EXPECT_EQ(info.abn, 1);
    EXPECT_EQ(info.abnLatency, 200);
    EXPECT_EQ(info.abnBitrate, 3000);
    EXPECT_EQ(info.abnTimeLeft, 60);
    EXPECT_EQ(info.nativeMode, 0xFFFF);
    EXPECT_TRUE(info.streamFmt.EqualsTo(stream));
    EXPECT_EQ(info.audio.channels, 8);
    EXPECT_EQ(info.audio.codec, 3);
    EXPECT_EQ(info.codecFlags, 0x030201u);
    for (const char* line : {"TAG VIDEO SOURCE 4", "TAG SWAP FIELDS 1", "TAG DEINTERLACE 0", "TAG VIDEO RES H 1080",
                             "TAG VIDEO RES W 1920", "TAG Wide=1", "TAG FPS @59.94", "TAG OS: MACOS",
                             "TAG Version=3.205", "TAG ABN 1", "TAG ABN_LATENCY 200", "TAG ABN TIME_LEFT60",
                             "TAG NATIVE COLOR SPACE 65535", "TAG FORMAT STREAM ", "TAG FORMAT INPUT  ",
                             "TAG SNDFMT 8x48000 PCM", "TAG CODEC FLAGS 30201h"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // ABN values are cleared when the flag ends up 0; a new parse starts from the defaults
    Bytes noAbn;
    // A latency without the 0xA0 flag, so abn stays 0 and the 200 must not survive.
    PutTag16(noAbn, 0xA1, 200);
    p = Settings(noAbn);
    info.UpdateInfo(p.data(), p.size(), false);
    EXPECT_EQ(info.abnLatency, 0);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.source, -1);
}

TEST(InfoTags, PlatformNames)
{
    const char* names[] = {"UNKNOWN", "WIN32", "WIN64", "MACOS", "UNKNOWN", "WINCE", "IPHONE", "ANDROID", "LINUX"};
    for (int i = 0; i < 9; i++)
        EXPECT_STREQ(BUFFER_TAG_Platform(uint8_t(i)), names[i]);
    // The table ends at 8; larger bytes must give the fallback name and not index past it.
    EXPECT_STREQ(BUFFER_TAG_Platform(9), "UNKNOWN");
    EXPECT_STREQ(BUFFER_TAG_Platform(255), "UNKNOWN");
}

TEST(MetaTags, TextsAreCutTerminatedAndKept)
{
    SMetaTags meta;
    Bytes tags;
    PutTagText(tags, 0x91, "Evening news");
    PutTagText(tags, 0x9F, "10.0.0.9");
    // 255 is the longest value a one-byte length can announce, and it carries no terminator, so
    // the field needs room for 256 bytes.
    PutTag(tags, 0x95, Bytes(255, 'x'));
    Bytes p = Settings(tags);
    std::string log = LogOf([&] { meta.UpdateMeta(p.data(), p.size(), true); });
    EXPECT_STREQ(meta.text[0], "Evening news");
    EXPECT_STREQ(meta.text[10], "10.0.0.9");
    EXPECT_EQ(strlen(meta.text[4]), 255u);
    EXPECT_NE(log.find("TAG METADATA Title:   Evening news"), std::string::npos) << log;

    // a later packet changes one field and keeps the others; unchanged values are not logged again
    Bytes more;
    PutTagText(more, 0x92, "Studio 3");
    PutTagText(more, 0x91, "Evening news");
    p = Settings(more);
    // meta is used again on purpose: the title repeats its old value and must stay out of the log,
    // while the new location is logged.
    log = LogOf([&] { meta.UpdateMeta(p.data(), p.size(), true); });
    EXPECT_STREQ(meta.text[0], "Evening news");
    EXPECT_STREQ(meta.text[1], "Studio 3");
    EXPECT_STREQ(meta.text[10], "10.0.0.9");
    EXPECT_EQ(log.find("Title"), std::string::npos);
    EXPECT_NE(log.find("TAG METADATA Location:   Studio 3"), std::string::npos);
    // Field numbers do not simply follow the ids: 0x9F is field 10, and 0x9B between them has
    // none.
    EXPECT_EQ(SMetaTags::FieldOf(0x9B), -1);
    EXPECT_STREQ(SMetaTags::Names[9], "GPS_Y");
}

TEST(StreamTags, TagsShorterThanTheirValueAreNotRead)
{
    // every known id with a one-byte-too-short value; the parsers keep their defaults
    Bytes tags;
    // The filler 0x11 is not zero, so a value read in spite of its short length would show, for
    // example as a width of 0x1111. Tag 0xB4 gets 19 of its 20 bytes, enough for the first format
    // alone, which must not be taken either.
    for (uint8_t id : {0x25, 0x26, 0x30, 0x70, 0x72, 0xA1, 0xA4, 0xA8, 0xB4, 0xB5})
        PutTag(tags, id, Bytes(id == 0x30 ? 3 : id == 0xB4 ? 19 : 1, 0x11));
    Bytes p = Settings(tags);
    SNetwTags n;
    n.UpdateNetw(p.data(), p.size(), false);
    EXPECT_EQ(n.version, 3000);
    EXPECT_EQ(n.startTime, 0u);
    EXPECT_EQ(n.minJitter1Given, 0);
    EXPECT_EQ(n.vbrMs, 1000u);
    SInfoTags info(p.data(), p.size(), false);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.height, 0);
    EXPECT_EQ(info.fps, 0);
    EXPECT_EQ(info.streamFmt.width, 0);
    EXPECT_EQ(info.audio.rate, 48000u);
}

}  // namespace
