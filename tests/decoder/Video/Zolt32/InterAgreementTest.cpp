// The decompressor against the test writer's closed-loop encoder, whose model of a decoder shares
// no code with it: slices stacked in one picture, every frame decoded by every slice before any is
// rotated, the pictures shown and the picture states compared sample for sample, serially and on
// the worker pools with one thread per slice (also the ThreadSanitizer job).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Services/CpuControl.h"
#include "Video/Zolt32/Kernels.h"
#include "decoder/Video/Zolt32/LibraryInit.h"
#include "decoder/Video/Zolt32/SliceDecoder.h"
#include "Zolt3Writer.h"
#include "decoder/Services/SmpTestUtil.h"

using namespace zolt3;
using zolt3w::EncodedFrame;
using zolt3w::InterOptions;
using zolt3w::Picture;

namespace {

const char* SamplingName(int s) { return s == 0 ? "4:2:0" : s == 1 ? "4:2:2" : "4:4:4"; }

// The slices of one picture, linked as the codec host links them.
struct StackDecoder {
    StackDecoder(const zolt3w::InterEncoder& enc, bool smp) : slices(size_t(enc.Slices())), threads(smp)
    {
        for (size_t i = 0; i < slices.size(); ++i) {
            slices[i] = std::make_unique<zolt3test::SliceDecoder>();
            slices[i]->d->SetSMP(smp, 3);
        }
        for (size_t i = 0; i < slices.size(); ++i)
            slices[i]->d->SetSlice(int(i), enc.SliceTop(int(i)), 0, i ? slices[i - 1]->d.get() : nullptr,
                                   i + 1 < slices.size() ? slices[i + 1]->d.get() : nullptr);
    }

    // Decompresses every slice's frame (on the pools: each on a thread of its own, as the host's
    // slice threads, reading its neighbours' references meanwhile), then rotates them all; false
    // when a slice fails.
    bool Decode(const EncodedFrame& f, int sampling)
    {
        // Initialised from the first frame before any slice decodes: neighbours read each other.
        for (size_t i = 0; i < slices.size(); ++i)
            if (slices[i]->d->Dim().height == 0)
                slices[i]->d->AutoInit(f.slices[i].frame.bytes.data(), EColorSampling(sampling), ENCODING_YCC, 0);
        std::vector<int> ok(slices.size());
        auto decode = [&](size_t i) {
            ZoltDecompress* d = slices[i]->d.get();
            const std::vector<uint8_t>& bytes = f.slices[i].frame.bytes;
            const int r = d->Decompress(bytes.data());
            ok[i] = r == int(bytes.size()) || (bytes.size() == 7 && r == 7);
            shown[i] = slices[i]->Shown(bytes.size() == 7);
        };
        if (threads) {
            std::vector<std::thread> running;
            for (size_t i = 0; i < slices.size(); ++i)
                running.emplace_back(decode, i);
            for (std::thread& t : running)
                t.join();
        } else {
            for (size_t i = 0; i < slices.size(); ++i)
                decode(i);
        }
        for (auto& s : slices)
            s->d->PostProcess();
        return std::find(ok.begin(), ok.end(), 0) == ok.end();
    }

