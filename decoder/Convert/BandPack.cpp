/*
 * Writes one horizontal band of a picture into its place in an output frame, so a frame can be
 * filled band by band. The band is offered to the preview, blended with any overlay and placed. It
 * then goes to a planar copy, to the Dolby tunnel, or to a row writer made of an optional matrix
 * converter and the packing's line writer. The first band adds the black rows above the picture
 * and the last band those below. Scratch and black lines belong to the thread, so bands packed on
 * different threads do not share them.
 */
#include "Convert/BandPack.h"

#include <algorithm>
#include <vector>

#include "Common/ColorMath.h"
#include "Common/LogLimiter.h"
#include "Convert/AlphaBlend.h"
#include "Convert/BandDolby.h"
#include "Convert/BandGeometry.h"
#include "Convert/ColorConvert.h"
#include "Convert/ConvertHooks.h"
#include "Convert/FrameConvert.h"
#include "Convert/Packers.h"
#include "Convert/ScaleRough.h"

namespace {
constexpr const char* kTag = "OUTC";

// Scratch lines of one thread, grown to the widest line it has served (no allocation per frame).
struct BandScratch {
    // Stored as words; for an 8-bit converter the same storage holds bytes.
    std::vector<uint16_t> line[3];
    std::vector<uint16_t> black[2];  // luma-or-RGB, chroma
    uint16_t* Line(int i, int samples)
    {
        // Only grows, so a pointer handed out for the same line stays good until a wider request
        // comes.
        if (line[i].size() < size_t(samples))
            line[i].resize(size_t(samples));
        return line[i].data();
    }
};
thread_local BandScratch tScratch;

// Black of the band's component range, a sample per pixel in the band's sample size.
const void* BlackLine(int which, const VideoFrame& band, int samples)
{
    ColorComponentRange r;
    if (which == 0)
        r.SetYRGB(band.bits, band.range, 0, false);
    else
        r.SetCbCr(band.bits, band.range, 0, false);
    const int value = which == 0 ? r.low : (r.low + r.high) / 2;
    // One buffer per kind, so luma and chroma black can be in use together. Asking again for the
    // same kind and width refills it in place and gives the same pointer, which the RGB case in
    // WriteRows relies on.
    std::vector<uint16_t>& line = tScratch.black[which];
    if (line.size() < size_t(samples))
        line.resize(size_t(samples));
    if (band.IsWide())
        gConvert.setWords(line.data(), value, samples);
    else
        gConvert.setBytes(reinterpret_cast<uint8_t*>(line.data()), value, samples);
    return line.data();
}

// Three source lines for one output row.
struct RowLines {
    const void* p[3];
};

// The line writer of one band: an optional matrix converter into scratch lines, then the packing's
// writer (three-plane or two-plane).
struct RowWriter {
    VideoPacked* out;
    // A usable writer has exactly one of trio and semi set, and Write tests trio first.
    PackLineFunc trio = nullptr;
    PackSemiFunc semi = nullptr;
    ColorCnvFunc cnv = nullptr;
    // The coefficients for cnv: either a block built for it or the matrix itself. Not owned, so it
    // must live as long as the writer is used.
    const void* block = nullptr;
    int scratchBits = 8;

    bool Valid() const { return trio || semi; }

