#include "IntraSliceEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "ScaledTransform.h"
#include "ScanOrder.h"

namespace zolt5w {

namespace {

// value / step to the nearest level (halves away from zero) whose dequantised product stays
// within 16 bits; 0 for a step of 0 (the decoder zeroes such a coefficient).
int16_t Quantise(double value, int step)
{
    if (step <= 0)
        return 0;
    const long limit = 32767 / step;
    return int16_t(std::clamp(std::lround(value / step), -limit, limit));
}

bool OptionsValid(const IntraOptions& o)
{
    return o.scale >= 0 && o.scale <= 255 && o.dcParam >= 0 && o.dcParam <= 255 &&
           o.quantIndex >= -1 && o.quantIndex <= 15 && o.scanLength >= 1 &&
           o.scanLength <= kMaxScanLength;
}

// Positions no block uses become 0, those used only with magnitude 1 become 1.
void CompactMap(IntraContent& f)
{
    bool used[kMaxScanLength] = {}, beyondOne[kMaxScanLength] = {};
    for (int c = 0; c < 3; ++c)
        for (size_t b = 0; b < f.blocks[c].size(); b += 64)
            for (int pos = 1; pos < kMaxScanLength; ++pos) {
                const int v = f.blocks[c][b + zolt3w::kInvZigZag[size_t(pos)]];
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
                const ptrdiff_t stride = ptrdiff_t(source.PlaneWidth(c)) * (field ? 2 : 1);
                double coefficients[64];
                ForwardScaled(source.Row(c, top) + 8 * bx, stride, coefficients);
                const int16_t* step =
                    tables.Table(c == 0 ? kSetIntraLuma : kSetIntraChroma, f.MbQuant(c, bx, by));
                int16_t* levels = f.Block(c, bx, by);
                levels[0] = Quantise(coefficients[0], step[0]);
                for (int pos = 1; pos < o.scanLength; ++pos) {
                    const size_t i = zolt3w::kInvZigZag[size_t(pos)];
                    levels[i] = Quantise(coefficients[i], step[i]);
                }
            }
    if (o.compactMap)
        CompactMap(f);
    return kWriterOk;
}

int EncodeIntraFrame(const Picture& source, const IntraOptions& options, EncodedIntraFrame& out)
{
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
        const int r = EncodeIntraFrame(CropRows(source, top, heights[i]), options, out[i]);
        if (r != kWriterOk)
            return r;
        top += heights[i];
    }
    return kWriterOk;
}

} // namespace zolt5w
