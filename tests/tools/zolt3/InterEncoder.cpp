/*
 * Encodes I, P, R and S frames of a picture cut into horizontal slices, each backed by a
 * SliceModel with the state and reference pictures of a decoder. Init creates the slices and has
 * to run first. For I, P and R frames all slices are written into temporaries, and only when each
 * one succeeded does Commit install the new states, rebuild the pictures and let Finish join them.
 * P and R frames plan refresh and motion before that, check the fetches, prepare the reference
 * margins and then code residuals against the prediction. A skip frame bypasses Commit and repeats
 * the previous picture.
 */
#include "InterEncoder.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "ScanOrder.h"
#include "Transform.h"
#include "WriterResult.h"

namespace zolt3w {

// Everything is built in locals and moved into the members at the end, so a failure leaves the
// encoder as it was.
int InterEncoder::Init(int width, const std::vector<int>& sliceHeights, int sampling)
{
    if (sliceHeights.empty())
        return kWriterBadArgument;
    std::vector<std::unique_ptr<SliceModel>> slices;
    std::vector<int> tops;
    int top = 0;
    for (int h : sliceHeights) {
        const Geometry g{width, h, sampling};
        if (ResolutionIndex(uint32_t(width)) < 0 || ResolutionIndex(uint32_t(h)) < 0)
            return kWriterBadDimension;
        auto s = std::make_unique<SliceModel>();
        const int r = s->Init(g);
        if (r != kWriterOk)
            return r;
        slices.push_back(std::move(s));
        // The top of a slice is the sum of the heights above it: heights 240 and 128 give tops 0
        // and 240 and a frame height of 368.
        tops.push_back(top);
        top += h;
    }
    // This needs a second loop because a slice points to the one below it, which must exist first.
    // The pointers stay valid when the vector is moved, as each model lives in its own allocation.
    // The first and last slices get a null neighbour on their outer side.
    for (size_t i = 0; i < slices.size(); ++i)
        slices[i]->SetNeighbours(i > 0 ? slices[i - 1].get() : nullptr,
                                 i + 1 < slices.size() ? slices[i + 1].get() : nullptr);
    slices_ = std::move(slices);
    tops_ = std::move(tops);
    frame_ = Geometry{width, top, sampling};
    return kWriterOk;
}

void InterEncoder::Commit(int type, std::vector<SliceState>& states, std::vector<EncodedSlice>& slices,
                          EncodedFrame& out)
{
    // Every slice rebuilt before any turns its pictures: neighbours read each other's
    // references until then.
    for (size_t i = 0; i < slices_.size(); ++i) {
        SliceModel& s = *slices_[i];
        // The new state must be in place before Reconstruct, which is given nothing but the frame
        // type. Both `states` and `slices` are used up by this method.
        s.state = std::move(states[i]);
        s.Reconstruct(type); // the fetches were checked before anything changed
        // The picture is copied out here, before PostProcess turns the slice's pictures and
        // Current may mean another one.
        slices[i].decoded = s.Current().ToPicture();
    }
    for (auto& s : slices_)
        s->PostProcess(type);
    // Has to precede Finish, which reads the decoded slices from `out`.
    out.slices = std::move(slices);
    Finish(type, out);
}

void InterEncoder::Finish(int type, EncodedFrame& out)
{
    out.type = type;
    out.decoded = Picture(frame_.width, frame_.height, frame_.sampling);
    for (size_t i = 0; i < slices_.size(); ++i) {
        const Picture& p = out.slices[i].decoded;
        for (int c = 0; c < 3; ++c) {
            // Scales the luma top to this plane: a slice of height 240 at top 240 with a chroma
            // plane of 120 rows starts at 240 * 120 / 240 = 120. Multiplying first avoids losing
            // the ratio in integer division.
            const int top = tops_[i] * p.PlaneHeight(c) / p.height;
            for (int y = 0; y < p.PlaneHeight(c); ++y)
                std::copy_n(p.Row(c, y), p.PlaneWidth(c), out.decoded.Row(c, top + y));
        }
        // Read from the model, so for a coded frame the new states must already be installed.
        out.slices[i].pictureState = slices_[i]->state.pictureState;
    }
}

int InterEncoder::EncodeI(const Picture& source, const IFrameOptions& options, EncodedFrame& out)
{
    if (source.geometry().width != frame_.width || source.height != frame_.height ||
        source.sampling != frame_.sampling)
        return kWriterBadArgument;
    // Every slice is written before any state changes, so that a failure leaves them all as
    // they were.
    std::vector<EncodedSlice> slices(slices_.size());
    std::vector<SliceState> states(slices_.size());
    std::vector<IFrameContent> contents(slices_.size());
    for (size_t i = 0; i < slices_.size(); ++i) {
        const SliceModel& s = *slices_[i];
        const Picture part = CropRows(source, tops_[i], s.geometry().height);
        // Each slice gets its own copy, so coarsening one that is too long does not coarsen the
        // next.
        IFrameOptions o = options;
        SliceState next = s.state;
        // Retries until the slice fits. WriteIFrame leaves next.blocks unchanged on failure, so
        // each attempt starts from the same records. The loop ends with an error once
        // CoarsenIFrameOptions has nothing left to give.
        for (;;) {
            int r = BuildIFrameContent(part, o, next.blocks, next.tables, contents[i]);
            if (r != kWriterOk)
                return r;
            r = WriteIFrame(contents[i], next.blocks, slices[i].frame, &next.refresh);
            if (r == kWriterOk)
                break;
            if (r != kWriterTooLong || !o.fitToFormat || !CoarsenIFrameOptions(o))
                return r;
        }
        // Applied only once the frame is accepted, since every attempt builds its content against
        // the tables from before this frame.
        next.ApplyQuant(contents[i].quant);
        states[i] = std::move(next);
    }
    Commit(kFrameI, states, slices, out);
    return kWriterOk;
}

// The frame is started and built with no section added. The slice models are only read, so block
// records, references and refresh state stay as they were.
int InterEncoder::EncodeSkip(EncodedFrame& out)
{
    std::vector<EncodedSlice> slices(slices_.size());
    for (size_t i = 0; i < slices_.size(); ++i) {
        const Geometry& g = slices_[i]->geometry();
        SliceFrameBuilder b;
        b.Start(kFrameS, uint32_t(g.width), uint32_t(g.height));
        b.Build(slices[i].frame);
        slices[i].decoded = slices_[i]->Previous().ToPicture();
    }
    out.slices = std::move(slices);
    Finish(kFrameS, out);
    return kWriterOk;
}

namespace {

bool ValidOptions(const InterOptions& o)
{
    // noCoefficients excludes any residual and also intraRefresh, even on a P frame, where
    // EncodeInter would not refresh anything. The DC steps must not be 0, and the quantiser has to
    // stay within 0 to 15.
    const bool units = o.unitSize == kUnitsMixed || (o.unitSize >= 0 && o.unitSize <= 3);
    const bool coded = o.residual != kResidualNone || o.intraRefresh;
    return (o.type == kFrameP || o.type == kFrameR) && !(o.noCoefficients && coded) && units &&
           o.jitter >= 0 && o.quantiser >= 0 && o.quantiser <= 15 && o.maxMagnitude >= 0 &&
           o.maxEntries >= 1 && o.maxEntries <= 64 && o.dcInter != 0 && o.dcLuma != 0 && o.dcChroma != 0 &&
           o.prediction >= kPredictPrevious && o.prediction <= kPredictBi;
}

// The plan of units: every block may start one, with the global vectors (varied by the jitter).
int MotionPlan(const Geometry& g, const InterOptions& o, uint32_t seed, MotionContent& m)
{
    m.Init(g);
    m.base = o.vectorBase;
    const bool two = o.prediction == kPredictField || o.prediction == kPredictBi;
    // Each component of the second vector falls back to the first on its own. With field
    // prediction the vertical default is 2 larger: a vectorY of 3 gives 5.
    const int v2x = o.vector2X != kSameVector ? o.vector2X : o.vectorX;
    const int v2y = o.vector2Y != kSameVector ? o.vector2Y : o.vectorY + (o.prediction == kPredictField ? 2 : 0);
    std::mt19937 draw(seed * 2654435761u + 1); // the same draws on every platform
    // The range is reduced by hand because the standard fixes the output of mt19937 but not that
    // of its distributions. With bounds -2 and 2 the draw is taken modulo 5 and shifted by -2.
    auto between = [&](int lo, int hi) { return lo + int(draw() % uint32_t(hi - lo + 1)); };
    const int B = g.BlocksPerRow(0);
    for (size_t i = 0; i < m.plan.size(); ++i) {
        UnitChoice& u = m.plan[i];
        u.size = uint8_t(o.unitSize == kUnitsMixed ? between(0, 3) : o.unitSize);
        // Units that start in block row or column 0 keep the global vectors, so that no
        // approximation filter acts there (see the note in InterEncoder.h).
        const bool edge = i < size_t(B) || i % size_t(B) == 0;
        auto jit = [&] { return o.jitter && !edge ? between(-o.jitter, o.jitter) : 0; };
        // Both vectors are drawn even if the unit uses one, so the number of draws per unit, and
        // with it the later sizes and first vectors, does not depend on the prediction mode.
        const int x1 = kVectorBias + o.vectorX + jit(), y1 = kVectorBias + o.vectorY + jit();
        const int x2 = kVectorBias + v2x + jit(), y2 = kVectorBias + v2y + jit();
        // Checked before the casts below, where a negative value would wrap into a large unsigned
        // one. The second vector must be in range even when it goes unused.
        for (int v : {x1, y1, x2, y2})
            if (v < 0 || v > kVectorLimit)
                return kWriterBadArgument;
        u.v1x = uint16_t(x1);
        u.v1y = uint16_t(y1);
        // Two flags express four modes: previous sets neither, older sets useOlder, field sets
        // dual, and bi sets both.
        u.dual = two;
        u.useOlder = o.prediction == kPredictOlder || o.prediction == kPredictBi;
        if (two) {
            u.v2x = uint16_t(x2);
            u.v2y = uint16_t(y2);
        }
    }
    return kWriterOk;
}

// The 8x8 values of block (bx, by) of component c of a picture buffer or picture, rows as the
// block's DCT takes them.
void SourceBlock(const Picture& p, int c, int bx, int by, bool field, int16_t out[64])
{
    for (int r = 0; r < 8; ++r)
        for (int x = 0; x < 8; ++x)
            out[8 * r + x] = p.At(c, 8 * bx + x, c == 0 ? BlockLine(by, r, field) : 8 * by + r);
}

void PredictionBlock(const PictureBuffer& p, int c, int bx, int by, bool field, int16_t out[64])
{
    // The line mapping must equal that of SourceBlock, or the residual would subtract samples of
    // different rows.
    for (int r = 0; r < 8; ++r)
        for (int x = 0; x < 8; ++x)
            out[8 * r + x] = p.planes[c].Line(c == 0 ? BlockLine(by, r, field) : 8 * by + r)[8 * bx + x];
}

} // namespace

// What the planning pass of EncodeInter works out for one slice and the writing pass uses. The
// refresh state is an advanced copy; the slice's own is not touched.
struct InterEncoder::Planned {
    RefreshState refresh;
    MotionContent motion;
    std::vector<MotionRecord> records;
};

// Per macroblock either nothing, inter blocks coding the difference between the source and the
// prediction, or (macroblocks an R frame refreshes, with intraRefresh) intra blocks coding the
// source; the entry count and map they need.
void InterEncoder::CodeMacroblocks(int index, const Picture& source, const InterOptions& o,
                                   const Planned& plan, const PictureBuffer& prediction,
                                   InterFrameContent& f) const
{
    const SliceModel& s = *slices_[size_t(index)];
    const Geometry& g = s.geometry();
    const Picture part = CropRows(source, tops_[size_t(index)], g.height);
    // Cleared in full because EncodeInter calls this again on the same content after a failed
    // attempt, and blocks that now quantise to zero must not keep old marks.
    std::fill(f.mbs.begin(), f.mbs.end(), InterMacroblock());
    for (int c = 0; c < 3; ++c)
        std::fill(f.blocks[c].begin(), f.blocks[c].end(), int16_t(0));
    f.quant = QuantHeader();
    f.quant.dcInter = o.dcInter;
    f.quant.dcLuma = o.dcLuma;
    f.quant.dcChroma = o.dcChroma;
    // Differs per slice but starts from the same value at every retry; it depends on the seed and
    // slice index, not on the quantiser.
    uint32_t mix = o.seed * 2654435761u + 12345u + uint32_t(index);
    EntryUsage usage;
    for (int my = 0; my < g.MbRows(); ++my)
        for (int mx = 0; mx < g.MbPerRow(); ++mx) {
            // Class 3 marks the macroblocks this R frame refreshes, so plan.refresh must already
            // have been advanced by ApplyR.
            const bool intra = o.intraRefresh && o.type == kFrameR && plan.refresh.Class(mx, my) == 3;
            // Without a residual only refreshed macroblocks are coded; the others keep the cleared
            // entry.
            if (!intra && o.residual == kResidualNone)
                continue;
            InterMacroblock& mb = f.mbs[size_t(my * g.MbPerRow() + mx)];
            mb.quantiser = uint8_t(o.quantiser);
            mb.scan = ChooseFrameDct(o.dct, part, mx, my, mix);
            auto code = [&](int c, int bx, int by, uint16_t bit) {
                // Odd block columns are the right half of a macroblock and follow the right scan
                // bit, even ones the left. Chroma is not split by field.
                const bool field = c == 0 && !(mb.scan & (bx % 2 ? kScanRightFrame : kScanLeftFrame));
                int16_t v[64], pred[64];
                SourceBlock(part, c, bx, by, field, v);
                if (!intra) {
                    PredictionBlock(prediction, c, bx, by, field, pred);
                    for (int k = 0; k < 64; ++k)
                        v[k] = int16_t(v[k] - pred[k]);
                }
                double dct[64];
                ForwardDct(v, 8, dct);
                int16_t* out = f.Block(c, bx, by);
                // Inter DCs code the mean difference; intra chroma records add 1024 back.
                if (!intra)
                    out[0] = QuantiseDc(dct[0], o.dcInter);
                else
                    out[0] = c == 0 ? QuantiseDc(dct[0], o.dcLuma) : QuantiseDc(dct[0] - 1024, o.dcChroma);
                // The quantiser matrix follows the same three-way choice as the DC step: inter,
                // intra luma or intra chroma.
                const int set = !intra ? kSetInter : c == 0 ? kSetIntraLuma : kSetIntraChroma;
                const bool ac = QuantiseAc(dct, s.state.tables.Matrix(set, mb.quantiser), o.maxEntries,
                                           intra ? 0 : o.maxMagnitude, out, usage);
                // An inter block whose difference quantises to nothing is left out. An intra block
                // is marked even when all its values are 0, as it would otherwise not count as
                // intra.
                if (intra || ac || out[0] != 0) {
                    mb.present |= bit;
                    if (intra)
                        mb.intra |= bit;
                }
            };
            for (int k = 0; k < 4; ++k)
                code(0, 2 * mx + kLumaOffset[k][0], 2 * my + kLumaOffset[k][1], kLumaPresent[k]);
            // Cb and Cr of a slot share one position and differ only in their presence bit. The
            // number of slots comes from the geometry, while luma always has four blocks.
            for (int sl = 0; sl < ChromaSlots(g); ++sl)
                for (int c = 1; c < 3; ++c)
                    code(c, mx * g.ChromaBlocksAcross() + kChromaSlots[sl].across,
                         my * g.ChromaBlocksDown() + kChromaSlots[sl].down,
                         c == 1 ? kChromaSlots[sl].cb : kChromaSlots[sl].cr);
        }
    // Has to wait until all macroblocks are done, since the entry count and map must cover every
    // block of the slice.
    usage.Apply(f.quant, true);
}

int InterEncoder::EncodeInter(const Picture* source, const InterOptions& options, EncodedFrame& out)
{
    if (!ValidOptions(options))
        return kWriterBadArgument;
    // intraRefresh counts only on R frames. When nothing is coded, the source is not read and may
    // be null.
    const bool coded = options.residual == kResidualCoded || (options.intraRefresh && options.type == kFrameR);
    if (coded && (!source || source->width != frame_.width || source->height != frame_.height ||
                  source->sampling != frame_.sampling))
        return kWriterBadArgument;
    const int type = options.type;

    // Refresh sections and vectors first, for every slice: a frame a decoder would refuse is not
    // made, and nothing changes.
    std::vector<Planned> plans(slices_.size());
    for (size_t i = 0; i < slices_.size(); ++i) {
        const SliceModel& s = *slices_[i];
        Planned& p = plans[i];
        p.refresh = s.state.refresh;
        // ApplyR works on this copy and on p.refresh, so a refused refresh leaves the slice alone.
        int state = s.state.pictureState;
        if (type == kFrameR && !p.refresh.ApplyR(options.refreshPosition, options.refreshCount, false, state))
            return kWriterBadArgument;
        if (type == kFrameP)
            p.refresh.ApplyP();
        // Gives each slice its own draws: seed 2 yields 262 for slice 0 and 263 for slice 1.
        int r = MotionPlan(s.geometry(), options, options.seed * 131u + uint32_t(i), p.motion);
        if (r == kWriterOk)
            r = PlanRecords(p.motion, s.geometry(), p.refresh, p.records);
        if (r != kWriterOk)
            return r;
        // The fetches must be proven inside here, because Commit calls Reconstruct after the point
        // where an error could still be returned.
        if (!FetchesInside(s.geometry(), p.records, References{&s.Previous(), &s.Older()}))
            return kWriterBadArgument;
    }
    // A decoder fills every slice's reference margins before it predicts anything.
    for (auto& s : slices_)
        s->PrepareReferences(type);

    // Every slice written before any is rebuilt, so that a failure leaves the states as they
    // were (the margins are filled as a decoder fills them before it fails).
    std::vector<EncodedSlice> slices(slices_.size());
    std::vector<SliceState> states(slices_.size());
    for (size_t i = 0; i < slices_.size(); ++i) {
        const SliceModel& s = *slices_[i];
        InterFrameContent content;
        content.Init(s.geometry(), type);
        content.byteArrays = options.byteArrays;
        content.refreshPosition = options.refreshPosition;
        content.refreshCount = options.refreshCount;
        content.motion = plans[i].motion;
        // Count 0 writes a frame without coefficients. The 1 serves when nothing is coded;
        // otherwise CodeMacroblocks replaces the whole quantiser header.
        content.quant.entryCount = options.noCoefficients ? 0 : 1;
        content.quant.dcInter = options.dcInter;
        content.quant.dcLuma = options.dcLuma;
        content.quant.dcChroma = options.dcChroma;
        // The prediction depends on the motion and references but not on the quantiser, so it is
        // made once and reused by every retry.
        PictureBuffer prediction;
        if (coded) {
            prediction.Init(s.geometry());
            s.Predict(plans[i].records, prediction);
        }
        InterOptions o = options;
        for (;;) {
            if (coded)
                CodeMacroblocks(int(i), *source, o, plans[i], prediction, content);
            // Restored before each attempt, because WriteInterFrame works directly on the state it
            // is given and the retry must start from the committed one.
            states[i] = s.state;
            const int r = WriteInterFrame(content, states[i], slices[i].frame);
            if (r == kWriterOk)
                break;
            // Coarser quantisers, then coarser DC steps, until the sections fit.
            if (r != kWriterTooLong || !o.fitToFormat)
                return r;
            // The quantiser rises by one per attempt up to 15, so starting at 12 allows three such
            // retries. After that all DC steps double together, for example 8, 16, 32, until one
            // reaches 128. The limit also keeps them in a byte, as 2 * 127 = 254.
            if (o.quantiser < 15) {
                ++o.quantiser;
            } else if (o.dcInter < 128 && o.dcLuma < 128 && o.dcChroma < 128) {
                o.dcInter = uint8_t(2 * o.dcInter);
                o.dcLuma = uint8_t(2 * o.dcLuma);
                o.dcChroma = uint8_t(2 * o.dcChroma);
            } else {
                return r;
            }
        }
    }
    Commit(type, states, slices, out);
    return kWriterOk;
}

// Cuts a window out of a larger picture at an offset in half luma samples. The offsets must not be
// negative, and `big` must extend past the window by the whole-sample offset, plus one sample
// where the offset is odd.
Picture PanPicture(const Picture& big, int x2, int y2, int width, int height)
{
    Picture out(width, height, big.sampling);
    for (int c = 0; c < 3; ++c) {
        const int sx = big.width / big.PlaneWidth(c), sy = big.height / big.PlaneHeight(c);
        // With x2 = 5, luma moves by 2 samples and a half. A chroma plane of half the width gets 5
        // / 2 = 2, exactly one of its samples, so the finer part is dropped there.
        const int px = x2 / sx, py = y2 / sy; // half samples of this plane
        for (int y = 0; y < out.PlaneHeight(c); ++y)
            for (int x = 0; x < out.PlaneWidth(c); ++x) {
                const int x0 = x + px / 2, y0 = y + py / 2, fx = px & 1, fy = py & 1;
                // Without a half offset the same sample is added four times and comes back
                // unchanged: (4a + 2) / 4 = a. With one in x only, 10 and 11 give (42 + 2) / 4 =
                // 11, so halves round up.
                const int sum = big.At(c, x0, y0) + big.At(c, x0 + fx, y0) + big.At(c, x0, y0 + fy) +
                                big.At(c, x0 + fx, y0 + fy);
                out.Row(c, y)[x] = uint8_t((sum + 2) / 4);
            }
    }
    return out;
}

} // namespace zolt3w
