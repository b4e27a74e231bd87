// V210 writer (SSSE3): four groups of 6 pixels (64 bytes) per step. Luma and the interleaved chroma
// (Cb0 Cr0 Cb1 Cr1 ...) each give 6 consecutive 10-bit fields per group; byte shuffles set them out
// as (low, middle) pairs for pmaddwd (low + middle * 1024) and high fields at bit 20, per word:
//   Cb0 Y0 Cr0 | Y1 Cb1 Y2 | Cr1 Y3 Cb2 | Y4 Cr2 Y5.
// Loads cover exactly the step's samples; the remainder goes through the portable writer. Aligned
// destinations are written around the cache.
#include <tmmintrin.h>
#include <xmmintrin.h>

#include "Convert/Arch/X86/ConvertVector.h"
#include "Convert/Packers.h"

namespace {

#define ORVEL_SSSE3 __attribute__((target("ssse3")))

// Byte indices of 16-bit lanes for _mm_shuffle_epi8; -1 leaves a lane zero.
constexpr char Lo(int lane) { return lane < 0 ? char(-128) : char(2 * lane); }
constexpr char Hi(int lane) { return lane < 0 ? char(-128) : char(2 * lane + 1); }
#define ORVEL_LANES(a, b, c, d, e, f, g, h)                                                                  \
    _mm_setr_epi8(Lo(a), Hi(a), Lo(b), Hi(b), Lo(c), Hi(c), Lo(d), Hi(d), Lo(e), Hi(e), Lo(f), Hi(f), Lo(g), \
                  Hi(g), Lo(h), Hi(h))

// One group from the 6 luma fields (lanes 0..5 of y) and 6 chroma fields (lanes 0..5 of c), each
// held as field << 2 (words) or field >> 2 (Bytes); the final shifts undo it.
template <bool Bytes>
ORVEL_SSSE3 inline __m128i Group(__m128i y, __m128i c)
{
    // (low, middle) per word: (Cb0, Y0), (Y1, Cb1), (Cr1, Y3), (Y4, Cr2).
    const __m128i lowMidY = ORVEL_LANES(-1, 0, 1, -1, -1, 3, 4, -1);
    const __m128i lowMidC = ORVEL_LANES(0, -1, -1, 2, 3, -1, -1, 5);
    // High fields in the upper half of each word: Cr0, Y2, Cb2, Y5.
    const __m128i highY = ORVEL_LANES(-1, -1, -1, 2, -1, -1, -1, 5);
    const __m128i highC = ORVEL_LANES(-1, 1, -1, -1, -1, 4, -1, -1);
    const __m128i lowMid = _mm_or_si128(_mm_shuffle_epi8(y, lowMidY), _mm_shuffle_epi8(c, lowMidC));
    const __m128i high = _mm_or_si128(_mm_shuffle_epi8(y, highY), _mm_shuffle_epi8(c, highC));
    const __m128i sum = _mm_madd_epi16(lowMid, _mm_set1_epi32(1024 << 16 | 1));
    if constexpr (Bytes)
        return _mm_or_si128(_mm_slli_epi32(sum, 2), _mm_slli_epi16(high, 6));
    else
        return _mm_or_si128(_mm_srli_epi32(sum, 2), _mm_slli_epi16(high, 2));
}

// Words keep their bits 2..11, the field Field<10> takes, in place (field << 2).
ORVEL_SSSE3 inline __m128i Words10(__m128i w)
{
    return _mm_and_si128(w, _mm_set1_epi16(0x0FFC));
}

struct Fields24 {
    __m128i y[3], c[3];  // 24 luma fields; 24 chroma fields Cb, Cr interleaved (both scaled as Group says)
};

ORVEL_SSSE3 inline Fields24 Load(const uint16_t* y, const uint16_t* cb, const uint16_t* cr)
{
    Fields24 f;
    for (int k = 0; k < 3; ++k)
        f.y[k] = Words10(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 8 * k)));
    const __m128i u0 = Words10(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb)));
    const __m128i v0 = Words10(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr)));
    const __m128i u1 = Words10(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + 8)));
    const __m128i v1 = Words10(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + 8)));
    f.c[0] = _mm_unpacklo_epi16(u0, v0);
    f.c[1] = _mm_unpackhi_epi16(u0, v0);
    f.c[2] = _mm_unpacklo_epi16(u1, v1);
    return f;
}

