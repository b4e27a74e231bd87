// The codec host's threads under load (also the ThreadSanitizer job): ten thousand frames whose
// slice count changes every few frames, each picture made of the slices of one frame only; and
// ZOLT3 inter frames whose slices read their neighbours' pictures while they decode.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HostStream.h"
#include "HostTestUtil.h"
#include "MockCodec.h"
#include "decoder/Services/SmpTestUtil.h"

namespace {

class HostThreads : public smptest::PoolFixture {
protected:
    void SetUp() override
    {
        mockcodec::record.Clear();
        env.profile.values["EnableMultipleCPU"] = "1";
        Up(4, 0, false);
    }

    hosttest::HostEnvironment env;
    VideoAssembled frame;
};

// Heights of n slices sharing 256 lines.
std::vector<int> Cut(int n)
{
    std::vector<int> h(size_t(n), 256 / n);
    for (int i = 0; i < 256 % n; ++i)
        ++h[size_t(i)];
    return h;
}

TEST_F(HostThreads, TenThousandFramesOfChangingSliceCounts)
{
    CVideoDecoder dec(mockcodec::Lookup);
    hosttest::HostEnvironment::SetStream(64, 256, false, 0);
    VideoMedia output;
    std::vector<int> shown;  // each slice's value in the picture
    std::vector<int> heights;
    uint32_t seed = 12345;
    auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(n));
    };
    int left = 0;  // frames until the layout changes
    for (int k = 0; k < 10000; ++k) {
        const bool newLayout = left-- == 0;
        if (newLayout) {
            heights = Cut(1 + rnd(8));
            shown.assign(heights.size(), -1);
            left = 2 + rnd(5);
        }
        const int n = int(heights.size());
        const int value = k % 250;
        // a skip frame or a missing slice now and then, never with a new layout
        const int event = newLayout ? 0 : rnd(10);
        const int missing = event == 1 && n > 1 ? rnd(n) : -1;
        std::vector<std::vector<uint8_t>> slices;
        for (int i = 0; i < n; ++i) {
            mockcodec::Frame f;
            f.type = event == 2 ? mockcodec::kSkip : k % 50 == 0 ? mockcodec::kKey : mockcodec::kInter;
            f.height = heights[size_t(i)];
            f.value = value;
            slices.push_back(i == missing ? std::vector<uint8_t>() : mockcodec::MakeFrame(f));
            if (i != missing && event != 2)
                shown[size_t(i)] = value;
        }
        hosttest::Assemble(frame, slices, SAMPLING_422, k);
        ASSERT_EQ(dec.CheckVideoData(&frame, hosttest::Tags()), 0) << "frame " << k;
        const bool given = k % 2;
        dec.DecodeVideo(&frame, dec.ViewFormat(), given ? &output : nullptr);
        const VideoFrame& p = given ? output.view[0] : dec.ExportMedia()->view[0];
        int top = 0;
        for (int i = 0; i < n; ++i) {
            const int h = heights[size_t(i)];
            for (int y = top; y < top + h; y += 3)
                if (p.Y[size_t(y) * p.pitch + 5] != shown[size_t(i)] || p.U[size_t(y) * p.pitchC + 7] != i)
                    FAIL() << "frame " << k << ", slice " << i << " of " << n << ", line " << y << ": luma "
                           << int(p.Y[size_t(y) * p.pitch + 5]) << " (wanted " << shown[size_t(i)] << "), Cb "
                           << int(p.U[size_t(y) * p.pitchC + 7]);
            top += h;
        }
    }
    output.MediaFree();
    EXPECT_EQ(mockcodec::record.decodesNotSetUp, 0);
    EXPECT_EQ(mockcodec::record.autoInitsOnSliceThreads, 0);
    EXPECT_EQ(mockcodec::record.constructs, 8);
}

// Inter frames of one and of two views on the pools, each frame as the writer decodes it, while
// every slice reads its neighbours' reference pictures.
TEST_F(HostThreads, Zolt3InterFramesOnTheSliceThreads)
{
    for (int views : {1, 2}) {
        SCOPED_TRACE(std::to_string(views) + " views");
        CVideoDecoder dec;
        hosttest::ViewsStream s(352, {144, 144, 144, 144}, views, zolt3w::kSampling420);
        ASSERT_TRUE(s.ok());
        hosttest::HostEnvironment::SetStream(352, 576, false, views - 1, 25000, SAMPLING_420);
        int k = 0;
        for (char kind : std::string("IPVPRVPSVPPRVP")) {
            ASSERT_TRUE(s.Next(kind)) << kind;
            hosttest::Assemble(frame, s.Slices(), SAMPLING_420, k++);
            ASSERT_EQ(dec.CheckVideoData(&frame, hosttest::Tags()), 0);
            VideoFmt out = dec.ViewFormat();
            out.viewsMinus1 = views - 1;
            dec.DecodeVideo(&frame, out, nullptr);
            for (int v = 0; v < views; ++v)
                ASSERT_TRUE(hosttest::SameRows(dec.ExportMedia()->view[v], s.Frame(v).decoded, 0, 576))
                    << "frame " << k << " " << kind << ", view " << v;
        }
    }
}

}  // namespace
