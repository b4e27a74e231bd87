// I frames: the quantisation section, quantiser map, DC stream, scan map and the three AC
// streams, written from what every macroblock and block carries.
//
// A decoder keeps its block records from frame to frame, and an I frame is not self-contained:
// a macroblock whose first scan bit b1 is set codes no DC for its luma blocks 1-3, which keep the
// DC of an earlier frame (and still get their AC coefficients). The writer therefore works
// against the records as the decoder holds them (SliceBlocks) and updates them as it will.
#pragma once
#include <cstdint>
#include <vector>

#include "FrameWriter.h"
#include "Geometry.h"
#include "QuantTables.h"
#include "RefreshMap.h"

namespace zolt3w {

class ArithEncoder;

struct BlockRecord {
    uint16_t flags = 0; // 0 coded, 1 intra, 2 frame DCT, 3 DC offset, 8-11 quantiser, 12-15 extent
    int16_t dc = 0;
};

// Flag bits of a block record.
enum BlockFlag : uint16_t {
    kFlagCoded = 1,
    kFlagIntra = 2,
    kFlagFrameDct = 4,
    kFlagDcOffset = 8,
};

// The block records and coefficient planes of one slice as a decoder holds them after the base
// and AC decoding of a frame. The records persist between frames.
struct SliceBlocks {
    Geometry geometry;
    std::vector<BlockRecord> records[3];    // per component, row-major
    std::vector<uint16_t> coefficients[3]; // per component, 64 per block, natural, sign-magnitude

    // A decoder's state after its initialisation for this size: every record clear.
    void Init(const Geometry& g);
    BlockRecord& Record(int c, int bx, int by) { return records[c][by * geometry.BlocksPerRow(c) + bx]; }
    const BlockRecord& Record(int c, int bx, int by) const
    {
        return records[c][by * geometry.BlocksPerRow(c) + bx];
    }
    const uint16_t* Coefficients(int c, int bx, int by) const
    {
        return coefficients[c].data() + 64 * size_t(by * geometry.BlocksPerRow(c) + bx);
    }
};

// Scan bits of a macroblock.
enum ScanBits : uint8_t {
    kScanKeepDc = 1,   // b1: luma blocks 1-3 code no DC (and read as not coded)
    kScanLeftFrame = 2,  // b2: luma blocks 0 and 2 use the frame DCT (clear: a field pair)
    kScanRightFrame = 4, // b3: luma blocks 1 and 3 likewise
    kScanFrameDct = kScanLeftFrame | kScanRightFrame,
};

struct IFrameContent {
    Geometry geometry;
    QuantHeader quant;
    std::vector<uint8_t> mbQuant;   // per macroblock, raster order: quantiser index 0..15
    std::vector<uint8_t> mbScan;    // per macroblock: ScanBits
    std::vector<int16_t> blocks[3]; // per component, 64 per block in natural order, signed;
                                    // coefficient 0 is the DC value to code
    ByteArrayForm byteArrays = kFormShorter;

    // Quantiser 0, frame DCT, every DC coded, all coefficients 0, entry count 1.
    void Init(const Geometry& g);
    int16_t* Block(int c, int bx, int by)
    {
        return blocks[c].data() + 64 * size_t(by * geometry.BlocksPerRow(c) + bx);
    }
};

// Writes the frame and brings `state` to what the decoder holds after decoding it (records with
// their extent classes, sign-magnitude coefficient planes). An entry count of 0 writes only the
// quantisation section, and the records are reset as the decoder resets them (DC 0, not coded,
// the refresh class of their macroblock from `refresh`, 0 without it).
// On failure `state` is unchanged: kWriterBadDimension for a geometry no slice can have,
// kWriterBadArgument for a content the format cannot carry (a DC of -32768 or beyond, a
// coefficient the entry map or count does not allow, a quantiser above 15, wrong sizes),
// kWriterTooLong when a section or the frame exceeds its limit.
int WriteIFrame(const IFrameContent& content, SliceBlocks& state, SliceFrame& out,
                const RefreshState* refresh = nullptr);

// Records of a frame without coefficients: not coded, DC 0, frame DCT, chroma with the DC offset,
// and the refresh class of their macroblock (0 without a refresh state).
void ResetRecords(SliceBlocks& s, const RefreshState* refresh);

// The three AC streams of a frame, into ac[0..2] (luma by pairs of block rows, column by column,
// upper block first; chroma in raster order), with each block's extent class written into its
// record and its coefficient plane filled as the decoder fills it. I frames code every block
// with the class of its quantiser; P and R frames only coded blocks, with the class |DC|.
// blocks: per component, 64 signed values per block, natural order (coefficient 0 not read).
int EncodeAcStreams(SliceBlocks& state, const std::vector<int16_t> blocks[3], const QuantHeader& quant,
                    bool interFrame, ArithEncoder ac[3]);

// Luma blocks of a macroblock in the order a decoder takes their DCs (0, then 2, 1, 3), as
// (column, row) offsets within the macroblock.
inline constexpr int kLumaDcOrder[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};

} // namespace zolt3w
