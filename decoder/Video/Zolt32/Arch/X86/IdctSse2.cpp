// Inverse DCT with SSE2: the row pass as four pairwise multiply-adds per row on the rearranged
// constant sets, the column pass on all eight columns at once in 16-bit lanes. Row results
// saturate instead of wrapping, and every add of the column pass saturates: the same results as
// the portable forms unless a 16-bit intermediate overflows, which only out-of-range blocks do.
#include <emmintrin.h>

#include "Video/Zolt32/Arch/X86/VectorKernels.h"
#include "Video/Zolt32/Dct.h"

namespace zolt3 {

namespace {

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Per constant set, the pairs a row's words are multiplied with after they are arranged as
// (x0 x2) (x1 x3) (x4 x6) (x5 x7): the even half a0..a3 from the first and third, the odd half
// b0..b3 from the second and fourth.
struct RowTable {
    alignas(16) int16_t x02[8], x13[8], x46[8], x57[8];
};

constexpr RowTable MakeRowTable(const int32_t (&k)[7])
{
    const int16_t C4 = int16_t(k[0]), C2 = int16_t(k[1]), C6 = int16_t(k[2]), C1 = int16_t(k[3]);
    const int16_t C3 = int16_t(k[4]), C5 = int16_t(k[5]), C7 = int16_t(k[6]);
    return RowTable{{C4, C2, C4, C6, C4, int16_t(-C6), C4, int16_t(-C2)},
                    {C1, C3, C3, int16_t(-C7), C5, int16_t(-C1), C7, int16_t(-C5)},
                    {C4, C6, int16_t(-C4), int16_t(-C2), int16_t(-C4), C2, C4, int16_t(-C6)},
                    {C5, C7, int16_t(-C1), int16_t(-C5), C7, C3, C3, int16_t(-C1)}};
}

constexpr RowTable kRowTables[4] = {MakeRowTable(IDCT_RowConstants[0]), MakeRowTable(IDCT_RowConstants[1]),
                                 MakeRowTable(IDCT_RowConstants[2]), MakeRowTable(IDCT_RowConstants[3])};

// One row: eight results, each the 8-term product plus the row's rounding, shifted by 11 and
// saturated. Without Full, x4..x7 are taken as zero.
template <bool Full>
inline __m128i Row(__m128i x, int r)
{
    const RowTable& k = kRowTables[IDCT_SetOfRow[r]];
    const __m128i* c = reinterpret_cast<const __m128i*>(&k);
    // x0 x2 x1 x3 | x4 x6 x5 x7
    const __m128i v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xD8), 0xD8);
    __m128i a = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi32(v, 0x00), c[0]), _mm_set1_epi32(IDCT_RowRound[r]));
    __m128i b = _mm_madd_epi16(_mm_shuffle_epi32(v, 0x55), c[1]);
    if (Full) {
        a = _mm_add_epi32(a, _mm_madd_epi16(_mm_shuffle_epi32(v, 0xAA), c[2]));
        b = _mm_add_epi32(b, _mm_madd_epi16(_mm_shuffle_epi32(v, 0xFF), c[3]));
    }
    const __m128i lo = _mm_srai_epi32(_mm_add_epi32(a, b), 11);  // columns 0..3
    const __m128i hi = _mm_srai_epi32(_mm_sub_epi32(a, b), 11);  // columns 7..4
    return _mm_shufflehi_epi16(_mm_packs_epi32(lo, hi), 0x1B);
}

