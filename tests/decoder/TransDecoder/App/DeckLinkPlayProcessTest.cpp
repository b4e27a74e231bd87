// The decoder plays a stream on the simulated DeckLink card end to end: the real orvel-decoder
// with the card library loaded by path, fed over loopback by the test sender with writer-made
// frames, time codes, ancillary packets and a tone in bursts. The card's own records must show
// every frame on time, the writer's pictures (read back through the card's own unpackers), what
// the stream carried, and the tone's bursts starting with their frames. Runs in real time.
#include <gtest/gtest.h>
#include <lodepng.h>
#include <sys/socket.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPort.h"
#include "PackTool.h"
#include "PacketWriter.h"
#include "SimUnpack.h"
#include "StreamSender.h"
#include "Transport/PayloadTypes.h"
#include "WriterFrames.h"
#include "decoder/TransDecoder/App/DecoderProcess.h"
#include "support/NeedRealTime.h"
#include "support/TestUtil.h"

namespace {

using testutil::DecoderProcess;

struct PlayCase {
    const char* name;
    int width, height, rate, slices;
    double seconds;
    bool longRun = false;
};

void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }

std::string Profile(const PlayCase& c)
{
    return testutil::StreamProfile(c.width, c.height, c.rate, false,
                                   "OutputDriver=\"BM\" EnableVANC=\"1\" EnableLatencyControl=\"0\" "
                                   "StandbyDelayTimeSec=\"2\"");
}

constexpr int kPictures = 2;
constexpr int kBurstFrames = 30;
constexpr uint8_t kDid = 0x51, kSdid = 0x07;
constexpr uint16_t kAncLine = 13;
constexpr int64_t kFieldMark = 2;  // the card's time-code flag
constexpr uint8_t kAncRecord = 0, kTimeCodeRecord = 1;  // record kinds, view 0

// Frame f's time code (no drop) carries f in its user bits. Above 30 frames a second the frame
// count runs in pairs and the field mark tells the second of a pair.
struct TimeCode {
    int h, m, s, f;
    bool field;
};
TimeCode TimeCodeOf(long f, int fps)
{
    const int pair = fps > 30 ? 2 : 1;
    const long n = f / pair;
    const int perSecond = fps / pair;
    return {int(n / perSecond / 3600 % 24), int(n / perSecond / 60 % 60), int(n / perSecond % 60), int(n % perSecond),
            pair == 2 && f % 2 == 1};
}

std::vector<uint16_t> AncWordsOf(long f) { return {uint16_t(f & 0xFF), uint16_t(f >> 8 & 0xFF), 0x2A5}; }

// Sends the stream in real time; the frames sent.
long Send(const PlayCase& c, int port, const streamsender::CWriterFrames& frames)
{
    streamsender::SenderOptions o;
    o.port = uint16_t(port);
    o.format.width = c.width;
    o.format.height = c.height;
    o.format.rate = c.rate;
    o.format.interlaced = false;
    o.slices = c.slices;
    o.pcmTone = true;
    o.pcmBurstFrames = kBurstFrames;
    o.buffer.bitrate = uint16_t(std::min<uint64_t>(60000, frames.FrameBytes(0) * 8 * uint64_t(c.rate) / 1000000 * 2));
    streamsender::CStreamSender sender(o);
    if (!sender.Open()) {
        ADD_FAILURE() << "sender did not open";
        return 0;
    }
    const int fps = (c.rate + 999) / 1000;
    const long n = long(c.seconds * c.rate / 1000);
    const auto start = std::chrono::steady_clock::now();
    for (long f = 0; f < n; ++f) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(double(f) * 1e9 / c.rate)));
        const TimeCode t = TimeCodeOf(f, fps);
        streamsender::Bytes anc;
        for (int kind : {0, 2})  // VITC, LTC
            streamsender::PutAncRecord(anc, kTimeCodeRecord,
                                       streamsender::TimeCodeBody(t.h, t.m, t.s, t.f, kind, true, uint32_t(f), false, t.field));
        streamsender::PutAncRecord(anc, kAncRecord, streamsender::AncBody(kAncLine, kDid, kSdid, AncWordsOf(f), false));
        sender.SendPayload(PT_ANC_RECORDS, anc, sender.FrameStamp(uint64_t(f)));
        sender.SendFrame(&frames.Frame(uint64_t(f)));
    }
    sender.Close();
    return n;
}

