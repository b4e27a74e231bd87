// DC values and AC coefficients of 8x8 blocks, coded as a decoder's base and AC decoding reads
// them: every decision with the context the decoder uses at that point.
#pragma once
#include <cstdint>

namespace zolt3w {

class ArithEncoder;

constexpr int kMaxDc = 32767;        // -32768 has no sign-magnitude form: a decoder refuses it
constexpr int kMaxMagnitude = 32767; // coefficient magnitudes are stored in 15 bits

// Extent classes a decoder writes into flag bits 12-15.
enum ExtentClass { kExtentDcOnly = 1, kExtentCorner = 4, kExtentFull = 8 };

// I-frame DC prediction from the record to the left and the one above (dcs row-major with
// `stride` records per row): with one of them both count as it, with none the sum is 0; the
// prediction is half their sum cut toward zero to a multiple of 4, 4 * floor(|s| / 8) signed.
int PredictDcI(const int16_t* dcs, int column, int row, int stride);

// Raw DC coding, for well-formed and malformed streams alike: the base is 0 (fromZero) or the
// prediction, and the decoder adds `delta` to it, whatever value that makes.
void EncodeDcDelta(ArithEncoder& enc, int prediction, int intra, bool fromZero, long delta);

enum DcBase {
    kDcAuto,           // whichever base is nearer the value (the prediction on a tie)
    kDcFromPrediction, // decision 0 at context 1023
    kDcFromZero,       // decision 1 at context 1023
};

// Codes `value`; kWriterBadArgument (nothing coded) outside -32767..32767.
int EncodeDc(ArithEncoder& enc, int prediction, int intra, int value, DcBase base = kDcAuto);

// AC coefficients of one block, natural (row-major) order, signed; coefficient 0 is not read.
// `cls` is the class of the end decisions (quantiser index / 2 in I frames), n and map the
// frame's entry count and entry map. `lengthStride` spaces the magnitude-length contexts of
// successive scan positions (256 + lengthStride x position + step); ZOLT5 spaces them by 12. Fails with kWriterBadArgument, coding nothing, when a
// non-zero coefficient cannot be coded: at a scan position of n or more, where the map holds 0
// (the last position n - 1 excepted when the walk can reach it), with a magnitude other than 1
// where the map holds 1, or above 32767. On success *extent is the class the decoder derives.
int EncodeAc(ArithEncoder& enc, int cls, int n, const uint16_t* map, const int16_t* coefficients,
             int* extent, int lengthStride = 8);

// A coefficient as a decoder stores it: bit 15 the sign, bits 0-14 the magnitude.
inline uint16_t SignMagnitude(int v)
{
    return uint16_t(v < 0 ? 0x8000 | -v : v);
}

// The class a decoder derives for a block whose last coded scan position is `last` (0: none).
inline int ExtentOfLast(int last)
{
    return last == 0 ? kExtentDcOnly : last >= 10 ? kExtentFull : kExtentCorner;
}

} // namespace zolt3w