// The column pass on rows x[0..7] (all eight columns at once), into out.
inline void Columns(const __m128i* x, int16_t* out)
{
    const __m128i T1 = _mm_set1_epi16(IDCT_T1), T2 = _mm_set1_epi16(IDCT_T2);
    const __m128i T3m = _mm_set1_epi16(IDCT_T3m), K4 = _mm_set1_epi16(IDCT_K4);
    const __m128i d35 = _mm_subs_epi16(_mm_adds_epi16(_mm_mulhi_epi16(x[3], T3m), x[3]), x[5]);
    const __m128i s35 = _mm_adds_epi16(_mm_adds_epi16(_mm_mulhi_epi16(x[5], T3m), x[3]), x[5]);
    const __m128i s17 = _mm_adds_epi16(_mm_mulhi_epi16(x[7], T1), x[1]);
    const __m128i d17 = _mm_subs_epi16(_mm_mulhi_epi16(x[1], T1), x[7]);
    const __m128i b0 = _mm_adds_epi16(s17, s35), s12 = _mm_subs_epi16(s17, s35);
    const __m128i b3 = _mm_subs_epi16(d17, d35), d12 = _mm_adds_epi16(d17, d35);
    __m128i b1 = _mm_mulhi_epi16(_mm_adds_epi16(s12, d12), K4);
    __m128i b2 = _mm_mulhi_epi16(_mm_subs_epi16(s12, d12), K4);
    b1 = _mm_adds_epi16(b1, b1);
    b2 = _mm_adds_epi16(b2, b2);
    const __m128i d26 = _mm_subs_epi16(_mm_mulhi_epi16(x[2], T2), x[6]);
    const __m128i s26 = _mm_adds_epi16(_mm_mulhi_epi16(x[6], T2), x[2]);
    const __m128i s04 = _mm_adds_epi16(x[0], x[4]), d04 = _mm_subs_epi16(x[0], x[4]);
    const __m128i a0 = _mm_adds_epi16(s04, s26), a3 = _mm_subs_epi16(s04, s26);
    const __m128i a1 = _mm_adds_epi16(d04, d26), a2 = _mm_subs_epi16(d04, d26);
    Store(out + 0, _mm_srai_epi16(_mm_adds_epi16(a0, b0), 6));
    Store(out + 8, _mm_srai_epi16(_mm_adds_epi16(a1, b1), 6));
    Store(out + 16, _mm_srai_epi16(_mm_adds_epi16(a2, b2), 6));
    Store(out + 24, _mm_srai_epi16(_mm_adds_epi16(a3, b3), 6));
    Store(out + 32, _mm_srai_epi16(_mm_subs_epi16(a3, b3), 6));
    Store(out + 40, _mm_srai_epi16(_mm_subs_epi16(a2, b2), 6));
    Store(out + 48, _mm_srai_epi16(_mm_subs_epi16(a1, b1), 6));
    Store(out + 56, _mm_srai_epi16(_mm_subs_epi16(a0, b0), 6));
}

// The weights as signed lanes; the DC's 32768 does not fit one, and the DC passes unweighted.
struct SignedWeights {
    alignas(16) int16_t w[64];
    constexpr SignedWeights() : w{}
    {
        for (int i = 1; i < 64; ++i)
            w[i] = int16_t(IEEE_ANTI_GIBBS[i]);
    }
};
constexpr SignedWeights kWeights;

// (2 c wrapped) times the weight, high half: (c w) >> 15 for |c| < 16384.
inline __m128i Weigh(__m128i c, int row)
{
    return _mm_mulhi_epi16(_mm_add_epi16(c, c), _mm_load_si128(reinterpret_cast<const __m128i*>(kWeights.w + 8 * row)));
}
inline __m128i KeepDc(__m128i weighted, __m128i c)
{
    const __m128i dc = _mm_cvtsi32_si128(0xFFFF);
    return _mm_or_si128(_mm_andnot_si128(dc, weighted), _mm_and_si128(dc, c));
}

template <bool Weighted>
void Full(const int16_t* in, int16_t* out)
{
    __m128i x[8];
    for (int r = 0; r < 8; ++r) {
        __m128i c = Load(in + 8 * r);
        if (Weighted)
            c = r ? Weigh(c, r) : KeepDc(Weigh(c, 0), c);
        x[r] = Row<true>(c, r);
    }
    Columns(x, out);
}

// Only the top-left 4x4 counts: the row pass reads x0..x3 of rows 0..3, and rows 4..7 come out of
// it as zeros (their rounding is below 2^11).
template <bool Weighted>
void Short(const int16_t* in, int16_t* out)
{
    __m128i x[8];
    for (int r = 0; r < 4; ++r) {
        __m128i c = Load(in + 8 * r);
        if (Weighted)
            c = r ? Weigh(c, r) : KeepDc(Weigh(c, 0), c);
        x[r] = Row<false>(c, r);
    }
    x[4] = x[5] = x[6] = x[7] = _mm_setzero_si128();
    Columns(x, out);
}

}  // namespace

void SSE2_ANTI_GIBS(const int16_t* in, int16_t* out)
{
    for (int r = 0; r < 8; ++r) {
        const __m128i c = Load(in + 8 * r);
        Store(out + 8 * r, r ? Weigh(c, r) : KeepDc(Weigh(c, 0), c));
    }
}

void SSE2_IDCT_NAG(const int16_t* in, int16_t* out) { Full<false>(in, out); }
void SSE2_IDCT_AGF(const int16_t* in, int16_t* out) { Full<true>(in, out); }
void SSE2_IDCT_NAG_short(const int16_t* in, int16_t* out) { Short<false>(in, out); }
void SSE2_IDCT_AGF_short(const int16_t* in, int16_t* out) { Short<true>(in, out); }

}  // namespace zolt3
