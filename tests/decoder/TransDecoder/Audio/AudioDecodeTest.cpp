// Audio decoding against real encoders: ffmpeg's AAC (checked against faad and ffmpeg), toast's
// GSM (checked against untoast), libspeex's encoder, and raw PCM; malformed payloads of every kind.
#include <gtest/gtest.h>
#include <neaacdec.h>
#include <speex/speex.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Common/Log.h"
#include "TransDecoder/Audio/AacDecode.h"
#include "TransDecoder/Audio/AudioDecoder.h"
#include "TransDecoder/Audio/DownMixer.h"
#include "TransDecoder/Audio/AudioUpsampler.h"
#include "TransDecoder/Base/Params.h"
#include "decoder/TransDecoder/Audio/AudioTestUtil.h"
#include "support/TestUtil.h"

namespace {

using audiotest::Block;
using audiotest::CCaptureSink;
using testutil::RunTool;
using testutil::TempDir;

// Runs a command line made by the test; the tools come from the audio package list.
void Tool(const std::string& command)
{
    int status = -1;
    RunTool(command + " 2>&1", &status);
    ASSERT_EQ(0, status) << command;
}

// ---- dispatch ----

TEST(AudioPayloadTypes, RateAndCodecByType)
{
    struct Case {
        int type;
        bool audio;
        int rate;
        int codec;
    } cases[] = {{0xA0, true, 44100, APT_GSM},  {0xA3, true, 44100, APT_SPEEX}, {0xB3, true, 48000, APT_SPEEX},
                 {0xB4, true, 48000, APT_PCM},  {0xB1, true, 48000, APT_AAC},   {0xA5, false, 0, 0},
                 {0xB5, false, 0, 0},           {0xC1, false, 0, 0},            {0x91, false, 0, 0},
                 {0x01, false, 0, 0},           {-1, false, 0, 0}};
    for (const Case& c : cases) {
        int rate = 0;
        int codec = 0;
        ASSERT_EQ(c.audio, CAudioCodecs::PayloadKind(c.type, &rate, &codec)) << std::hex << c.type;
        if (c.audio) {
            EXPECT_EQ(c.rate, rate);
            EXPECT_EQ(c.codec, codec);
        }
    }
    // Without the decoder thread a packet is decoded at once.
    uint8_t pcm[5] = {0x00, 1, 0, 2, 0};
    EXPECT_EQ(-1, AudioDecoder_ProcessAudioPacket(0xB5, pcm, 5, 0));
    EXPECT_EQ(0, AudioDecoder_ProcessAudioPacket(0xA4, pcm, 5, 0));
    EXPECT_EQ(44100u, StreamSnd.rate);
    EXPECT_EQ(1, StreamSnd.channels);
    EXPECT_EQ(CODEC_PCM, StreamSnd.codec);
}

TEST(AudioPayloadTypes, MalformedPayloadsAreRefused)
{
    CAudioCodecs codecs;
    CCaptureSink sink;
    AudioFmt fmt;
    std::vector<uint8_t> big(kAudioPayloadMax + 1, 0x11);
    const uint8_t zero[2] = {0, 0};
    const uint8_t spxNoFrames[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t spxTooMany[5] = {9, 1, 2, 3, 4};
    const uint8_t pcmHeaderOnly[1] = {0x01};
    const uint8_t pcmShort[4] = {0x01, 1, 2, 3};  // stereo needs 4 sample bytes
    struct Case {
        int type;
        const uint8_t* data;
        int length;
    } cases[] = {{0xB4, big.data(), int(big.size())},
                 {0xB1, big.data(), int(big.size())},
                 {0xB4, zero, 0},
                 {0xB4, nullptr, 7},
                 {0xB1, zero, -1},
                 {0xB3, spxNoFrames, 9},
                 {0xB3, spxTooMany, 5},
                 {0xB4, pcmHeaderOnly, 1},
                 {0xB4, pcmShort, 4},
                 {0xB0, zero, 2},
                 {0xB2, zero, 2}};
    for (const Case& c : cases) {
        AudioFmt before = fmt;
        EXPECT_EQ(0, codecs.Decode(c.type, c.data, c.length, 1000, sink, fmt)) << std::hex << c.type;
        EXPECT_TRUE(sink.blocks.empty()) << std::hex << c.type << " " << std::dec << c.length;
        if (c.type != 0xB0 && c.type != 0xB2) {
            EXPECT_EQ(0, std::memcmp(&before, &fmt, sizeof fmt)) << std::hex << c.type;
        }
    }
    codecs.Close();
}

// ---- PCM ----

TEST(PcmPayload, ByteExactFrames)
{
    CAudioCodecs codecs;
    CCaptureSink sink;
    AudioFmt fmt;
    std::vector<uint8_t> p(1 + 4 * 480);
    p[0] = 0xF1;  // high nibble ignored: stereo
    for (size_t i = 1; i < p.size(); ++i)
        p[i] = uint8_t(i * 7 + 3);
    p.push_back(0x55);  // half a sample is not a frame
    ASSERT_EQ(0, codecs.Decode(0xB4, p.data(), int(p.size()), 2500, sink, fmt));
    ASSERT_EQ(1u, sink.blocks.size());
    const Block& b = sink.blocks[0];
    EXPECT_EQ(2, b.channels);
    EXPECT_EQ(48000, b.rate);
    EXPECT_EQ(480, b.frames);
    EXPECT_DOUBLE_EQ(2.5, b.time);
    EXPECT_EQ(0, std::memcmp(b.samples.data(), p.data() + 1, 4 * 480));
    EXPECT_EQ(2, fmt.channels);
    EXPECT_EQ(CODEC_PCM, fmt.codec);

    const uint8_t sixteen[33] = {0x0F, 1, 0, 2, 0};
    sink.blocks.clear();
    codecs.Decode(0xA4, sixteen, 33, 0, sink, fmt);
    ASSERT_EQ(1u, sink.blocks.size());
    EXPECT_EQ(16, sink.blocks[0].channels);
    EXPECT_EQ(1, sink.blocks[0].frames);
    EXPECT_EQ(44100u, fmt.rate);
}

// ---- upsampler ----

TEST(Upsampler, ImpulseResponseAndContinuity)
{
    CUpsampler4 up;
    const int32_t in[4] = {256, 0, 0, 0};
    int16_t out[16];
    up.Process(in, 4, out);
    const int16_t expect[12] = {1, 2, 18, 82, 174, 237, 237, 174, 81, 17, 1, 0};
    EXPECT_EQ(0, std::memcmp(expect, out, sizeof expect));

    // One call or sample by sample: the filter runs on across calls.
    std::vector<int32_t> x;
    for (int i = 0; i < 50; ++i)
        x.push_back(int32_t(std::lround(30000 * std::sin(i * 0.7))) + (i == 20 ? 100000 : 0));
    std::vector<int16_t> whole(x.size() * 4);
    std::vector<int16_t> parts(x.size() * 4);
    CUpsampler4 a;
    CUpsampler4 b;
    a.Process(x.data(), int(x.size()), whole.data());
    for (size_t i = 0; i < x.size(); ++i)
        b.Process(&x[i], 1, &parts[i * 4]);
    EXPECT_EQ(whole, parts);
    for (int16_t v : whole)
        ASSERT_LE(std::abs(int(v)), 32760);
    EXPECT_EQ(32760, whole[20 * 4 + 3]) << "clamped";
}

// ---- GSM ----

class GsmPayload : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string raw = dir.file("tone.l");
        Tool("sox -n -r 8000 -b 16 -c 1 -e signed -t raw " + raw + " synth 0.4 sine 440 vol 0.4");
        Tool("toast -l -c " + raw + " > " + dir.file("tone.gsm"));
        Tool("untoast -l -c " + dir.file("tone.gsm") + " > " + dir.file("ref.l"));
        gsm = testutil::ReadFile(dir.file("tone.gsm"));
        reference = audiotest::Samples(testutil::ReadFile(dir.file("ref.l")));
        ASSERT_EQ(0u, gsm.size() % 33);
        ASSERT_EQ(gsm.size() / 33 * 160, reference.size());
    }
    TempDir dir;
    std::string gsm;
    std::vector<int16_t> reference;
};

