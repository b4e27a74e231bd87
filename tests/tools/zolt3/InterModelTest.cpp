#include <gtest/gtest.h>

#include <vector>

#include "InterEncoder.h"
#include "PFrameWriter.h"
#include "WriterResult.h"

namespace zolt3w {
namespace {

// A plane moved by (sx, sy) whole samples, read as a decoder reads its reference: linearly (a
// column left or right of the picture is one of the line before or after), with `margin` lines
// above and below mirrored about the first and last line (line -k is line k, line h - 1 + k is
// line h - 1 - k).
std::vector<uint8_t> Shifted(const Picture& p, int c, int sx, int sy, int margin)
{
    const int w = p.PlaneWidth(c), h = p.PlaneHeight(c);
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const long i = long(y + sy) * w + x + sx;
            int line = int(i >= 0 ? i / w : -((-i + w - 1) / w));
            const int col = int(i - long(line) * w);
            EXPECT_GE(line, -margin);
            EXPECT_LT(line, h + margin);
            if (line < 0)
                line = -line;
            else if (line >= h)
                line = 2 * h - 2 - line;
            out.push_back(p.At(c, col, line));
        }
    return out;
}

// Whole-sample chroma moves of a luma vector that is a multiple of 4 half-samples: d / 4 chroma
// samples across in 4:2:0 and 4:2:2, and down as well in both (4:2:2 chroma moves half as many
// lines as luma), d / 2 in 4:4:4.
int ChromaShift(int sampling, int d)
{
    return sampling == kSampling444 ? d / 2 : d / 4;
}

// A skip-block P frame with one integer global vector shows the reference moved by it, with
// mirrored margins, in every sampling; after a P frame the same holds against the new reference.
TEST(InterModel, IntegerVectorIsAnExactShift)
{
    // Up to 30 lines; with a move across, 4:2:0 chroma keeps one line inside its 15-line margins.
    const int vectors[][2] = {{0, 0}, {8, 0}, {-8, -8}, {0, 60}, {16, 56}, {0, -60}, {-12, -56}, {4, -4}, {-64, 28}, {120, 0}};
    for (int sampling : {kSampling420, kSampling422, kSampling444}) {
        InterEncoder enc;
        ASSERT_EQ(enc.Init(64, {64}, sampling), kWriterOk);
        EncodedFrame f;
        ASSERT_EQ(enc.EncodeI(MakeTestPicture(64, 64, sampling, 5), IFrameOptions(), f), kWriterOk);
        Picture reference = f.decoded;
        for (const auto& v : vectors) {
            InterOptions o;
            o.vectorX = v[0];
            o.vectorY = v[1];
            o.unitSize = kUnitsMixed;
            ASSERT_EQ(enc.EncodeInter(nullptr, o, f), kWriterOk);
            for (int c = 0; c < 3; ++c) {
                const int sx = c == 0 ? v[0] / 2 : ChromaShift(sampling, v[0]);
                const int sy = c == 0 ? v[1] / 2 : ChromaShift(sampling, v[1]);
                const int margin = c == 0 || sampling != kSampling420 ? 31 : 15;
                EXPECT_EQ(f.decoded.planes[c], Shifted(reference, c, sx, sy, margin))
                    << "sampling " << sampling << " vector " << v[0] << "," << v[1] << " component " << c;
            }
            reference = f.decoded;
        }
    }
}

// Two slices of 64 lines against one slice of 128, the same picture and motion: after an I frame
// both margins come from the neighbour's picture, so the two decode alike (vertical motion up to
// 30 lines). After a P frame the luma still does; the chroma below the upper slice comes from
// the neighbour read at the luma pitch, in 4:2:0 and 4:2:2 its odd lines 1, 3, 5 ..., so the
// upper slice's lowest chroma rows differ when they reach into that margin. R frames take the
// neighbour's lines as they are.
TEST(InterModel, TwoSlicesAgainstOne)
{
    for (int sampling : {kSampling420, kSampling422, kSampling444}) {
        const Picture picture = MakeTestPicture(64, 128, sampling, 8);
        InterEncoder one, two;
        EncodedFrame a, b;
        InterOptions o;
        // After an I frame, downward and upward, with and without a move across.
        const int first[][2] = {{0, 60}, {0, -60}, {4, 56}, {-4, -56}, {0, 56}};
        for (const auto& v : first) {
            ASSERT_EQ(one.Init(64, {128}, sampling), kWriterOk);
            ASSERT_EQ(two.Init(64, {64, 64}, sampling), kWriterOk);
            ASSERT_EQ(one.EncodeI(picture, IFrameOptions(), a), kWriterOk);
            ASSERT_EQ(two.EncodeI(picture, IFrameOptions(), b), kWriterOk);
            ASSERT_TRUE(a.decoded == b.decoded); // quantiser 0: no filters, nothing crosses the seam
            o.vectorX = v[0];
            o.vectorY = v[1];
            ASSERT_EQ(one.EncodeInter(nullptr, o, a), kWriterOk);
            ASSERT_EQ(two.EncodeInter(nullptr, o, b), kWriterOk);
            EXPECT_TRUE(a.decoded == b.decoded) << "after the I frame, sampling " << sampling << " vector " << v[0] << "," << v[1];
        }

        const Picture reference = b.decoded; // both slices' previous pictures
        o.vectorX = 0;
        o.vectorY = 56; // 28 lines down
        ASSERT_EQ(one.EncodeInter(nullptr, o, a), kWriterOk);
        ASSERT_EQ(two.EncodeInter(nullptr, o, b), kWriterOk);
        EXPECT_EQ(a.decoded.planes[0], b.decoded.planes[0]) << "luma after a P frame, sampling " << sampling;
        const int cw = reference.PlaneWidth(1), ch = reference.PlaneHeight(1) / 2; // per slice
        const int sy = ChromaShift(sampling, 56);
        for (int c = 1; c < 3; ++c) {
            // The upper slice's chroma: its own lines, then below them the lower slice's lines
            // at the luma pitch (4:2:0, 4:2:2: line 2j + 1 as margin line j).
            const bool odd = sampling != kSampling444;
            std::vector<uint8_t> want;
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x) {
                    const int line = y + sy;
                    const int from = line < ch ? line : ch + (odd ? 2 * (line - ch) + 1 : line - ch);
                    want.push_back(reference.At(c, x, from));
                }
            const Picture& upper = b.slices[0].decoded;
            EXPECT_EQ(upper.planes[c], want) << "sampling " << sampling << " component " << c;
            if (odd)
                EXPECT_NE(a.decoded.planes[c], b.decoded.planes[c]);
            else
                EXPECT_EQ(a.decoded.planes[c], b.decoded.planes[c]);
        }

        // An R frame reads the neighbour's lines as they are: the upper slice's chroma is the
        // stacked picture moved.
        const Picture stacked = b.decoded;
        o.type = kFrameR;
        ASSERT_EQ(one.EncodeInter(nullptr, o, a), kWriterOk);
        ASSERT_EQ(two.EncodeInter(nullptr, o, b), kWriterOk);
        EXPECT_EQ(a.decoded.planes[0], b.decoded.planes[0]);
        for (int c = 1; c < 3; ++c) {
            std::vector<uint8_t> want;
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x)
                    want.push_back(stacked.At(c, x, y + sy));
            EXPECT_EQ(b.slices[0].decoded.planes[c], want) << "R frame, sampling " << sampling << " component " << c;
        }
    }
}

