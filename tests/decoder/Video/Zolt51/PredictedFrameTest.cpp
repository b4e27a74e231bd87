// Zero-residual P and R frames against the independent motion-compensation model: every mode,
// region size, the spare lines, line wrap and far vectors, one slice and three slices against the
// unsliced picture, the serial form against the parallel one.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Video/Zolt51/Slice.h"
#include "Video/Zolt51/Zolt5Decompress.h"
#include "decoder/Services/SmpTestUtil.h"
#include "decoder/Video/Zolt32/ExactBytes.h"
#include "decoder/Video/Zolt51/MotionKit.h"
#include "decoder/Video/Zolt51/OwnedDecompressor.h"
#include "decoder/Video/Zolt51/PredictionModel.h"

using namespace zolt5test;
using zolt3test::ExactBytes;

namespace {

const char* SamplingName(int s) { return s == 0 ? "4:2:0" : s == 1 ? "4:2:2" : "4:4:4"; }

struct Geometry {
    int W, H, sampling;
    int Cw() const { return sampling == 2 ? W : W / 2; }
    int Ch() const { return sampling == 0 ? H / 2 : H; }
    int Width(int c) const { return c ? Cw() : W; }
    int Height(int c) const { return c ? Ch() : H; }
};

struct SliceDecoder : OwnedDecompressor {
    SliceDecoder(const Geometry& g, bool smp)
    {
        EXPECT_EQ(constructed, 0);
        EXPECT_EQ(zolt5::CodecDecompressInitDirect(d.get(), g.W, g.H, EColorSampling(g.sampling), ENCODING_YCC, 0),
                  0);
        d->SetSMP(smp, 3);
    }
    static uint16_t* Plane(const zolt5::CodecFrame& f, int c) { return c == 0 ? f.Y : c == 1 ? f.U : f.V; }
};

// A picture as the model keeps it: each plane inside storage of the library's size, mid-grey
// outside the picture until spare lines are written.
struct StoredPicture {
    std::vector<uint16_t> area[3];
    StoredPicture()
    {
        for (auto& a : area)
            a.assign(size_t(zolt5::kPlaneArea), 2048);
    }
    uint16_t* Plane(int c) { return area[c].data() + zolt5::kPlaneMargin; }
    ModelPlane Source(int c, int pitch)
    {
        return {Plane(c), pitch, -long(zolt5::kPlaneMargin), long(zolt5::kPlaneArea - zolt5::kPlaneMargin), true};
    }
};

int Fold(int line, int h)
{
    while (line < 0 || line >= h) {
        if (line < 0)
            line = -line;
        if (line >= h)
            line = 2 * (h - 1) - line;
    }
    return line;
}

// Spare lines of a slice's plane: a neighbour's lines when it is 31 lines high or more, else
// the mirror about the first or last line.
void ModelSpareLines(uint16_t* plane, int pitch, int h, int lines, const uint16_t* up, int upH, const uint16_t* down)
{
    for (int k = 1; k <= lines; ++k) {
        for (int c = 0; c < pitch; ++c) {
            plane[-k * pitch + c] = up ? up[(upH - k) * pitch + c] : plane[Fold(-k, h) * pitch + c];
            plane[(h - 1 + k) * pitch + c] = down ? down[(k - 1) * pitch + c] : plane[Fold(h - 1 + k, h) * pitch + c];
        }
    }
}

int SpareLinesOf(const Geometry& g, int c) { return c == 0 || g.sampling == 1 ? 31 : 15; }

// Random regions of every size and mode; vectors mostly near the block, some far past the storage.
struct Chooser {
    std::mt19937& rng;
    int reach;    // half samples either way, vertically
    bool far;     // also vectors anywhere in the range
    int Rand(int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); }
    int Vector(int range) { return far && rng() % 16 == 0 ? Rand(0, 32767) : kZero + Rand(-range, range); }
    Region operator()(int, int)
    {
        static const int sizes[] = {8, 16, 32, 64};
        Region g;
        g.size = sizes[rng() % 4];
        g.m.two = rng() % 3 == 0;
        g.m.ref = rng() % 2;
        g.reset = rng() % 8 == 0;
        g.m.x1 = Vector(90), g.m.y1 = Vector(reach);
        g.m.x2 = Vector(90), g.m.y2 = Vector(reach);
        return g;
    }
};

