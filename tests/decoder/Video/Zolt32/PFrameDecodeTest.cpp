// P, R and skip frames through the whole decompressor: global motion against the exact shift of
// the reference, the picture state over frame sequences, damaged frames, and serial against
// worker-pool decoding.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/Log.h"
#include "Video/Zolt32/FrameHeader.h"
#include "decoder/Video/Zolt32/LibraryInit.h"
#include "decoder/Video/Zolt32/PredictedFrameKit.h"
#include "Video/Zolt32/RefreshMap.h"
#include "Video/Zolt32/Sections.h"
#include "decoder/Video/Zolt32/ExactBytes.h"
#include "decoder/Video/Zolt32/SliceDecoder.h"
#include "Zolt3Writer.h"
#include "decoder/Services/SmpTestUtil.h"

using namespace zolt3;
using zolt3test::MotionCoder;
using zolt3w::Picture;

namespace {

using Decoder = zolt3test::SliceDecoder;

const char* SamplingName(int s) { return s == 0 ? "4:2:0" : s == 1 ? "4:2:2" : "4:4:4"; }

std::string Logged(const std::function<void()>& fn)
{
    LogLimitRestart();  // the codec's lines are rate-limited: earlier decodes may have used this second's share
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

// A P frame that moves the whole slice by (dx, dy) luma samples and carries no coefficients.
std::vector<uint8_t> ShiftFrame(int width, int height, int dx, int dy)
{
    MotionCoder m;
    zolt3test::GlobalMotion(m, width, height, 4096 + 2 * dx, 4096 + 2 * dy);
    return zolt3test::PredictedFrame(width, height, nullptr, m, zolt3test::NoCoefficients());
}

// The picture moved by whole samples: the margin lines outside the slice (31, or 15 for
// half-height chroma) mirrored about its first and last line, and beyond them the 128 the
// initialisation filled in; the plane addressed linearly, so moving past a line end reaches the
// next line.
Picture Shifted(const Picture& ref, int dx, int dy)
{
    Picture out = ref;
    for (int c = 0; c < 3; ++c) {
        const bool full = c == 0 || ref.sampling == zolt3w::kSampling444;
        const int sx = full ? dx : dx / 2, sy = full ? dy : dy / 2;  // chroma moves half as far
        const long w = ref.PlaneWidth(c), h = ref.PlaneHeight(c);
        const long margin = h == ref.height ? 31 : 15;
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                const long o = (y + sy) * w + x + sx;
                long line = o >= 0 ? o / w : -((-o + w - 1) / w);
                const long column = o - line * w;
                if (line < -margin || line >= h + margin) {
                    out.Row(c, int(y))[x] = 128;
                    continue;
                }
                line = line < 0 ? -line : line >= h ? 2 * (h - 1) - line : line;
                out.Row(c, int(y))[x] = ref.At(c, int(column), int(line));
            }
    }
    return out;
}

// Whole-sample global motion over slices stacked in one picture: lines beyond a slice come from
// its neighbours (at least 64 lines high) or, at the picture's top and bottom, the mirror; beyond
// the margins the initialisation's 128. Before a P frame that follows a P or R frame, the lower
// chroma margin takes the lower neighbour's bytes one luma line apart: with half-width chroma its
// odd lines, so the result is not a plain shift there.
std::vector<Picture> StackShifted(const std::vector<Picture>& ref, int dx, int dy, bool lumaLineApart)
{
    std::vector<Picture> out = ref;
    const int n = int(ref.size());
    for (int s = 0; s < n; ++s)
        for (int c = 0; c < 3; ++c) {
            const Picture& own = ref[size_t(s)];
            const bool full = c == 0 || own.sampling == zolt3w::kSampling444;
            const int sx = full ? dx : dx / 2, sy = full ? dy : dy / 2;
            const long w = own.PlaneWidth(c), h = own.PlaneHeight(c);
            const long margin = h == own.height ? 31 : 15;
            for (long y = 0; y < h; ++y)
                for (long x = 0; x < w; ++x) {
                    const long o = (y + sy) * w + x + sx;
                    const long line = o >= 0 ? o / w : -((-o + w - 1) / w);
                    const int col = int(o - line * w);
                    uint8_t v = 128;
                    if (line >= 0 && line < h)
                        v = own.At(c, col, int(line));
                    else if (line < 0 && line >= -margin)
                        v = s > 0 ? ref[size_t(s - 1)].At(c, col, int(h + line)) : own.At(c, col, int(-line));
                    else if (line >= h && line < h + margin) {
                        const int j = int(line - h);
                        if (s + 1 == n)
                            v = own.At(c, col, int(2 * (h - 1) - line));
                        else
                            v = ref[size_t(s + 1)].At(c, col, lumaLineApart && c && w * 2 == own.width ? 2 * j + 1 : j);
                    }
                    out[size_t(s)].Row(c, int(y))[x] = v;
                }
        }
    return out;
}

// Two and three slices of 64 lines, vertical motion up to 30 lines: after the I frame the stack
// moves as one picture; after a P frame the upper slices' lower chroma margins show the
// neighbour's odd lines; an R frame takes its plain lines again. Every slice decodes before any
// is rotated.
TEST(PFrameDecode, StackedSlicesLendTheirLines)
{
    struct Step {
        int dx, dy;
        bool r;
    };
    const Step steps[] = {{4, 30, false}, {-6, 28, false}, {2, -26, true}, {8, 30, false}, {-4, 30, true}};
    for (int sampling : {0, 1, 2})
        for (int count : {2, 3}) {
            SCOPED_TRACE(testing::Message() << SamplingName(sampling) << ", " << count << " slices");
            const int w = 64, h = 64;
            const Picture whole = zolt3w::MakeTestPicture(w, h * count, sampling, 8);
            Decoder dec[3];
            std::vector<Picture> expected;
            for (int s = 0; s < count; ++s) {
                dec[s].d->SetSlice(s, s * h, 0, s > 0 ? dec[s - 1].d.get() : nullptr,
                                   s + 1 < count ? dec[s + 1].d.get() : nullptr);
                zolt3w::EncodedIFrame intra;
                ASSERT_EQ(zolt3w::MakeIFrame(zolt3w::CropRows(whole, s * h, h), zolt3w::IFrameOptions(), intra), 0);
                ASSERT_EQ(dec[s].d->AutoInit(intra.frame.bytes.data(), EColorSampling(sampling), ENCODING_YCC, 0), 0);
                ASSERT_EQ(dec[s].d->Decompress(intra.frame.bytes.data()), int(intra.frame.bytes.size()));
                expected.push_back(intra.decoded);
            }
            for (int s = 0; s < count; ++s)
                dec[s].d->PostProcess();
            bool afterPredicted = false;
            int n = 0;
            for (const Step& st : steps) {
                SCOPED_TRACE(testing::Message() << "frame " << ++n << (st.r ? " R" : " P"));
                const std::vector<uint8_t> refresh = zolt3test::RefreshSection(0, 1);
                MotionCoder m;
                zolt3test::GlobalMotion(m, w, h, 4096 + 2 * st.dx, 4096 + 2 * st.dy);
                const std::vector<uint8_t> f =
                    zolt3test::PredictedFrame(w, h, st.r ? &refresh : nullptr, m, zolt3test::NoCoefficients());
                for (int s = 0; s < count; ++s)
                    ASSERT_EQ(dec[s].d->Decompress(f.data()), int(f.size()));
                expected = StackShifted(expected, st.dx, st.dy, afterPredicted && !st.r);
                for (int s = 0; s < count; ++s)
                    EXPECT_EQ(zolt3w::MaxAbsDiff(dec[s].Shown(false), expected[size_t(s)]), 0) << "slice " << s;
                for (int s = 0; s < count; ++s)
                    dec[s].d->PostProcess();
                afterPredicted = true;
            }
        }
}

// Skip-block P frames with one whole-sample vector (chroma moving whole samples too) give the exact
// shift of the reference, margins mirrored; a second one shifts the first one's result.
TEST(PFrameDecode, GlobalMotionShiftsTheReference)
{
    const int shifts[][2] = {{0, 0}, {4, -6}, {-8, 10}, {6, 30}, {-2, -30}, {30, 2}, {-16, 0}};
    for (int sampling : {0, 1, 2}) {
        const int w = 128, h = 64;
        zolt3w::EncodedIFrame intra;
        ASSERT_EQ(zolt3w::MakeIFrame(zolt3w::MakeTestPicture(w, h, sampling, 4), zolt3w::IFrameOptions(), intra), 0);
        for (const auto& s : shifts) {
            SCOPED_TRACE(testing::Message() << SamplingName(sampling) << " shift " << s[0] << "," << s[1]);
            Decoder dec;
            ASSERT_EQ(dec.Decode(intra.frame.bytes, sampling), int(intra.frame.bytes.size()));
            const std::vector<uint8_t> p = ShiftFrame(w, h, s[0], s[1]);
            ASSERT_EQ(dec.Decode(p, sampling), int(p.size()));
            const Picture once = Shifted(intra.decoded, s[0], s[1]);
            ASSERT_EQ(zolt3w::MaxAbsDiff(dec.picture, once), 0);
            EXPECT_FALSE(dec.d->IsDirty(false));
            const std::vector<uint8_t> back = ShiftFrame(w, h, -s[1] / 2 * 2, s[0]);
            ASSERT_EQ(dec.Decode(back, sampling), int(back.size()));
            EXPECT_EQ(zolt3w::MaxAbsDiff(dec.picture, Shifted(once, -s[1] / 2 * 2, s[0])), 0);
        }
    }
}

// The picture state and the refresh map over a sequence of frame types on a 2 x 4 macroblock
// slice: a whole refresh validates only after a position 0 before it, a refresh that starts
// elsewhere rebuilds the picture until the next position 0; skip and P frames leave the state.
TEST(PFrameDecode, PictureStateOverFrameTypes)
{
    const int w = 32, h = 64;
    zolt3w::EncodedIFrame intra;
    ASSERT_EQ(zolt3w::MakeFlatIFrame(w, h, 0, 90, 100, 110, intra), 0);
    auto pFrame = [&] {
        MotionCoder m;
        m.empty = true;
        return zolt3test::PredictedFrame(w, h, nullptr, m, zolt3test::NoCoefficients());
    };
    auto rFrame = [&](int p, int n) {
        MotionCoder m;
        m.empty = true;
        const std::vector<uint8_t> refresh = zolt3test::RefreshSection(p, n);
        return zolt3test::PredictedFrame(w, h, &refresh, m, zolt3test::NoCoefficients());
    };
    zolt3w::SliceFrameBuilder sb;
    sb.Start(zolt3w::kFrameS, w, h);
    zolt3w::SliceFrame skip;
    sb.Build(skip);
    std::vector<uint8_t> broken = pFrame();
    broken[kFrameHeaderBytes + 1] &= 0x7F;  // the sign stream packed

    const struct {
        const char* what;
        std::vector<uint8_t> frame;
        bool decoded;
        bool dirty;
        const char* map;
    } steps[] = {
        {"R 0/8 after initialisation", rFrame(0, 8), true, true, "33333333"},
        {"R 0/8", rFrame(0, 8), true, false, "33333333"},
        {"S", skip.bytes, false, false, "33333333"},
        {"P", pFrame(), true, false, "00000000"},
        {"broken P", broken, false, true, "00000000"},
        {"R 3/2", rFrame(3, 2), true, true, "13300000"},
        {"R 5/2", rFrame(5, 2), true, true, "11133000"},
        {"R 0/3", rFrame(0, 3), true, false, "11111333"},
        {"I", intra.frame.bytes, true, false, "11111333"},
        {"R 2/2", rFrame(2, 2), true, false, "33000000"},
    };
    Decoder dec;
    ASSERT_EQ(dec.d->AutoInit(steps[0].frame.data(), SAMPLING_420, ENCODING_YCC, 0), 0);
    testing::internal::CaptureStdout();
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const uint8_t* previous = dec.d->previous.luma;
        const int r = dec.Decode(s.frame, 0);
        EXPECT_EQ(r, s.frame.size() == skip.bytes.size() ? kFrameHeaderBytes : s.decoded ? int(s.frame.size()) : 0);
        EXPECT_EQ(dec.d->IsDirty(false), s.dirty);
        // Pictures rotate only after a frame that was rebuilt.
        EXPECT_EQ(dec.d->previous.luma != previous, s.decoded);
        std::string map;
        for (int i = 0; i < 8; ++i)
            map += char('0' + dec.d->refreshMap[i]);
        EXPECT_EQ(map, s.map);
    }
    testing::internal::GetCapturedStdout();
    // After R 2/2 the window: one macroblock column of four rows, the first two refreshed.
    EXPECT_EQ(dec.d->refreshWindow.columnEnd, 16);
    EXPECT_EQ(dec.d->refreshWindow.rowEnd, 32);
    EXPECT_EQ(dec.d->refreshWindow.columnStart, 0);
}

