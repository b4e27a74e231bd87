// Byte-level line routines on SSE2 (and the unpacker's SSE form on 64-bit vectors): whole vector
// steps, then the portable form for what is left of the line.
#include <emmintrin.h>
#include <mmintrin.h>

#include <algorithm>
#include <cstring>

#include "Convert/Arch/X86/ConvertVector.h"
#include "Convert/LineConvert.h"
#include "Convert/Packers.h"

namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// Luma and chroma bytes of packed 4:2:2: UYVY holds luma in the odd bytes, YUY2 in the even ones.
template <bool Yuy2>
inline __m128i LumaWords(__m128i v)
{
    return Yuy2 ? _mm_and_si128(v, _mm_set1_epi16(0xFF)) : _mm_srli_epi16(v, 8);
}
template <bool Yuy2>
inline __m128i ChromaWords(__m128i v)
{
    return Yuy2 ? _mm_srli_epi16(v, 8) : _mm_and_si128(v, _mm_set1_epi16(0xFF));
}

// 32 pixels a step.
template <bool Yuy2>
void Unpack(const uint8_t* in, uint8_t* y, uint8_t* cb, uint8_t* cr, int count)
{
    const bool chroma = cb && cr;
    const __m128i low = _mm_set1_epi16(0xFF);
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const uint8_t* p = in + 2 * i;
        const __m128i v0 = Load(p), v1 = Load(p + 16), v2 = Load(p + 32), v3 = Load(p + 48);
        Store(y + i, _mm_packus_epi16(LumaWords<Yuy2>(v0), LumaWords<Yuy2>(v1)));
        Store(y + i + 16, _mm_packus_epi16(LumaWords<Yuy2>(v2), LumaWords<Yuy2>(v3)));
        if (chroma) {
            // Cb, Cr pairs, then split into the two planes.
            const __m128i c0 = _mm_packus_epi16(ChromaWords<Yuy2>(v0), ChromaWords<Yuy2>(v1));
            const __m128i c1 = _mm_packus_epi16(ChromaWords<Yuy2>(v2), ChromaWords<Yuy2>(v3));
            Store(cb + i / 2, _mm_packus_epi16(_mm_and_si128(c0, low), _mm_and_si128(c1, low)));
            Store(cr + i / 2, _mm_packus_epi16(_mm_srli_epi16(c0, 8), _mm_srli_epi16(c1, 8)));
        }
    }
    C_UYVY_UN<Yuy2>(in + 2 * i, y + i, chroma ? cb + i / 2 : nullptr, chroma ? cr + i / 2 : nullptr, count - i);
}

// 16 pixels (32 bytes) a step; Stream writes around the cache when the destination is aligned.
template <bool Yuy2, bool Stream>
void Pack(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    const uint8_t *y = static_cast<const uint8_t*>(in0), *cb = static_cast<const uint8_t*>(in1),
                  *cr = static_cast<const uint8_t*>(in2);
    const bool stream = Stream && Aligned16(out);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i vy = Load(y + i);
        const __m128i uv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + i / 2)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + i / 2)));
        const __m128i lo = Yuy2 ? _mm_unpacklo_epi8(vy, uv) : _mm_unpacklo_epi8(uv, vy);
        const __m128i hi = Yuy2 ? _mm_unpackhi_epi8(vy, uv) : _mm_unpackhi_epi8(uv, vy);
        uint8_t* o = out + 2 * i;
        if (stream) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(o), lo);
            _mm_stream_si128(reinterpret_cast<__m128i*>(o + 16), hi);
        } else {
            Store(o, lo);
            Store(o + 16, hi);
        }
    }
    if (stream)
        _mm_sfence();
    C_UYVY_PK<uint8_t, Yuy2>(out + 2 * i, y + i, cb + i / 2, cr + i / 2, count - i);
}

// 16 pixels of two UYVY lines: both luma lines stored, the chroma bytes of each (Cb, Cr of eight
// groups) returned.
struct PairChroma {
    __m128i a, b;
};
inline PairChroma SplitPair16(const uint8_t* a, const uint8_t* b, uint8_t* ya, uint8_t* yb)
{
    const __m128i low = _mm_set1_epi16(0xFF);
    const __m128i a0 = Load(a), a1 = Load(a + 16), b0 = Load(b), b1 = Load(b + 16);
    Store(ya, _mm_packus_epi16(_mm_srli_epi16(a0, 8), _mm_srli_epi16(a1, 8)));
    Store(yb, _mm_packus_epi16(_mm_srli_epi16(b0, 8), _mm_srli_epi16(b1, 8)));
    return {_mm_packus_epi16(_mm_and_si128(a0, low), _mm_and_si128(a1, low)),
            _mm_packus_epi16(_mm_and_si128(b0, low), _mm_and_si128(b1, low))};
}

