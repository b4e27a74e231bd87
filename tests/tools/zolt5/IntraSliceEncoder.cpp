/*
 * Turns a picture into intra levels block by block, then into a frame and the picture a decoder
 * makes of it. BuildIntraContent picks the per-macroblock settings, gathers each block's 8 lines,
 * transforms and quantises them, and lets Refine correct the levels against the decoder model.
 * CompactMap can run only after that, since it depends on the final levels of every block.
 * EncodeIntraFrame chains content, writer and model, and EncodeIntraSlices repeats it for each
 * horizontal band.
 */
#include "IntraSliceEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "ScaledTransform.h"

namespace zolt5w {

// The clamp keeps level x step within 32767. With step 4000 the limit is 8, so a value of 40000
// rounds to 10 but is stored as 8, which dequantises to 32000. The range is symmetric, so -32768
// is not produced.
int16_t Quantise(double value, int step)
{
    if (step <= 0)
        return 0;
    const long limit = 32767 / step;
    return int16_t(std::clamp(std::lround(value / step), -limit, limit));
}

namespace {

// Leaves a - b in diff for the next forward transform. With 12-bit samples the sum is at most 64 x
// 4095 x 4095 = 1073217600, which fits even a 32-bit long.
long SquaredError(const uint16_t* a, const uint16_t* b, double* diff)
{
    long sum = 0;
    for (int i = 0; i < 64; ++i) {
        const int d = int(a[i]) - int(b[i]);
        diff[i] = d;
        sum += long(d) * d;
    }
    return sum;
}

// Closes the loop through the decoder's integer transform: the error its reconstruction leaves is
// transformed and quantised back into the levels while that lowers the squared error.
void Refine(const uint16_t source[64], const int16_t* step, int n, int16_t* levels)
{
    uint16_t decoded[64];
    double diff[64], delta[64];
    ReconstructBlock(levels, step, n, decoded);
    long error = SquaredError(source, decoded, diff);
    for (int round = 0; round < 4 && error > 0; ++round) {
        ForwardScaled(diff, delta);
        int16_t next[64];
        // The trial works on a copy, so levels stays at the best result so far if the round is
        // rejected.
        std::copy(levels, levels + 64, next);
        bool changed = false;
        for (int pos = 0; pos < n; ++pos) {
            const size_t i = kInvZigZag[size_t(pos)];
            const int16_t add = Quantise(delta[i], step[i]);
            if (add != 0) {
                // Passing the sum through Quantise again applies the clamp to the new level. With
                // step 4000, level 8 plus 1 comes back as 8 and does not count as a change.
                next[i] = Quantise(double(levels[i] + add) * step[i], step[i]);
                changed |= next[i] != levels[i];
            }
        }
        if (!changed)
            break;
        ReconstructBlock(next, step, n, decoded);
        double nextDiff[64];
        const long nextError = SquaredError(source, decoded, nextDiff);
        // Only a strict improvement is kept, so refinement cannot make a block worse than plain
        // quantisation.
        if (nextError >= error)
            break;
        error = nextError;
        std::copy(next, next + 64, levels);
        // diff must describe the levels just accepted, because the next round transforms it.
        std::copy(nextDiff, nextDiff + 64, diff);
    }
}

// Must pass before the options are narrowed to uint8_t: a scale of 256 would otherwise become 0,
// which means every AC step is 1.
bool OptionsValid(const IntraOptions& o)
{
    return o.scale >= 0 && o.scale <= 255 && o.dcParam >= 0 && o.dcParam <= 255 &&
           o.quantIndex >= -1 && o.quantIndex <= 15 && o.scanLength >= 1 &&
           o.scanLength <= kMaxScanLength;
}

// Positions no block uses become 0, those used only with magnitude 1 become 1.
void CompactMap(IntraContent& f)
{
    // One map serves the whole frame, so usage is gathered over all three components. Position 0
    // is the DC and is left out.
    bool used[kMaxScanLength] = {}, beyondOne[kMaxScanLength] = {};
    for (int c = 0; c < 3; ++c)
        for (size_t b = 0; b < f.blocks[c].size(); b += 64)
            for (int pos = 1; pos < kMaxScanLength; ++pos) {
                const int v = f.blocks[c][b + kInvZigZag[size_t(pos)]];
                used[pos] |= v != 0;
                beyondOne[pos] |= std::abs(v) > 1;
            }
    for (int pos = 1; pos < f.quant.scanLength; ++pos)
        f.quant.map[pos] = !used[pos] ? 0 : beyondOne[pos] ? kMapAny : 1;
}

} // namespace

int BuildIntraContent(const Picture& source, const IntraOptions& o, IntraContent& f)
{
    const Geometry g = source.geometry();
    if (!IsSliceGeometry(g))
        return kWriterBadDimension;
    if (!OptionsValid(o))
        return kWriterBadArgument;
    f.Init(g);
    f.quant.scanLength = o.scanLength;
    f.quant.scale = uint8_t(o.scale);
    f.quant.dcParam = uint8_t(o.dcParam);
    f.byteArrays = o.byteArrays;
    f.longHeader = o.longHeader;
    // Random values are drawn only for settings that ask for them, quant index before scan bits in
    // each macroblock. With the same seed, switching quantIndex to -1 therefore also changes the
    // mixed scan pattern.
    std::mt19937 rng(o.seed);
    for (size_t m = 0; m < f.mbQuant.size(); ++m) {
        f.mbQuant[m] = uint8_t(o.quantIndex >= 0 ? o.quantIndex : int(rng() % 16));
        f.mbScan[m] = o.scan == kScanAllProgressive ? kScanProgressive
                      : o.scan == kScanAllField     ? 0
                                                    : uint8_t(rng() % 4);
    }
    QuantTables tables;
    BuildQuantTables(o.scale, o.dcParam, kFrameI, tables);
    for (int c = 0; c < 3; ++c)
        for (int by = 0; by < g.BlockRows(c); ++by)
            for (int bx = 0; bx < g.BlocksPerRow(c); ++bx) {
                // The block's 8 lines: consecutive, or every other line of its macroblock column.
                const bool field = !f.Progressive(c, bx, by);
                const int top = c == 0 ? BlockLine(by, 0, field) : 8 * by;
                uint16_t samples[64];
                for (int r = 0; r < 8; ++r)
                    std::copy_n(source.Row(c, top + (field ? 2 : 1) * r) + 8 * bx, 8, samples + 8 * r);
                double coefficients[64];
                ForwardScaled(samples, 8, coefficients);
                const int16_t* step =
                    tables.Table(c == 0 ? kSetIntraLuma : kSetIntraChroma, f.MbQuant(c, bx, by));
                int16_t* levels = f.Block(c, bx, by);
                // Levels past the scan length keep the 0 that Init gave them, as the writer
                // requires.
                for (int pos = 0; pos < o.scanLength; ++pos) {
                    const size_t i = kInvZigZag[size_t(pos)];
                    levels[i] = Quantise(coefficients[i], step[i]);
                }
                if (o.refine)
                    Refine(samples, step, o.scanLength, levels);
            }
    if (o.compactMap)
        CompactMap(f);
    return kWriterOk;
}

int EncodeIntraFrame(const Picture& source, const IntraOptions& options, EncodedIntraFrame& out)
{
    // Each stage needs the one before it, so the first failure skips the rest and is returned; out
    // may then be partly filled.
    int r = BuildIntraContent(source, options, out.content);
    if (r == kWriterOk)
        r = WriteIntraFrame(out.content, out.frame);
    if (r == kWriterOk)
        r = ReconstructIntra(out.content, out.model);
    return r;
}

int EncodeIntraSlices(const Picture& source, const std::vector<int>& heights,
                      const IntraOptions& options, std::vector<EncodedIntraFrame>& out)
{
    // The heights are checked in full before out is touched, so a bad list leaves the caller's
    // slices as they were.
    int total = 0;
    for (int h : heights) {
        if (h <= 0 || h % 16 != 0)
            return kWriterBadDimension;
        total += h;
    }
    if (total != source.height)
        return kWriterBadDimension;
    out.assign(heights.size(), EncodedIntraFrame());
    int top = 0;
    for (size_t i = 0; i < heights.size(); ++i) {
        // The slices share the same options, seed included. A failure returns at once, with the
        // earlier slices already filled in.
        const int r = EncodeIntraFrame(CropRows(source, top, heights[i]), options, out[i]);
        if (r != kWriterOk)
            return r;
        top += heights[i];
    }
    return kWriterOk;
}

} // namespace zolt5w