// After an I frame, previous and older are that frame; after the next P frame older names it.
TEST(PFrameDecode, ReferencesAfterIntraAndPredictedFrames)
{
    zolt3w::EncodedIFrame intra;
    ASSERT_EQ(zolt3w::MakeFlatIFrame(32, 32, 0, 50, 60, 70, intra), 0);
    Decoder dec;
    ASSERT_EQ(dec.Decode(intra.frame.bytes, 0), int(intra.frame.bytes.size()));
    EXPECT_EQ(dec.d->older.luma, dec.d->previous.luma);
    const uint8_t* iPicture = dec.d->previous.luma;
    const std::vector<uint8_t> p = ShiftFrame(32, 32, 0, 0);
    ASSERT_EQ(dec.Decode(p, 0), int(p.size()));
    EXPECT_EQ(dec.d->older.luma, iPicture);
    EXPECT_NE(dec.d->previous.luma, iPicture);
    EXPECT_EQ(dec.picture, intra.decoded);
}

// Damaged predicted frames fail with their log line, leave the slice marked dirty and the
// pictures where they were, and never read past the frame (each lies in a buffer of its size).
TEST(PFrameDecode, DamagedFramesFail)
{
    const int w = 64, h = 32;
    zolt3test::RandomPredicted o;
    o.width = w;
    o.height = h;
    const std::vector<uint8_t> good = zolt3test::RandomPredictedFrame(o);
    std::vector<size_t> at;  // sections after the header: 16..20, 1, 2, 3, 4, 5, 58, 7, 8, 9
    for (size_t pos = kFrameHeaderBytes; pos < good.size();)
        at.push_back(pos), pos += size_t(DS::SectionSize(good.data() + pos, good.data() + good.size()));
    ASSERT_EQ(at.size(), 14u);
    auto head = [](std::vector<uint8_t>& f, size_t pos, uint16_t v) { WrLe16(f.data() + pos, v); };

    MotionCoder longRun;
    longRun.Plain(4096, 4096, 196, 1);
    longRun.structure.EncodeBit(0, 0);
    longRun.structure.EncodeBit(8, 0);
    longRun.Vector(4096, 4096, true, 0, 20000);
    MotionCoder outside;  // far enough up to leave the picture block: 2048 lines
    zolt3test::GlobalMotion(outside, w, h, 4096, 0);
    const std::vector<uint8_t> badRefresh = zolt3test::RefreshSection(3, 4);

    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        const char* log;
    };
    auto damaged = [&](auto fn) {
        std::vector<uint8_t> f = good;
        fn(f);
        return f;
    };
    const Case cases[] = {
        {"sign stream packed", damaged([&](auto& f) { f[at[0] + 1] &= 0x7F; }), "MV part"},
        {"structure stream past the frame", damaged([&](auto& f) { head(f, at[4], 0xFFFF); }), "Bad MV part"},
        {"residual run of 14",
         zolt3test::PredictedFrame(w, h, nullptr, longRun, zolt3test::NoCoefficients()), "residual run beyond 13"},
        {"vector out of the picture block",
         zolt3test::PredictedFrame(w, h, nullptr, outside, zolt3test::NoCoefficients()),
         "Vector reaches outside the reference picture"},
        {"refresh count past its position",
         zolt3test::PredictedFrame(w, h, &badRefresh, longRun, zolt3test::NoCoefficients()), "Bad Recycle data"},
        {"present map larger than its reader", damaged([&](auto& f) { head(f, at[6], 0x8000 | 6914); }),
         "Sect::Present error"},
        {"intra stream packed", damaged([&](auto& f) { f[at[7] + 1] &= 0x7F; }),
         "Sect::Intra error (not store mode)"},
        {"luma AC stream packed", damaged([&](auto& f) { f[at[13] + 1] &= 0x7F; }), "Bad AC[0] part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zolt3w::EncodedIFrame intra;
        ASSERT_EQ(zolt3w::MakeFlatIFrame(w, h, 0, 90, 100, 110, intra), 0);
        Decoder dec;
        ASSERT_EQ(dec.Decode(intra.frame.bytes, 0), int(intra.frame.bytes.size()));
        const uint8_t* previous = dec.d->previous.luma;
        const zolt3test::ExactBytes exact(c.frame);
        int r = -1;
        const std::string log = Logged([&] {
            r = dec.d->Decompress(exact.begin());
            dec.d->PostProcess();
        });
        EXPECT_EQ(r, 0);
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        EXPECT_TRUE(dec.d->IsDirty(false));
        EXPECT_EQ(dec.d->previous.luma, previous);
        EXPECT_EQ(dec.Shown(true), intra.decoded);
    }

    // One byte more than the sections cover: the covered count, nothing rebuilt.
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    WrLe32(longer.data(), uint32_t(longer.size() - 4));
    Decoder dec;
    int r = 0;
    const std::string log = Logged([&] { r = dec.Decode(longer, 0); });
    EXPECT_EQ(r, int(longer.size()) - 1);
    EXPECT_NE(log.find("NotFull processed"), std::string::npos) << log;
}