// Eight Cb, Cr pairs into the two chroma lines.
inline void StoreChroma8(uint8_t* cb, uint8_t* cr, __m128i uv)
{
    const __m128i zero = _mm_setzero_si128();
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb), _mm_packus_epi16(_mm_and_si128(uv, _mm_set1_epi16(0xFF)), zero));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cr), _mm_packus_epi16(_mm_srli_epi16(uv, 8), zero));
}

}  // namespace

void SSE_UYVY_UNB(const uint8_t* in, uint8_t* y, uint8_t* cb, uint8_t* cr, int count)
{
    // 16 pixels a step on 64-bit vectors.
    const bool chroma = cb && cr;
    const __m64 low = _mm_set1_pi16(0xFF);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        __m64 v[4];
        memcpy(v, in + 2 * i, sizeof v);
        const __m64 y0 = _mm_packs_pu16(_mm_srli_pi16(v[0], 8), _mm_srli_pi16(v[1], 8));
        const __m64 y1 = _mm_packs_pu16(_mm_srli_pi16(v[2], 8), _mm_srli_pi16(v[3], 8));
        memcpy(y + i, &y0, 8);
        memcpy(y + i + 8, &y1, 8);
        if (chroma) {
            const __m64 c0 = _mm_packs_pu16(_mm_and_si64(v[0], low), _mm_and_si64(v[1], low));
            const __m64 c1 = _mm_packs_pu16(_mm_and_si64(v[2], low), _mm_and_si64(v[3], low));
            const __m64 u = _mm_packs_pu16(_mm_and_si64(c0, low), _mm_and_si64(c1, low));
            const __m64 w = _mm_packs_pu16(_mm_srli_pi16(c0, 8), _mm_srli_pi16(c1, 8));
            memcpy(cb + i / 2, &u, 8);
            memcpy(cr + i / 2, &w, 8);
        }
    }
    _mm_empty();  // floating-point code after this one finds the x87 state clear
    C_UYVY_UN<false>(in + 2 * i, y + i, chroma ? cb + i / 2 : nullptr, chroma ? cr + i / 2 : nullptr, count - i);
}

void SSE2_UYVY_UNB(const uint8_t* in, uint8_t* y, uint8_t* cb, uint8_t* cr, int count)
{
    Unpack<false>(in, y, cb, cr, count);
}

void SSE2_YUY2_UNB(const uint8_t* in, uint8_t* y, uint8_t* cb, uint8_t* cr, int count)
{
    Unpack<true>(in, y, cb, cr, count);
}

void SSE2_UYVY_PKB(uint8_t* out, const void* y, const void* cb, const void* cr, int count)
{
    Pack<false, true>(out, y, cb, cr, count);
}

void SSE2_YUY2_PKB(uint8_t* out, const void* y, const void* cb, const void* cr, int count)
{
    Pack<true, false>(out, y, cb, cr, count);
}

void SSE2_EvenSwapOdd(const uint8_t* src, uint8_t* dst, int byteCount)
{
    int i = 0;
    for (; i + 16 <= byteCount; i += 16) {
        const __m128i v = Load(src + i);  // src may be dst
        Store(dst + i, _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
    }
    C_EvenSwapOdd(src + i, dst + i, byteCount - i);
}

void SSE2_Y12b_Y8b_NA(uint8_t* dst, const uint16_t* src, int count)
{
    // Unsigned saturating add: words above 4071 (stray high bits included) give 255 as in the portable form.
    const __m128i eight = _mm_set1_epi16(8);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_srli_epi16(_mm_adds_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), eight), 4);
        const __m128i b =
            _mm_srli_epi16(_mm_adds_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8)), eight), 4);
        Store(dst + i, _mm_packus_epi16(a, b));
    }
    C_CnvWDown(dst + i, src + i, count - i);
}

uint8_t* SSE2_Copy_pixels(uint8_t* dst, const uint8_t* src, int count)
{
    if (count <= 0)
        return dst;
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m128i a = Load(src + i), b = Load(src + i + 16), c = Load(src + i + 32), d = Load(src + i + 48);
        Store(dst + i, a);
        Store(dst + i + 16, b);
        Store(dst + i + 32, c);
        Store(dst + i + 48, d);
    }
    C_CpyBytes(dst + i, src + i, count - i);
    return dst + count;
}

uint8_t* SSE2_Copy_uncached(uint8_t* dst, const uint8_t* src, int count)
{
    if (count <= 0)
        return dst;
    // Up to the first 16-byte boundary of the destination, then cache-bypassing blocks, then the rest.
    int i = int((16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15);
    if (i > count)
        i = count;
    C_CpyBytes(dst, src, i);
    for (; i + 16 <= count; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), Load(src + i));
    _mm_sfence();
    C_CpyBytes(dst + i, src + i, count - i);
    return dst + count;
}

