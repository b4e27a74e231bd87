// P and R frames: the refresh section (R), the motion-vector block, the quantisation section and,
// unless it has no entries, the present map, intra stream, quantiser map, DC stream, scan map and
// the three AC streams, written from what every macroblock and block carries.
//
// In a P or R frame a macroblock either carries nothing (present flags 0: every block keeps the
// prediction, DC 0) or names its coded blocks, their intra bits, its quantiser and, when it has
// coded luma, the DCT of its two luma columns. A coded block's DC is predicted from the nearest
// coded blocks of the same kind (intra or inter) to its left and above. Where neither exists the
// prediction is not defined by the format; the writer then codes the DC from zero, which makes
// the stream decode alike whatever value a decoder substitutes (a decoder of this project uses
// 0, see PredictDcP).
#pragma once
#include <cstdint>
#include <vector>

#include "FrameWriter.h"
#include "IFrameWriter.h"
#include "MotionWriter.h"
#include "SliceState.h"

namespace zolt3w {

// Present flags of a macroblock, and the intra bits of its coded blocks in the same layout.
enum PresentBit : uint16_t {
    kPresentLuma0 = 0x20, // upper left
    kPresentLuma1 = 0x10, // upper right
    kPresentLuma2 = 0x08, // lower left
    kPresentLuma3 = 0x04, // lower right
    kPresentLuma = 0x3C,
    kPresentCb = 0x02, kPresentCr = 0x01,           // upper (4:4:4: upper left) chroma
    kPresentCbLower = 0x40, kPresentCrLower = 0x80, // lower (left) chroma, 4:2:2 and 4:4:4
    kPresentCbUpperRight = 0x100, kPresentCrUpperRight = 0x200, // 4:4:4
    kPresentCbLowerRight = 0x400, kPresentCrLowerRight = 0x800,
};

// Luma blocks 0..3 of a macroblock: their present bits and (column, row) offsets.
inline constexpr uint16_t kLumaPresent[4] = {kPresentLuma0, kPresentLuma1, kPresentLuma2, kPresentLuma3};
inline constexpr int kLumaOffset[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

// Chroma blocks of a macroblock in the order a decoder reads them (upper, lower, upper right,
// lower right; the first one in 4:2:0, two in 4:2:2, four in 4:4:4): offsets across and down
// and the present bits of Cb and Cr.
struct ChromaSlot {
    int across, down;
    uint16_t cb, cr;
};
inline constexpr ChromaSlot kChromaSlots[4] = {
    {0, 0, kPresentCb, kPresentCr},
    {0, 1, kPresentCbLower, kPresentCrLower},
    {1, 0, kPresentCbUpperRight, kPresentCrUpperRight},
    {1, 1, kPresentCbLowerRight, kPresentCrLowerRight},
};
inline int ChromaSlots(const Geometry& g)
{
    return g.ChromaBlocksAcross() * g.ChromaBlocksDown();
}
// Present bits a macroblock has room for: 8 (4:2:0, 4:2:2) or 12 (4:4:4).
inline int PresentBits(const Geometry& g)
{
    return g.sampling == kSampling444 ? 12 : 8;
}

struct InterMacroblock {
    uint16_t present = 0;         // PresentBit flags; 0: nothing else is coded
    uint16_t intra = 0;           // the same bits: the coded block is intra
    uint8_t quantiser = 0;        // 0..15
    uint8_t scan = kScanFrameDct; // kScanLeftFrame, kScanRightFrame: frame DCT of a luma column
};

struct InterFrameContent {
    Geometry geometry;
    int type = kFrameP;
    // R frames: the refresh section's position, count and optional third word.
    int refreshPosition = 0, refreshCount = 0;
    bool refreshThirdWord = false;
    MotionContent motion;
    QuantHeader quant;
    std::vector<InterMacroblock> mbs; // raster order
    std::vector<int16_t> blocks[3];   // per component, 64 per block in natural order, signed;
                                      // coefficient 0 is the DC to code; read for coded blocks
    ByteArrayForm byteArrays = kFormShorter;

    // No motion, no macroblock data, entry count 1.
    void Init(const Geometry& g, int frameType);
    int16_t* Block(int c, int bx, int by)
    {
        return blocks[c].data() + 64 * size_t(by * geometry.BlocksPerRow(c) + bx);
    }
};

// Writes the frame and brings `state` to what the decoder holds after reading it: refresh map,
// position and picture state (R), motion records, block records and coefficient planes, DC steps.
// On failure `state` is unchanged: kWriterBadDimension for a geometry no slice can have or one
// other than the state's, kWriterBadArgument for content the format cannot carry or a refresh
// section a decoder refuses, kWriterTooLong when a section or the frame exceeds its limit.
int WriteInterFrame(const InterFrameContent& content, SliceState& state, SliceFrame& out);

} // namespace zolt3w

namespace zolt3w {

// The P- and R-frame DC prediction of record (column, row) among row-major records, `intra` its
// own intra bit: the nearest coded record of the same kind to the left (L, at distance dl) and
// above (U, du), a missing one standing in for the other; 3L + U when du > dl + 2, 3U + L when
// dl > du + 2, else 2L + 2U; then 4 x floor(|sum| / 16) with the sum's sign. *matched is false
// when neither exists; the format leaves that prediction open and this gives 0.
int PredictDcP(const BlockRecord* records, int column, int row, int stride, bool intra, bool* matched);

} // namespace zolt3w
