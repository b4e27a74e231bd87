// The output converter: decoded media packed by bands on the worker pool as one band packs it,
// stereo packing, previews fed from the bands, the hardware anamorph, the LUT engine's path, and
// banners scaled and written with their text rows.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "BandKit.h"
#include "Convert/BandPack.h"
#include "Convert/ConvertHooks.h"
#include "Convert/OutputConverter.h"
#include "decoder/Dolby/DolbyOracle.h"
#include "decoder/Services/SmpTestUtil.h"

namespace {

using bandkit::FillRandom;
using bandkit::Format;

struct Media {
    VideoMedia m;
    Media(const VideoFmt& fmt, VideoPack pack, unsigned seed = 0)
    {
        EXPECT_TRUE(m.MediaAlloc(fmt, pack, pack == VP_PLAN)) << TextVideoPack(pack);
        for (int v = 0; v < m.Views(); ++v)
            if (pack == VP_PLAN)
                FillRandom(m.view[v], seed + unsigned(v));
            else
                std::memset(m.view[v].Y, 0xA5, size_t(m.view[v].pitch) * size_t(m.view[v].height));
    }
    ~Media() { m.MediaFree(); }
    std::vector<uint8_t> Rows(int v) const
    {
        const VideoComplete& f = m.view[v];
        std::vector<uint8_t> out;
        for (int y = 0; y < f.height; ++y) {
            const uint8_t* line = f.lineY(y);
            out.insert(out.end(), line, line + VideoPackLineBytes(f.pack, f.width));
        }
        return out;
    }
};

// What the monitoring modules saw.
struct Seen {
    std::mutex mx;
    bool due = false;
    int configured = -1;
    std::set<long> slices;
    std::vector<const VideoFrame*> printedOn;
    std::vector<std::pair<int, ColorRGB>> printed;
};
Seen* gSeen = nullptr;

struct HookScope {
    Seen seen;
    HookScope()
    {
        gSeen = &seen;
        ConvertHooks h;
        h.previewIsNeedUpdate = [] { return gSeen->due; };
        h.previewConfig = [](const VideoFmt&, int slices, double) { gSeen->configured = slices; };
        h.previewUpdateSlice = [](long index, const VideoFrame*, const VideoDim*, const VideoDim*) {
            std::lock_guard<std::mutex> lock(gSeen->mx);
            gSeen->slices.insert(index);
            return true;
        };
        h.framePrintLine = [](VideoFrame& frame, int, int row, int, const char*, const ColorRGB& colour) {
            std::lock_guard<std::mutex> lock(gSeen->mx);
            gSeen->printedOn.push_back(&frame);
            gSeen->printed.emplace_back(row, colour);
        };
        SetConvertHooks(h);
    }
    ~HookScope()
    {
        SetConvertHooks(ConvertHooks{});
        gSeen = nullptr;
    }
};

// The whole view through one band: what the converter must write whichever way it splits the work.
std::vector<uint8_t> OneBand(const VideoFrame& picture, const VideoFmt& outFmt, VideoPack pack)
{
    Media out(outFmt, pack);
    const VideoDim size = picture.Dim(), origin{};
    FillFramePart(&out.m.view[0], &picture, nullptr, &origin, &size, nullptr, -1);
    return out.Rows(0);
}

class Converter : public smptest::PoolFixture {
protected:
    std::unique_ptr<CRealConverter> conv{new CRealConverter};
};

TEST_F(Converter, SettingsAndRefusals)
{
    const struct {
        int mode;
        bool taken;
        int after;
    } modes[] = {{3, true, 3}, {6, false, 3}, {-1, false, 3}, {5, true, 5}, {0, true, 0}};
    for (const auto& m : modes)
        EXPECT_EQ(conv->SetStereoPack(m.mode), m.taken) << m.mode;
    VideoMedia media;
    VideoFrame picture;
    EXPECT_EQ(conv->PackMedia(nullptr, &media, nullptr), -1);
    EXPECT_EQ(conv->PackMedia(&media, nullptr, nullptr), -1);
    EXPECT_EQ(conv->PackBanner(nullptr, &picture, nullptr, true), -1);
    EXPECT_EQ(conv->PackBanner(&media, nullptr, nullptr, true), -1);
}

// Bands on the pool (and no pool at all) write what one band over the whole view writes, for
// pictures that fit, are cropped and are letterboxed.
TEST_F(Converter, PackMediaWritesWhatOneBandWrites)
{
    const struct {
        VideoPack pack;
        EColorSampling s;
        EColorEncoding e;
        int bits;
    } outs[] = {{VP_UYVY, SAMPLING_422, ENCODING_YCC, 8},
                {VP_V210, SAMPLING_422, ENCODING_YCC, 10},
                {VP_R12L, SAMPLING_444, ENCODING_RGB, 12},
                {VP_NV12, SAMPLING_420, ENCODING_YCC, 8}};
    const int sizes[][2] = {{192, 108}, {256, 150}, {192, 70}};
    for (int pool : {0, 6}) {
        if (pool)
            Up(unsigned(pool), 0, false);
        ASSERT_EQ(int(SMP_GetNum()), pool);
        for (const auto& o : outs)
            for (const auto& z : sizes) {
                Media in(Format(SAMPLING_422, ENCODING_YCC, 12, z[0], z[1]), VP_PLAN, 11);
                const VideoFmt outFmt = Format(o.s, o.e, o.bits, 192, 108);
                Media out(outFmt, o.pack);
                ASSERT_EQ(conv->PackMedia(&out.m, &in.m, nullptr), 0);
                EXPECT_EQ(out.Rows(0), OneBand(in.m.view[0], outFmt, o.pack))
                    << TextVideoPack(o.pack) << " from " << z[0] << "x" << z[1] << ", " << pool << " workers";
            }
    }
}

// Top-and-bottom and left-and-right stereo put each view in its half; modes 4 and 5 pack view 0 alone.
TEST_F(Converter, StereoModesPutEachViewInItsPart)
{
    Up(4, 0, false);
    VideoFmt pair = Format(SAMPLING_422, ENCODING_YCC, 8, 96, 54);
    pair.viewsMinus1 = 1;
    Media in(pair, VP_PLAN, 5);
    const VideoFmt outFmt = Format(SAMPLING_422, ENCODING_YCC, 8, 96, 108);
    const VideoFmt halfFmt = Format(SAMPLING_422, ENCODING_YCC, 8, 96, 54);
    const std::vector<uint8_t> top = OneBand(in.m.view[0], halfFmt, VP_UYVY);
    const std::vector<uint8_t> bottom = OneBand(in.m.view[1], halfFmt, VP_UYVY);
    for (int mode : {2, 5}) {
        ASSERT_TRUE(conv->SetStereoPack(mode));
        Media out(outFmt, VP_UYVY);
        conv->PackMedia(&out.m, &in.m, nullptr);
        EXPECT_EQ(out.m.Views(), 1) << "the split is undone";
        const std::vector<uint8_t> rows = out.Rows(0);
        const size_t half = rows.size() / 2;
        if (mode == 2) {
            EXPECT_EQ(std::vector<uint8_t>(rows.begin(), rows.begin() + long(half)), top);
            EXPECT_EQ(std::vector<uint8_t>(rows.begin() + long(half), rows.end()), bottom);
        } else {
            EXPECT_EQ(rows, OneBand(in.m.view[0], outFmt, VP_UYVY)) << "mode 5 packs as mode 0";
        }
    }
}

// A stereo media into a mono output: with a preview due, view 1's bands go to the previews only; the
// slice count never exceeds the previews' limit. Without a preview due nothing reaches them.
TEST_F(Converter, PreviewsTakeTheBandsOfEveryView)
{
    HookScope hooks;
    conv->UpdatePreview(true);
    VideoFmt pair = Format(SAMPLING_422, ENCODING_YCC, 8, 64, 256);
    pair.viewsMinus1 = 1;
    Media in(pair, VP_PLAN, 9);
    const VideoFmt outFmt = Format(SAMPLING_422, ENCODING_YCC, 8, 64, 256);
    for (int pool : {0, 12, 33}) {
        if (pool)
            Up(unsigned(pool), 0, false);
        for (bool due : {true, false}) {
            hooks.seen.due = due;
            hooks.seen.slices.clear();
            hooks.seen.configured = -1;
            Media out(outFmt, VP_UYVY);
            conv->PackMedia(&out.m, &in.m, nullptr);
            SCOPED_TRACE(testing::Message() << pool << " workers, preview due " << due);
            if (!due) {
                EXPECT_TRUE(hooks.seen.slices.empty());
                EXPECT_EQ(hooks.seen.configured, -1);
            } else {
                const int bands = pool ? std::min(pool, 32) : 1;  // 256 lines: at most 32 bands of 8
                const int expect = pool ? 2 * SplitVertically(&in.m.view[0], nullptr, bands, 8, 0) : 2;
                EXPECT_EQ(hooks.seen.configured, expect);
                EXPECT_LE(hooks.seen.configured, PreviewSliceLimit());
                EXPECT_EQ(int(hooks.seen.slices.size()), expect) << "every slice of both views, once";
            }
            EXPECT_EQ(out.Rows(0), OneBand(in.m.view[0], outFmt, VP_UYVY));
        }
        if (pool)
            Down();
    }
}

// The hardware anamorph gives the output views the decoded size only where the output's buffer holds it.
TEST_F(Converter, HardwareAnamorphStaysInsideTheBuffer)
{
    conv->SetHwAnamorph(true);
    const struct {
        int w, h;
        bool takes;
    } cases[] = {{160, 90, true}, {192, 108, true}, {256, 90, false}, {160, 120, false}};
    for (const auto& c : cases) {
        Media in(Format(SAMPLING_422, ENCODING_YCC, 8, c.w, c.h), VP_PLAN, 3);
        Media out(Format(SAMPLING_422, ENCODING_YCC, 8, 192, 108), VP_UYVY);
        conv->PackMedia(&out.m, &in.m, nullptr);
        EXPECT_EQ(out.m.view[0].width, c.takes ? c.w : 192) << c.w << "x" << c.h;
        EXPECT_EQ(out.m.view[0].height, c.takes ? c.h : 108) << c.w << "x" << c.h;
    }
}

// With an identity LUT the engine packs the frame itself; it stays within 1 code of the CPU bands.
TEST_F(Converter, EngineWithAnIdentityLutMatchesTheCpu)
{
    if (!conv->Engine())
        GTEST_SKIP() << "no LUT engine on this machine";
    std::vector<unsigned short> curve(1024);
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = static_cast<unsigned short>((i * 65535 + 511) / 1023);
    ASSERT_TRUE(conv->AddCal1D(curve.data(), int(curve.size())));
    const struct {
        VideoPack pack;
        int bits;
    } outs[] = {{VP_R210, 10}, {VP_BGRA, 8}, {VP_R10L, 10}, {VP_AB30, 10}};
    for (const auto& o : outs) {
        ASSERT_TRUE(conv->Engine()->HasPack(o.pack)) << TextVideoPack(o.pack);
        Media in(Format(SAMPLING_422, ENCODING_YCC, 12, 128, 72), VP_PLAN, 21);
        VideoFmt outFmt = Format(SAMPLING_444, ENCODING_RGB, o.bits, 128, 72);
        outFmt.range = RANGE_FULL;
        Media out(outFmt, o.pack);
        conv->PackMedia(&out.m, &in.m, nullptr);
        const std::vector<uint8_t> cpu = OneBand(in.m.view[0], outFmt, o.pack), gpu = out.Rows(0);
        ASSERT_EQ(cpu.size(), gpu.size());
        // Compare component by component: bytes for BGRA, 10-bit fields of little- or big-endian words.
        int worst = 0;
        for (size_t at = 0; at + 4 <= cpu.size(); at += 4) {
            uint32_t a = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                const int shift = o.pack == VP_R210 ? 24 - 8 * k : 8 * k;
                a |= uint32_t(cpu[at + size_t(k)]) << shift, b |= uint32_t(gpu[at + size_t(k)]) << shift;
            }
            const int width = o.bits, step = o.pack == VP_BGRA ? 8 : 10;
            const int base = o.pack == VP_R10L ? 2 : 0;
            for (int c = 0; c < 3; ++c) {
                const int s = base + c * step, mask = (1 << width) - 1;
                worst = std::max(worst, std::abs(int((a >> s) & unsigned(mask)) - int((b >> s) & unsigned(mask))));
            }
        }
        EXPECT_LE(worst, 1) << TextVideoPack(o.pack);
    }
}

