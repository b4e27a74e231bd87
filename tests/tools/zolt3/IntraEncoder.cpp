#include "IntraEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CoefficientWriter.h"
#include "FrameWriter.h"
#include "ScanOrder.h"
#include "Transform.h"
#include "WriterResult.h"

namespace zolt3w {

int IntraEncoder::Init(int width, int height, int sampling)
{
    Geometry g{width, height, sampling};
    if (!IsCodableGeometry(g) || ResolutionIndex(uint32_t(width)) < 0 ||
        ResolutionIndex(uint32_t(height)) < 0)
        return kWriterBadDimension;
    blocks_.Init(g);
    tables_ = QuantTables();
    for (PictureBuffer& b : buffers_)
        b.Init(g);
    current_ = 1;
    return kWriterOk;
}

namespace {

bool SameGeometry(const Geometry& a, const Geometry& b)
{
    return a.width == b.width && a.height == b.height && a.sampling == b.sampling;
}

} // namespace

int BuildIFrameContent(const Picture& src, const IFrameOptions& o, const SliceBlocks& blocks,
                       const QuantTables& tables, IFrameContent& f)
{
    const Geometry& g = blocks.geometry;
    if (!SameGeometry(src.geometry(), g) || o.quantiser < 0 || o.quantiser > 15 ||
        o.dcLuma == 0 || o.dcChroma == 0 || o.maxEntries < 1 || o.maxEntries > 64 ||
        (!o.mbQuantisers.empty() && o.mbQuantisers.size() != size_t(g.Macroblocks())))
        return kWriterBadArgument;
    f.Init(g);
    if (!o.mbQuantisers.empty())
        f.mbQuant = o.mbQuantisers;
    else
        std::fill(f.mbQuant.begin(), f.mbQuant.end(), uint8_t(o.quantiser));
    for (uint8_t q : f.mbQuant)
        if (q > 15)
            return kWriterBadArgument;

    uint32_t mix = o.seed * 2654435761u + 12345u;
    for (int my = 0; my < g.MbRows(); ++my)
        for (int mx = 0; mx < g.MbPerRow(); ++mx)
            f.mbScan[size_t(my * g.MbPerRow() + mx)] = ChooseFrameDct(o.dct, src, mx, my, mix);

    // Transform and quantise every block.
    EntryUsage usage;
    for (int c = 0; c < 3; ++c) {
        const int set = c == 0 ? kSetIntraLuma : kSetIntraChroma;
        for (int by = 0; by < g.BlockRows(c); ++by)
            for (int bx = 0; bx < g.BlocksPerRow(c); ++bx) {
                const int mb = g.MbRow(c, by) * g.MbPerRow() + g.MbColumn(c, bx);
                const int q = f.mbQuant[size_t(mb)];
                bool field = false;
                if (c == 0)
                    field = !(f.mbScan[size_t(mb)] & (bx % 2 ? kScanRightFrame : kScanLeftFrame));
                uint8_t samples[64];
                for (int r = 0; r < 8; ++r)
                    std::copy_n(src.Row(c, BlockLine(by, r, field)) + 8 * bx, 8, samples + 8 * r);
                double dct[64];
                ForwardDct(samples, 8, dct);
                int16_t* out = f.Block(c, bx, by);
                // DCs rounded to the nearest step; chroma records add 1024 back (DC offset),
                // luma records do not and code the whole mean.
                out[0] = c == 0 ? QuantiseDc(dct[0], o.dcLuma) : QuantiseDc(dct[0] - 1024, o.dcChroma);
                QuantiseAc(dct, tables.Matrix(set, q), o.maxEntries, 0, out, usage);
            }
    }
    usage.Apply(f.quant, o.entryMap);
    f.quant.dcLuma = o.dcLuma;
    f.quant.dcChroma = o.dcChroma;
    f.quant.dcInter = o.dcInter;

    // Blocks 1-3 of a macroblock may keep the DCs their records hold.
    for (int my = 0; my < g.MbRows(); ++my)
        for (int mx = 0; mx < g.MbPerRow(); ++mx) {
            bool keep = o.dcReuse == kDcAlwaysReuse;
            if (o.dcReuse == kDcReuseWhenEqual) {
                keep = true;
                for (int k = 1; k < 4; ++k) {
                    int bx = 2 * mx + kLumaDcOrder[k][0], by = 2 * my + kLumaDcOrder[k][1];
                    keep = keep && blocks.Record(0, bx, by).dc == f.Block(0, bx, by)[0];
                }
            }
            if (keep)
                f.mbScan[size_t(my * g.MbPerRow() + mx)] |= kScanKeepDc;
        }
    f.byteArrays = o.byteArrays;
    return kWriterOk;
}

bool CoarsenIFrameOptions(IFrameOptions& o)
{
    // Coarser by one index everywhere; once every index is 15, coarser DC steps (the DC stream
    // of a wide slice can outgrow its section alone).
    bool raised = false;
    if (o.mbQuantisers.empty()) {
        raised = o.quantiser < 15;
        o.quantiser += raised;
    } else {
        for (uint8_t& q : o.mbQuantisers)
            if (q < 15) {
                ++q;
                raised = true;
            }
    }
    if (!raised && o.dcLuma < 128 && o.dcChroma < 128) {
        o.dcLuma = uint8_t(2 * o.dcLuma);
        o.dcChroma = uint8_t(2 * o.dcChroma);
        raised = true;
    }
    return raised;
}

int IntraEncoder::Encode(const Picture& source, const IFrameOptions& options, EncodedIFrame& out)
{
    IFrameOptions o = options;
    for (;;) {
        IFrameContent content;
        int r = BuildIFrameContent(source, o, blocks_, tables_, content);
        if (r != kWriterOk)
            return r;
        r = EncodeContent(content, out);
        if (r != kWriterTooLong || !o.fitToFormat || !CoarsenIFrameOptions(o))
            return r;
    }
}

int IntraEncoder::EncodeContent(const IFrameContent& content, EncodedIFrame& out)
{
    if (!SameGeometry(content.geometry, geometry()))
        return kWriterBadArgument;
    SliceBlocks next = blocks_;
    int r = WriteIFrame(content, next, out.frame);
    if (r != kWriterOk)
        return r;
    blocks_ = std::move(next);
    if (content.quant.entryCount != 0)
        tables_.SetDcSteps(content.quant.dcLuma, content.quant.dcChroma, content.quant.dcInter);
    out.content = content;
    PictureBuffer& buf = buffers_[current_];
    PictureBuffer plain = buf;
    ReconstructIFrame(blocks_, tables_, false, plain);
    out.unfiltered = plain.ToPicture();
    ReconstructIFrame(blocks_, tables_, true, buf);
    out.decoded = buf.ToPicture();
    // The decoder's rotation: the spare buffer (the picture before the previous) comes next.
    current_ = (current_ + 1) % 3;
    return kWriterOk;
}

int IntraEncoder::EncodeFlat(uint8_t y, uint8_t cb, uint8_t cr, int quantiser, EncodedIFrame& out)
{
    if (quantiser < 0 || quantiser > 15)
        return kWriterBadArgument;
    const Geometry& g = geometry();
    IFrameContent f;
    f.Init(g);
    std::fill(f.mbQuant.begin(), f.mbQuant.end(), uint8_t(quantiser));
    const int dc[3] = {8 * y, 8 * cb - 1024, 8 * cr - 1024};
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < f.blocks[c].size(); i += 64)
            f.blocks[c][i] = int16_t(dc[c]);
    return EncodeContent(f, out);
}

int IntraEncoder::EncodeNoCoefficients(EncodedIFrame& out)
{
    IFrameContent f;
    f.Init(geometry());
    f.quant.entryCount = 0;
    return EncodeContent(f, out);
}

int MakeIFrame(const Picture& source, const IFrameOptions& options, EncodedIFrame& out)
{
    IntraEncoder e;
    int r = e.Init(source.width, source.height, source.sampling);
    return r != kWriterOk ? r : e.Encode(source, options, out);
}

int MakeIFrame(const uint8_t* const planes[3], const int strides[3], int width, int height,
               int sampling, int quantiser, EncodedIFrame& out)
{
    IFrameOptions o;
    o.quantiser = quantiser;
    IntraEncoder e;
    int r = e.Init(width, height, sampling);
    if (r != kWriterOk)
        return r;
    return e.Encode(Picture::FromPlanes(planes, strides, width, height, sampling), o, out);
}

int MakeFlatIFrame(int width, int height, int sampling, uint8_t y, uint8_t cb, uint8_t cr,
                   EncodedIFrame& out)
{
    IntraEncoder e;
    int r = e.Init(width, height, sampling);
    return r != kWriterOk ? r : e.EncodeFlat(y, cb, cr, 0, out);
}

} // namespace zolt3w