// One frame's content: the frame and the records and modes the model predicts with.
struct PlannedFrame {
    Bytes bytes;
    std::vector<Motion> records;
};

PlannedFrame PlanFrame(const Geometry& g, int type, std::mt19937& rng, Chooser choose)
{
    const int M = (g.W / 16) * (g.H / 16);
    std::vector<uint8_t> modes(size_t(M), 0);
    Bytes recycle;
    if (type == 2) {
        const int e = int(rng() % uint32_t(M)), f = int(rng() % uint32_t((e ? e : M) + 1));
        modes = RecycleModes(M, e, f);
        recycle = RecycleSection(e, f);
    }
    PlannedFrame p;
    const MotionStreams s = CodeMotion(g.W / 8, g.H / 8, modes, choose, p.records);
    p.bytes = ZeroResidualFrame(type, g.W, g.H, s.Block(), recycle);
    return p;
}

::testing::AssertionResult RecordsEqual(const zolt5::MvInfo* got, const std::vector<Motion>& want)
{
    for (size_t i = 0; i < want.size(); ++i) {
        const Motion& w = want[i];
        const zolt5::MvInfo& r = got[i];
        if (r.x1 != w.x1 || r.y1 != w.y1 || r.x2 != w.x2 || r.y2 != w.y2 || r.twoVectors != w.two ||
            r.reference != w.ref || r.mbMode != w.mode || r.region != w.level)
            return ::testing::AssertionFailure()
                   << "record " << i << ": " << r.x1 << "," << r.y1 << "/" << r.x2 << "," << r.y2 << " two "
                   << int(r.twoVectors) << " ref " << int(r.reference) << " mode " << int(r.mbMode) << " level "
                   << int(r.region) << ", want " << w.x1 << "," << w.y1 << "/" << w.x2 << "," << w.y2 << " two "
                   << w.two << " ref " << w.ref << " mode " << w.mode << " level " << w.level;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PlanesEqual(const uint16_t* got, const uint16_t* want, int w, int h, int pitchGot,
                                       int pitchWant)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (got[y * pitchGot + x] != want[y * pitchWant + x])
                return ::testing::AssertionFailure() << "sample " << x << "," << y << ": " << got[y * pitchGot + x]
                                                     << ", want " << want[y * pitchWant + x];
    return ::testing::AssertionSuccess();
}

void FillRandom(uint16_t* plane, int n, std::mt19937& rng)
{
    for (int i = 0; i < n; ++i)
        plane[i] = uint16_t(rng() % 4096);
}

class PredictedFrames : public smptest::PoolFixture {
protected:
    void SetUp() override { Up(4, 0, false); }
};

// One slice, every sampling, a run of P and R frames after random last and reference pictures:
// the decoded records and pictures equal the model's, and the serial and parallel forms agree.
TEST_F(PredictedFrames, OneSliceEqualsTheModel)
{
    const Geometry sizes[] = {{80, 48, 0}, {80, 48, 1}, {80, 48, 2}, {48, 16, 0}, {48, 16, 1},
                              {48, 16, 2}, {128, 64, 1}, {32, 32, 2}};
    for (const Geometry& g : sizes)
        for (uint32_t seed : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << g.W << "x" << g.H << " " << SamplingName(g.sampling) << " seed "
                                            << seed);
            std::mt19937 rng(seed * 7919u + uint32_t(g.W + g.H + g.sampling));
            SliceDecoder serial(g, false), parallel(g, true);
            StoredPicture last, reference;
            for (int c = 0; c < 3; ++c) {
                const int n = g.Width(c) * g.Height(c);
                FillRandom(last.Plane(c), n, rng);
                FillRandom(reference.Plane(c), n, rng);
                for (SliceDecoder* s : {&serial, &parallel}) {
                    std::copy(last.Plane(c), last.Plane(c) + n, SliceDecoder::Plane(s->d->last, c));
                    std::copy(reference.Plane(c), reference.Plane(c) + n, SliceDecoder::Plane(s->d->reference, c));
                }
            }
            for (int frame = 0; frame < 6; ++frame) {
                const int type = frame % 3 == 2 ? 2 : 1;
                SCOPED_TRACE(testing::Message() << "frame " << frame);
                const PlannedFrame p = PlanFrame(g, type, rng, Chooser{rng, 80, true});
                const ExactBytes in(p.bytes);
                ASSERT_EQ(serial.d->Decompress(in.begin()), int(p.bytes.size()));
                ASSERT_EQ(parallel.d->Decompress(in.begin()), int(p.bytes.size()));
                ASSERT_TRUE(RecordsEqual(serial.d->motion, p.records));

                // The model: spare lines of the last picture, then the prediction.
                ModelPlane L[3], R[3];
                StoredPicture out;
                for (int c = 0; c < 3; ++c) {
                    ModelSpareLines(last.Plane(c), g.Width(c), g.Height(c), SpareLinesOf(g, c), nullptr, 0, nullptr);
                    L[c] = last.Source(c, g.Width(c));
                    R[c] = reference.Source(c, g.Width(c));
                }
                ModelFault fault;
                ModelPredict(g.W, g.H, g.sampling, p.records, L, R,
                             {{out.Plane(0), out.Plane(1), out.Plane(2)}, {g.W, g.Cw(), g.Cw()}}, fault);
                for (int c = 0; c < 3; ++c) {
                    ASSERT_TRUE(PlanesEqual(SliceDecoder::Plane(serial.d->target, c), out.Plane(c), g.Width(c),
                                            g.Height(c), g.Width(c), g.Width(c)))
                        << "component " << c;
                    ASSERT_TRUE(PlanesEqual(SliceDecoder::Plane(parallel.d->target, c), out.Plane(c), g.Width(c),
                                            g.Height(c), g.Width(c), g.Width(c)))
                        << "parallel, component " << c;
                }
                serial.d->PostProcess();
                parallel.d->PostProcess();
                // The reference becomes the last picture (spare lines and all), the new picture the last.
                reference = last;
                last = out;
            }
        }
}