// A banner of the output size carries its text on the caller's own picture; another size is scaled
// first and the caller's picture stays as it was. Without text nothing is drawn.
TEST_F(Converter, BannersAndTheirText)
{
    HookScope hooks;
    const VideoFmt outFmt = Format(SAMPLING_444, ENCODING_YCC, 8, 192, 108);
    for (int w : {192, 96}) {
        Media pic(Format(SAMPLING_444, ENCODING_YCC, 8, w, w * 108 / 192), VP_PLAN, 4);
        VideoFrame& picture = pic.m.view[0];
        const std::vector<uint8_t> before(picture.Y, picture.Y + size_t(picture.pitch) * size_t(picture.height));
        hooks.seen.printedOn.clear();
        conv->ScreenInfo("", 27);
        conv->ScreenErr("", 5);
        conv->ScreenServ("", 16);
        Media out(outFmt, VP_UYVY);
        EXPECT_EQ(conv->PackBanner(&out.m, &picture, nullptr, true), 0);
        EXPECT_TRUE(hooks.seen.printedOn.empty()) << "all rows empty";
        conv->ScreenErr("NO SIGNAL", 5);
        conv->ScreenInfo("info", 27);
        conv->ScreenServ("", 16);
        hooks.seen.printed.clear();
        EXPECT_EQ(conv->PackBanner(&out.m, &picture, nullptr, true), 0);
        ASSERT_EQ(hooks.seen.printedOn.size(), 2u);
        const bool own = hooks.seen.printedOn[0] == &picture;
        EXPECT_EQ(own, w == 192) << w;
        if (w != 192) {
            EXPECT_TRUE(std::equal(before.begin(), before.end(), picture.Y)) << "the caller's picture is untouched";
        }
        std::set<int> rows;
        for (const auto& p : hooks.seen.printed) {
            rows.insert(p.first);
            if (p.first == 5) {  // the error row in red, the other rows in blue
                EXPECT_GT(p.second.r, p.second.b);
            } else {
                EXPECT_GT(p.second.b, p.second.r);
            }
        }
        EXPECT_EQ(rows, (std::set<int>{5, 27}));
        if (w == 192) {
            EXPECT_EQ(out.Rows(0), OneBand(picture, outFmt, VP_UYVY));
        }
    }
}

