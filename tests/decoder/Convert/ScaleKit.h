// Helpers of the scaler tests: planar pictures filled from a function or at random, slices cut out
// into buffers of their own (so that a read outside a slice is a read outside its memory), and the
// whole picture scaled as one band.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "Common/VideoFrame.h"
#include "Convert/ScaleFrame.h"
#include "decoder/Common/MediaTestUtil.h"

namespace scalekit {

inline VideoFmt Fmt(int w, int h, EColorSampling sampling = SAMPLING_422, int bits = 8, bool interlaced = false)
{
    VideoFmt f = mediatest::MakeFmt(w, h, sampling, bits);
    f.interlaced = interlaced;
    f.space = SPACE_REC709;
    return f;
}

// A frame that frees its planes.
struct Picture : VideoFrame {
    explicit Picture(const VideoFmt& fmt, bool withAlpha = false)
    {
        VideoFmt f = fmt;
        f.alpha = withAlpha;
        EXPECT_TRUE(Realloc(f, true));
    }
    ~Picture() { Free(); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
};

// Planes of a picture: 0 Y, 1 U, 2 V, 3 A; with their sizes in samples.
struct PlaneView {
    uint8_t* base;
    int stride, width, height;
};

inline int ChromaWidth(const VideoFrame& f) { return f.sampling == SAMPLING_444 ? f.width : (f.width + 1) / 2; }
inline int ChromaHeight(const VideoFrame& f) { return f.sampling == SAMPLING_420 ? (f.height + 1) / 2 : f.height; }

inline std::vector<PlaneView> Planes(const VideoFrame& f)
{
    std::vector<PlaneView> p = {{f.Y, f.pitch, f.width, f.height},
                                {f.U, f.pitchC, ChromaWidth(f), ChromaHeight(f)},
                                {f.V, f.pitchC, ChromaWidth(f), ChromaHeight(f)}};
    if (f.A)
        p.push_back({f.A, f.pitch, f.width, f.height});
    return p;
}

inline int Get(const VideoFrame& f, const PlaneView& p, int x, int y)
{
    const uint8_t* line = p.base + int64_t(y) * p.stride;
    return f.IsWide() ? reinterpret_cast<const uint16_t*>(line)[x] : line[x];
}

inline void Put(const VideoFrame& f, const PlaneView& p, int x, int y, int v)
{
    uint8_t* line = p.base + int64_t(y) * p.stride;
    if (f.IsWide())
        reinterpret_cast<uint16_t*>(line)[x] = uint16_t(v);
    else
        line[x] = uint8_t(v);
}

// Every sample of every plane from fn(plane, x, y).
inline void Fill(VideoFrame& f, const std::function<int(int, int, int)>& fn)
{
    const std::vector<PlaneView> planes = Planes(f);
    for (size_t i = 0; i < planes.size(); ++i)
        for (int y = 0; y < planes[i].height; ++y)
            for (int x = 0; x < planes[i].width; ++x)
                Put(f, planes[i], x, y, fn(int(i), x, y));
}

inline void FillRandom(VideoFrame& f, uint32_t seed)
{
    std::mt19937 rng(seed);
    const int max = f.IsWide() ? 4095 : 255;
    Fill(f, [&](int, int, int) { return int(rng() % uint32_t(max + 1)); });
}

// Every plane's picture bytes set to one value (a canary that shows lines nobody wrote).
inline void Paint(VideoFrame& f, uint8_t value)
{
    for (const PlaneView& p : Planes(f))
        for (int y = 0; y < p.height; ++y)
            memset(p.base + int64_t(y) * p.stride, value, size_t(p.width) * size_t(f.SampleBytes()));
}

// The first differing sample as "plane p x y: a != b", empty when the pictures are equal.
inline std::string Difference(const VideoFrame& a, const VideoFrame& b)
{
    const std::vector<PlaneView> pa = Planes(a), pb = Planes(b);
    if (pa.size() != pb.size())
        return "plane counts differ";
    for (size_t i = 0; i < pa.size(); ++i)
        for (int y = 0; y < pa[i].height; ++y)
            for (int x = 0; x < pa[i].width; ++x)
                if (Get(a, pa[i], x, y) != Get(b, pb[i], x, y))
                    return "plane " + std::to_string(i) + " x " + std::to_string(x) + " y " + std::to_string(y) + ": " +
                           std::to_string(Get(a, pa[i], x, y)) + " != " + std::to_string(Get(b, pb[i], x, y));
    return std::string();
}

// One slice of a picture: lines [y0, y0 + h) copied into a frame of their own.
struct OwnSlice {
    std::unique_ptr<Picture> frame;
    VideoSlice slice;

    OwnSlice(const VideoFrame& whole, int y0, int h, int view = 0)
    {
        VideoFmt f = whole.Fmt();
        f.height = h;
        frame = std::make_unique<Picture>(f, whole.A != nullptr);
        VideoSlice band;
        band.SetSlice(whole, VideoDim{whole.width, h}, VideoDim{0, y0});
        frame->InsertSlice(band, VideoDim{whole.width, h}, VideoDim{0, 0});
        slice.SetSlice(*frame, VideoDim{whole.width, h}, VideoDim{0, 0});
        slice.full = whole.Dim();
        slice.pos = VideoDim{0, y0};
        slice.viewsMinus1 = view;
    }
};

// The picture scaled as one band.
inline void ScaleWhole(CScaleFrame& scaler, const VideoFrame& src, VideoFrame& dst)
{
    VideoSlice whole;
    whole.SetSlice(src, src.Dim(), VideoDim{0, 0});
    scaler.ScaleSlice(whole, dst);
    scaler.ScaleBorder(whole, dst);
}

}  // namespace scalekit