// A number field of one events.jsonl line; def when absent.
int64_t Field(const std::string& line, const char* key, int64_t def = -1)
{
    const std::string k = std::string("\"") + key + "\":";
    const size_t at = line.find(k);
    return at == std::string::npos ? def : strtoll(line.c_str() + at + k.size(), nullptr, 10);
}
std::string Text(const std::string& line, const char* key)
{
    const std::string k = std::string("\"") + key + "\":\"";
    const size_t at = line.find(k);
    if (at == std::string::npos)
        return "";
    return line.substr(at + k.size(), line.find('"', at + k.size()) - at - k.size());
}
bool Is(const std::string& line, const char* ev) { return line.find(std::string("{\"ev\":\"") + ev + "\"") == 0; }

// A writer picture (8-bit 4:2:2) in ffmpeg's planar layout.
std::string Planes(const zolt3w::Picture& p)
{
    std::string raw;
    for (int c = 0; c < 3; ++c)
        raw.append(reinterpret_cast<const char*>(p.planes[c].data()), p.planes[c].size());
    return raw;
}

// The writer's picture n packed as the card's format, read back by the card's own unpacker.
std::vector<uint16_t> Expected(const PlayCase& c, const streamsender::CWriterFrames& frames, int n, uint32_t fourcc,
                               const char* pack)
{
    VideoFmt fmt = streamsender::SenderOptions::DefaultFormat();
    fmt.width = c.width;
    fmt.height = c.height;
    fmt.interlaced = false;
    VideoPacked planar, packed;
    std::string why;
    std::vector<uint16_t> out;
    EXPECT_TRUE(packtool::LoadPlanes(Planes(frames.Decoded(uint64_t(n))), fmt, &planar, &why)) << why;
    EXPECT_TRUE(packtool::PackBands(planar, packtool::PackFromText(pack), c.width, c.height, 1, &packed, &why)) << why;
    const std::string rows = packtool::Rows(packed);
    EXPECT_TRUE(decklinksim::UnpackFrame(fourcc, reinterpret_cast<const uint8_t*>(rows.data()),
                                         long(rows.size() / size_t(c.height)), c.width, c.height, &out));
    planar.Free();
    packed.Free();
    return out;
}

