// Predicted frames of the test writer's closed-loop encoder (written apart from the library): every
// slice of every frame shows the writer's picture and reports its dirty state, serially and with
// slice threads and component tasks on the pools; a long run with small residuals does not drift.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Video/Zolt51/Zolt5Decompress.h"
#include "Zolt5Writer.h"
#include "decoder/Services/SmpTestUtil.h"
#include "decoder/Video/Zolt51/OwnedDecompressor.h"

namespace {

const char* SamplingName(int s) { return s == 0 ? "4:2:0" : s == 1 ? "4:2:2" : "4:4:4"; }

// The slices of one picture, linked as the codec host links them; with the pools each slice
// decodes on a thread of its own, as the host's slice threads do.
struct StackDecoder {
    StackDecoder(const zolt5w::InterEncoder& enc, bool smp) : slices(size_t(enc.Slices())), smp(smp)
    {
        for (auto& s : slices) {
            s = std::make_unique<zolt5test::OwnedDecompressor>();
            s->d->SetSMP(smp, 3);
        }
        for (size_t i = 0; i < slices.size(); ++i)
            slices[i]->d->SetSlice(int(i), enc.SliceTop(int(i)), 0, i ? slices[i - 1]->d.get() : nullptr,
                                   i + 1 < slices.size() ? slices[i + 1]->d.get() : nullptr);
    }

    // Decodes every slice, keeps what each shows, then commits them all; false when one fails.
    bool Decode(const zolt5w::EncodedFrame& f, int sampling)
    {
        for (size_t i = 0; i < slices.size(); ++i)
            if (slices[i]->d->Dim().height == 0)
                slices[i]->d->AutoInit(f.slices[i].frame.bytes.data(), EColorSampling(sampling), ENCODING_YCC, 0);
        std::vector<int> ok(slices.size());
        shown.resize(slices.size());
        auto decode = [&](size_t i) {
            const std::vector<uint8_t>& bytes = f.slices[i].frame.bytes;
            ok[i] = slices[i]->d->Decompress(bytes.data()) == int(bytes.size());
            const zolt5::CSlice& s = *slices[i]->d;
            const uint16_t* const planes[3] = {s.target.Y, s.target.U, s.target.V};
            const ptrdiff_t strides[3] = {s.width, s.chromaWidth, s.chromaWidth};
            shown[i] = zolt5w::Picture::FromPlanes(planes, strides, s.width, s.height, sampling);
        };
        std::vector<std::thread> threads;
        for (size_t i = 0; i < slices.size(); ++i) {
            if (smp)
                threads.emplace_back(decode, i);
            else
                decode(i);
        }
        for (std::thread& t : threads)
            t.join();
        for (auto& s : slices)
            s->d->PostProcess();
        return std::find(ok.begin(), ok.end(), 0) == ok.end();
    }