// Dolby mode 2: the record beside an R12L picture spans the rows of several bands, so it is written
// once every band of the view is packed, with or without workers.
TEST_F(Converter, DolbyRecordBesideAPictureCutIntoBands)
{
    static std::vector<uint8_t> record;
    record = dvoracle::BuildCmu(dvoracle::CmuSpec{});
    ConvertHooks h;
    h.dolbyOutput = [] { return 2; };
    h.dolbyFrameBlock = [](ConvertDolbyBlock* b) {
        b->kind = 2, b->length = uint32_t(record.size()), b->data = record.data();
        return true;
    };
    SetConvertHooks(h);
    for (int pool : {0, 8}) {
        if (pool)
            Up(unsigned(pool), 0, false);
        Media in(Format(SAMPLING_444, ENCODING_RGB, 12, 16, 64), VP_PLAN, 2);
        Media out(Format(SAMPLING_444, ENCODING_RGB, 12, 16, 64), VP_R12L);
        conv->PackMedia(&out.m, &in.m, nullptr);
        // 16 pixels a line carry 6 bytes: the record runs over 18 lines, three bands of 8 lines.
        std::vector<uint8_t> bits;
        for (int y = 0; y < 24; ++y) {
            const auto line = dvoracle::LowBits(out.m.view[0].lineY(y), size_t(VideoPackLineBytes(VP_R12L, 16)), true);
            bits.insert(bits.end(), line.begin(), line.end());
        }
        ASSERT_GE(bits.size(), record.size());
        EXPECT_TRUE(std::equal(record.begin(), record.end(), bits.begin())) << pool << " workers";
    }
    SetConvertHooks(ConvertHooks{});
}

}  // namespace