// A predicted frame cut short at every length: 0 or the covered count, nothing read past the cut.
TEST(PFrameDecode, CutFramesStayInside)
{
    zolt3test::RandomPredicted o;
    o.width = 48;
    o.height = 32;
    o.sampling = 1;
    zolt3test::ExpectCutsRefused(zolt3test::RandomPredictedFrame(o), 1);
}

class PFrameDecodePools : public smptest::PoolFixture {};

// Random predicted frames of every sampling, P and R, on the worker pools give the serial result
// bit for bit, frame after frame.
TEST_F(PFrameDecodePools, SerialAndPoolDecodingAreBitIdentical)
{
    Up(4, 0, false);
    ASSERT_GT(SMP_GetNum(), 0u);
    for (int sampling : {0, 1, 2}) {
        SCOPED_TRACE(SamplingName(sampling));
        const int w = 96, h = 64;
        zolt3w::EncodedIFrame intra;
        ASSERT_EQ(zolt3w::MakeIFrame(zolt3w::MakeTestPicture(w, h, sampling, 2), zolt3w::IFrameOptions(), intra), 0);
        Decoder serial, pooled;
        ASSERT_EQ(serial.Decode(intra.frame.bytes, sampling, false), int(intra.frame.bytes.size()));
        ASSERT_EQ(pooled.Decode(intra.frame.bytes, sampling, true), int(intra.frame.bytes.size()));
        for (uint32_t n = 0; n < 6; ++n) {
            const std::vector<uint8_t> refresh = zolt3test::RefreshSection(int(n * 5 % 24), 1);
            zolt3test::RandomPredicted o;
            o.width = w;
            o.height = h;
            o.sampling = sampling;
            o.seed = 100 + n;
            o.coefficients = n != 2;
            o.refresh = n % 2 ? &refresh : nullptr;
            const std::vector<uint8_t> f = zolt3test::RandomPredictedFrame(o);
            ASSERT_EQ(serial.Decode(f, sampling, false), int(f.size())) << n;
            ASSERT_EQ(pooled.Decode(f, sampling, true), int(f.size())) << n;
            ASSERT_EQ(serial.picture, pooled.picture) << "frame " << n;
            ASSERT_NE(serial.picture, intra.decoded);
        }
    }
}

}  // namespace
