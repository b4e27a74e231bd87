// AES-CBC with the processor's AES instructions. Encryption chains block to block and cannot
// overlap; decryption runs eight independent blocks at once to cover the instructions' latency.
// The round keys are the portable schedule's, whose byte order the instructions share; the
// decryption keys are already the equivalent inverse cipher's (InvMixColumns applied).
#include <emmintrin.h>
#include <wmmintrin.h>

#include "Crypto/AesKernels.h"

#define AESNI_TARGET __attribute__((target("aes,sse2")))

namespace {

constexpr int kLanes = 8;

AESNI_TARGET inline __m128i Load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

AESNI_TARGET inline void Store(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

AESNI_TARGET inline void LoadKeys(const uint8_t* keys, int rounds, __m128i rk[15])
{
    for (int r = 0; r <= rounds; ++r)
        rk[r] = Load(keys + 16 * r);
}

}  // namespace

AESNI_TARGET void AES_CbcEncrypt_AESNI(const AesSchedule& ks, uint8_t* out, const uint8_t* in, size_t blocks,
                                       uint8_t chain[16])
{
    const int rounds = ks.rounds;
    __m128i rk[15];
    LoadKeys(ks.enc, rounds, rk);
    __m128i prev = Load(chain);
    for (size_t b = 0; b < blocks; ++b) {
        __m128i x = _mm_xor_si128(_mm_xor_si128(Load(in + 16 * b), prev), rk[0]);
        for (int r = 1; r < rounds; ++r)
            x = _mm_aesenc_si128(x, rk[r]);
        prev = _mm_aesenclast_si128(x, rk[rounds]);
        Store(out + 16 * b, prev);
    }
    Store(chain, prev);
}

AESNI_TARGET void AES_CbcDecrypt_AESNI(const AesSchedule& ks, uint8_t* out, const uint8_t* in, size_t blocks,
                                       uint8_t chain[16])
{
    const int rounds = ks.rounds;
    __m128i rk[15];
    LoadKeys(ks.dec, rounds, rk);
    __m128i prev = Load(chain);
    size_t b = 0;
    // Eight named lanes: an array of them is kept in memory by the compiler.
    for (; b + kLanes <= blocks; b += kLanes) {
        const uint8_t* i = in + 16 * b;
        uint8_t* o = out + 16 * b;
        __m128i x0 = _mm_xor_si128(Load(i), rk[0]), x1 = _mm_xor_si128(Load(i + 16), rk[0]);
        __m128i x2 = _mm_xor_si128(Load(i + 32), rk[0]), x3 = _mm_xor_si128(Load(i + 48), rk[0]);
        __m128i x4 = _mm_xor_si128(Load(i + 64), rk[0]), x5 = _mm_xor_si128(Load(i + 80), rk[0]);
        __m128i x6 = _mm_xor_si128(Load(i + 96), rk[0]), x7 = _mm_xor_si128(Load(i + 112), rk[0]);
        for (int r = 1; r < rounds; ++r) {
            const __m128i k = rk[r];
            x0 = _mm_aesdec_si128(x0, k), x1 = _mm_aesdec_si128(x1, k);
            x2 = _mm_aesdec_si128(x2, k), x3 = _mm_aesdec_si128(x3, k);
            x4 = _mm_aesdec_si128(x4, k), x5 = _mm_aesdec_si128(x5, k);
            x6 = _mm_aesdec_si128(x6, k), x7 = _mm_aesdec_si128(x7, k);
        }
        // Stored last block first, each chained with the ciphertext block before it, which no
        // store has reached yet when out is in; the chain for the next group is read first.
        const __m128i last = rk[rounds];
        const __m128i next = Load(i + 112);
        Store(o + 112, _mm_xor_si128(_mm_aesdeclast_si128(x7, last), Load(i + 96)));
        Store(o + 96, _mm_xor_si128(_mm_aesdeclast_si128(x6, last), Load(i + 80)));
        Store(o + 80, _mm_xor_si128(_mm_aesdeclast_si128(x5, last), Load(i + 64)));
        Store(o + 64, _mm_xor_si128(_mm_aesdeclast_si128(x4, last), Load(i + 48)));
        Store(o + 48, _mm_xor_si128(_mm_aesdeclast_si128(x3, last), Load(i + 32)));
        Store(o + 32, _mm_xor_si128(_mm_aesdeclast_si128(x2, last), Load(i + 16)));
        Store(o + 16, _mm_xor_si128(_mm_aesdeclast_si128(x1, last), Load(i)));
        Store(o, _mm_xor_si128(_mm_aesdeclast_si128(x0, last), prev));
        prev = next;
    }
    for (; b < blocks; ++b) {
        const __m128i c = Load(in + 16 * b);
        __m128i x = _mm_xor_si128(c, rk[0]);
        for (int r = 1; r < rounds; ++r)
            x = _mm_aesdec_si128(x, rk[r]);
        Store(out + 16 * b, _mm_xor_si128(_mm_aesdeclast_si128(x, rk[rounds]), prev));
        prev = c;
    }
    Store(chain, prev);
}
