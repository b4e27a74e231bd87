// Helpers of the conversion tests: random planes, the packers' sample scaling restated, and ffmpeg
// as an outside reference run on raw files the test writes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/TestUtil.h"

namespace convkit {

// count samples of a plane, bytes or 12-bit words, between lo and hi (in the plane's own scale).
struct Plane {
    bool words = false;
    std::vector<uint8_t> b;
    std::vector<uint16_t> w;

    Plane() = default;
    Plane(bool wide, int count, std::mt19937& rng, int lo = 0, int hi = -1)
        : words(wide)
    {
        if (hi < 0)
            hi = wide ? 4095 : 255;
        std::uniform_int_distribution<int> d(lo, hi);
        if (wide) {
            w.resize(size_t(count));
            for (auto& v : w)
                v = uint16_t(d(rng));
        } else {
            b.resize(size_t(count));
            for (auto& v : b)
                v = uint8_t(d(rng));
        }
    }
    const void* data() const { return words ? static_cast<const void*>(w.data()) : b.data(); }
    int at(int i) const { return words ? w[size_t(i)] : b[size_t(i)]; }
    int size() const { return int(words ? w.size() : b.size()); }
};

// A sample as a field of bits bits: shifts only, bytes from 8 and words from 12 bits.
inline uint32_t Scaled(int v, bool words, int bits)
{
    const int from = words ? 12 : 8;
    const uint32_t mask = (uint32_t(1) << bits) - 1;
    return (bits >= from ? uint32_t(v) << (bits - from) : uint32_t(v) >> (from - bits)) & mask;
}

// The first byte at which two lines differ (or their lengths do), -1 when they are equal.
inline long FirstDifference(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return long(i);
    return a.size() == b.size() ? -1 : long(n);
}

// Little-endian 16-bit samples of a plane scaled to bits, as ffmpeg's *le formats hold them.
inline void AppendLe(std::string& out, const Plane& p, int bits, int count = -1)
{
    for (int i = 0; i < (count < 0 ? p.size() : count); ++i) {
        const uint32_t v = bits > 8 ? Scaled(p.at(i), p.words, bits) : Scaled(p.at(i), p.words, 8);
        out.push_back(char(v & 0xFF));
        if (bits > 8)
            out.push_back(char(v >> 8));
    }
}

// ffmpeg on a raw input: inArgs describe the input ("-f rawvideo -pix_fmt ... -s WxH"), outArgs the
// output; the raw output, or empty (with a failure) when ffmpeg refused.
inline std::string Ffmpeg(const std::string& input, const std::string& inArgs, const std::string& outArgs)
{
    testutil::TempDir dir;
    testutil::WriteFile(dir.file("in.raw"), input);
    int status = -1;
    const std::string log = testutil::RunTool("ffmpeg -nostdin -hide_banner -loglevel error -y " + inArgs + " -i '" +
                                                  dir.file("in.raw") + "' " + outArgs + " '" + dir.file("out.raw") +
                                                  "' 2>&1",
                                              &status);
    EXPECT_EQ(status, 0) << "ffmpeg " << inArgs << " " << outArgs << ": " << log;
    return status == 0 ? testutil::ReadFile(dir.file("out.raw")) : std::string();
}

inline std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace convkit
