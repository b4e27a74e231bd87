#include <gtest/gtest.h>

#include <algorithm>

#include "InterReadBack.h"
#include "Zolt5Writer.h"

namespace zolt5w {
namespace {

// Mirrors the rotation of each slice's pictures from the frames' models alone and runs every
// P and R frame read back from its bytes through the model: the picture must be the encoder's.
class ReadBackCheck {
public:
    // Only a reference is kept, so the encoder must outlive the check. It is asked for slice
    // geometry alone, never for its pictures, which keeps the two rotations separate.
    explicit ReadBackCheck(const InterEncoder& enc) : enc_(enc) {}

    ::testing::AssertionResult Frame(const EncodedFrame& f)
    {
        const size_t n = f.slices.size();
        if (f.type != kFrameI) {
            for (size_t i = 0; i < n; ++i) {
                const Geometry g = enc_.SliceGeometry(int(i));
                const ref::InterRead r = ref::ReadInterFrame(f.slices[i].frame.bytes, g.sampling);
                InterContent content;
                std::vector<MvRecord> records;
                if (!ContentFromRead(r, g, content, records))
                    return ::testing::AssertionFailure() << "slice " << i << " reader: " << r.error;
                SparePicture B(last_[i]), R(reference_[i]);
                PrepareSpareLines(B, i > 0 ? &last_[i - 1] : nullptr, i + 1 < n ? &last_[i + 1] : nullptr);
                PrepareSpareLines(R, i > 0 ? &reference_[i - 1] : nullptr, i + 1 < n ? &reference_[i + 1] : nullptr);
                Picture prediction, picture;
                // No prediction choices are passed, which matches the encoders checked here, as
                // their Init calls leave the choices at the default. An encoder with other choices
                // would need them here too.
                if (PredictSlice(records, B, R, prediction) != kWriterOk ||
                    ReconstructInter(content, prediction, picture) != kWriterOk)
                    return ::testing::AssertionFailure() << "slice " << i << " model refused the frame read back";
                if (!(picture == f.slices[i].model))
                    return ::testing::AssertionFailure() << "slice " << i << " differs by " << MaxAbsDiff(picture, f.slices[i].model);
            }
        }
        last_.resize(n);
        reference_.resize(n);
        // Runs after the loop over the slices, because that loop still needs the neighbours' old
        // pictures for spare lines. Within a slice, reference takes the old last picture before
        // last is replaced.
        for (size_t i = 0; i < n; ++i) {
            reference_[i] = f.type == kFrameI ? f.slices[i].model : last_[i];
            last_[i] = f.slices[i].model;
        }
        return ::testing::AssertionSuccess();
    }

private:
    const InterEncoder& enc_;
    std::vector<Picture> last_, reference_;
};

TEST(Zolt5InterEncoder, EveryModeWithoutResidualReadsBackToItsModel)
{
    struct Case {
        InterPredictionKind kind;
        int regionSize, jitter, vx, vy;
    };
    const Case cases[] = {
        {kPredictLast, kRegion16, 0, 0, 0},     {kPredictLast, kRegion8, 3, 5, -7},
        {kPredictReference, kRegion32, 2, -4, 3}, {kPredictField, kRegion64, 0, 1, -2},
        {kPredictField, kRegion16, 4, -3, 2},   {kPredictBi, kRegion16, 3, 7, 1},
        {kPredictMixed, kRegionsMixed, 5, -2, -3},
    };
    for (int sampling : {kSampling420, kSampling422, kSampling444})
        for (const Case& k : cases) {
            InterEncoder enc;
            ASSERT_EQ(enc.Init(96, {32, 48}, sampling), kWriterOk);
            ReadBackCheck check(enc);
            EncodedFrame f;
            ASSERT_EQ(enc.EncodeI(MakeTestPicture(96, 80, sampling, 2), IntraOptions(), f), kWriterOk);
            ASSERT_TRUE(check.Frame(f));
            // The four frames build on each other. The third is an R frame and the fourth ends
            // after its quantisation section, so both are predicted from earlier P frames. The
            // seed changes with t, which gives each frame new jitter and new mixed choices.
            for (int t = 0; t < 4; ++t) {
                InterOptions o;
                o.prediction = k.kind;
                o.regionSize = k.regionSize;
                o.jitter = k.jitter;
                o.vectorX = k.vx;
                o.vectorY = k.vy;
                o.seed = uint32_t(t);
                o.type = t == 2 ? kFrameR : kFrameP;
                // Set for each frame, but EncodeP applies the window to the map only for R frames.
                // An end of 3 and a count of 2 mark macroblocks 1 and 2 in map order.
                o.recycleEnd = 3;
                o.recycleCount = 2;
                o.noCoefficients = t == 3;
                ASSERT_EQ(enc.EncodeP(nullptr, o, f), kWriterOk) << sampling << " kind " << k.kind;
                ASSERT_TRUE(check.Frame(f)) << sampling << " kind " << k.kind << " frame " << t;
            }
        }
}

TEST(Zolt5InterEncoder, SlicedFramesEqualTheUnslicedModelUnderUniformMotion)
{
    // The spare lines of a slice are its neighbours' lines, so uniform motion (no edge smoothing)
    // predicts three slices exactly as one.
    struct Case {
        InterPredictionKind kind;
        int vx, vy, vx2, vy2;
    };
    // The vertical vectors reach far across the slice borders, up to 14.5 lines for -29. Odd
    // values add interpolation, which needs one line more. The field pair -20 and -18 lies one
    // line apart, as kSameVector would place it.
    const Case cases[] = {{kPredictLast, 3, -29, kSameVector, kSameVector},
                          {kPredictLast, -6, 27, kSameVector, kSameVector},
                          {kPredictReference, 2, 21, kSameVector, kSameVector},
                          {kPredictBi, -5, -9, 4, 13},
                          {kPredictField, 4, -20, 4, -18}};
    for (int sampling : {kSampling420, kSampling422, kSampling444}) {
        InterEncoder one, three;
        ASSERT_EQ(one.Init(64, {144}, sampling), kWriterOk);
        ASSERT_EQ(three.Init(64, {48, 64, 32}, sampling), kWriterOk);
        const Picture pic = MakeTestPicture(64, 144, sampling, 31);
        EncodedFrame a, b;
        ASSERT_EQ(one.EncodeI(pic, IntraOptions(), a), kWriterOk);
        ASSERT_EQ(three.EncodeI(pic, IntraOptions(), b), kWriterOk);
        // The P frames can only be compared if both encoders start from the same picture.
        ASSERT_EQ(a.model, b.model);
        // The cases run one after another on the same two encoders, so each predicts from the
        // pictures the earlier ones left, and an early mismatch can carry into later cases.
        for (const Case& k : cases) {
            InterOptions o;
            o.prediction = k.kind;
            o.vectorX = k.vx;
            o.vectorY = k.vy;
            o.vector2X = k.vx2;
            o.vector2Y = k.vy2;
            o.regionSize = kRegion32;
            ASSERT_EQ(one.EncodeP(nullptr, o, a), kWriterOk);
            ASSERT_EQ(three.EncodeP(nullptr, o, b), kWriterOk);
            ASSERT_EQ(b.slices.size(), 3u);
            EXPECT_EQ(a.model, b.model) << "sampling " << sampling << " kind " << k.kind << " by "
                                        << MaxAbsDiff(a.model, b.model);
        }
    }
}

TEST(Zolt5InterEncoder, ReferenceViewIsThePictureBeforeTheLastOrTheIntraPicture)
{
    InterEncoder enc;
    ASSERT_EQ(enc.Init(64, {64}, kSampling422), kWriterOk);
    EncodedFrame i0, p1, p2, p3;
    ASSERT_EQ(enc.EncodeI(MakeTestPicture(64, 64, kSampling422, 5), IntraOptions(), i0), kWriterOk);
    InterOptions moving;
    moving.vectorX = 6;
    moving.vectorY = -5;
    ASSERT_EQ(enc.EncodeP(nullptr, moving, p1), kWriterOk);
    ASSERT_FALSE(p1.model == i0.model);
    InterOptions fromReference;
    fromReference.prediction = kPredictReference;
    ASSERT_EQ(enc.EncodeP(nullptr, fromReference, p2), kWriterOk);
    EXPECT_EQ(p2.model, i0.model); // after I, P: the reference view is still the I picture
    // The second P frame moved the first one into the reference view, so a zero vector from there
    // must bring back p1 exactly.
    ASSERT_EQ(enc.EncodeP(nullptr, fromReference, p3), kWriterOk);
    EXPECT_EQ(p3.model, p1.model);
}

TEST(Zolt5InterEncoder, SmallResidualOverFiftyFramesShowsNoDrift)
{
    struct Case {
        int sampling, bits;
        ScanChoice scan;
        InterPredictionKind kind;
    };
    const Case cases[] = {{kSampling420, 8, kScanAllProgressive, kPredictLast},
                          {kSampling422, 10, kScanAllField, kPredictField},
                          {kSampling422, 12, kScanMixed, kPredictMixed},
                          {kSampling444, 12, kScanAllProgressive, kPredictBi}};
    for (const Case& k : cases) {
        const Picture big = MakeTestPicture(256, 192, k.sampling, 77, k.bits);
        InterEncoder enc;
        ASSERT_EQ(enc.Init(96, {32, 32}, k.sampling), kWriterOk);
        ReadBackCheck check(enc);
        EncodedFrame f;
        ASSERT_EQ(enc.EncodeI(PanPicture(big, 40, 40, 96, 64), IntraOptions::NearLossless(), f), kWriterOk);
        ASSERT_TRUE(check.Frame(f));
        std::vector<double> psnr(51, 0.0);
        for (int t = 1; t <= 50; ++t) {
            // The picture moves down a line per frame; the vectors follow it. New lines enter at
            // the top (from frame 20 on repeats of the big picture's first line), where mirrored
            // lines predict them; sideways motion would bring in the wrapped ends of other lines,
            // which levels of 2 correct only slowly.
            const Picture src = PanPicture(big, 40, 40 - 2 * t, 96, 64);
            InterOptions o;
            o.vectorX = 0;
            o.vectorY = -2;
            if (k.kind == kPredictBi) { // two frames back
                o.vector2X = 0;
                o.vector2Y = -4;
            }
            o.prediction = k.kind;
            o.jitter = k.kind == kPredictMixed ? 1 : 0;
            o.residual = true;
            o.maxLevel = 2;
            o.scale = 16;
            o.scan = k.scan;
            // Each macroblock draws its own quantiser index, and every tenth frame codes about 5
            // percent of its blocks intra, so the run mixes step sizes and block kinds.
            o.quantIndex = -1;
            o.intraPercent = t % 10 == 0 ? 5 : 0;
            o.seed = uint32_t(t);
            ASSERT_EQ(enc.EncodeP(&src, o, f), kWriterOk) << "frame " << t;
            ASSERT_TRUE(check.Frame(f)) << "frame " << t;
            psnr[size_t(t)] = Psnr(f.model, src);
        }
        // Once no new content enters (frame 20 on), the pictures keep their quality (measured:
        // 52.8 / 50.6 / 37.9 / 54.9 dB at frame 25, 53.3 / 54.4 / 47.7 / 55.9 dB at frame 50).
        const double settled = psnr[25];
        // The minimum over frames 25 to 50 also catches a dip that has recovered by the last
        // frame.
        const double worst = *std::min_element(psnr.begin() + 25, psnr.end());
        EXPECT_GT(worst, settled - 3.0) << "sampling " << k.sampling << " bits " << k.bits << ": from " << settled
                                        << " to " << worst << " dB";
        // A run that is already poor at frame 25 could pass the relative check, so a fixed floor
        // applies as well.
        EXPECT_GT(worst, 33.0) << "sampling " << k.sampling << " bits " << k.bits;
    }
}

TEST(Zolt5InterEncoder, RecycleWindowsRefreshTheSliceAndMoveItsDirtyState)
{
    InterEncoder enc;
    ASSERT_EQ(enc.Init(64, {32}, kSampling420), kWriterOk); // 8 macroblocks
    const Picture pic = MakeTestPicture(64, 32, kSampling420, 12);
    EncodedFrame f;
    ASSERT_EQ(enc.EncodeI(pic, IntraOptions(), f), kWriterOk);
    EXPECT_EQ(f.slices[0].dirty, kClean);
    InterOptions o;
    // A source is passed, but with residual and intra coding off no block is coded from it.
    ASSERT_EQ(enc.EncodeP(&pic, o, f), kWriterOk);
    o.type = kFrameR;
    o.intraRefresh = true;
    // The windows mark macroblocks 0-2, then 3-5, then 6-7, so together they cover the eight
    // macroblocks once.
    const int steps[][3] = {{3, 3, kClean}, {6, 3, kClean}, {0, 2, kClean}};
    for (const auto& s : steps) {
        o.recycleEnd = s[0];
        o.recycleCount = s[1];
        ASSERT_EQ(enc.EncodeP(&pic, o, f), kWriterOk);
        EXPECT_EQ(f.slices[0].dirty, s[2]);
        // The refreshed macroblocks (mode 3) are coded intra, the others not at all.
        const InterContent& c = f.slices[0].content;
        // An end of 0 stands for the end of the map: with a count of 2 the window is 8 - 2 = 6 up
        // to 7.
        const int last = s[0] == 0 ? 8 : s[0];
        for (int m = 0; m < 8; ++m) {
            const int column = m / 2, row = m % 2; // map order: column by column, 2 rows
            // The content is stored row by row while the map runs down the columns: m = 5 is
            // column 2, row 1, which is entry 1 * 4 + 2 = 6.
            const InterMacroblock& mb = c.mbs[size_t(row * 4 + column)];
            const bool refreshed = m >= last - s[1] && m < last;
            EXPECT_EQ(mb.present != 0 && mb.intra == mb.present, refreshed) << "macroblock " << m;
        }
    }
    // Three macroblocks ending before number 2 would have to start at -1, so the window is
    // refused.
    o.recycleEnd = 2;
    o.recycleCount = 3; // f > e
    EXPECT_EQ(enc.EncodeP(&pic, o, f), kWriterBadArgument);
}

TEST(Zolt5InterEncoder, RefusesWhatNoDecoderTakes)
{
    InterEncoder enc;
    // 16 lines are fewer than the 32 a slice needs, and the width of 60 below is no multiple of
    // 16. Neither refusal keeps the valid Init after them from working.
    EXPECT_EQ(enc.Init(64, {16}, kSampling420), kWriterBadDimension);
    EXPECT_EQ(enc.Init(60, {32}, kSampling420), kWriterBadDimension);
    ASSERT_EQ(enc.Init(64, {32, 32}, kSampling444), kWriterOk);
    EncodedFrame f;
    InterOptions o;
    EXPECT_EQ(enc.EncodeP(nullptr, o, f), kWriterBadOrder);
    ASSERT_EQ(enc.EncodeI(MakeTestPicture(64, 64, kSampling444, 1), IntraOptions(), f), kWriterOk);
    // -31 half samples are 15.5 lines up, so interpolation at the top of the picture needs the
    // 16th line above it.
    o.vectorY = -31; // 4:4:4 chroma has 15 spare lines
    EXPECT_EQ(enc.EncodeP(nullptr, o, f), kWriterBadArgument);
    // Each bad option is put back before the next is tried, so that each refusal has a single
    // cause.
    o.vectorY = 0;
    o.residual = true; // needs a source
    EXPECT_EQ(enc.EncodeP(nullptr, o, f), kWriterBadArgument);
    // This has to be a copy: Last returns a reference into the encoder, and comparing through that
    // would compare the picture with itself.
    const Picture before = enc.Last(0);
    o.residual = false;
    o.regionSize = 7;
    EXPECT_EQ(enc.EncodeP(nullptr, o, f), kWriterBadArgument);
    EXPECT_EQ(enc.Last(0), before); // nothing committed
}

} // namespace
} // namespace zolt5w
