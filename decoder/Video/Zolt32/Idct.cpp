// Inverse DCT, portable forms. Sums and products are 32-bit two's complement and results are cut
// to 16 bits, so out-of-range blocks wrap exactly as the reference does (done in unsigned
// arithmetic, where wrapping is defined).
#include <cstring>

#include "Video/Zolt32/Dct.h"

namespace zolt3 {

namespace {



inline uint32_t Mul(int32_t c, int32_t x) { return uint32_t(c) * uint32_t(x); }
// (x T) >> 16 for a 16-bit x: the product always fits 32 bits.
inline int32_t M(int32_t x, int32_t t) { return (x * t) >> 16; }

// One-dimensional inverse over the first rows of the block, in place. Even coefficients make a[],
// odd ones b[]; each pair then yields two mirrored outputs, a sum and a difference. It must run
// before ColumnPass, which adds no rounding of its own.
void RowPass(int16_t* block, int rows)
{
    for (int r = 0; r < rows; ++r) {
        int16_t* x = block + 8 * r;
        const int32_t* c = IDCT_RowConstants[IDCT_SetOfRow[r]];
        const uint32_t R = uint32_t(IDCT_RowRound[r]);
        // All-zero input would leave only R in each sum, so R >> 11 is exactly what the full path
        // gives. The result depends on the row's rounding constant and need not be 0.
        if (!(x[0] | x[1] | x[2] | x[3] | x[4] | x[5] | x[6] | x[7])) {
            const int16_t v = int16_t(IDCT_RowRound[r] >> 11);
            for (int i = 0; i < 8; ++i)
                x[i] = v;
            continue;
        }
        const int32_t C4 = c[0], C2 = c[1], C6 = c[2], C1 = c[3], C3 = c[4], C5 = c[5], C7 = c[6];
        uint32_t a[4], b[4];
        a[0] = Mul(C4, x[0]) + Mul(C2, x[2]) + Mul(C4, x[4]) + Mul(C6, x[6]);
        a[1] = Mul(C4, x[0]) + Mul(C6, x[2]) - Mul(C4, x[4]) - Mul(C2, x[6]);
        a[2] = Mul(C4, x[0]) - Mul(C6, x[2]) - Mul(C4, x[4]) + Mul(C2, x[6]);
        a[3] = Mul(C4, x[0]) - Mul(C2, x[2]) + Mul(C4, x[4]) - Mul(C6, x[6]);
        b[0] = Mul(C1, x[1]) + Mul(C3, x[3]) + Mul(C5, x[5]) + Mul(C7, x[7]);
        b[1] = Mul(C3, x[1]) - Mul(C7, x[3]) - Mul(C1, x[5]) - Mul(C5, x[7]);
        b[2] = Mul(C5, x[1]) - Mul(C1, x[3]) + Mul(C7, x[5]) + Mul(C3, x[7]);
        b[3] = Mul(C7, x[1]) - Mul(C5, x[3]) + Mul(C3, x[5]) - Mul(C1, x[7]);
        for (int i = 0; i < 4; ++i) {
            x[i] = Wrap16(int32_t(a[i] + b[i] + R) >> 11);
            x[7 - i] = Wrap16(int32_t(a[i] - b[i] + R) >> 11);
        }
    }
}

// A column's eight inputs are read before any output is stored, so the pass runs in place. Odd
// rows are combined into b0..b3, even rows into a0..a3.
void ColumnPass(int16_t* block)
{
    for (int col = 0; col < 8; ++col) {
        int16_t* p = block + col;
        const int32_t x0 = p[0], x1 = p[8], x2 = p[16], x3 = p[24], x4 = p[32], x5 = p[40], x6 = p[48], x7 = p[56];
        const int32_t s17 = x1 + M(x7, IDCT_T1), d17 = M(x1, IDCT_T1) - x7;
        // x + M(x, t) is x times 1 + t / 65536, so IDCT_T3m holds its factor less one.
        const int32_t s35 = x3 + x5 + M(x5, IDCT_T3m), d35 = x3 + M(x3, IDCT_T3m) - x5;
        const int32_t b0 = s17 + s35, b3 = d17 - d35;
        const int32_t s12 = s17 - s35, d12 = d17 + d35;
        // Doubling after the shift clears the low bit. A product of 98304 gives 2 * 1 = 2, where a
        // single >> 15 would give 3, so the two steps must not be merged.
        const int32_t b1 = 2 * (int32_t(Mul(s12 + d12, IDCT_K4)) >> 16);
        const int32_t b2 = 2 * (int32_t(Mul(s12 - d12, IDCT_K4)) >> 16);
        const int32_t s26 = x2 + M(x6, IDCT_T2), d26 = M(x2, IDCT_T2) - x6;
        const int32_t s04 = x0 + x4, d04 = x0 - x4;
        const int32_t a0 = s04 + s26, a3 = s04 - s26, a1 = d04 + d26, a2 = d04 - d26;
        p[0] = Wrap16((a0 + b0) >> 6);
        p[8] = Wrap16((a1 + b1) >> 6);
        p[16] = Wrap16((a2 + b2) >> 6);
        p[24] = Wrap16((a3 + b3) >> 6);
        p[32] = Wrap16((a3 - b3) >> 6);
        p[40] = Wrap16((a2 - b2) >> 6);
        p[48] = Wrap16((a1 - b1) >> 6);
        p[56] = Wrap16((a0 - b0) >> 6);
    }
}

// Weights are fractions of 32768: 100 with weight 16384 gives 50. The shift rounds down, so -1
// with that weight stays -1.
inline int16_t Weigh(int16_t c, int i) { return Wrap16((int32_t(c) * IEEE_ANTI_GIBBS[i]) >> 15); }

// Only the top-left 4x4 counts: rows 4..7 of the row pass are then zero in, zero out.
void ShortInverse(const int16_t* in, int16_t* out, bool weighted)
{
    // The row pass skips rows 4 to 7, but ColumnPass reads all 64 entries, hence the cleared
    // buffer. Working in t also lets in and out be the same block.
    int16_t t[64];
    std::memset(t, 0, sizeof t);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[8 * r + c] = weighted ? Weigh(in[8 * r + c], 8 * r + c) : in[8 * r + c];
    RowPass(t, 4);
    ColumnPass(t);
    std::memcpy(out, t, sizeof t);
}

}  // namespace

void C_IEEE_IDCT_NoAntiGibbs(const int16_t* in, int16_t* out)
{
    if (out != in)
        std::memmove(out, in, 64 * sizeof *out);
    RowPass(out, 8);
    ColumnPass(out);
}

// Each coefficient is read and written at the same index, so in may equal out. The weights belong
// to coefficients, so they go on before the passes.
void C_IEEE_IDCT(const int16_t* in, int16_t* out)
{
    for (int i = 0; i < 64; ++i)
        out[i] = Weigh(in[i], i);
    RowPass(out, 8);
    ColumnPass(out);
}

void C_IEEE_IDCT_NoAntiGibbs_short(const int16_t* in, int16_t* out) { ShortInverse(in, out, false); }
void C_IEEE_IDCT_short(const int16_t* in, int16_t* out) { ShortInverse(in, out, true); }

}  // namespace zolt3
