// The 8x8 SAD kernels with SSE's integer extensions on the 64-bit registers: one line is one
// register, its phase from the byte average and its sum from the packed-SAD instruction. Kept for
// processors with SSE alone; the SSE2 forms replace them. The register file is cleared for
// floating point before returning.
#include <xmmintrin.h>

#include <cstring>

#include "Video/Zolt32/Arch/X86/VectorKernels.h"

namespace zolt3 {

namespace {

inline __m64 Load8(const uint8_t* p)
{
    __m64 v;
    std::memcpy(&v, p, 8);
    return v;
}

struct Copy {
    static __m64 At(const uint8_t* p, int) { return Load8(p); }
};
struct HalfX {
    static __m64 At(const uint8_t* p, int) { return _mm_avg_pu8(Load8(p - 1), Load8(p)); }
};
struct HalfY {
    static __m64 At(const uint8_t* p, int s) { return _mm_avg_pu8(Load8(p - s), Load8(p)); }
};
struct HalfXY {
    static __m64 At(const uint8_t* p, int s)
    {
        return _mm_avg_pu8(_mm_avg_pu8(Load8(p - s - 1), Load8(p - s)), _mm_avg_pu8(Load8(p - 1), Load8(p)));
    }
};

template <class Rule>
int Sad8x8(const uint8_t* src, const uint8_t* ref, int stride)
{
    int sum = 0;
    for (int y = 0; y < 8; ++y, src += stride, ref += 8)
        sum += _mm_cvtsi64_si32(_mm_sad_pu8(Rule::At(src, stride), Load8(ref)));
    _mm_empty();
    return sum;
}

}  // namespace

int SSE_GetSAD8x8NA(const uint8_t* s, const uint8_t* r, int st) { return Sad8x8<Copy>(s, r, st); }
int SSE_GetSAD8x8_x(const uint8_t* s, const uint8_t* r, int st) { return Sad8x8<HalfX>(s, r, st); }
int SSE_GetSAD8x8_y(const uint8_t* s, const uint8_t* r, int st) { return Sad8x8<HalfY>(s, r, st); }
int SSE_GetSAD8x8xy(const uint8_t* s, const uint8_t* r, int st) { return Sad8x8<HalfXY>(s, r, st); }

}  // namespace zolt3