// Three slices of one picture, each reading its neighbours' lines, equal one prediction over the
// whole picture whose vectors reach no further than the spare lines.
TEST_F(PredictedFrames, ThreeSlicesEqualTheUnslicedPicture)
{
    constexpr int kSlices = 3;
    for (int sampling : {0, 1, 2})
        for (bool smp : {false, true}) {
            const Geometry g{64, 48, sampling};
            const Geometry whole{64, 48 * kSlices, sampling};
            SCOPED_TRACE(testing::Message() << SamplingName(sampling) << (smp ? " parallel" : " serial"));
            std::mt19937 rng(uint32_t(40 + sampling));
            std::vector<std::unique_ptr<SliceDecoder>> slices;
            for (int i = 0; i < kSlices; ++i)
                slices.push_back(std::make_unique<SliceDecoder>(g, smp));
            for (int i = 0; i < kSlices; ++i)
                slices[size_t(i)]->d->SetSlice(i, 48 * i, 0, i ? slices[size_t(i - 1)]->d.get() : nullptr,
                                               i + 1 < kSlices ? slices[size_t(i + 1)]->d.get() : nullptr);
            // The whole picture with mirrored lines above and below it, as far as any read goes.
            constexpr int kPad = 31;
            std::vector<uint16_t> lastP[3], refP[3];
            for (int c = 0; c < 3; ++c) {
                const int w = whole.Width(c), h = whole.Height(c);
                lastP[c].assign(size_t(w * (h + 2 * kPad)), 0);
                refP[c].assign(size_t(w * (h + 2 * kPad)), 0);
                FillRandom(lastP[c].data() + kPad * w, w * h, rng);
                FillRandom(refP[c].data() + kPad * w, w * h, rng);
                for (int i = 0; i < kSlices; ++i) {
                    const int sh = g.Height(c);
                    std::copy_n(lastP[c].data() + (kPad + i * sh) * w, w * sh,
                                SliceDecoder::Plane(slices[size_t(i)]->d->last, c));
                    std::copy_n(refP[c].data() + (kPad + i * sh) * w, w * sh,
                                SliceDecoder::Plane(slices[size_t(i)]->d->reference, c));
                }
            }
            // The reference pictures start as if they had been last frames once: their spare
            // lines hold the neighbours' lines (the mirror at the picture's top and bottom).
            for (int c = 0; c < 3; ++c) {
                const int w = whole.Width(c), h = whole.Height(c), sh = g.Height(c), L = SpareLinesOf(g, c);
                ModelSpareLines(refP[c].data() + kPad * w, w, h, kPad, nullptr, 0, nullptr);
                for (int i = 0; i < kSlices; ++i) {
                    uint16_t* plane = SliceDecoder::Plane(slices[size_t(i)]->d->reference, c);
                    const uint16_t* top = refP[c].data() + (kPad + i * sh) * w;
                    std::copy_n(top - L * w, L * w, plane - L * w);
                    std::copy_n(top + sh * w, L * w, plane + sh * w);
                }
            }
            for (int frame = 0; frame < 4; ++frame) {
                SCOPED_TRACE(testing::Message() << "frame " << frame);
                // Vertical reach: with the interpolation's line and a read wrapping past a line's end,
                // no read goes past the 15 spare lines of chroma (31 of luma).
                const int reach = sampling == 2 ? 24 : 52;
                std::vector<Motion> all;
                std::vector<PlannedFrame> planned;
                for (int i = 0; i < kSlices; ++i) {
                    planned.push_back(PlanFrame(g, frame % 2 ? 2 : 1, rng, Chooser{rng, reach, false}));
                    all.insert(all.end(), planned.back().records.begin(), planned.back().records.end());
                }
                // With the pools, each slice on a thread of its own as the codec host runs them,
                // reading its neighbours' pictures while they decode.
                std::vector<int> results(kSlices);
                auto decode = [&](int i) {
                    const ExactBytes in(planned[size_t(i)].bytes);
                    results[size_t(i)] = slices[size_t(i)]->d->Decompress(in.begin());
                };
                std::vector<std::thread> threads;
                for (int i = 0; i < kSlices; ++i) {
                    if (smp)
                        threads.emplace_back(decode, i);
                    else
                        decode(i);
                }
                for (std::thread& t : threads)
                    t.join();
                for (int i = 0; i < kSlices; ++i)
                    ASSERT_EQ(results[size_t(i)], int(planned[size_t(i)].bytes.size())) << "slice " << i;
                // The unsliced prediction: blocks at slice tops have no neighbour above (in
                // records or edges), so each slice's records are predicted as their own picture
                // reading the whole one.
                std::vector<uint16_t> outP[3];
                for (int c = 0; c < 3; ++c) {
                    const int w = whole.Width(c), h = whole.Height(c);
                    for (std::vector<uint16_t>* v : {&lastP[c], &refP[c]})
                        ModelSpareLines(v->data() + kPad * w, w, h, kPad, nullptr, 0, nullptr);
                    outP[c] = lastP[c];
                }
                const int blocksPerSlice = (g.W / 8) * (g.H / 8);
                for (int i = 0; i < kSlices; ++i) {
                    ModelPlane L[3], R[3];
                    ModelOutput o;
                    for (int c = 0; c < 3; ++c) {
                        const int w = whole.Width(c), top = kPad + i * g.Height(c);
                        const long size = long(lastP[c].size());
                        L[c] = {lastP[c].data() + top * w, w, -long(top) * w, size - long(top) * w, false};
                        R[c] = {refP[c].data() + top * w, w, -long(top) * w, size - long(top) * w, false};
                        o.plane[c] = outP[c].data() + top * w;
                        o.pitch[c] = w;
                    }
                    const std::vector<Motion> own(all.begin() + i * blocksPerSlice,
                                                  all.begin() + (i + 1) * blocksPerSlice);
                    ModelFault fault;
                    ModelPredict(g.W, g.H, sampling, own, L, R, o, fault);
                    ASSERT_FALSE(fault.outside);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_TRUE(PlanesEqual(SliceDecoder::Plane(slices[size_t(i)]->d->target, c), o.plane[c],
                                                g.Width(c), g.Height(c), g.Width(c), o.pitch[c]))
                            << "slice " << i << ", component " << c;
                }
                for (auto& s : slices)
                    s->d->PostProcess();
                for (int c = 0; c < 3; ++c) {
                    refP[c] = lastP[c];
                    lastP[c] = outP[c];
                }
            }
        }
}

}  // namespace
