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

TEST(InterEncoder, Smoke)
{
    for (int sampling : {kSampling420, kSampling422, kSampling444}) {
        const int w = 96;
        InterEncoder enc;
        ASSERT_EQ(enc.Init(w, {64, 64}, sampling), kWriterOk);
        CheckingDecoder dec(enc);
        Picture big = MakeTestPicture(w + 64, 128 + 64, sampling, 3);
        EncodedFrame f;
        ASSERT_EQ(enc.EncodeI(PanPicture(big, 0, 0, w, 128), IFrameOptions(), f), kWriterOk);
        std::vector<Picture> shown;
        ASSERT_EQ(dec.Decode(f, shown), "");
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(shown[size_t(i)] == f.slices[size_t(i)].decoded);
        for (int t = 1; t <= 10; ++t) {
            InterOptions o;
            o.vectorX = 3;
            o.vectorY = 2;
            o.residual = kResidualCoded;
            o.jitter = t % 3;
            o.unitSize = kUnitsMixed;
            o.seed = uint32_t(t);
            Picture src = PanPicture(big, 3 * t, 2 * t, w, 128);
            ASSERT_EQ(enc.EncodeInter(&src, o, f), kWriterOk);
            ASSERT_EQ(dec.Decode(f, shown), "");
            for (int i = 0; i < 2; ++i)
                EXPECT_TRUE(shown[size_t(i)] == f.slices[size_t(i)].decoded) << sampling << " frame " << t << " slice " << i << " diff " << MaxAbsDiff(shown[size_t(i)], f.slices[size_t(i)].decoded);
            std::printf("sampling %d frame %d psnr %.2f bytes %zu\n", sampling, t, Psnr(src, f.decoded), f.slices[0].frame.bytes.size());
        }
    }
}

} // namespace
} // namespace zolt3w
