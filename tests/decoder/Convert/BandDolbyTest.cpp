// Dolby output of the band packer read back by the outside reader: the tunnel carries the frame in
// work's block (or the format block without one) from the first letterbox line on, and mode 2 puts
// a content-mapping record into an R12L picture once the frame's bands are all written.
#include <gtest/gtest.h>

#include <algorithm>

#include "BandKit.h"
#include "Convert/BandPack.h"
#include "Convert/ConvertHooks.h"
#include "decoder/Dolby/DolbyOracle.h"

namespace {

using bandkit::Output;
using bandkit::Planar;

struct DolbyScope {
    static inline int mode = 0;
    static inline ConvertDolbyBlock block;
    static inline bool inWork = false;
    explicit DolbyScope(int m, bool frame, uint32_t kind, const std::vector<uint8_t>& data)
    {
        mode = m, inWork = frame;
        block.kind = kind, block.length = uint32_t(data.size()), block.data = data.data();
        ConvertHooks h;
        h.dolbyOutput = [] { return mode; };
        h.dolbyFrameBlock = [](ConvertDolbyBlock* b) {
            *b = block;
            return inWork;
        };
        SetConvertHooks(h);
    }
    ~DolbyScope() { SetConvertHooks(ConvertHooks{}); }
};

// Packs the picture in that many bands, the first band last so that later bands cannot hide a first
// band that wrote past its own rows.
void Pack(Output& out, const Planar& in, int bands)
{
    std::vector<VideoSlice> slices(static_cast<size_t>(bands));
    const int n = SplitVertically(&in.f, slices.data(), bands, 8, 0);
    for (int i = n - 1; i >= 0; --i)
        FillFrameSlice(&out.f, &slices[size_t(i)], nullptr, nullptr, -1);
}

TEST(BandDolby, TunnelCarriesTheBlockFromTheFirstLetterboxLine)
{
    const std::vector<uint8_t> hdmi = dvoracle::RandomBytes(300, 5);
    const struct {
        VideoPack pack;
        dvoracle::Packing k;
    } packs[] = {{VP_BGRA, dvoracle::BGRA}, {VP_R10L, dvoracle::RGBL10}, {VP_AB30, dvoracle::RGB10},
                 {VP_RGBA, dvoracle::RGBX}};
    const struct {
        EColorSampling s;
        EColorEncoding e;
        int bits;
    } bands[] = {{SAMPLING_444, ENCODING_RGB, 12}, {SAMPLING_422, ENCODING_YCC, 12}, {SAMPLING_444, ENCODING_YCC, 8}};
    for (int mode : {1, 4})
        for (bool frame : {true, false})
            for (const auto& p : packs)
                for (const auto& b : bands)
                    for (int count : {1, 2}) {
                        DolbyScope scope(mode, frame, 3, hdmi);
                        const Planar in(b.s, b.e, b.bits, 512, 48, 9);
                        Output out(p.pack, SAMPLING_444, ENCODING_RGB, 10, 512, 64);
                        Pack(out, in, count);
                        const auto bytes = dvoracle::TunnelBytes(out.f.lineY(0), 512, 64, out.f.pitch, p.k, 2048);
                        const auto u = dvoracle::Unpacketize(bytes.data(), bytes.size(), 3);
                        SCOPED_TRACE(testing::Message() << TextVideoPack(p.pack) << " mode " << mode << " from "
                                                        << b.bits << "-bit " << TextEEncoding(b.e) << " "
                                                        << TextESampling(b.s) << ", " << count << " bands");
                        ASSERT_EQ(u.error, "");
                        if (frame)
                            EXPECT_EQ(u.block, hdmi);
                        else
                            EXPECT_GT(u.block.size(), 0u) << "the format block";
                    }
}

// Mode 2 with a kind-2 record into R12L: the record sits in the data bits of the picture's first
// line, from its start; without Dolby output the line is the picture alone.
TEST(BandDolby, RecordBesideTheR12LPicture)
{
    const std::vector<uint8_t> record = dvoracle::BuildCmu(dvoracle::CmuSpec{});
    for (int mode : {2, 0}) {
        DolbyScope scope(mode, true, 2, record);
        const Planar in(SAMPLING_444, ENCODING_RGB, 12, 512, 16, 4);
        Output out(VP_R12L, SAMPLING_444, ENCODING_RGB, 12, 512, 16);
        Pack(out, in, 1);
        const auto bits = dvoracle::LowBits(out.f.lineY(0), size_t(VideoPackLineBytes(VP_R12L, 512)), true);
        ASSERT_GE(bits.size(), record.size());
        EXPECT_EQ(std::equal(record.begin(), record.end(), bits.begin()), mode == 2) << "mode " << mode;
    }
}

}  // namespace