TEST_F(GsmPayload, EqualsUntoastBitForBit)
{
    CAudioCodecs codecs;
    CCaptureSink sink;
    AudioFmt fmt;
    // Two frames a packet, 40 ms apart.
    for (size_t off = 0, n = 0; off < gsm.size(); off += 66, ++n) {
        size_t len = std::min<size_t>(66, gsm.size() - off);
        codecs.Decode(0xB0, gsm.data() + off, int(len), unsigned(1000 + 40 * n), sink, fmt);
    }
    EXPECT_EQ(reference, sink.All());
    ASSERT_GE(sink.blocks.size(), 2u);
    EXPECT_EQ(160, sink.blocks[0].frames);
    EXPECT_DOUBLE_EQ(1.0, sink.blocks[0].time);
    EXPECT_DOUBLE_EQ(1.0 + 160 / 48000.0, sink.blocks[1].time);
    EXPECT_DOUBLE_EQ(1.04, sink.blocks[2].time);
    EXPECT_EQ(1, fmt.channels);
    EXPECT_EQ(CODEC_GSM, fmt.codec);
    EXPECT_EQ(0, fmt.extra);
}

TEST_F(GsmPayload, LeftoverBytesAndBrokenFrames)
{
    CAudioCodecs codecs;
    CCaptureSink sink;
    AudioFmt fmt;
    codecs.Decode(0xA0, gsm.data(), 40, 0, sink, fmt);  // one frame and 7 bytes
    ASSERT_EQ(1u, sink.blocks.size());
    EXPECT_EQ(44100, sink.blocks[0].rate);
    // A frame without the GSM signature is skipped; the next keeps its own place in time.
    std::string two = gsm.substr(0, 66);
    two[0] = 0x00;
    sink.blocks.clear();
    codecs.Decode(0xB0, two.data(), 66, 3000, sink, fmt);
    ASSERT_EQ(1u, sink.blocks.size());
    EXPECT_DOUBLE_EQ(3.0 + 160 / 48000.0, sink.blocks[0].time);
}