void SSE2_UYVY_YUV420_line(const uint8_t* src, int width, int pitch, uint8_t* y, uint8_t* cb, uint8_t* cr)
{
    const uint8_t* a = src;
    const uint8_t* b = src + pitch;
    uint8_t* y2 = y + width;
    int i = 0;
    for (; i + 16 <= width; i += 16) {
        const PairChroma c = SplitPair16(a + 2 * i, b + 2 * i, y + i, y2 + i);
        StoreChroma8(cb + i / 2, cr + i / 2, _mm_avg_epu8(c.a, c.b));  // (a + b + 1) >> 1
    }
    C_UyvyPairTo420(a + 2 * i, b + 2 * i, y + i, y2 + i, cb + i / 2, cr + i / 2, width - i);
}

namespace {

// One quasi-4:2:0 line pair, 16 pixels a step: the upper line's chroma pairs go to the even positions,
// the lower line's to the odd ones.
void QuasiPair(const uint8_t* a, const uint8_t* b, uint8_t* ya, uint8_t* yb, uint8_t* cb, uint8_t* cr, int w)
{
    const __m128i lowWord = _mm_set1_epi32(0xFFFF);
    int i = 0;
    for (; i + 16 <= w; i += 16) {
        const PairChroma c = SplitPair16(a + 2 * i, b + 2 * i, ya + i, yb + i);
        // Each group's chroma averaged with the next group's; position 2k from the upper line's pair
        // 2k, position 2k + 1 from the lower line's.
        const __m128i ma = _mm_avg_epu8(c.a, _mm_srli_si128(c.a, 2)), mb = _mm_avg_epu8(c.b, _mm_srli_si128(c.b, 2));
        StoreChroma8(cb + i / 2, cr + i / 2, _mm_or_si128(_mm_and_si128(ma, lowWord), _mm_slli_epi32(mb, 16)));
    }
    C_UyvyQuasiPair(a + 2 * i, b + 2 * i, ya + i, yb + i, cb + i / 2, cr + i / 2, w - i);
}

// U (or V) of eight pixel pairs from chroma positions c[0], c[2] .. c[8]: the mean of two neighbours,
// then the right one, in turn.
inline __m128i QuasiChroma(const uint8_t* c)
{
    const __m128i e = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)), _mm_set1_epi16(0xFF));
    const __m128i next = _mm_insert_epi16(_mm_srli_si128(e, 2), c[8], 3);
    return _mm_unpacklo_epi16(_mm_avg_epu16(e, next), next);
}

void Yuy2QuasiLine(const uint8_t* ly, const uint8_t* lineCb, const uint8_t* lineCr, uint8_t* out, int lower, int width)
{
    const int pairs = (width + 1) / 2, positions = width / 2;
    // The last position of this line's kind; steps read up to position p + 6 + lower.
    const int last = lower ? (positions >= 2 ? ((positions - 1) & 1 ? positions - 1 : positions - 2) : 0)
                           : (positions - 1) & ~1;
    const int head = std::min(8, pairs);
    C_Yuy2QuasiPairs(ly, lineCb, lineCr, out, lower, width, 0, head);
    int p = head;
    for (; p + 8 <= width / 2 && p + 6 + lower <= last; p += 8) {
        const __m128i u = QuasiChroma(lineCb + p - 2 + lower), v = QuasiChroma(lineCr + p - 2 + lower);
        const __m128i uv = _mm_or_si128(u, _mm_slli_epi16(v, 8));
        const __m128i y = Load(ly + 2 * p);
        Store(out + 4 * p, _mm_unpacklo_epi8(y, uv));
        Store(out + 4 * p + 16, _mm_unpackhi_epi8(y, uv));
    }
    C_Yuy2QuasiPairs(ly, lineCb, lineCr, out, lower, width, p, pairs);
}

}  // namespace

void SSE2_UYVYToYUV420_Quasi(const uint8_t* src, int width, int height, int pitch, uint8_t* y, uint8_t* cb,
                             uint8_t* cr, int outWidth, int outHeight)
{
    UyvyQuasiPicture(src, width, height, pitch, y, cb, cr, outWidth, outHeight, QuasiPair);
}

void SSE2_YUV420ToYUY2_Quasi(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int lumaPitch, int /*spare*/,
                             uint8_t* dst, int width, int height, int dstPitch)
{
    Yuv420Yuy2QuasiPicture(y, cb, cr, lumaPitch, dst, width, height, dstPitch, Yuy2QuasiLine);
}
