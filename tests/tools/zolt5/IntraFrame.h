// ZOLT5 I frames: the quantisation section, the base part (Quant, DC and Scan sections) and the
// three AC sections, written from what every macroblock and block carries; and the model of the
// decoder's reconstruction, which gives the picture the frame must decode to, sample for sample.
//
//   I frame: header, 1 quantisation, 4 Quant (4 bits per macroblock), 5 DC (context-coded),
//            58 Scan (3 bits per macroblock: s1, s2, s3), 7 AC of V, 8 AC of U, 9 AC of Y
//
// DCs go macroblock by macroblock (luma TL, BL, TR, BR), then all U blocks, then all V blocks;
// AC data goes band by band (one macroblock row): luma column by column, the upper block of a
// column first, chroma row by row. s1 is always 0 here (a set s1 leaves three luma blocks with
// the DC an earlier frame left in the decoder's records, which no single frame can state).
#pragma once
#include <cstdint>
#include <vector>

#include "Picture12.h"
#include "StepTables.h"
#include "SliceFrame.h"
#include "Zolt3Shared.h"

namespace zolt5w {

// Scan bits of a macroblock's luma columns: set = 8 consecutive lines per block, clear = a field
// pair (the upper block the even lines of the macroblock's 16, the lower the odd ones).
enum IntraScanBits : uint8_t {
    kScanLeftProgressive = 1,  // s2: blocks TL and BL
    kScanRightProgressive = 2, // s3: blocks TR and BR
    kScanProgressive = 3,
};

// Magnitude-length contexts of AC position p: 256 + 12 p + step.
constexpr int kAcLengthStride = 12;

// Transform classes a decoder derives from the AC data (flag bits 12-15 of a block record).
enum TransformClass { kClassDcOnly = 1, kClassX4 = 4, kClassX8 = 8 };

// Slices an I frame can be made for: whole macroblocks, at most 4096 wide and 0x240000 samples.
bool IsSliceGeometry(const Geometry& g);

struct IntraContent {
    Geometry geometry;
    QuantParams quant;
    std::vector<uint8_t> mbQuant;   // per macroblock, raster order: quant index 0..15
    std::vector<uint8_t> mbScan;    // per macroblock: IntraScanBits
    std::vector<int16_t> blocks[3]; // per component, raster order of blocks, 64 levels each in
                                    // the decoder's layout (ScaledTransform.h); [0] the DC level
    ByteArrayForm byteArrays = kFormShorter;
    bool longHeader = false;        // the long header where the short one could serve

    // Steps 1 (a = 0, b = 1), quant index 0, progressive, every level 0, scan length 64.
    void Init(const Geometry& g);
    int16_t* Block(int c, int bx, int by)
    {
        return blocks[c].data() + 64 * size_t(by * geometry.BlocksPerRow(c) + bx);
    }
    const int16_t* Block(int c, int bx, int by) const
    {
        return blocks[c].data() + 64 * size_t(by * geometry.BlocksPerRow(c) + bx);
    }
    int MbQuant(int c, int bx, int by) const
    {
        return mbQuant[size_t(geometry.MbRow(c, by) * geometry.MbPerRow() + geometry.MbColumn(c, bx))];
    }
    // Whether luma block (bx, by) holds 8 consecutive lines; chroma blocks always do.
    bool Progressive(int c, int bx, int by) const;
};

// The class of a block with these levels under scan length n.
int BlockClass(const int16_t* levels, int n);

// kWriterBadDimension for a geometry no slice can have; kWriterBadArgument for content the
// format cannot carry (a quant index above 15, a DC outside -32767..32767, a level the scan
// length or map forbids or above 32767, a scan length above 64, wrong sizes); kWriterTooLong when
// a section or the frame exceeds its limit. A scan length of 0 writes the quantisation section
// alone (the decoder then resets its records and keeps the picture it had).
int WriteIntraFrame(const IntraContent& content, SliceFrame& out);

// The inverse transform a decoder runs on a block with these levels: dequantised with `steps`
// (16-bit products; a DC-only block step x DC), transformed by the class of the levels under
// scan length n (DC, 4x4, full); not clipped.
void InverseBlock(const int16_t* levels, const int16_t* steps, int n, int16_t out[64]);

// Luma block rows 2i and 2i + 1 column by column (the upper block first), or the chroma block
// rows of macroblock row i row by row: the blocks of band i of component c in the order its AC
// section carries them. visit(bx, by) returns a WriterResult; the first failure stops the walk.
template <typename Visit>
int ForBand(const Geometry& g, int c, int i, Visit visit)
{
    int r = kWriterOk;
    if (c == 0) {
        for (int bx = 0; bx < g.BlocksPerRow(0) && r == kWriterOk; ++bx)
            for (int by = 2 * i; by < 2 * i + 2 && r == kWriterOk; ++by)
                r = visit(bx, by);
        return r;
    }
    const int m = g.ChromaBlocksDown();
    for (int by = m * i; by < m * i + m && r == kWriterOk; ++by)
        for (int bx = 0; bx < g.BlocksPerRow(c) && r == kWriterOk; ++bx)
            r = visit(bx, by);
    return r;
}

// The samples a decoder makes of one intra block: levels dequantised with `steps` (16-bit
// products; a DC-only block step x DC), inverse transformed by the class of the levels under
// scan length n, clipped to 0..4095; 8 per line.
void ReconstructBlock(const int16_t* levels, const int16_t* steps, int n, uint16_t out[64]);

// The picture a decoder makes of the frame: each block dequantised with its table (16-bit
// products; DC-only blocks step x DC), inverse transformed by its class (DC, 4x4, full),
// clipped to 0..4095 and placed by its scan bit. kWriterBadArgument for a scan length of 0 or
// content that does not fit the geometry.
int ReconstructIntra(const IntraContent& content, Picture& out);

} // namespace zolt5w