    void Write(int row, int column, const RowLines& in, int count) const
    {
        if (count <= 0)
            return;
        const void* src[3] = {in.p[0], in.p[1], in.p[2]};
        if (cnv) {
            // Room in 16-bit words plus 16 spare: 1920 pixels take 1920 / 2 + 16 = 976 words when
            // the converter writes bytes, and 1920 + 16 = 1936 when it writes words.
            const int samples = count * (scratchBits > 8 ? 2 : 1) / 2 + 16;
            void* s[3] = {tScratch.Line(0, samples), tScratch.Line(1, samples), tScratch.Line(2, samples)};
            cnv(src[0], src[1], src[2], count, s[0], s[1], s[2], block);
            src[0] = s[0], src[1] = s[1], src[2] = s[2];
        }
        if (trio) {
            int reached = 0;
            const int offset = column ? VideoPackPixlOffset(out->pack, column, true, &reached) : 0;
            trio(out->lineY(row) + offset, src[0], src[1], src[2], count);
        } else {
            const int bytes = VideoPackBitwide(out->pack) > 8 ? 2 : 1;
            // Chroma pairs are interleaved in one plane: with halved columns, column 100 belongs
            // to pair 50 and so to sample 100; at 4:4:4 it is pair 100, sample 200.
            const int chroma = out->sampling == SAMPLING_444 ? 2 * column : column;
            semi(out->lineY(row) + column * bytes, out->lineU(row) + chroma * bytes, src[0], src[1], src[2], count);
        }
    }
};

// The first column at or after `column` where a writer can start a new group.
int GroupStart(const VideoPacked& out, int column)
{
    // With halved chroma columns a group is two pixels wide, so column 101 moves on to 102.
    if (VideoPackIsBiplan(out.pack))
        return out.sampling == SAMPLING_444 ? column : (column + 1) & ~1;
    int reached = column;
    VideoPackPixlOffset(out.pack, column, true, &reached);
    return reached;
}

void WriteRows(const RowWriter& w, const VideoPacked& out, const VideoFrame& band, const BandPlace& place,
               bool firstBand, bool lastBand)
{
    const int outWidth = out.width;
    const int chromaIndex = band.encoding == ENCODING_YCC ? 1 : 0;
    // Black is made in the band's format because it goes through the same converter and packer as
    // the picture.
    const RowLines black{{BlackLine(0, band, outWidth), BlackLine(chromaIndex, band, outWidth),
                          BlackLine(chromaIndex, band, outWidth)}};
    if (firstBand)
        for (int r = 0; r < place.top; ++r)
            w.Write(r, 0, black, outWidth);
    const int sb = band.SampleBytes();
    const bool halfRows = band.sampling == SAMPLING_420, halfCols = band.sampling != SAMPLING_444;
    const int rest = GroupStart(out, place.cols);
    for (int i = 0; i < place.rows; ++i) {
        const int y = place.cropRow + i;
        const int cy = halfRows ? y >> 1 : y;  // a 4:2:0 chroma line serves two rows
        const size_t cx = size_t(halfCols ? place.cropCol / 2 : place.cropCol) * size_t(sb);
        const RowLines src{{band.Y + size_t(y) * size_t(band.pitch) + size_t(place.cropCol) * size_t(sb),
                            band.U + size_t(cy) * size_t(band.pitchC) + cx,
                            band.V + size_t(cy) * size_t(band.pitchC) + cx}};
        const int row = place.firstRow + i;
        w.Write(row, 0, src, place.cols);
        if (rest < outWidth)  // a narrower picture: the rest of the row black
            w.Write(row, rest, black, outWidth - rest);
    }
    if (lastBand)
        for (int r = out.height - place.bottom; r < out.height; ++r)
            w.Write(r, 0, black, outWidth);
}

// Black into output rows [first, end) of a planar output from column on, in every plane.
void BlankPlanar(VideoPacked& out, int first, int end, int column)
{
    if (column >= out.width || first >= end || (out.bits != 8 && out.bits != 12 && out.bits != 16))
        return;
    const int black = VideoBlackLevel(out.bits, out.range);
    const int chroma = out.encoding == ENCODING_YCC ? VideoChromaZero(out.bits) : black;
    const bool halfRows = out.sampling == SAMPLING_420, halfCols = out.sampling != SAMPLING_444;
    // Rounded up, so a chroma sample shared with the picture's last column keeps its colour:
    // blanking a halved plane from column 101 of 1920 clears chroma samples 51 to 959.
    const int cc = halfCols ? (column + 1) / 2 : column, cw = halfCols ? (out.width + 1) / 2 : out.width;
    auto set = [&](uint8_t* line, int value, int from, int to) {
        if (out.IsWide())
            gConvert.setWords(reinterpret_cast<uint16_t*>(line) + from, value, to - from);
        else
            gConvert.setBytes(line + from, value, to - from);
    };
    for (int row = first; row < end; ++row) {
        set(out.lineY(row), black, column, out.width);
        // For 4:2:0 the chroma line is filled with the even row of each pair and not again with
        // the odd one.
        if (halfRows && row % 2)
            continue;
        set(out.lineU(row), chroma, cc, cw);
        set(out.lineV(row), chroma, cc, cw);
    }
}

// Planar output: the band's lines copied (or converted, or rescaled) into the output's rows; what
// the picture does not cover is black, never stale.
void FillPlanar(VideoPacked& out, const VideoFrame& band, const BandPlace& place, VideoDim origin, int parentHeight,
                bool firstBand, bool lastBand)
{
    // This path does not use the placement: the picture keeps its own line numbers, so black
    // starts at the band's width and at the parent's height.
    if (out.encoding != band.encoding) {
        // top left, uncropped: the rest of the band's rows and the rows below the picture are black
        const int rows = SliceConvertEncoding(band, VideoDim{0, origin.height}, out);
        BlankPlanar(out, origin.height, origin.height + rows, band.width);
        if (lastBand)
            BlankPlanar(out, parentHeight, out.height, 0);
        return;
    }
    if (out.sampling != band.sampling) {
        // the whole picture resized to the output; each band the output lines made from its own lines
        ScaleFrameRoughBand(band, out, origin.height, parentHeight);
        return;
    }
    if (firstBand)
        BlankPlanar(out, 0, place.top, 0);
    if (lastBand)
        BlankPlanar(out, out.height - place.bottom, out.height, 0);
    // The strip to the right of a narrower picture; when the picture fills the row this returns at
    // once.
    BlankPlanar(out, place.firstRow, place.firstRow + place.rows, place.cols);
    const bool wideIn = band.IsWide();
    // count is in samples. The output depth picks the case and the band's sample size the routine;
    // 12-bit output takes wide samples as they are, so only byte bands are widened for it.
    auto copy = [&](uint8_t* dst, const uint8_t* src, int count) {
        switch (out.bits) {
        case 8:
            wideIn ? gConvert.cnvWideW_8(dst, reinterpret_cast<const uint16_t*>(src), count)
                   : void(gConvert.cpyBytesUC(dst, src, count));
            return;
        case 12:
            wideIn ? void(gConvert.cpyWordsUC(reinterpret_cast<uint16_t*>(dst), reinterpret_cast<const uint16_t*>(src),
                                              count))
                   : gConvert.cnvWide8_W(reinterpret_cast<uint16_t*>(dst), src, count);
            return;
        case 16:
            wideIn ? gConvert.cnvWideW_16(reinterpret_cast<uint16_t*>(dst), reinterpret_cast<const uint16_t*>(src),
                                          count)
                   : gConvert.cnvWide8_16(reinterpret_cast<uint16_t*>(dst), src, count);
            return;
        default:
            return;
        }
    };
    // Checked ahead of the loops, so the default case above is not reached from them.
    if (out.bits != 8 && out.bits != 12 && out.bits != 16) {
        LOG_ONCE(5, kTag, "No planar copy into %i-bit frames", out.bits);
        return;
    }
    const int sb = band.SampleBytes();
    for (int i = 0; i < place.rows; ++i)
        copy(out.lineY(place.firstRow + i), band.Y + size_t(place.cropRow + i) * size_t(band.pitch) +
                                                size_t(place.cropCol) * size_t(sb),
             place.cols);
    const bool halfRows = band.sampling == SAMPLING_420, halfCols = band.sampling != SAMPLING_444;
    const int chromaRows = halfRows ? place.rows / 2 : place.rows;
    // Rounded up so an odd width keeps its last chroma sample: 101 columns take 51.
    const int chromaCols = halfCols ? (place.cols + 1) / 2 : place.cols;
    // The crop is even, so halving it lands exactly on a chroma line.
    const int first = halfRows ? place.cropRow / 2 : place.cropRow;
    const size_t cx = size_t(halfCols ? place.cropCol / 2 : place.cropCol) * size_t(sb);
    for (int i = 0; i < chromaRows; ++i) {
        // The output's chroma lines are addressed by output row, so chroma line i of a 4:2:0
        // picture goes in at row 2 * i below the first.
        const int row = place.firstRow + (halfRows ? 2 * i : i);
        const size_t at = size_t(first + i) * size_t(band.pitchC) + cx;
        copy(out.lineU(row), band.U + at, chromaCols);
        copy(out.lineV(row), band.V + at, chromaCols);
    }
}

// Builds the converter's coefficient block into block (or answers the matrix itself).
const void* BuildBlock(ColorCnvFunc cnv, const ColorEncodingMatrix& matrix, std::vector<uint8_t>& block)
{
    // Called without source lines, a converter answers about its coefficients: the first call puts
    // the block size it wants into size, the second fills the block from the matrix. A size of 0
    // or less means it takes the matrix directly. The matrix and the block must therefore outlive
    // the rows written with the answer.
    int32_t size = 0;
    cnv(nullptr, nullptr, nullptr, 4, &size, nullptr, nullptr, nullptr);
    if (size <= 0)
        return &matrix;
    block.resize(size_t(size));
    return cnv(nullptr, nullptr, nullptr, size, block.data(), nullptr, nullptr, &matrix);
}
}  // namespace