TEST_F(GsmPayload, LowBandIsUpsampledAcrossPackets)
{
    CAudioCodecs whole;
    CAudioCodecs split;
    CCaptureSink a;
    CCaptureSink b;
    AudioFmt fmt;
    const int frames = int(gsm.size() / 33);
    whole.Decode(0xB2, gsm.data(), frames * 33, 500, a, fmt);
    for (int i = 0; i < frames; ++i)
        split.Decode(0xB2, gsm.data() + i * 33, 33, 500, b, fmt);
    ASSERT_EQ(size_t(frames), a.blocks.size());
    EXPECT_EQ(640, a.blocks[0].frames);
    EXPECT_DOUBLE_EQ(0.5 + 640 / 48000.0, a.blocks[1].time);
    EXPECT_EQ(a.All(), b.All());
    EXPECT_EQ(1, fmt.extra);
    // The low band carries the tone that toast coded: 440 Hz at four times 8 kHz.
    std::vector<int16_t> up = a.All();
    double at = audiotest::GoertzelAmplitude(up, 440, 32000);
    EXPECT_GT(at, 4 * audiotest::GoertzelAmplitude(up, 640, 32000));
}

// ---- Speex ----

class SpeexPayload : public ::testing::Test {
protected:
    // 500 Hz at 8 kHz through libspeex's narrowband encoder: frames of 38 bytes at quality 8.
    void SetUp() override
    {
        void* enc = speex_encoder_init(&speex_nb_mode);
        int quality = 8;
        speex_encoder_ctl(enc, SPEEX_SET_QUALITY, &quality);
        SpeexBits bits;
        speex_bits_init(&bits);
        for (int f = 0; f < 50; ++f) {
            spx_int16_t pcm[160];
            for (int i = 0; i < 160; ++i)
                pcm[i] = spx_int16_t(std::lround(8000 * std::sin(2 * M_PI * 500 * (f * 160 + i) / 8000.0)));
            speex_bits_reset(&bits);
            speex_encode_int(enc, pcm, &bits);
            char out[200];
            int n = speex_bits_write(&bits, out, sizeof out);
            frames.emplace_back(out, out + n);
        }
        speex_bits_destroy(&bits);
        speex_encoder_destroy(enc);
        ASSERT_EQ(38u, frames[0].size());
    }
    std::vector<uint8_t> Packet(int first, int count) const
    {
        std::vector<uint8_t> p = {uint8_t(count)};
        for (int i = first; i < first + count; ++i)
            p.insert(p.end(), frames[size_t(i)].begin(), frames[size_t(i)].end());
        return p;
    }
    std::vector<std::vector<uint8_t>> frames;
};