// Flat frames, one level per slice and frame, to see where each margin line comes from.
struct FlatSlices {
    SliceModel s[2];

    FlatSlices(int h0, int h1)
    {
        s[0].Init(Geometry{32, h0, kSampling420});
        s[1].Init(Geometry{32, h1, kSampling420});
        s[0].SetNeighbours(nullptr, &s[1]);
        s[1].SetNeighbours(&s[0], nullptr);
    }

    static int Level(int slice, int frame) { return (slice ? 100 : 20) + 10 * frame; }

    // Every slice coded flat at its level (intra blocks in P and R frames); margins prepared for
    // all, then `check`, then every slice rebuilt and turned.
    template <typename Check>
    void Frame(const int types[2], int frame, Check check)
    {
        for (int i = 0; i < 2; ++i) {
            const Geometry& g = s[i].geometry();
            const int y = Level(i, frame), dc[3] = {8 * y, 8 * (y + 1) - 1024, 8 * (y + 2) - 1024};
            SliceFrame out;
            if (types[i] == kFrameI) {
                IFrameContent f;
                f.Init(g);
                for (int c = 0; c < 3; ++c)
                    for (size_t k = 0; k < f.blocks[c].size(); k += 64)
                        f.blocks[c][k] = int16_t(dc[c]);
                ASSERT_EQ(WriteIFrame(f, s[i].state.blocks, out, &s[i].state.refresh), kWriterOk);
                s[i].state.ApplyQuant(f.quant);
                continue;
            }
            InterFrameContent f;
            f.Init(g, types[i]);
            for (InterMacroblock& mb : f.mbs)
                mb.present = mb.intra = 0x3F;
            for (int c = 0; c < 3; ++c)
                for (size_t k = 0; k < f.blocks[c].size(); k += 64)
                    f.blocks[c][k] = int16_t(dc[c]);
            ASSERT_EQ(WriteInterFrame(f, s[i].state, out), kWriterOk);
        }
        for (int i = 0; i < 2; ++i)
            if (types[i] != kFrameI)
                s[i].PrepareReferences(types[i]);
        check(*this);
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(s[i].Reconstruct(types[i]));
        for (int i = 0; i < 2; ++i)
            s[i].PostProcess(types[i]);
    }
};