    std::vector<std::unique_ptr<zolt5test::OwnedDecompressor>> slices;
    std::vector<zolt5w::Picture> shown;
    bool smp;
};

::testing::AssertionResult Agrees(StackDecoder& dec, const zolt5w::EncodedFrame& f, int sampling)
{
    if (!dec.Decode(f, sampling))
        return ::testing::AssertionFailure() << "a slice did not decode";
    for (size_t i = 0; i < dec.slices.size(); ++i) {
        if (!(dec.shown[i] == f.slices[i].model))
            return ::testing::AssertionFailure()
                   << "slice " << i << " differs by up to " << zolt5w::MaxAbsDiff(dec.shown[i], f.slices[i].model);
        if (dec.slices[i]->d->IsDirty(false) != (f.slices[i].dirty != zolt5w::kClean))
            return ::testing::AssertionFailure() << "slice " << i << " dirty state";
    }
    return ::testing::AssertionSuccess();
}

zolt5w::PredictionChoices Choices()
{
    // 4:4:4 blocks in column 0 decide their top edge on the last record of the row above.
    zolt5w::PredictionChoices c;
    c.left444 = zolt5w::kRecordBefore;
    return c;
}

class Zolt5InterAgreement : public smptest::PoolFixture {
protected:
    void SetUp() override { Up(4, 0, false); }
};

// Every prediction kind and region size, jittered vectors, R frames moving a refresh window, and
// frames with residuals and intra blocks, over three slices of unequal height.
TEST_F(Zolt5InterAgreement, WriterFramesShowTheWritersPictures)
{
    struct Step {
        const char* what;
        zolt5w::InterOptions o;
    };
    auto step = [](const char* what, auto change) {
        Step s{what, zolt5w::InterOptions()};
        change(s.o);
        return s;
    };
    const std::vector<Step> steps = {
        step("still, empty motion", [](auto& o) { o.emptyMotion = true; }),
        step("last, whole and half samples", [](auto& o) { o.vectorX = 3, o.vectorY = -4; }),
        step("reference", [](auto& o) { o.prediction = zolt5w::kPredictReference, o.vectorX = -5, o.vectorY = 2; }),
        step("field", [](auto& o) {
            o.prediction = zolt5w::kPredictField, o.vectorX = 2, o.vectorY = 1, o.vector2X = -3, o.vector2Y = 4;
        }),
        step("bi", [](auto& o) {
            o.prediction = zolt5w::kPredictBi, o.vectorX = 7, o.vectorY = -3, o.vector2X = -2, o.vector2Y = 5;
        }),
        step("mixed kinds and regions, jittered", [](auto& o) {
            o.prediction = zolt5w::kPredictMixed, o.regionSize = zolt5w::kRegionsMixed, o.jitter = 6, o.seed = 3;
        }),
        step("R, a refresh window", [](auto& o) {
            o.type = zolt5w::kFrameR, o.recycleEnd = 4, o.recycleCount = 3, o.prediction = zolt5w::kPredictMixed;
            o.regionSize = zolt5w::kRegionsMixed, o.jitter = 5, o.seed = 4;
        }),
        step("R, the window wraps", [](auto& o) {
            o.type = zolt5w::kFrameR, o.recycleEnd = 0, o.recycleCount = 5, o.vectorX = -1, o.vectorY = 1;
        }),
        step("residual", [](auto& o) {
            o.residual = true, o.prediction = zolt5w::kPredictMixed, o.regionSize = zolt5w::kRegionsMixed;
            o.jitter = 4, o.seed = 5, o.quantIndex = -1;
        }),
        step("residual, intra blocks, field scans", [](auto& o) {
            o.residual = true, o.intraPercent = 20, o.scan = zolt5w::kScanMixed, o.vectorX = 4, o.vectorY = 3;
            o.seed = 6;
        }),
        step("R with intra refresh", [](auto& o) {
            o.type = zolt5w::kFrameR, o.residual = true, o.intraRefresh = true, o.recycleEnd = 6, o.recycleCount = 6;
            o.prediction = zolt5w::kPredictMixed, o.seed = 7;
        }),
    };
    constexpr int kWidth = 96;
    const std::vector<int> heights = {48, 32, 64};
    for (int sampling : {0, 1, 2})
        for (bool smp : {false, true}) {
            SCOPED_TRACE(testing::Message() << SamplingName(sampling) << (smp ? ", pools" : ", serial"));
            zolt5w::InterEncoder enc;
            ASSERT_EQ(enc.Init(kWidth, heights, sampling, Choices()), zolt5w::kWriterOk);
            StackDecoder dec(enc, smp);
            const zolt5w::Picture big = zolt5w::MakeTestPicture(kWidth + 64, 144 + 64, sampling, 11);
            zolt5w::EncodedFrame f;
            ASSERT_EQ(enc.EncodeI(zolt5w::PanPicture(big, 64, 64, kWidth, 144), zolt5w::IntraOptions(), f),
                      zolt5w::kWriterOk);
            ASSERT_TRUE(Agrees(dec, f, sampling)) << "I frame";
            int t = 0;
            for (const Step& s : steps) {
                ++t;
                const zolt5w::Picture source = zolt5w::PanPicture(big, 64 - 3 * t, 64 + 2 * t, kWidth, 144);
                ASSERT_EQ(enc.EncodeP(&source, s.o, f), zolt5w::kWriterOk) << s.what;
                ASSERT_TRUE(Agrees(dec, f, sampling)) << s.what;
            }
        }
}

// Fifty frames of a panning picture coded with residual levels within +-2, on two slices: every
// frame equals the writer's reconstruction, so nothing drifts between coder and decoder (the
// coder's own distance to the source is its business: the levels' cap lets it grow where new
// content enters).
TEST_F(Zolt5InterAgreement, SmallResidualsDoNotDrift)
{
    constexpr int kWidth = 128;
    for (int sampling : {1, 0}) {
        SCOPED_TRACE(SamplingName(sampling));
        zolt5w::InterEncoder enc;
        ASSERT_EQ(enc.Init(kWidth, {64, 64}, sampling, Choices()), zolt5w::kWriterOk);
        StackDecoder dec(enc, sampling == 1);
        const zolt5w::Picture big = zolt5w::MakeTestPicture(kWidth + 200, 128 + 120, sampling, 5);
        zolt5w::EncodedFrame f;
        ASSERT_EQ(enc.EncodeI(zolt5w::PanPicture(big, 100, 100, kWidth, 128), zolt5w::IntraOptions(), f),
                  zolt5w::kWriterOk);
        ASSERT_TRUE(Agrees(dec, f, sampling));
        size_t coded = 0;
        for (int t = 1; t <= 50; ++t) {
            SCOPED_TRACE(testing::Message() << "frame " << t);
            const zolt5w::Picture source = zolt5w::PanPicture(big, 100 + 3 * t, 100 - t, kWidth, 128);
            zolt5w::InterOptions o;
            o.vectorX = 3, o.vectorY = -1;  // the pan, in half samples
            o.jitter = 1;
            o.residual = true;
            o.maxLevel = 2;
            o.prediction = t % 7 ? zolt5w::kPredictLast : zolt5w::kPredictMixed;
            o.seed = uint32_t(t);
            ASSERT_EQ(enc.EncodeP(&source, o, f), zolt5w::kWriterOk);
            ASSERT_TRUE(Agrees(dec, f, sampling));
            for (const auto& s : f.slices)
                coded += s.frame.bytes.size();
        }
        EXPECT_GT(coded, size_t(50 * 2 * 400)) << "the frames carry residuals";
    }
}

}  // namespace