TEST_F(SpeexPayload, DecodesToTheTone)
{
    CAudioCodecs codecs;
    CCaptureSink sink;
    AudioFmt fmt;
    for (int i = 0; i < 50; i += 2) {
        std::vector<uint8_t> p = Packet(i, 2);
        ASSERT_EQ(77u, p.size());
        codecs.Decode(0xB3, p.data(), 77, unsigned(i * 20), sink, fmt);
    }
    ASSERT_EQ(50u, sink.blocks.size());
    EXPECT_EQ(640, sink.blocks[0].frames);
    EXPECT_DOUBLE_EQ(640 / 48000.0, sink.blocks[1].time);
    EXPECT_DOUBLE_EQ(0.040, sink.blocks[2].time);
    EXPECT_EQ(CODEC_SPEEX, fmt.codec);
    EXPECT_EQ(1, fmt.extra);
    // Past the codec's start-up, at four times the coded rate.
    std::vector<int16_t> all = sink.All();
    std::vector<int16_t> tail(all.begin() + 10 * 640, all.end());
    double at = audiotest::GoertzelAmplitude(tail, 500, 32000);
    EXPECT_NEAR(0, 20 * std::log10(at / 8000), 2.0) << at;
    EXPECT_GT(at, 10 * audiotest::GoertzelAmplitude(tail, 400, 32000));
    EXPECT_GT(at, 10 * audiotest::GoertzelAmplitude(tail, 600, 32000));
}

TEST_F(SpeexPayload, FailedFrameKeepsTheTime)
{
    CAudioCodecs codecs;
    CCaptureSink sink;
    AudioFmt fmt;
    // Mode 15 ends a narrowband stream: that frame gives nothing.
    std::vector<uint8_t> p = Packet(0, 2);
    p[1] = 0x78;
    codecs.Decode(0xA3, p.data(), int(p.size()), 7000, sink, fmt);
    ASSERT_EQ(1u, sink.blocks.size());
    EXPECT_DOUBLE_EQ(7.0, sink.blocks[0].time);
    EXPECT_EQ(44100, sink.blocks[0].rate);
}

// ---- AAC ----

std::vector<std::string> AdtsFrames(const std::string& s)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos + 7 <= s.size()) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(s.data() + pos);
        if (b[0] != 0xFF || (b[1] & 0xF0) != 0xF0)
            break;
        size_t len = (size_t(b[3] & 3) << 11) | (size_t(b[4]) << 3) | (b[5] >> 5);
        if (len < 7 || pos + len > s.size())
            break;
        out.push_back(s.substr(pos, len));
        pos += len;
    }
    return out;
}

class AacPayload : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tool("sox -n -r 48000 -c 2 -b 16 " + dir.file("tone.wav") + " synth 1.2 sine 1000 sine 440 vol 0.5");
        Tool("ffmpeg -nostdin -hide_banner -loglevel error -y -i " + dir.file("tone.wav") +
             " -c:a aac -b:a 160k -f adts " + dir.file("tone.aac"));
        Tool("faad -q -f 2 -b 1 -o " + dir.file("faad.raw") + " " + dir.file("tone.aac"));
        Tool("ffmpeg -nostdin -hide_banner -loglevel error -y -i " + dir.file("tone.aac") +
             " -f s16le -c:a pcm_s16le " + dir.file("ffmpeg.raw"));
        frames = AdtsFrames(testutil::ReadFile(dir.file("tone.aac")));
        ASSERT_GT(frames.size(), 50u);
    }
    // Frame i carries 1024 frames at 48 kHz: its time stamp in ms.
    static unsigned Stamp(size_t i) { return unsigned(std::lround(i * 1024 * 1000.0 / 48000)); }

    TempDir dir;
    std::vector<std::string> frames;
};