std::vector<uint16_t> ReadPng16(const std::string& path, int* w, int* h)
{
    std::vector<unsigned char> png;
    unsigned width = 0, height = 0;
    std::vector<uint16_t> out;
    if (lodepng::decode(png, width, height, path, LCT_RGB, 16))
        return out;
    *w = int(width), *h = int(height);
    out.resize(png.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint16_t(png[2 * i] << 8 | png[2 * i + 1]);
    return out;
}

// The WAV's right channel: sample starts of the tone's bursts, after at least 0.25 s of silence
// (the bursts are half a second apart; a short gap inside a burst is no start).
std::vector<int64_t> BurstStarts(const std::string& wav, int* channels)
{
    std::vector<int64_t> starts;
    if (wav.size() < 44)
        return starts;
    const int ch = uint8_t(wav[22]) | uint8_t(wav[23]) << 8;
    const int bits = uint8_t(wav[34]) | uint8_t(wav[35]) << 8;
    *channels = ch;
    size_t at = 12;
    while (at + 8 <= wav.size() && wav.compare(at, 4, "data") != 0)
        at += 8 + (uint8_t(wav[at + 4]) | uint8_t(wav[at + 5]) << 8 | uint8_t(wav[at + 6]) << 16 | uint32_t(uint8_t(wav[at + 7])) << 24);
    at += 8;
    const size_t bytes = size_t(bits / 8), frame = bytes * size_t(ch);
    if (ch < 2 || bytes < 2)
        return starts;
    int64_t quiet = 0;
    for (int64_t n = 0; at + frame * size_t(n + 1) <= wav.size(); ++n) {
        const char* p = wav.data() + at + frame * size_t(n) + bytes;  // right channel
        int32_t v = 0;  // the top 16 bits of the sample
        v = int16_t(uint8_t(p[bytes - 2]) | uint8_t(p[bytes - 1]) << 8);
        if (std::abs(v) > 300) {
            if (quiet >= 12000)
                starts.push_back(n);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return starts;
}

class DeckLinkPlay : public ::testing::TestWithParam<PlayCase> {};

// The card's records of a real-time run: no late or dropped frame, no refusal; the dumped frames
// are the writer's pictures in turn; every frame's time codes and ancillary packet are those its
// stream frame carried; the tone's bursts start with their frames within 2 ms.
TEST_P(DeckLinkPlay, CardShowsTheStreamOnTime)
{
    NEED_REAL_TIME();
    const PlayCase& c = GetParam();
    if (c.longRun && !getenv("ORVEL_LONG_RUNS"))
        GTEST_SKIP() << "a long run: ORVEL_LONG_RUNS=1 (bench/decklink_long_runs.sh)";
    streamsender::CWriterFrames frames;
    std::string why;
    ASSERT_TRUE(frames.Init(c.width, c.height, c.slices, 1, -1, kPictures, 1400, &why)) << why;

    testutil::TempDir dir;
    const long nFrames = long(c.seconds * c.rate / 1000);
    std::string sim = "records " + dir.path() + "\ncard Sim connections=1\npng_frames";
    const long firstDump = std::min<long>(600, nFrames / 2);
    for (long i = firstDump; i < firstDump + 4; ++i)
        sim += " " + std::to_string(i);
    sim += "\n";
    const int port = streamsender::FreeLoopbackPort(SOCK_DGRAM);
    DecoderProcess p({"-xml", "decoder.xml", "-p", std::to_string(port)},
                     {{"ORVEL_DECKLINK_LIBRARY", ORVEL_DECKLINK_SIM_LIB}, {"ORVEL_DECKLINK_SIM", dir.file("sim.txt")}},
                     {{"decoder.xml", Profile(c)}});
    {
        std::ofstream(dir.file("sim.txt")) << sim;
    }
    ASSERT_TRUE(p.WaitFor("DecoderThread started!", 20000)) << p.Out();
    const long sent = Send(c, port, frames);
    ASSERT_EQ(sent, nFrames);
    // What was buffered plays out: wait until the card has shown the stream's last frame (a loaded
    // machine may have skipped it; the checks below judge what was shown).
    const auto lastShown = [&] {
        std::ifstream shown(dir.file("events.jsonl"));
        for (std::string line; std::getline(shown, line);)
            if (Is(line, "timecode") && Text(line, "format") == "rpv1" && Field(line, "user") >= nFrames - 1)
                return true;
        return false;
    };
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !lastShown() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    p.Signal(SIGINT);
    EXPECT_EQ(p.Wait(20000), 0) << p.Out();
    const std::string out = p.Out();

    std::map<int64_t, std::pair<int64_t, int64_t>> scheduled;  // index: time, scale
    std::map<int64_t, int64_t> shownIndex;                   // completed frame: schedule index
    std::map<int64_t, int64_t> streamFrame;                  // completed frame: user bits of VITC 1
    long late = 0, dropped = 0, refused = 0, tcBad = 0, vancBad = 0, vanc = 0;
    std::string format;
    std::ifstream events(dir.file("events.jsonl"));
    ASSERT_TRUE(events.good()) << out;
    const int fps = (c.rate + 999) / 1000;
    for (std::string line; std::getline(events, line);) {
        if (Is(line, "schedule")) {
            scheduled[Field(line, "index")] = {Field(line, "time"), Field(line, "scale")};
        } else if (Is(line, "complete")) {
            const int64_t r = Field(line, "result");
            if (r != 0 && late + dropped == 0)
                ADD_FAILURE() << "first frame not on time: " << line;
            late += r == 1;
            dropped += r == 2;
            shownIndex[Field(line, "frame")] = Field(line, "index");
            format = Text(line, "pixels");
        } else if (Is(line, "refused")) {
            ++refused;
        } else if (Is(line, "timecode")) {
            const int64_t f = Field(line, "user");
            const TimeCode t = TimeCodeOf(long(f), fps);
            const bool bad = Field(line, "h") != t.h || Field(line, "m") != t.m || Field(line, "s") != t.s ||
                             Field(line, "f") != t.f || (Field(line, "flags") & kFieldMark) != (t.field ? kFieldMark : 0);
            if (bad && !tcBad++)
                ADD_FAILURE() << "time code not the stream's: " << line;
            if (Text(line, "format") == "rpv1")
                streamFrame[Field(line, "frame")] = f;
        } else if (Is(line, "vanc")) {
            ++vanc;
            const auto f = streamFrame.find(Field(line, "frame"));  // its time codes come first
            std::string words;
            for (uint16_t w : AncWordsOf(f == streamFrame.end() ? -1 : long(f->second)))
                words += (words.empty() ? "[" : ",") + std::to_string(w);
            const bool bad = Field(line, "did") != kDid || Field(line, "sdid") != kSdid ||
                             Field(line, "line") != kAncLine || line.find(words + "]") == std::string::npos;
            if (bad && !vancBad++)
                ADD_FAILURE() << "ancillary packet not the stream's: " << line;
        }
    }
    EXPECT_EQ(late, 0) << out;
    EXPECT_EQ(dropped, 0) << out;
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(tcBad, 0);
    EXPECT_EQ(vancBad, 0);
    // the stream's frames in order, each once; a frame missing only where the decoder logged a
    // skip (a loaded machine leaves it late before the card)
    const int skips = DecoderProcess::Count(out, "Skip frame due") + DecoderProcess::Count(out, "Drop frame received");
    ASSERT_GE(long(streamFrame.size()), nFrames * 9 / 10) << out;
    int64_t prev = -1;
    long missing = 0, backwards = 0;
    for (const auto& [shown, f] : streamFrame) {
        if (prev >= 0 && f <= prev)
            ++backwards;
        else if (prev >= 0)
            missing += long(f - prev - 1);
        prev = f;
    }
    EXPECT_EQ(backwards, 0);
    EXPECT_LE(missing, skips);
    EXPECT_GE(vanc, long(streamFrame.size()));

    // the dumped frames: the writer's pictures in turn, as the stream frame's number says
    const uint32_t fourcc = format == "2vuy" ? 0x32767579u : format == "v210" ? 0x76323130u : 0;
    const char* pack = format == "2vuy" ? "UYVY" : "V210";
    ASSERT_NE(fourcc, 0u) << "pixel format " << format;
    std::vector<uint16_t> expected[kPictures];
    for (int i = 0; i < kPictures; ++i)
        expected[i] = Expected(c, frames, i, fourcc, pack);
    ASSERT_NE(expected[0], expected[1]);
    for (long i = firstDump; i < firstDump + 4; ++i) {
        char name[32];
        snprintf(name, sizeof name, "frame-%06ld.png", i);
        int w = 0, h = 0;
        const std::vector<uint16_t> png = ReadPng16(dir.file(name), &w, &h);
        ASSERT_EQ(w, c.width) << name;
        ASSERT_EQ(h, c.height) << name;
        ASSERT_TRUE(streamFrame.count(i)) << name;
        EXPECT_TRUE(png == expected[streamFrame[i] % kPictures]) << name << " is not the picture of stream frame "
                                                                 << streamFrame[i];
    }

    // the tone's bursts begin with frames 0, 2N, 4N ... of the stream, on the card's clock
    int channels = 0;
    const std::vector<int64_t> bursts = BurstStarts(testutil::ReadFile(dir.file("audio.wav")), &channels);
    ASSERT_GE(long(bursts.size()), nFrames / (2 * kBurstFrames) / 2) << out;
    std::map<int64_t, double> frameTime;  // stream frame: card time it was shown
    for (const auto& [shown, f] : streamFrame) {
        const auto& t = scheduled[shownIndex[shown]];
        if (t.second > 0)
            frameTime[f] = double(t.first) / double(t.second);
    }
    // At the start the audio engine plays what it has before the first picture and then drops
    // some to meet it (logged "Remove"), so the first burst may begin late: bursts are compared
    // from the first burst frame after the stream's first one (frame 2N) on.
    double firstPicture = 0;
    for (const auto& [f, t] : frameTime)
        if (f > 0 && f % (2 * kBurstFrames) == 0) {
            firstPicture = t - 0.25;
            break;
        }
    long matched = 0, early = 0;
    double worst = 0;
    for (int64_t b : bursts) {
        const double at = double(b) / 48000;
        if (at < firstPicture) {
            ++early;
            continue;
        }
        double best = 1e9;  // from the nearest burst frame shown
        for (const auto& [f, t] : frameTime)
            if (f % (2 * kBurstFrames) == 0 && std::fabs(at - t) < std::fabs(best))
                best = at - t;
        ++matched;
        worst = std::max(worst, std::fabs(best));
        EXPECT_LE(std::fabs(best), 0.002) << "burst at " << at << " s";
    }
    EXPECT_GE(matched, long(bursts.size()) - 3);
    EXPECT_GE(matched, nFrames / (2 * kBurstFrames) - 2);
    fprintf(stderr, "card: %ld bursts compared, worst A/V offset %.3f ms; %ld at the start not compared\n", matched,
            worst * 1000, early);
    fprintf(stderr, "card: %zu frames shown with time codes, %ld ancillary packets, format %s, %d skipped by the decoder\n",
            streamFrame.size(), vanc, format.c_str(), skips);
}

// A card whose completions stall while the stream plays: the driver asks for a reopen, the decoder
// restarts its pipeline on the card (again and again, as this card keeps stalling) and neither
// crashes nor hangs; it stops cleanly when asked.
TEST(DeckLinkPlayFaults, StalledCompletionsEndInReopensWithoutACrash)
{
    NEED_REAL_TIME();
    const PlayCase c{"p5994_1080", 1920, 1080, 59940, 4, 10};
    streamsender::CWriterFrames frames;
    std::string why;
    ASSERT_TRUE(frames.Init(c.width, c.height, c.slices, 1, -1, kPictures, 1400, &why)) << why;
    testutil::TempDir dir;
    {
        std::ofstream(dir.file("sim.txt")) << "records " << dir.path() << "\ncard Sim connections=1\n"
                                           << "fault no_completions_after 120\n";
    }
    const int port = streamsender::FreeLoopbackPort(SOCK_DGRAM);
    DecoderProcess p({"-xml", "decoder.xml", "-p", std::to_string(port)},
                     {{"ORVEL_DECKLINK_LIBRARY", ORVEL_DECKLINK_SIM_LIB}, {"ORVEL_DECKLINK_SIM", dir.file("sim.txt")}},
                     {{"decoder.xml", Profile(c)}});
    ASSERT_TRUE(p.WaitFor("DecoderThread started!", 20000)) << p.Out();
    ASSERT_EQ(Send(c, port, frames), long(c.seconds * c.rate / 1000));
    ASSERT_TRUE(p.WaitFor("Video device requires restart", 10000)) << p.Out();
    ASSERT_TRUE(p.WaitFor("STARTING AGAIN", 10000)) << p.Out();
    EXPECT_FALSE(p.Exited());
    p.Signal(SIGINT);
    EXPECT_EQ(p.Wait(20000), 0) << p.Out();
    const std::string events = testutil::ReadFile(dir.file("events.jsonl"));
    EXPECT_NE(events.find("\"ev\":\"stalled\""), std::string::npos);
    EXPECT_EQ(events.find("\"ev\":\"refused\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Streams, DeckLinkPlay,
                         ::testing::Values(PlayCase{"p5994_1080_25s", 1920, 1080, 59940, 4, 25}),
                         [](const auto& info) { return std::string(info.param.name); });

// The long runs (10 and 2 minutes of real time): skipped unless ORVEL_LONG_RUNS=1, as
// bench/decklink_long_runs.sh runs them.
INSTANTIATE_TEST_SUITE_P(Long, DeckLinkPlay,
                         ::testing::Values(PlayCase{"p5994_1080_10min", 1920, 1080, 59940, 4, 600, true},
                                           PlayCase{"p50_2160_2min", 3840, 2160, 50000, 8, 120, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
