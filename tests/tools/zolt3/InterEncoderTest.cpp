#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "InterEncoder.h"
#include "RefPFrameReader.h"
#include "WriterResult.h"

namespace zolt3w {
namespace {

// A decoder of its own for checking the encoder: the plain readers for the bytes, then the
// writer's model on what they read, slice by slice with the same neighbours.
struct CheckingDecoder {
    std::vector<std::unique_ptr<SliceModel>> slices;

    explicit CheckingDecoder(const InterEncoder& enc)
    {
        for (int i = 0; i < enc.Slices(); ++i) {
            slices.push_back(std::make_unique<SliceModel>());
            slices.back()->Init(enc.SliceGeometry(i));
        }
        for (size_t i = 0; i < slices.size(); ++i)
            slices[i]->SetNeighbours(i ? slices[i - 1].get() : nullptr, i + 1 < slices.size() ? slices[i + 1].get() : nullptr);
    }

    // Every slice decoded, then every slice turned; the pictures shown.
    std::string Decode(const EncodedFrame& f, std::vector<Picture>& shown)
    {
        shown.clear();
        for (size_t i = 0; i < slices.size(); ++i) {
            SliceModel& s = *slices[i];
            const std::vector<uint8_t>& bytes = f.slices[i].frame.bytes;
            const int type = bytes[6] >> 6;
            std::string e;
            if (type == kFrameI) {
                QuantHeader q;
                e = ref::ReadIFrame(bytes, s.geometry().sampling, s.state.blocks, q);
                s.state.ApplyQuant(q);
            } else if (type != kFrameS) {
                e = ref::ReadInterFrame(bytes, s.state);
                if (e.empty())
                    s.PrepareReferences(type);
            }
            if (!e.empty())
                return "slice " + std::to_string(i) + ": " + e;
        }
        for (size_t i = 0; i < slices.size(); ++i) {
            SliceModel& s = *slices[i];
            const int type = f.slices[i].frame.bytes[6] >> 6;
            if (type != kFrameS && !s.Reconstruct(type))
                return "fetch outside";
            shown.push_back(type == kFrameS ? s.Previous().ToPicture() : s.Current().ToPicture());
        }
        for (size_t i = 0; i < slices.size(); ++i)
            slices[i]->PostProcess(f.slices[i].frame.bytes[6] >> 6);
        return "";
    }
};

// A check of every slice of a frame: the checking decoder shows what the encoder says.
void ExpectSameAsChecker(CheckingDecoder& dec, const EncodedFrame& f, const std::string& where)
{
    std::vector<Picture> shown;
    ASSERT_EQ(dec.Decode(f, shown), "") << where;
    for (size_t i = 0; i < shown.size(); ++i) {
        ASSERT_TRUE(shown[i] == f.slices[i].decoded)
            << where << " slice " << i << ": max difference " << MaxAbsDiff(shown[i], f.slices[i].decoded);
        ASSERT_EQ(dec.slices[i]->state.pictureState, f.slices[i].pictureState) << where << " slice " << i;
    }
}

// The closed loop: 50 P frames after an I frame, each coding the difference between a panning
// source and the model's prediction, with the modes, vectors, units and quantisers changing
// from frame to frame. Every frame the bytes decode (plain readers, the model) to the pictures
// the encoder returns, and the pictures stay close to the source: nothing drifts.
TEST(InterEncoder, ClosedLoopFiftyFrames)
{
    const int w = 96, h = 128;
    for (int sampling : {kSampling420, kSampling422, kSampling444})
        for (bool field : {false, true}) {
            InterEncoder enc;
            ASSERT_EQ(enc.Init(w, {64, 64}, sampling), kWriterOk);
            CheckingDecoder dec(enc);
            const Picture big = MakeTestPicture(w + 64, h + 64, sampling, 21 + uint32_t(sampling));
            int x2 = 64, y2 = 64; // the source's position in the big picture, half samples
            EncodedFrame f;
            ASSERT_EQ(enc.EncodeI(PanPicture(big, x2, y2, w, h), IFrameOptions(), f), kWriterOk);
            ExpectSameAsChecker(dec, f, "I frame");
            double worst = 999, worstFine = 999;
            for (int t = 1; t <= 50; ++t) {
                const std::string where = "sampling " + std::to_string(sampling) + (field ? " field" : " progressive") +
                                          " frame " + std::to_string(t);
                InterOptions o;
                // Whole and half samples across, down, both; the pan turns every 8 frames.
                const int sign = (t / 8) % 2 ? -1 : 1;
                o.vectorX = sign * (t % 3 == 0 ? 4 : t % 3 == 1 ? 3 : 0);
                o.vectorY = sign * (t % 4 == 0 ? 1 : t % 4 == 1 ? 2 : t % 4 == 2 ? -3 : 0);
                x2 += o.vectorX;
                y2 += o.vectorY;
                const InterPrediction modes[] = {kPredictPrevious, kPredictBi, kPredictOlder, kPredictPrevious};
                o.prediction = field && t % 3 ? kPredictField : modes[t % 4];
                o.dct = field ? (t % 2 ? kDctField : kDctAdaptive) : t % 5 == 0 ? kDctMixed : kDctFrame;
                o.unitSize = t % 2 ? kUnitsMixed : t % 4;
                o.jitter = t % 3;
                o.residual = kResidualCoded;
                o.quantiser = t % 7 == 3 ? 6 : t % 11 == 5 ? 12 : t % 5 == 2 ? 1 : 0;
                o.dcInter = uint8_t(1 + t % 2);
                o.seed = uint32_t(t);
                const Picture source = PanPicture(big, x2, y2, w, h);
                ASSERT_EQ(enc.EncodeInter(&source, o, f), kWriterOk) << where;
                ExpectSameAsChecker(dec, f, where);
                // Coarse frames lose detail; the fine ones after them must get it all back.
                const double psnr = Psnr(source, f.decoded);
                worst = std::min(worst, psnr);
                if (o.quantiser == 0)
                    worstFine = std::min(worstFine, psnr);
            }
            std::printf("sampling %d %s: worst %.2f dB over 50 P frames, %.2f at quantiser 0\n", sampling,
                        field ? "field" : "progressive", worst, worstFine);
            EXPECT_GE(worst, 28) << sampling << " " << field;
            EXPECT_GE(worstFine, 40) << sampling << " " << field;
        }
}

// I, P, R, R, skip and P frames with intra refresh: pictures and picture states as the plain
// readers and the model give them. The first R frame after an initialisation never validates a
// picture; a refresh from state 0 that starts at position 0 after position 0 does.
TEST(InterEncoder, RefreshAndSkipFrames)
{
    for (int sampling : {kSampling420, kSampling444}) {
        const int w = 64, h = 96;
        InterEncoder enc;
        ASSERT_EQ(enc.Init(w, {32, 64}, sampling), kWriterOk);
        CheckingDecoder dec(enc);
        const Picture big = MakeTestPicture(w + 32, h + 32, sampling, 3);
        struct Step {
            char kind; // 'I', 'P', 'R', 'S'
            int p, n;
            int states[2]; // picture state of each slice after the step
        };
        // Slice 0: 4 x 2 macroblocks (M = 8), slice 1: 4 x 4 (M = 16). One refresh section for
        // both, so positions are chosen valid in the smaller one.
        const Step steps[] = {
            {'R', 0, 8, {0, 0}},  // the first after the initialisation: no validation
            {'R', 0, 8, {2, 0}},  // M = 8 refreshed in slice 0 only
            {'P', 0, 0, {2, 0}},
            {'R', 4, 2, {2, 1}},  // from position 0: refreshing starts
            {'R', 6, 2, {2, 1}},
            {'S', 0, 0, {2, 1}},
            {'R', 0, 2, {2, 2}},  // back at position 0: complete
            {'I', 0, 0, {2, 2}},
            {'R', 7, 7, {2, 2}},
            {'P', 0, 0, {2, 2}},
        };
        int x2 = 16, y2 = 16;
        for (size_t k = 0; k < sizeof steps / sizeof steps[0]; ++k) {
            const Step& s = steps[k];
            const std::string where = "sampling " + std::to_string(sampling) + " step " + std::to_string(k);
            x2 += 2;
            y2 += 1;
            const Picture source = PanPicture(big, x2, y2, w, h);
            EncodedFrame f;
            if (s.kind == 'I') {
                ASSERT_EQ(enc.EncodeI(source, IFrameOptions(), f), kWriterOk) << where;
            } else if (s.kind == 'S') {
                ASSERT_EQ(enc.EncodeSkip(f), kWriterOk) << where;
                ASSERT_EQ(f.slices[0].frame.bytes.size(), 7u);
            } else {
                InterOptions o;
                o.type = s.kind == 'R' ? kFrameR : kFrameP;
                o.vectorX = 2;
                o.vectorY = 1;
                o.refreshPosition = s.p;
                o.refreshCount = s.n;
                o.intraRefresh = true;
                o.residual = k % 2 ? kResidualCoded : kResidualNone;
                o.quantiser = k % 3 == 0 ? 0 : 8; // the R-frame filters at work
                ASSERT_EQ(enc.EncodeInter(&source, o, f), kWriterOk) << where;
            }
            ExpectSameAsChecker(dec, f, where);
            EXPECT_EQ(f.slices[0].pictureState, s.states[0]) << where;
            EXPECT_EQ(f.slices[1].pictureState, s.states[1]) << where;
            if (s.kind == 'S') { // a skip frame shows the previous picture
                EXPECT_TRUE(f.slices[1].decoded == enc.Slice(1).Previous().ToPicture());
            }
        }
    }
}

// What a decoder refuses the encoder does not make, and nothing changes: a refresh section out
// of range, a vector whose fetch would leave the share above a 4096-wide slice; slices under 32
// lines take no inter frames.
TEST(InterEncoder, RefusesWhatADecoderRefuses)
{
    InterEncoder small;
    EXPECT_EQ(small.Init(64, {64, 16}, kSampling420), kWriterBadDimension);
    EXPECT_EQ(small.Init(60, {64}, kSampling420), kWriterBadDimension);

    InterEncoder enc;
    ASSERT_EQ(enc.Init(4096, {32, 32}, kSampling420), kWriterOk);
    CheckingDecoder dec(enc);
    EncodedFrame f;
    ASSERT_EQ(enc.EncodeI(MakeTestPicture(4096, 64, kSampling420, 4), IFrameOptions(), f), kWriterOk);
    ExpectSameAsChecker(dec, f, "I");
    InterOptions o;
    o.type = kFrameR;
    o.refreshPosition = 512; // M = 256 x 2 macroblocks per slice
    EXPECT_EQ(enc.EncodeInter(nullptr, o, f), kWriterBadArgument);
    o.refreshPosition = 0;
    o.vectorY = -63; // 31.5 lines up from line 0: one line beyond the share
    EXPECT_EQ(enc.EncodeInter(nullptr, o, f), kWriterBadArgument);
    o.vectorY = -62;
    ASSERT_EQ(enc.EncodeInter(nullptr, o, f), kWriterOk);
    ExpectSameAsChecker(dec, f, "after the refusals");
}

// A P frame without a base part (entry count 0) shows the same picture as one whose
// macroblocks all carry nothing.
TEST(InterEncoder, FrameWithoutCoefficients)
{
    InterEncoder a, b;
    ASSERT_EQ(a.Init(48, {64}, kSampling422), kWriterOk);
    ASSERT_EQ(b.Init(48, {64}, kSampling422), kWriterOk);
    CheckingDecoder dec(a);
    const Picture p = MakeTestPicture(48, 64, kSampling422, 6);
    EncodedFrame fa, fb;
    ASSERT_EQ(a.EncodeI(p, IFrameOptions(), fa), kWriterOk);
    ASSERT_EQ(b.EncodeI(p, IFrameOptions(), fb), kWriterOk);
    ExpectSameAsChecker(dec, fa, "I");
    InterOptions o;
    o.vectorX = -5;
    o.vectorY = 7;
    o.jitter = 3;
    ASSERT_EQ(a.EncodeInter(nullptr, o, fa), kWriterOk);
    o.noCoefficients = true;
    ASSERT_EQ(b.EncodeInter(nullptr, o, fb), kWriterOk);
    EXPECT_LT(fb.slices[0].frame.bytes.size(), fa.slices[0].frame.bytes.size());
    ExpectSameAsChecker(dec, fb, "no coefficients");
    EXPECT_TRUE(fa.decoded == fb.decoded);
}

} // namespace
} // namespace zolt3w