    std::vector<std::unique_ptr<zolt3test::SliceDecoder>> slices;
    std::vector<Picture> shown = std::vector<Picture>(8);
    bool threads = false;
};

// Every slice shows the writer's picture and reports its picture state.
void ExpectAgreement(StackDecoder& dec, const EncodedFrame& f, int sampling, const std::string& where)
{
    ASSERT_TRUE(dec.Decode(f, sampling)) << where;
    for (size_t i = 0; i < dec.slices.size(); ++i) {
        ASSERT_EQ(zolt3w::MaxAbsDiff(dec.shown[i], f.slices[i].decoded), 0) << where << ", slice " << i;
        ASSERT_EQ(dec.slices[i]->d->IsDirty(false), f.slices[i].pictureState != kPictureValid)
            << where << ", slice " << i;
    }
}

class Agreement : public smptest::PoolFixture {
protected:
    void SetUp() override { Up(4, 0, false); }
};

// Skip-block P frames with one global vector over a single slice: whole samples, half samples
// across, down and both, up to 30 lines each way, the mirrored margins included; then the same
// with jittered units, so that the approximation filters act between them.
TEST_F(Agreement, GlobalMotionWholeAndHalfSamples)
{
    const int vectors[][2] = {{8, -12}, {3, 0}, {0, 5}, {-7, -9}, {61, 0}, {0, 60}, {-2, -60}, {13, 31}, {-60, 1}};
    for (int sampling : {0, 1, 2})
        for (int jitter : {0, 3}) {
            SCOPED_TRACE(testing::Message() << SamplingName(sampling) << " jitter " << jitter);
            zolt3w::InterEncoder enc;
            ASSERT_EQ(enc.Init(96, {64}, sampling), 0);
            StackDecoder dec(enc, false);
            EncodedFrame f;
            ASSERT_EQ(enc.EncodeI(zolt3w::MakeTestPicture(96, 64, sampling, 3), zolt3w::IFrameOptions(), f), 0);
            ExpectAgreement(dec, f, sampling, "I frame");
            int n = 0;
            for (const auto& v : vectors) {
                InterOptions o;
                o.vectorX = v[0];
                o.vectorY = v[1];
                o.jitter = jitter;
                o.unitSize = jitter ? zolt3w::kUnitsMixed : 3;
                o.noCoefficients = n % 2;
                o.seed = uint32_t(n);
                ASSERT_EQ(enc.EncodeInter(nullptr, o, f), 0);
                ExpectAgreement(dec, f, sampling, "vector " + std::to_string(v[0]) + "," + std::to_string(v[1]));
                ++n;
            }
        }
}

// Field prediction, bi-prediction and the older picture, with jitter and mixed units.
TEST_F(Agreement, FieldBiAndOlderPrediction)
{
    const zolt3w::InterPrediction modes[] = {zolt3w::kPredictField, zolt3w::kPredictBi, zolt3w::kPredictOlder,
                                             zolt3w::kPredictField, zolt3w::kPredictBi, zolt3w::kPredictPrevious};
    for (int sampling : {0, 1, 2}) {
        SCOPED_TRACE(SamplingName(sampling));
        zolt3w::InterEncoder enc;
        ASSERT_EQ(enc.Init(80, {64}, sampling), 0);
        StackDecoder dec(enc, false);
        EncodedFrame f;
        ASSERT_EQ(enc.EncodeI(zolt3w::MakeTestPicture(80, 64, sampling, 5), zolt3w::IFrameOptions(), f), 0);
        ExpectAgreement(dec, f, sampling, "I frame");
        for (int t = 0; t < 12; ++t) {
            InterOptions o;
            o.prediction = modes[t % 6];
            o.vectorX = (t % 5) - 2;
            o.vectorY = 3 - (t % 7);
            o.vector2X = t % 3 ? zolt3w::kSameVector : 5 - t % 4;
            o.vector2Y = t % 3 ? zolt3w::kSameVector : t % 5 - 3;
            o.jitter = t % 4;
            o.unitSize = zolt3w::kUnitsMixed;
            o.seed = uint32_t(40 + t);
            ASSERT_EQ(enc.EncodeInter(nullptr, o, f), 0);
            ExpectAgreement(dec, f, sampling, "frame " + std::to_string(t));
        }
    }
}

// Two and three slices of 64 lines, vertical motion up to 30 lines and once 31 (the 4:2:0 chroma
// fetch then reads one line past its 15-line margin: the 128 the buffer holds there), P and R
// frames after the I frame and after each other: the margins from the neighbours, and in P frames
// after a predicted frame the lower chroma margin from the neighbour's bytes a luma line apart.
TEST_F(Agreement, StackedSlicesWithVerticalMotion)
{
    const int vy[] = {60, -58, 44, -60, 62, 60, -62, 3};
    for (int sampling : {0, 1, 2})
        for (int count : {2, 3})
            for (bool smp : {false, true}) {
                SCOPED_TRACE(testing::Message() << SamplingName(sampling) << ", " << count << " slices"
                                                << (smp ? ", pools" : ""));
                zolt3w::InterEncoder enc;
                ASSERT_EQ(enc.Init(64, std::vector<int>(size_t(count), 64), sampling), 0);
                StackDecoder dec(enc, smp);
                EncodedFrame f;
                ASSERT_EQ(enc.EncodeI(zolt3w::MakeTestPicture(64, 64 * count, sampling, 9), zolt3w::IFrameOptions(), f),
                          0);
                ExpectAgreement(dec, f, sampling, "I frame");
                int t = 0;
                for (int v : vy) {
                    InterOptions o;
                    o.type = t % 3 == 2 ? zolt3w::kFrameR : zolt3w::kFrameP;
                    o.refreshPosition = t;
                    o.refreshCount = 1;
                    o.vectorX = 2 * (t % 3) - 2;
                    o.vectorY = v;
                    o.noCoefficients = true;
                    ASSERT_EQ(enc.EncodeInter(nullptr, o, f), 0);
                    ExpectAgreement(dec, f, sampling, "frame " + std::to_string(t) + ", vector " + std::to_string(v));
                    ++t;
                }
            }
}

// The closed loop: 50 P frames after an I frame, each coding the small difference between a
// panning source and the prediction, modes, vectors, units and quantisers changing from frame to
// frame, progressive and field; serially and on the pools. Decoder and writer agree on every
// frame, and the picture does not drift from the source.
TEST_F(Agreement, ClosedLoopFiftyFrames)
{
    const int w = 96, h = 128;
    for (int sampling : {0, 1, 2})
        for (bool field : {false, true})
            for (bool smp : {false, true}) {
                const std::string name = std::string(SamplingName(sampling)) + (field ? " field" : " progressive") +
                                         (smp ? " pools" : " serial");
                zolt3w::InterEncoder enc;
                ASSERT_EQ(enc.Init(w, {64, 64}, sampling), 0);
                StackDecoder dec(enc, smp);
                const Picture big = zolt3w::MakeTestPicture(w + 64, h + 64, sampling, 30 + uint32_t(sampling));
                int x2 = 64, y2 = 64;
                EncodedFrame f;
                ASSERT_EQ(enc.EncodeI(zolt3w::PanPicture(big, x2, y2, w, h), zolt3w::IFrameOptions(), f), 0);
                ExpectAgreement(dec, f, sampling, name + " I frame");
                double worst = 999;
                for (int t = 1; t <= 50; ++t) {
                    InterOptions o;
                    const int sign = (t / 8) % 2 ? -1 : 1;
                    o.vectorX = sign * (t % 3 == 0 ? 4 : t % 3 == 1 ? 3 : 0);
                    o.vectorY = sign * (t % 4 == 0 ? 1 : t % 4 == 1 ? 2 : t % 4 == 2 ? -3 : 0);
                    x2 += o.vectorX;
                    y2 += o.vectorY;
                    const zolt3w::InterPrediction modes[] = {zolt3w::kPredictPrevious, zolt3w::kPredictBi,
                                                             zolt3w::kPredictOlder, zolt3w::kPredictPrevious};
                    o.prediction = field && t % 3 ? zolt3w::kPredictField : modes[t % 4];
                    o.dct = field ? (t % 2 ? zolt3w::kDctField : zolt3w::kDctAdaptive)
                                  : t % 5 == 0 ? zolt3w::kDctMixed : zolt3w::kDctFrame;
                    o.unitSize = t % 2 ? zolt3w::kUnitsMixed : t % 4;
                    o.jitter = t % 3;
                    o.residual = zolt3w::kResidualCoded;
                    o.quantiser = t % 7 == 3 ? 6 : t % 5 == 2 ? 1 : 0;
                    o.dcInter = uint8_t(1 + t % 2);
                    o.seed = uint32_t(t);
                    const Picture source = zolt3w::PanPicture(big, x2, y2, w, h);
                    ASSERT_EQ(enc.EncodeInter(&source, o, f), 0) << name << " frame " << t;
                    ExpectAgreement(dec, f, sampling, name + " frame " + std::to_string(t));
                    worst = std::min(worst, zolt3w::Psnr(source, f.decoded));
                }
                std::printf("%s: worst %.2f dB over 50 P frames\n", name.c_str(), worst);
                EXPECT_GE(worst, 28) << name;
            }
}

// I, P, R, skip sequences with intra refresh and the R-frame filters at work: pictures and
// picture states as the writer's model has them, on slices of 64 and 96 lines.
TEST_F(Agreement, RefreshAndSkipSequences)
{
    for (int sampling : {0, 1, 2}) {
        SCOPED_TRACE(SamplingName(sampling));
        const int w = 64, h = 160;
        zolt3w::InterEncoder enc;
        ASSERT_EQ(enc.Init(w, {64, 96}, sampling), 0);
        StackDecoder dec(enc, sampling == 1);
        const Picture big = zolt3w::MakeTestPicture(w + 32, h + 32, sampling, 7);
        // Slice 0: 4 x 4 macroblocks (M = 16), slice 1: 4 x 6 (M = 24); positions valid in both.
        const struct {
            char kind;
            int p, n;
        } steps[] = {{'R', 0, 16}, {'R', 0, 16}, {'P', 0, 0},   {'R', 5, 3}, {'R', 9, 4}, {'S', 0, 0},
                     {'R', 0, 7},  {'I', 0, 0},  {'R', 13, 13}, {'P', 0, 0}, {'R', 3, 3}, {'S', 0, 0}};
        int x2 = 16, y2 = 16, k = 0;
        for (const auto& s : steps) {
            const std::string where = std::string(1, s.kind) + " step " + std::to_string(k);
            x2 += 2;
            y2 -= 1;
            const Picture source = zolt3w::PanPicture(big, x2, y2, w, h);
            EncodedFrame f;
            if (s.kind == 'I') {
                ASSERT_EQ(enc.EncodeI(source, zolt3w::IFrameOptions(), f), 0) << where;
            } else if (s.kind == 'S') {
                ASSERT_EQ(enc.EncodeSkip(f), 0) << where;
            } else {
                InterOptions o;
                o.type = s.kind == 'R' ? zolt3w::kFrameR : zolt3w::kFrameP;
                o.vectorX = 2;
                o.vectorY = -1;
                o.refreshPosition = s.p;
                o.refreshCount = s.n;
                o.intraRefresh = true;
                o.residual = k % 2 ? zolt3w::kResidualCoded : zolt3w::kResidualNone;
                o.quantiser = k % 3 == 0 ? 0 : 9;
                o.jitter = k % 2;
                o.seed = uint32_t(k);
                ASSERT_EQ(enc.EncodeInter(&source, o, f), 0) << where;
            }
            ExpectAgreement(dec, f, sampling, where);
            ++k;
        }
    }
}

// Every kernel tier decodes the writer's streams alike: the portable forms, then each capability
// word this processor can run, on I frames at fine and coarse quantisers with adaptive DCT and
// closed-loop P, bi, field and refreshing R frames with residuals, in every sampling.
TEST_F(Agreement, EveryTierDecodesAlike)
{
    const struct {
        const char* name;
        uint64_t bits;
    } tiers[] = {{"portable", 0},
                 {"sse", kCapSSE},
                 {"sse2", kCapSSE | kCapSSE2},
                 {"ssse3", kCapSSE | kCapSSE2 | kCapSSSE3},
                 {"sse4.1", kCapSSE | kCapSSE2 | kCapSSSE3 | kCapSSE41}};
    const uint64_t have = CapabilityBits(CPU_GetCapability());
    for (const auto& tier : tiers) {
        if ((have & tier.bits) != tier.bits)
            continue;
        CpuCapability capability{};
        std::memcpy(&capability, &tier.bits, sizeof tier.bits);
        InitOptimizedPointers(capability);
        FillKernelTables();
        for (int sampling : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << tier.name << ", " << SamplingName(sampling));
            const int w = 96, h = 128;
            zolt3w::InterEncoder enc;
            ASSERT_EQ(enc.Init(w, {64, 64}, sampling), 0);
            StackDecoder dec(enc, false);
            const Picture big = zolt3w::MakeTestPicture(w + 64, h + 64, sampling, 50 + uint32_t(sampling));
            int x2 = 64, y2 = 64;
            EncodedFrame f;
            zolt3w::IFrameOptions intra;
            intra.dct = zolt3w::kDctAdaptive;
            intra.quantiser = 9;
            ASSERT_EQ(enc.EncodeI(zolt3w::PanPicture(big, x2, y2, w, h), intra, f), 0);
            ExpectAgreement(dec, f, sampling, "coarse I frame");
            intra.quantiser = 0;
            ASSERT_EQ(enc.EncodeI(zolt3w::PanPicture(big, x2, y2, w, h), intra, f), 0);
            ExpectAgreement(dec, f, sampling, "fine I frame");
            const zolt3w::InterPrediction modes[] = {zolt3w::kPredictPrevious, zolt3w::kPredictBi, zolt3w::kPredictField,
                                                     zolt3w::kPredictOlder};
            for (int t = 1; t <= 8; ++t) {
                InterOptions o;
                o.vectorX = t % 2 ? 3 : -2;
                o.vectorY = t % 3 - 1;
                x2 += o.vectorX;
                y2 += o.vectorY;
                o.prediction = modes[t % 4];
                o.type = t % 4 == 3 ? zolt3w::kFrameR : zolt3w::kFrameP;
                o.refreshPosition = 8 + t;
                o.refreshCount = 5;
                o.intraRefresh = true;
                o.dct = t % 2 ? zolt3w::kDctAdaptive : zolt3w::kDctFrame;
                o.unitSize = zolt3w::kUnitsMixed;
                o.jitter = t % 3;
                o.residual = zolt3w::kResidualCoded;
                o.quantiser = t % 3 == 0 ? 7 : t % 3;
                o.seed = uint32_t(t);
                const Picture source = zolt3w::PanPicture(big, x2, y2, w, h);
                ASSERT_EQ(enc.EncodeInter(&source, o, f), 0) << "frame " << t;
                ExpectAgreement(dec, f, sampling, "frame " + std::to_string(t));
            }
        }
    }
    X86_InitOptimizedPointers();
    FillKernelTables();
}

}  // namespace
