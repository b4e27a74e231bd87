/*
 * Clears, dequantizes, clips and adds 8x8 blocks of 16-bit values, one row of eight lanes per
 * register. Coefficient blocks are packed at 8 values a row, while planes advance by a stride
 * counted in samples.
 */
#include <emmintrin.h>

#include "Video/Zolt51/Arch/X86/VectorKernels.h"

namespace zolt5 {

namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Signed 16-bit lanes clamped to the 12-bit sample range.
inline __m128i Clamp12(__m128i v) { return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(4095)); }

// The multiply keeps the low 16 bits, so 300 * 200 = 60000 is stored as -5536. With Rows = 4 the
// lower half of out is left unwritten.
template <int Rows>
void Dequant(const int16_t* coefficients, const int16_t* table, int16_t* out)
{
    for (int r = 0; r < Rows; ++r)
        Store(out + 8 * r, _mm_mullo_epi16(Load(coefficients + 8 * r), Load(table + 8 * r)));
}

}  // namespace

void SSE2_Clear64Short(void* block)
{
    auto* b = static_cast<int16_t*>(block);
    for (int r = 0; r < 8; ++r)
        Store(b + 8 * r, _mm_setzero_si128());
}

void SSE2_DequantFull(const int16_t* c, const int16_t* t, int16_t* out) { Dequant<8>(c, t, out); }
void SSE2_DequantShort(const int16_t* c, const int16_t* t, int16_t* out) { Dequant<4>(c, t, out); }

void SSE2_ClipPixelsW(const int16_t* in, uint16_t* dst, int dstStride)
{
    for (int r = 0; r < 8; ++r, dst += dstStride)
        Store(dst, Clamp12(Load(in + 8 * r)));
}

// The add wraps rather than saturates, as the portable form does: 4095 + 32767 becomes -28674 and
// clamps to 0.
void SSE2_Add8x8ResidualW(uint16_t* dst, const int16_t* residual, int dstStride)
{
    for (int r = 0; r < 8; ++r, dst += dstStride)
        Store(dst, Clamp12(_mm_add_epi16(Load(dst), Load(residual + 8 * r))));
}

}  // namespace zolt5