ColorCnvFunc SelectYuvToGBR(EColorSampling sampling, int bandBits, int outBits)
{
    // 4:2:0 shares the 4:2:2 converters, because WriteRows hands them a chroma line for each row
    // and repeats it for the second row of a pair.
    return sampling == SAMPLING_444 ? SelectYuv444GBR(bandBits, outBits) : SelectYuv422GBR(bandBits, outBits);
}

// Returns 1 on every path, also when there is nothing to write or no writer fits, so the result
// does not tell whether rows were written.
int FillFramePart(VideoPacked* out, const VideoFrame* band, const VideoFrame* overlay, const VideoDim* origin,
                  const VideoDim* parentSize, const VideoHdrMeta*, long previewIndex)
{
    if (!out || !band || !band->Y || !out->Y)
        return 1;
    if (previewIndex >= 0)  // previews show the band before the overlay and the packing
        ConvPreviewUpdateSlice(previewIndex, band, parentSize, origin);
    // Blends into the band's own planes, so whatever reads the band afterwards sees the overlay
    // too.
    if (overlay)
        ApplyAlpha(band->Y, band->U, band->V, band->width, band->height, 0, band->bits, overlay);
    // With neither origin nor parent size the band is taken as the whole picture and is both first
    // and last.
    const VideoDim at = origin ? *origin : VideoDim{};
    const int parentHeight = parentSize ? parentSize->height : band->height;
    const BandPlace place = PlaceBand(band->width, parentHeight, out->width, out->height, at.height, band->height);
    // Judged against the picture, not the output: with 1088 lines in two bands of 544, the second
    // ends at 1088 and is the last, even if the output has only 1080 rows.
    const bool firstBand = at.height == 0, lastBand = at.height + band->height >= parentHeight;
    if (out->pack == VP_PLAN) {
        FillPlanar(*out, *band, place, at, parentHeight, firstBand, lastBand);
        return 1;
    }
    const bool rgbBand = band->encoding == ENCODING_RGB, rgbOut = out->encoding == ENCODING_RGB;
    const int dolby = ConvDolbyOutput();
    if (rgbOut && (dolby == 1 || dolby == 4)) {
        TunnelBand(*out, *band, place, firstBand, lastBand);
        return 1;
    }
    // Conversions run at one of two depths: 8 bits for outputs of up to 8, 12 for anything deeper,
    // so a 10-bit output uses the 12-bit converters and writers.
    const int W = out->bits < 9 ? 8 : 12;
    RowWriter w{out};
    // The matrix and the block below must stay alive until WriteRows is done, since w.block refers
    // to one of them.
    ColorEncodingMatrix matrix;
    std::vector<uint8_t> block;  // small: the coefficients of one matrix
    if (rgbBand != rgbOut) {
        if (rgbBand) {
            // The output's colour space decides the matrix; the band's stands in when the output
            // names none.
            const int space = out->space != SPACE_UNKNOWN ? out->space : band->space;
            if (!matrix.MatrixRgbToYuv(band->bits, band->bits, band->range, W, out->bits, out->range, space, false))
                LOG_LIMITED(5, kTag, "BAD CS=%s", TextEColorSpace(space));
            w.cnv = out->sampling == SAMPLING_444 ? SelectGbrYuv444(band->bits, W) : SelectGbrYuv422(band->bits, W);
        } else {
            matrix.MatrixYuvToRgb(band->bits, band->bits, band->range, band->space, W, out->bits, out->range, false);
            w.cnv = SelectYuvToGBR(band->sampling, band->bits, W);
        }
        w.block = BuildBlock(w.cnv, matrix, block);
        w.scratchBits = W;
        // After a conversion the lines have the converter's sampling, not the band's, so the
        // writer is chosen for that; RGB lines are full width in all three planes.
        const EColorSampling written = rgbOut ? SAMPLING_444 : out->sampling;
        if (VideoPackIsBiplan(out->pack))
            w.semi = SemiPackFunc(out->pack, W, written);
        else
            w.trio = TrioPackFunc(out->pack, W, written);
    } else if (VideoPackIsBiplan(out->pack)) {
        // Without a conversion the writer reads the band's lines directly, so it is picked by the
        // band's own depth and sampling.
        w.semi = SemiPackFunc(out->pack, band->bits, band->sampling);
    } else {
        w.trio = TrioPackFunc(out->pack, band->bits, band->sampling);
    }
    // A converter left without coefficients is refused like a missing writer, before any row is
    // touched.
    if (!w.Valid() || (w.cnv && !w.block)) {
        LOG_LIMITED(5, kTag, "No writer for %s from %i-bit %s %s", TextVideoPack(out->pack), band->bits,
                    TextEEncoding(band->encoding), TextESampling(band->sampling));
        return 1;
    }
    WriteRows(w, *out, *band, place, firstBand, lastBand);
    // Beside-the-picture metadata spans rows of later bands: a frame cut into bands gets it from the
    // converter once every band is written.
    if (dolby == 2 && rgbOut && firstBand && lastBand)
        DolbyBesidePicture(*out, *band);
    return 1;
}

int FillFrameSlice(VideoPacked* out, const VideoSlice* band, const VideoSlice* overlay, const VideoHdrMeta* meta,
                   long previewIndex)
{
    if (!band)
        return 1;
    // The slice carries its position and the whole picture's size, which decide its placement and
    // whether it is the first or last band.
    return FillFramePart(out, band, overlay, &band->pos, &band->full, meta, previewIndex);
}