// Which picture each margin comes from, over I, P and R frames in which the slices' frame types
// differ: the previous picture's margins are renewed unless the slice's last frame was intra;
// the older picture's after an intra frame here, or from a neighbour whose last frame was intra
// (chroma below also in P frames); a slice under 64 lines is no neighbour (mirror).
TEST(InterModel, MarginSources)
{
    FlatSlices m(64, 64);
    auto below = [](const SliceModel& s, bool older, int c) {
        const PictureBuffer& p = older ? s.Older() : s.Previous();
        return int(p.planes[c].Line(p.planes[c].height)[5]);
    };
    auto above = [](const SliceModel& s, bool older, int c) {
        const PictureBuffer& p = older ? s.Older() : s.Previous();
        return int(p.planes[c].Line(-1)[5]);
    };
    const int ii[2] = {kFrameI, kFrameI}, pp[2] = {kFrameP, kFrameP}, pi[2] = {kFrameP, kFrameI},
              rr[2] = {kFrameR, kFrameR};
    const auto L = FlatSlices::Level;
    m.Frame(ii, 0, [](FlatSlices&) {});
    m.Frame(pp, 1, [&](FlatSlices& t) {
        // Both after an I frame: previous and older are one picture, filled from the neighbour's
        // older one (its I frame); the outer margins mirror.
        EXPECT_EQ(below(t.s[0], false, 0), L(1, 0));
        EXPECT_EQ(above(t.s[0], false, 0), L(0, 0));
        EXPECT_EQ(above(t.s[1], true, 0), L(0, 0));
        EXPECT_EQ(below(t.s[0], false, 1), L(1, 0) + 1);
    });
    m.Frame(pi, 2, [&](FlatSlices& t) {
        // Upper: previous (frame 1) from the neighbour's previous, older (frame 0) from its older,
        // because the frame before the last was intra.
        EXPECT_EQ(below(t.s[0], false, 0), L(1, 1));
        EXPECT_EQ(below(t.s[0], true, 0), L(1, 0));
    });
    m.Frame(pp, 3, [&](FlatSlices& t) {
        // Upper: the lower slice's last frame was intra: its older (its I frame 2) renews the
        // upper slice's older margin, which held frame 1 of the lower slice.
        EXPECT_EQ(below(t.s[0], false, 0), L(1, 2));
        EXPECT_EQ(below(t.s[0], true, 0), L(1, 2));
        EXPECT_EQ(below(t.s[0], true, 1), L(1, 2) + 1);
        // Lower (after its I frame): filled from the upper slice's older picture (frame 1), not
        // its previous one (frame 2).
        EXPECT_EQ(above(t.s[1], false, 0), L(0, 1));
    });
    m.Frame(rr, 4, [&](FlatSlices& t) {
        EXPECT_EQ(below(t.s[0], false, 0), L(1, 3));
        EXPECT_EQ(below(t.s[0], true, 0), L(1, 2)); // not renewed: as frame 3 left it
        EXPECT_EQ(above(t.s[1], false, 0), L(0, 3));
        EXPECT_EQ(above(t.s[1], true, 0), L(0, 2)); // the frame before the last was intra
    });
    m.Frame(pp, 5, [&](FlatSlices& t) {
        // Luma of the older picture (frame 3) not renewed; its chroma below renewed in a P frame
        // from the neighbour's older picture (frame 3 too).
        EXPECT_EQ(below(t.s[0], true, 0), L(1, 3));
        EXPECT_EQ(below(t.s[0], true, 1), L(1, 3) + 1);
        EXPECT_EQ(below(t.s[0], false, 2), L(1, 4) + 2);
    });

    // A neighbour of 32 lines is none: the 64-line slice below mirrors its own picture, while
    // the 32-line slice takes its margin from the 64-line one.
    FlatSlices small(32, 64);
    small.Frame(ii, 0, [](FlatSlices&) {});
    small.Frame(pp, 1, [&](FlatSlices& t) {
        EXPECT_EQ(below(t.s[0], false, 0), L(1, 0));
        EXPECT_EQ(above(t.s[1], false, 0), L(1, 0));
    });
}

// A decision of this writer's model: a 31-line luma vector in 4:2:0 moves chroma 15.5 lines, so
// the lowest chroma line of the upper slice interpolates the margin's last line (15 of the
// neighbour's lines) with the line after it, which no margin fill writes: it holds the 128 of the
// initialisation.
TEST(InterModel, ChromaBeyondTheMarginReadsTheBuffer)
{
    InterEncoder enc;
    ASSERT_EQ(enc.Init(32, {64, 64}, kSampling420), kWriterOk);
    EncodedFrame f;
    Picture p = MakeFlatPicture(32, 128, kSampling420, 60, 90, 200);
    ASSERT_EQ(enc.EncodeI(p, IFrameOptions(), f), kWriterOk);
    InterOptions o;
    o.vectorY = 62;
    ASSERT_EQ(enc.EncodeInter(nullptr, o, f), kWriterOk);
    const Picture& upper = f.slices[0].decoded;
    EXPECT_EQ(upper.At(0, 3, 63), 60); // luma: 31 lines of margin reach
    EXPECT_EQ(upper.At(1, 3, 30), 90);
    auto half = [](int a, int b) { return (a + b + ((a + b) >> 8)) >> 1; };
    EXPECT_EQ(upper.At(1, 3, 31), half(90, 128));
    EXPECT_EQ(upper.At(2, 3, 31), half(200, 128));
}

} // namespace
} // namespace zolt3w