TEST_F(AacPayload, EqualsFaadBitForBitAndFfmpegClosely)
{
    CAudioCodecs codecs;
    CCaptureSink sink;
    AudioFmt fmt;
    for (size_t i = 0; i < frames.size(); ++i)
        codecs.Decode(0xB1, frames[i].data(), int(frames[i].size()), Stamp(i), sink, fmt);
    std::vector<int16_t> ours = sink.All();
    EXPECT_EQ(audiotest::Samples(testutil::ReadFile(dir.file("faad.raw"))), ours);
    EXPECT_EQ(2, fmt.channels);
    EXPECT_EQ(48000u, fmt.rate);
    EXPECT_EQ(CODEC_AAC, fmt.codec);
    // Blocks follow each other on the running position.
    for (size_t i = 1; i < sink.blocks.size(); ++i)
        ASSERT_NEAR(sink.blocks[i - 1].time + 1024 / 48000.0, sink.blocks[i].time, 1e-9) << i;

    // ffmpeg's own decoder, aligned on the frame it starts with.
    std::vector<int16_t> ff = audiotest::Samples(testutil::ReadFile(dir.file("ffmpeg.raw")));
    double best = -100;
    for (size_t skip : {0, 2048, 4096}) {
        if (ff.size() <= skip)
            continue;
        std::vector<int16_t> aligned(ff.begin() + long(skip), ff.end());
        best = std::max(best, audiotest::SnrDb(aligned, ours));
    }
    EXPECT_GT(best, 40) << "SNR against ffmpeg";
}

TEST_F(AacPayload, TimeLineJumpsToAFarPacket)
{
    CAudioCodecs codecs;
    CCaptureSink sink;
    AudioFmt fmt;
    for (size_t i = 0; i < 10; ++i)
        codecs.Decode(0xB1, frames[i].data(), int(frames[i].size()), Stamp(i), sink, fmt);
    size_t before = sink.blocks.size();
    codecs.Decode(0xB1, frames[10].data(), int(frames[10].size()), Stamp(10) + 1000, sink, fmt);
    ASSERT_EQ(before + 1, sink.blocks.size());
    EXPECT_NEAR((Stamp(10) + 1000) / 1000.0, sink.blocks.back().time, 1e-9);
}

TEST_F(AacPayload, BrokenDataIsDroppedAndDecodingGoesOn)
{
    CAacDecode aac;
    CCaptureSink sink;
    AudioFmt fmt;
    for (size_t i = 0; i < 3; ++i)
        aac.Decode(reinterpret_cast<const uint8_t*>(frames[i].data()), int(frames[i].size()), Stamp(i), 48000, sink,
                   fmt);
    // A payload larger than the buffer is refused whole; the next frame goes on from the last.
    std::vector<uint8_t> huge(CAacDecode::kBufferSize + 1, 0xFF);
    size_t blocks = sink.blocks.size();
    aac.Decode(huge.data(), int(huge.size()), Stamp(3), 48000, sink, fmt);
    EXPECT_EQ(0, aac.BufferedBytes());
    EXPECT_EQ(blocks, sink.blocks.size());
    aac.Decode(reinterpret_cast<const uint8_t*>(frames[3].data()), int(frames[3].size()), Stamp(3), 48000, sink, fmt);
    ASSERT_EQ(blocks + 1, sink.blocks.size());
    EXPECT_NEAR(sink.blocks[blocks - 1].time + 1024 / 48000.0, sink.blocks[blocks].time, 1e-9);

    std::vector<uint8_t> junk(700);
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = uint8_t(i * 37 + 11);
    junk[0] = 0xFF;
    junk[1] = 0xF1;
    aac.Decode(junk.data(), int(junk.size()), Stamp(4), 48000, sink, fmt);
    EXPECT_EQ(0, aac.BufferedBytes()) << "broken data is dropped";
    blocks = sink.blocks.size();
    for (size_t i = 5; i < 9; ++i)
        aac.Decode(reinterpret_cast<const uint8_t*>(frames[i].data()), int(frames[i].size()), Stamp(i), 48000, sink,
                   fmt);
    EXPECT_GE(sink.blocks.size(), blocks + 3);
}

