// Audio decoding speed: seconds of audio decoded per second of CPU for AAC (ffmpeg's encoder),
// Speex and GSM (their own libraries' encoders), each through the decoder's payload path.
#include <benchmark/benchmark.h>
#include <gsm.h>
#include <speex/speex.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "TransDecoder/Audio/AudioDecoder.h"

namespace {

// Counts the frames handed over and keeps the sample pointer observable, so the decoding can't be
// dropped as unused.
class CNullSink final : public CAudioSink {
public:
    void AudioBlock(int, int, const int16_t* samples, int frames, double) override
    {
        benchmark::DoNotOptimize(samples);
        total += frames;
    }
    long long total = 0;
};

using Packets = std::vector<std::vector<uint8_t>>;

constexpr int kSeconds = 10;

std::vector<int16_t> Tone8k()
{
    std::vector<int16_t> s(8000 * kSeconds);
    // The two amplitudes add up to at most 12000, well inside the 16-bit range, so the cast can't
    // overflow.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(std::lround(9000 * std::sin(2 * M_PI * 440 * double(i) / 8000) +
                                   3000 * std::sin(2 * M_PI * 1230 * double(i) / 8000)));
    return s;
}

// Two 33-byte frames a packet.
Packets GsmPackets()
{
    std::vector<int16_t> pcm = Tone8k();
    gsm g = gsm_create();
    Packets out;
    // 320 samples are 40 ms at 8 kHz, so the 80000 samples give 250 packets; a remainder shorter
    // than a packet would be left out.
    for (size_t i = 0; i + 320 <= pcm.size(); i += 320) {
        std::vector<uint8_t> p(66);
        gsm_encode(g, &pcm[i], p.data());
        gsm_encode(g, &pcm[i + 160], p.data() + 33);
        out.push_back(p);
    }
    gsm_destroy(g);
    return out;
}

// Two frames a packet behind the frame count byte, quality 8.
Packets SpeexPackets()
{
    std::vector<int16_t> pcm = Tone8k();
    void* enc = speex_encoder_init(&speex_nb_mode);
    int quality = 8;
    speex_encoder_ctl(enc, SPEEX_SET_QUALITY, &quality);
    SpeexBits bits;
    speex_bits_init(&bits);
    Packets out;
    for (size_t i = 0; i + 320 <= pcm.size(); i += 320) {
        std::vector<uint8_t> p = {2};
        for (int f = 0; f < 2; ++f) {
            // Each frame starts from an empty bit buffer and is written out as whole bytes, while
            // the encoder state in enc carries on from frame to frame.
            speex_bits_reset(&bits);
            speex_encode_int(enc, &pcm[i + size_t(f) * 160], &bits);
            char frame[200];
            int n = speex_bits_write(&bits, frame, sizeof frame);
            p.insert(p.end(), frame, frame + n);
        }
        out.push_back(p);
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(enc);
    return out;
}

// One ADTS frame a packet: a stereo 48 kHz tone through ffmpeg's AAC encoder.
Packets AacPackets()
{
    std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i sine=frequency=1000:sample_rate=48000:"
                      "duration=" + std::to_string(kSeconds) + " -ac 2 -c:a aac -b:a 192k -f adts - 2>/dev/null";
    Packets out;
    FILE* p = popen(cmd.c_str(), "r");
    // popen starts a shell, so it succeeds even without ffmpeg; the output is then empty, no
    // packets come out, and Decode skips the case with an error.
    if (!p)
        return out;
    std::string s;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        s.append(buf, n);
    pclose(p);
    size_t pos = 0;
    while (pos + 7 <= s.size()) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(s.data() + pos);
        // The 13-bit ADTS frame length, header included, is spread over three bytes: 2 bits, 8
        // bits and 3 bits. For bytes 0x80, 0x40, 0x1F it is 0 + 512 + 0 = 512.
        size_t len = (size_t(b[3] & 3) << 11) | (size_t(b[4]) << 3) | (b[5] >> 5);
        // A length under the 7-byte header would stall or misplace the walk, and a frame running
        // past the end is incomplete; either ends the list with the packets found so far.
        if (b[0] != 0xFF || len < 7 || pos + len > s.size())
            break;
        out.emplace_back(b, b + len);
        pos += len;
    }
    return out;
}

// secondsPerPacket: audio a packet codes.
void Decode(benchmark::State& state, int type, const Packets& packets, double secondsPerPacket)
{
    if (packets.empty()) {
        state.SkipWithError("no input (ffmpeg missing?)");
        return;
    }
    // One set of codecs serves all iterations, so opening them weighs little in a long run.
    CAudioCodecs codecs;
    CNullSink sink;
    AudioFmt fmt;
    double audio = 0;
    for (auto _ : state) {
        // The time stamp starts again at zero for each pass over the packets.
        unsigned ms = 0;
        for (const std::vector<uint8_t>& p : packets) {
            codecs.Decode(type, p.data(), int(p.size()), ms, sink, fmt);
            // The stamp moves in whole milliseconds, 21 for an AAC packet of 21.33 ms; the audio
            // total below uses the exact duration.
            ms += unsigned(secondsPerPacket * 1000);
        }
        audio += secondsPerPacket * double(packets.size());
    }
    codecs.Close();
    // A rate counter over CPU time: seconds of audio per second of CPU.
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
}

void BM_DecodeAac(benchmark::State& state)
{
    // The library may call this function several times to find an iteration count; the static
    // keeps the encoding to the first call.
    static const Packets packets = AacPackets();
    // An AAC frame holds 1024 samples per channel, about 21.3 ms at 48 kHz.
    Decode(state, 0xB1, packets, 1024 / 48000.0);
}
void BM_DecodeSpeex(benchmark::State& state)
{
    static const Packets packets = SpeexPackets();
    // Two frames of 160 samples at 8 kHz make 40 ms.
    Decode(state, 0xB3, packets, 0.040);
}
void BM_DecodeGsm(benchmark::State& state)
{
    static const Packets packets = GsmPackets();
    Decode(state, 0xB0, packets, 0.040);
}

}  // namespace

BENCHMARK(BM_DecodeAac)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSpeex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGsm)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
