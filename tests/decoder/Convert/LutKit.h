// Helpers of the LUT tests: cube and false-colour texts, planar frames with sample access, and
// frames and cubes handed to ffmpeg.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Common/VideoFrame.h"
#include "decoder/Common/MediaTestUtil.h"
#include "support/TestUtil.h"

namespace lutkit {

using Rgb = std::array<double, 3>;

inline std::string Num(double v)
{
    char b[32];
    snprintf(b, sizeof b, "%.6f", v);
    return b;
}

// A 3D cube file of n points per axis, f over 0..1 (red fastest).
inline std::string Cube3D(int n, const std::function<Rgb(Rgb)>& f, const std::string& head = "")
{
    std::string s = head + "LUT_3D_SIZE " + std::to_string(n) + "\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const Rgb v = f({double(r) / (n - 1), double(g) / (n - 1), double(b) / (n - 1)});
                s += Num(v[0]) + " " + Num(v[1]) + " " + Num(v[2]) + "\n";
            }
    return s;
}

// A 1D cube file of n entries per curve over lo..hi.
inline std::string Cube1D(int n, const std::function<Rgb(double)>& f, double lo = 0.0, double hi = 1.0)
{
    std::string s = "LUT_1D_SIZE " + std::to_string(n) + "\n";
    if (lo != 0.0 || hi != 1.0)
        s += "DOMAIN_MIN " + Num(lo) + " " + Num(lo) + " " + Num(lo) + "\nDOMAIN_MAX " + Num(hi) + " " + Num(hi) + " " +
             Num(hi) + "\n";
    for (int i = 0; i < n; ++i) {
        const Rgb v = f(lo + (hi - lo) * i / (n - 1));
        s += Num(v[0]) + " " + Num(v[1]) + " " + Num(v[2]) + "\n";
    }
    return s;
}

// A planar frame in owned, page-aligned memory.
struct Frame {
    VideoFrame f;

    Frame(int width, int height, EColorSampling sampling, int bits, EColorEncoding encoding, EPixelRange range,
          EColorSpace space = SPACE_REC709)
    {
        VideoFmt fmt = mediatest::MakeFmt(width, height, sampling, bits);
        fmt.encoding = encoding;
        fmt.range = range;
        fmt.space = space;
        EXPECT_TRUE(f.Realloc(fmt, true));
    }
    Frame(const Frame&) = delete;
    ~Frame() { f.Free(); }

    int ChromaX(int x) const { return f.sampling == SAMPLING_444 ? x : x / 2; }
    int ChromaY(int y) const { return f.sampling == SAMPLING_420 ? y / 2 : y; }
    uint8_t* At(int plane, int x, int y) const
    {
        if (plane == 0)
            return f.Y + int64_t(y) * f.pitch + int64_t(x) * f.SampleBytes();
        uint8_t* p = plane == 1 ? f.U : f.V;
        return p + int64_t(ChromaY(y)) * f.pitchC + int64_t(ChromaX(x)) * f.SampleBytes();
    }
    // Sample of pixel (x, y) in plane 0, 1 or 2 (chroma shared as the sampling says).
    int Get(int plane, int x, int y) const
    {
        const uint8_t* p = At(plane, x, y);
        return f.IsWide() ? *reinterpret_cast<const uint16_t*>(p) : *p;
    }
    void Set(int plane, int x, int y, int v)
    {
        uint8_t* p = At(plane, x, y);
        if (f.IsWide())
            *reinterpret_cast<uint16_t*>(p) = uint16_t(v);
        else
            *p = uint8_t(v);
    }
    int ChromaWidth() const { return f.sampling == SAMPLING_444 ? f.width : (f.width + 1) / 2; }
    int ChromaHeight() const { return f.sampling == SAMPLING_420 ? (f.height + 1) / 2 : f.height; }
    // Every sample of every plane from fill(plane, x, y) (chroma planes in their own coordinates).
    void Fill(const std::function<int(int, int, int)>& fill)
    {
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                Set(0, x, y, fill(0, x, y));
        for (int plane = 1; plane < 3; ++plane)
            for (int cy = 0; cy < ChromaHeight(); ++cy)
                for (int cx = 0; cx < ChromaWidth(); ++cx) {
                    uint8_t* p = (plane == 1 ? f.U : f.V) + int64_t(cy) * f.pitchC + int64_t(cx) * f.SampleBytes();
                    const int v = fill(plane, cx, cy);
                    if (f.IsWide())
                        *reinterpret_cast<uint16_t*>(p) = uint16_t(v);
                    else
                        *p = uint8_t(v);
                }
    }
    // A 4:4:4 frame as ffmpeg's planar layout (plane after plane, 16-bit little-endian when wide).
    std::string Raw() const
    {
        std::string out;
        for (int plane = 0; plane < 3; ++plane)
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) {
                    const int v = Get(plane, x, y);
                    out.push_back(char(v & 0xFF));
                    if (f.IsWide())
                        out.push_back(char(v >> 8));
                }
        return out;
    }
};

// ffmpeg's raw output (of the input's layout unless outFmt names another) of a raw planar input,
// or empty.
inline std::string Ffmpeg(const std::string& raw, const std::string& pixFmt, int width, int height,
                          const std::string& filter, std::string outFmt = "")
{
    if (outFmt.empty())
        outFmt = pixFmt;
    testutil::TempDir dir;
    testutil::WriteFile(dir.file("in.raw"), raw);
    int status = -1;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string log = testutil::RunTool(
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f rawvideo -pix_fmt " + pixFmt + " -s " + size + " -i '" +
            dir.file("in.raw") + "' -vf '" + filter + "' -f rawvideo -pix_fmt " + outFmt + " '" + dir.file("out.raw") +
            "' 2>&1",
        &status);
    EXPECT_EQ(status, 0) << filter << ": " << log;
    return status == 0 ? testutil::ReadFile(dir.file("out.raw")) : std::string();
}

}  // namespace lutkit