// A stream of broken packets logs its errors at most once a second, not once a packet.
TEST(AacPayloadLog, BrokenPacketsDoNotFloodTheLog)
{
    TempDir dir;
    const std::string path = dir.file("adec.txt");
    ASSERT_GE(LogToFile(path.c_str(), 0), 0);
    CAacDecode aac;
    CCaptureSink sink;
    AudioFmt fmt;
    std::vector<uint8_t> junk(300);
    for (int k = 0; k < 50; ++k) {
        for (size_t i = 0; i < junk.size(); ++i)
            junk[i] = uint8_t(i * 37 + size_t(k) * 11);
        junk[0] = 0xFF;
        junk[1] = 0xF1;
        aac.Decode(junk.data(), int(junk.size()), unsigned(k * 20), 48000, sink, fmt);
    }
    closeLogFile();
    const std::string log = testutil::ReadFile(path);
    int lines = 0;
    for (const char* text : {"AAC-audio-error", "Bad first packet", "bufBytes="})
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++lines;
    EXPECT_LE(lines, 3) << log;
}

// Encoders split long frames over several payloads: each piece alone is no whole frame, and the
// decoder waits for the rest by the length in the frame's header, so the output is the same as
// from whole frames.
TEST_F(AacPayload, FramesSplitOverPayloadsDecodeAsWholeOnes)
{
    const std::vector<int16_t> faad = audiotest::Samples(testutil::ReadFile(dir.file("faad.raw")));
    // where each frame of n bytes is cut: in the header, right after it, three pieces, the middle,
    // before the last byte
    struct Cut {
        const char* name;
        std::vector<size_t> (*at)(size_t n);
    } const cuts[] = {
        {"header", [](size_t) { return std::vector<size_t>{3}; }},
        {"after header", [](size_t) { return std::vector<size_t>{7}; }},
        {"three pieces", [](size_t) { return std::vector<size_t>{2, 7, 100}; }},
        {"middle", [](size_t n) { return std::vector<size_t>{n / 2}; }},
        {"last byte", [](size_t n) { return std::vector<size_t>{n - 1}; }},
    };
    for (const Cut& cut : cuts) {
        CAacDecode aac;
        CCaptureSink sink;
        AudioFmt fmt;
        for (size_t i = 0; i < frames.size(); ++i) {
            const std::string& f = frames[i];
            size_t from = 0;
            for (size_t a : cut.at(f.size())) {
                a = std::min(a, f.size());
                aac.Decode(reinterpret_cast<const uint8_t*>(f.data() + from), int(a - from), Stamp(i), 48000, sink, fmt);
                from = a;
            }
            aac.Decode(reinterpret_cast<const uint8_t*>(f.data() + from), int(f.size() - from), Stamp(i), 48000, sink,
                       fmt);
        }
        EXPECT_EQ(faad, sink.All()) << cut.name;
        for (size_t i = 1; i < sink.blocks.size(); ++i)
            ASSERT_NEAR(sink.blocks[i - 1].time + 1024 / 48000.0, sink.blocks[i].time, 1e-9) << i;
    }
}

// A 5.1 file made by ffmpeg, one tone per channel: the library delivers C L R Ls Rs LFE; each
// output channel carries the tone of the role the downmix gives that position in its mode, so
// the centre reaches both sides of the downmix.
TEST(AacChannels, FiveOneReachesTheDownmixInItsOrder)
{
    TempDir dir;
    // ffmpeg's 5.1 input order: FL FR FC LFE BL BR
    const double tone[6] = {300, 500, 700, 80, 1100, 1300};
    Tool("sox -n -r 48000 -c 6 -b 16 " + dir.file("six.wav") +
         " synth 1 sine 300 sine 500 sine 700 sine 80 sine 1100 sine 1300 vol 0.4");
    Tool("ffmpeg -nostdin -hide_banner -loglevel error -y -i " + dir.file("six.wav") +
         " -af channelmap=channel_layout=5.1 -c:a aac -b:a 384k -f adts " + dir.file("six.aac"));
    const std::vector<std::string> frames = AdtsFrames(testutil::ReadFile(dir.file("six.aac")));
    ASSERT_GT(frames.size(), 20u);
    // the tone of each downmix role (film order roles; surrounds are ffmpeg's back pair)
    auto toneOf = [&](int role) {
        switch (role) {
        case CDownMixer::kLeft: return tone[0];
        case CDownMixer::kRight: return tone[1];
        case CDownMixer::kCentre: return tone[2];
        case CDownMixer::kLfe: return tone[3];
        case CDownMixer::kLeftSurround: return tone[4];
        case CDownMixer::kRightSurround: return tone[5];
        default: return 0.0;
        }
    };
    for (int mode : {0, 1, 2}) {
        svctest::ScopedSection settings;
        settings.section.SetInt("SwapRC", mode);
        CAacDecode aac;
        CCaptureSink sink;
        AudioFmt fmt;
        for (size_t i = 0; i < frames.size(); ++i)
            aac.Decode(reinterpret_cast<const uint8_t*>(frames[i].data()), int(frames[i].size()),
                       unsigned(i * 1024 * 1000 / 48000), 48000, sink, fmt);
        ASSERT_EQ(6, fmt.channels);
        const std::vector<int16_t> all = sink.All();
        for (int out = 0; out < 6; ++out) {
            std::vector<int16_t> ch;
            for (size_t k = 4096 * 6 + size_t(out); k < all.size(); k += 6)  // past the encoder delay
                ch.push_back(all[k]);
            const double want = toneOf(CDownMixer::ChannelRole(mode, 6, out));
            const double a = audiotest::GoertzelAmplitude(ch, want, 48000);
            for (double other : tone) {
                if (other == want)
                    continue;
                EXPECT_GT(a, 4 * audiotest::GoertzelAmplitude(ch, other, 48000))
                    << "mode " << mode << " channel " << out << " wants " << want << " has " << other;
            }
        }
    }
}