// The low 8 bytes as 16-bit lanes (field >> 2).
ORVEL_SSSE3 inline __m128i Widen(__m128i b)
{
    return _mm_unpacklo_epi8(b, _mm_setzero_si128());
}

ORVEL_SSSE3 inline Fields24 Load(const uint8_t* y, const uint8_t* cb, const uint8_t* cr)
{
    Fields24 f;
    const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    f.y[0] = Widen(y0);
    f.y[1] = Widen(_mm_srli_si128(y0, 8));
    f.y[2] = Widen(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + 16)));
    const __m128i u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb));
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr));
    // The last 4 of the 12 chroma samples: 4-byte loads, nothing past them.
    int u4, v4;
    __builtin_memcpy(&u4, cb + 8, 4);
    __builtin_memcpy(&v4, cr + 8, 4);
    const __m128i uv = _mm_unpacklo_epi8(u, v);
    f.c[0] = Widen(uv);
    f.c[1] = Widen(_mm_srli_si128(uv, 8));
    f.c[2] = Widen(_mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), _mm_cvtsi32_si128(v4)));
    return f;
}

template <class S, bool Stream>
ORVEL_SSSE3 void V210Steps(uint8_t* out, const S* y, const S* cb, const S* cr, int steps)
{
    auto put = [](__m128i* o, __m128i v) {
        if constexpr (Stream)
            _mm_stream_si128(o, v);
        else
            _mm_storeu_si128(o, v);
    };
    for (; steps > 0; --steps, y += 24, cb += 12, cr += 12, out += 64) {
        // Three input streams a few steps ahead (a hint: never faults, also past the line).
        _mm_prefetch(reinterpret_cast<const char*>(y + 512 / sizeof(S)), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(cb + 256 / sizeof(S)), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(cr + 256 / sizeof(S)), _MM_HINT_T0);
        const Fields24 f = Load(y, cb, cr);
        __m128i* o = reinterpret_cast<__m128i*>(out);
        // Groups start at field 0, 6, 12 and 18: windows with the group's fields in lanes 0..5.
        put(o, Group<sizeof(S) == 1>(f.y[0], f.c[0]));
        put(o + 1, Group<sizeof(S) == 1>(_mm_alignr_epi8(f.y[1], f.y[0], 12), _mm_alignr_epi8(f.c[1], f.c[0], 12)));
        put(o + 2, Group<sizeof(S) == 1>(_mm_alignr_epi8(f.y[2], f.y[1], 8), _mm_alignr_epi8(f.c[2], f.c[1], 8)));
        put(o + 3, Group<sizeof(S) == 1>(_mm_srli_si128(f.y[2], 4), _mm_srli_si128(f.c[2], 4)));
    }
    if constexpr (Stream)
        _mm_sfence();
}

// Writes around the cache where the destination is aligned: the packed frame goes to the device next.
template <class S>
void V210Line(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    const S *y = static_cast<const S*>(in0), *cb = static_cast<const S*>(in1), *cr = static_cast<const S*>(in2);
    const int steps = count / 24;
    if ((reinterpret_cast<uintptr_t>(out) & 15) == 0)
        V210Steps<S, true>(out, y, cb, cr, steps);
    else
        V210Steps<S, false>(out, y, cb, cr, steps);
    const int i = 24 * steps;
    if (i < count)
        C_V210_PK<S>(out + 64 * steps, y + i, cb + i / 2, cr + i / 2, count - i);
}

}  // namespace

void SSSE3_V210_PKB(uint8_t* out, const void* y, const void* cb, const void* cr, int count)
{
    V210Line<uint8_t>(out, y, cb, cr, count);
}

void SSSE3_V210_PKW(uint8_t* out, const void* y, const void* cb, const void* cr, int count)
{
    V210Line<uint16_t>(out, y, cb, cr, count);
}
