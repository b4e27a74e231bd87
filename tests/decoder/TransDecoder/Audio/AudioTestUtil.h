// Helpers of the audio tests: settings in memory, a sink that keeps decoded blocks, tone
// measurement and sample file reading.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Common/Profile.h"
#include "TransDecoder/Audio/AudioSink.h"
#include "decoder/Services/ServiceTestUtil.h"

namespace audiotest {

// A section over its own memory profile.
struct TestSection {
    svctest::MapProfile profile;
    CProfSect section{"test", &profile};
    TestSection& Set(const char* key, const char* value)
    {
        section.SetStr(key, value);
        return *this;
    }
};

struct Block {
    int channels;
    int rate;
    int frames;
    double time;
    std::vector<int16_t> samples;
};

class CCaptureSink final : public CAudioSink {
public:
    void AudioBlock(int channels, int rate, const int16_t* samples, int frames, double time) override
    {
        blocks.push_back({channels, rate, frames, time, std::vector<int16_t>(samples, samples + frames * channels)});
    }
    std::vector<int16_t> All() const
    {
        std::vector<int16_t> all;
        for (const Block& b : blocks)
            all.insert(all.end(), b.samples.begin(), b.samples.end());
        return all;
    }
    std::vector<Block> blocks;
};

inline std::vector<int16_t> Samples(const std::string& bytes)
{
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// Amplitude of the frequency component f (Hz) of a mono signal at rate fs.
inline double GoertzelAmplitude(const std::vector<int16_t>& x, double f, double fs)
{
    const double w = 2 * M_PI * f / fs;
    const double c = 2 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (int16_t v : x) {
        double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2 * std::sqrt(power > 0 ? power : 0) / double(x.size());
}

inline double Rms(const std::vector<int16_t>& x)
{
    double sum = 0;
    for (int16_t v : x)
        sum += double(v) * v;
    return x.empty() ? 0 : std::sqrt(sum / double(x.size()));
}

// Signal-to-noise ratio of test against reference in dB, over the common length.
inline double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& test)
{
    size_t n = std::min(reference.size(), test.size());
    double sig = 0;
    double err = 0;
    for (size_t i = 0; i < n; ++i) {
        double d = double(reference[i]) - test[i];
        sig += double(reference[i]) * reference[i];
        err += d * d;
    }
    return err == 0 ? 200 : 10 * std::log10(sig / err);
}

}  // namespace audiotest
