/*
 * Encodes pictures slice by slice and keeps, for each slice, the two pictures that later frames
 * predict from. Init lays out the slices, and EncodeI must succeed before EncodeP is accepted. For
 * each slice EncodeP takes a motion plan, turns it into records, predicts the picture, fills in
 * blocks through SliceContent, writes the frame and reconstructs what it shows. The new frame
 * grows in a local object, and the stored pictures and recycle maps are replaced only after the
 * last slice has succeeded, so a failed call leaves both the encoder and the caller's output as
 * they were.
 */
#include "InterEncoder.h"

#include <algorithm>
#include <random>

#include "ScaledTransform.h"

namespace zolt5w {

namespace {

// Vectors are stored as offsets from kMvBias. Values past either end stop at 0 or kMvMax instead
// of wrapping in the 16-bit cast.
uint16_t Biased(int v)
{
    return uint16_t(std::clamp(kMvBias + v, 0, kMvMax));
}

// A spread of 3 gives rng() % 7 - 3, which is -3..3. A spread of 0 does not advance the generator.
int Draw(std::mt19937& rng, int spread)
{
    return spread > 0 ? int(rng() % uint32_t(2 * spread + 1)) - spread : 0;
}

// SliceContent narrows several of these values to uint8_t and relies on the ranges here: a scale
// of 256 would turn into 0.
bool OptionsValid(const InterOptions& o)
{
    return (o.type == kFrameP || o.type == kFrameR) && o.scale >= 0 && o.scale <= 255 && o.dcParam >= 0 &&
           o.dcParam <= 255 && o.quantIndex >= -1 && o.quantIndex <= 15 && o.maxLevel >= 0 &&
           o.scanLength >= 1 && o.scanLength <= kMaxScanLength && o.intraPercent >= 0 &&
           o.intraPercent <= 100 && o.jitter >= 0 && (o.regionSize == kRegionsMixed ||
           (o.regionSize >= kRegion8 && o.regionSize <= kRegion64));
}

// The 8 lines of block (bx, by) of component c: consecutive, or every other line of its
// macroblock column (field luma).
void BlockSamples(const Picture& p, int c, int bx, int by, bool field, double out[64])
{
    for (int r = 0; r < 8; ++r) {
        const uint16_t* line = p.Row(c, c == 0 ? BlockLine(by, r, field) : 8 * by + r) + 8 * bx;
        for (int k = 0; k < 8; ++k)
            out[8 * r + k] = line[k];
    }
}

} // namespace

MotionPlan GlobalMotionPlan(const Geometry& g, const InterOptions& o, uint32_t seed)
{
    std::mt19937 rng(seed);
    MotionPlan plan;
    plan.Init(g);
    plan.empty = o.emptyMotion;
    plan.base = o.vectorBase;
    // The regions draw in turn from one generator, so an added or removed draw changes the later
    // regions for the same seed.
    for (RegionChoice& c : plan.regions) {
        c.size = uint8_t(o.regionSize == kRegionsMixed ? int(rng() % 4) : o.regionSize);
        // The modulo relies on the four plain kinds being enumerators 0-3, with kPredictMixed
        // after them.
        const int kind = o.prediction == kPredictMixed ? int(rng() % 4) : o.prediction;
        // The two flags together spell the kind: neither is B, ref alone is R, two alone is field,
        // and both are the average of B and R.
        c.two = kind == kPredictField || kind == kPredictBi;
        c.ref = kind == kPredictReference || kind == kPredictBi;
        const int vx = o.vectorX + Draw(rng, o.jitter), vy = o.vectorY + Draw(rng, o.jitter);
        c.x1 = Biased(vx);
        c.y1 = Biased(vy);
        // Drawn even when the second vector copies the first, so that choice does not shift the
        // draws of later regions.
        const int dx = Draw(rng, o.jitter), dy = Draw(rng, o.jitter);
        c.x2 = Biased(o.vector2X == kSameVector ? vx : o.vector2X + dx);
        c.y2 = Biased(o.vector2Y == kSameVector ? vy + (kind == kPredictField ? 2 : 0) : o.vector2Y + dy);
    }
    return plan;
}

Picture PanPicture(const Picture& big, int x2, int y2, int width, int height)
{
    Picture out(width, height, big.sampling, 0);
    for (int c = 0; c < 3; ++c) {
        const int sx = big.width / big.PlaneWidth(c), sy = big.height / big.PlaneHeight(c);
        // The division drops fractions toward zero: on a halved plane a vector of 3 becomes 1 and
        // -3 becomes -1.
        const int hx = x2 / sx, hy = y2 / sy; // half samples of this plane
        auto at = [&](int x, int y) {
            return int(big.At(c, std::clamp(x, 0, big.PlaneWidth(c) - 1), std::clamp(y, 0, big.PlaneHeight(c) - 1)));
        };
        for (int y = 0; y < out.PlaneHeight(c); ++y)
            for (int x = 0; x < out.PlaneWidth(c); ++x) {
                // The shift rounds down and the mask keeps the half: hx = -3 gives x - 2 and x -
                // 1, whose average lies 1.5 to the left.
                const int x0 = x + (hx >> 1), y0 = y + (hy >> 1);
                const int x1 = x0 + (hx & 1), y1 = y0 + (hy & 1);
                // Without a half step the four reads coincide and (4a + 2) / 4 returns a; with
                // one, the result is (a + b + 1) / 2.
                out.Row(c, y)[x] = uint16_t((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
            }
    }
    return out;
}

int InterEncoder::Init(int width, const std::vector<int>& heights, int sampling, const PredictionChoices& choices)
{
    // The old state goes before the heights are checked, so a refused Init also ends the earlier
    // sequence and EncodeP then returns kWriterBadOrder.
    slices_.clear();
    started_ = false;
    choices_ = choices;
    int top = 0;
    for (int h : heights) {
        Slice s;
        s.g = Geometry{width, h, sampling};
        if (!IsInterGeometry(s.g))
            return kWriterBadDimension;
        s.top = top;
        s.recycle.Init(s.g);
        slices_.push_back(std::move(s));
        top += h;
    }
    if (slices_.empty())
        return kWriterBadDimension;
    frame_ = Geometry{width, top, sampling};
    return kWriterOk;
}

int InterEncoder::EncodeI(const Picture& source, const IntraOptions& options, EncodedFrame& out)
{
    const Geometry g = source.geometry();
    if (g.width != frame_.width || g.height != frame_.height || g.sampling != frame_.sampling)
        return kWriterBadDimension;
    EncodedFrame next;
    next.type = kFrameI;
    std::vector<const Picture*> models;
    for (const Slice& s : slices_) {
        EncodedIntraFrame f;
        const int r = EncodeIntraFrame(CropRows(source, s.top, s.g.height), options, f);
        if (r != kWriterOk)
            return r;
        EncodedSlice e;
        e.frame = std::move(f.frame);
        e.model = std::move(f.model);
        e.dirty = kClean;
        next.slices.push_back(std::move(e));
    }
    for (size_t i = 0; i < slices_.size(); ++i) {
        slices_[i].last = slices_[i].reference = next.slices[i].model;
        slices_[i].recycle.ApplyI();
        // The pointers are taken after the last push_back; taken in the loop above, they could
        // dangle when the vector grows.
        models.push_back(&next.slices[i].model);
    }
    next.model = StackRows(models);
    out = std::move(next);
    started_ = true;
    return kWriterOk;
}

int InterEncoder::SliceContent(size_t i, const Picture* source, const InterOptions& o, const Picture& prediction,
                               const RecycleState& after, InterContent& f) const
{
    const Slice& s = slices_[i];
    const Geometry& g = s.g;
    // The slice index enters the seed so that slices of one frame do not repeat each other's
    // choices.
    std::mt19937 rng(o.seed * 7919u + uint32_t(i));
    const bool coded = o.residual || o.intraPercent > 0 || (o.type == kFrameR && o.intraRefresh);
    if (coded && !source)
        return kWriterBadArgument;
    f.quant = QuantParams::AllStepsOne(o.scanLength);
    f.quant.scale = uint8_t(o.scale);
    f.quant.dcParam = uint8_t(o.dcParam);
    if (!coded) {
        if (o.noCoefficients)
            f.quant.scanLength = 0;
        return kWriterOk;
    }
    const Picture src = CropRows(*source, s.top, g.height);
    // Set ahead of the block loops because the luma and chroma blocks of a macroblock share these
    // values but are visited in separate passes.
    for (InterMacroblock& mb : f.mbs) {
        mb.quant = uint8_t(o.quantIndex >= 0 ? o.quantIndex : int(rng() % 16));
        mb.scan = o.scan == kScanAllProgressive ? kScanProgressive : o.scan == kScanAllField ? 0 : uint8_t(rng() % 4);
    }
    QuantTables tables;
    BuildQuantTables(o.scale, o.dcParam, o.type, tables);
    for (int c = 0; c < 3; ++c)
        for (int by = 0; by < g.BlockRows(c); ++by)
            for (int bx = 0; bx < g.BlocksPerRow(c); ++bx) {
                const int mx = g.MbColumn(c, bx), my = g.MbRow(c, by);
                InterMacroblock& mb = f.mbs[size_t(my * g.MbPerRow() + mx)];
                const bool refresh = o.type == kFrameR && o.intraRefresh && after.Mode(mx, my) == 3;
                // rng() % 100 is 0..99, so 0 percent picks no block and 100 picks each one. A
                // refreshed block skips the draw.
                const bool intra = refresh || int(rng() % 100) < o.intraPercent;
                if (!intra && !o.residual)
                    continue;
                // A macroblock is two luma blocks wide, and each half has its own scan flag: odd
                // bx is the right half.
                const bool field = c == 0 && !(mb.scan & (bx % 2 ? kScanRightProgressive : kScanLeftProgressive));
                double samples[64], coefficients[64];
                BlockSamples(src, c, bx, by, field, samples);
                if (!intra) {
                    double predicted[64];
                    // Uses the same field flag as the source, or the difference would pair
                    // unrelated lines.
                    BlockSamples(prediction, c, bx, by, field, predicted);
                    for (int k = 0; k < 64; ++k)
                        samples[k] -= predicted[k];
                }
                ForwardScaled(samples, coefficients);
                const int set = !intra ? kSetInter : c == 0 ? kSetIntraLuma : kSetIntraChroma;
                const int16_t* step = tables.Table(set, mb.quant);
                int16_t* levels = f.Block(c, bx, by);
                bool any = false;
                for (int pos = 0; pos < o.scanLength; ++pos) {
                    const size_t k = kInvZigZag[size_t(pos)];
                    int v = Quantise(coefficients[k], step[k]);
                    // Intra levels stay unlimited, as an intra block has no prediction to carry
                    // what a limit would cut off.
                    if (!intra && o.maxLevel > 0)
                        v = std::clamp(v, -o.maxLevel, o.maxLevel);
                    levels[k] = int16_t(v);
                    any |= v != 0;
                }
                // An inter block with no levels left adds nothing to the prediction and stays
                // unmarked. An intra block replaces the prediction, so it is marked even when its
                // levels are zero.
                if (!intra && !any)
                    continue;
                const uint16_t bit = f.PresentBit(c, bx, by);
                mb.present = uint16_t(mb.present | bit);
                if (intra)
                    mb.intra = uint16_t(mb.intra | bit);
            }
    return kWriterOk;
}

int InterEncoder::EncodeP(const Picture* source, const InterOptions& o, EncodedFrame& out)
{
    if (!started_)
        return kWriterBadOrder;
    if (!OptionsValid(o) || (o.plans && o.plans->size() != slices_.size()))
        return kWriterBadArgument;
    if (source) {
        const Geometry g = source->geometry();
        if (g.width != frame_.width || g.height != frame_.height || g.sampling != frame_.sampling)
            return kWriterBadDimension;
    }
    EncodedFrame next;
    next.type = o.type;
    std::vector<RecycleState> recycles;
    const size_t count = slices_.size();
    for (size_t i = 0; i < count; ++i) {
        const Slice& s = slices_[i];
        // Spare lines from the neighbours' pictures of the same time.
        SparePicture B(s.last), R(s.reference);
        // The neighbours still hold the previous frame's pictures here, because last and reference
        // are replaced only in the second loop.
        PrepareSpareLines(B, i > 0 ? &slices_[i - 1].last : nullptr, i + 1 < count ? &slices_[i + 1].last : nullptr);
        PrepareSpareLines(R, i > 0 ? &slices_[i - 1].reference : nullptr,
                          i + 1 < count ? &slices_[i + 1].reference : nullptr);
        EncodedSlice e;
        InterContent& f = e.content;
        f.Init(s.g, o.type);
        f.recycleEnd = o.recycleEnd;
        f.recycleCount = o.recycleCount;
        f.recycleThirdWord = o.recycleThirdWord;
        f.byteArrays = o.byteArrays;
        f.longHeader = o.longHeader;
        f.motion = o.plans ? (*o.plans)[i] : GlobalMotionPlan(s.g, o, o.seed + uint32_t(i));
        // Two copies are needed: MotionRecords and SliceContent want the map as this frame leaves
        // it, while WriteInterFrame is given the map from before the frame. The copy given to the
        // writer becomes the slice's next state.
        RecycleState recycle = s.recycle;
        RecycleState planned = recycle; // the map the motion records take their modes from
        if (o.type == kFrameP)
            planned.ApplyP();
        else if (!planned.ApplyR(o.recycleEnd, o.recycleCount))
            return kWriterBadArgument;
        std::vector<MvRecord> records;
        Picture prediction;
        // Each step uses the result of the one before, and the first failure skips the rest and is
        // returned before anything is stored.
        int r = MotionRecords(f.motion, s.g, planned, records);
        if (r == kWriterOk)
            r = PredictSlice(records, B, R, prediction, choices_);
        if (r == kWriterOk)
            r = SliceContent(i, source, o, prediction, planned, f);
        if (r == kWriterOk)
            r = WriteInterFrame(f, recycle, records, e.frame);
        if (r == kWriterOk)
            r = ReconstructInter(f, prediction, e.model);
        if (r != kWriterOk)
            return r;
        e.dirty = recycle.dirty;
        recycles.push_back(std::move(recycle));
        next.slices.push_back(std::move(e));
    }
    std::vector<const Picture*> models;
    for (size_t i = 0; i < count; ++i) {
        Slice& s = slices_[i];
        // The old last picture has to move to reference before it is overwritten, or both views
        // would hold the new picture.
        s.reference = std::move(s.last);
        s.last = next.slices[i].model;
        s.recycle = std::move(recycles[i]);
        models.push_back(&next.slices[i].model);
    }
    next.model = StackRows(models);
    out = std::move(next);
    return kWriterOk;
}

} // namespace zolt5w