TEST(AacChannels, OrderTableByLayout)
{
    // faad2's positions for 5.1, 7.1 (with side and back pairs) and an unknown position
    const uint8_t five[6] = {FRONT_CHANNEL_CENTER, FRONT_CHANNEL_LEFT, FRONT_CHANNEL_RIGHT,
                             SIDE_CHANNEL_LEFT,    SIDE_CHANNEL_RIGHT, LFE_CHANNEL};
    const uint8_t seven[8] = {FRONT_CHANNEL_CENTER, FRONT_CHANNEL_LEFT, FRONT_CHANNEL_RIGHT, SIDE_CHANNEL_LEFT,
                              SIDE_CHANNEL_RIGHT,   BACK_CHANNEL_LEFT,  BACK_CHANNEL_RIGHT,  LFE_CHANNEL};
    const uint8_t odd[6] = {FRONT_CHANNEL_CENTER, FRONT_CHANNEL_LEFT, FRONT_CHANNEL_RIGHT,
                            SIDE_CHANNEL_LEFT,    SIDE_CHANNEL_LEFT,  LFE_CHANNEL};
    struct Case {
        const uint8_t* positions;
        int channels;
        int mode;
        bool ok;
        std::vector<int> order;
    } cases[] = {
        {five, 6, 0, true, {1, 0, 2, 3, 4, 5}},           // film: L C R Ls Rs LFE
        {five, 6, 1, true, {1, 2, 0, 5, 3, 4}},           // SMPTE: L R C LFE Ls Rs
        {five, 6, 2, true, {1, 2, 3, 4, 0, 5}},           // PC: L R Ls Rs C LFE
        {seven, 8, 0, true, {1, 0, 2, 3, 4, 5, 6, 7}},    // film 7.1
        {odd, 6, 0, false, {}},                           // two left surrounds: no order
        {five, 5, 0, false, {}},                          // a count without a table
    };
    for (const Case& c : cases) {
        int order[8] = {};
        ASSERT_EQ(c.ok, CAacDecode::ChannelOrder(c.positions, c.channels, c.mode, order)) << c.mode;
        for (size_t i = 0; i < c.order.size(); ++i)
            EXPECT_EQ(c.order[i], order[i]) << "mode " << c.mode << " out " << i;
    }
}

TEST(AacResync, RunningPositionAgainstPacketTime)
{
    struct Case {
        int64_t d;
        unsigned ms;
        int64_t expect;
    } cases[] = {
        {48000, 2000, 96000},            // 1 s behind: jump
        {47760, 1000, 47760},            // 240 frames (5 ms) behind: kept
        {47700, 1000, 48000},            // 300 frames behind: jump
        {48000 + 5120, 1000, 53120},     // up to 5120 ahead: kept
        {48000 + 5121, 1000, 48000},     // further ahead: jump
        {48048, 1000, 48048},            // within 2 ms: kept
        {0, 4000000000u, 192000000000},  // rate x ms needs 64 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expect, CAacDecode::Resync(c.d, c.ms, 48000)) << c.d << " @ " << c.ms;
}

}  // namespace
