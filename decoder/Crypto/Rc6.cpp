#include "Crypto/Rc6.h"

#include <cstring>

#include "Common/LeBytes.h"

namespace {

const uint32_t kP32 = 0xB7E15163;
const uint32_t kQ32 = 0x9E3779B9;

inline uint32_t Rotl(uint32_t x, uint32_t n)
{
    n &= 31;
    return n ? x << n | x >> (32 - n) : x;
}

}  // namespace

int rc6_key(const uint32_t* words, unsigned count, Rc6Context* ctx)
{
    if (!ctx)
        return 0;
    if (ctx->rounds < 1 || ctx->rounds > 40 || !words || count < 1 || count > 64) {
        ctx->rounds = 0;
        return 0;
    }
    uint32_t L[64];
    memcpy(L, words, count * sizeof(uint32_t));
    const unsigned t = 2 * unsigned(ctx->rounds) + 4;
    ctx->S[0] = kP32;
    for (unsigned i = 1; i < t; ++i)
        ctx->S[i] = ctx->S[i - 1] + kQ32;
    uint32_t A = 0, B = 0;
    unsigned i = 0, j = 0;
    const unsigned passes = 3 * (t > count ? t : count);
    for (unsigned s = 0; s < passes; ++s) {
        A = ctx->S[i] = Rotl(ctx->S[i] + A + B, 3);
        B = L[j] = Rotl(L[j] + A + B, A + B);
        i = (i + 1) % t;
        j = (j + 1) % count;
    }
    return 1;
}

void rc6_encrypt(void* blocks, unsigned count, const Rc6Context* ctx)
{
    if (!blocks || !ctx || ctx->rounds < 1 || ctx->rounds > 40)
        return;
    const int r = ctx->rounds;
    const uint32_t* S = ctx->S;
    uint8_t* p = static_cast<uint8_t*>(blocks);
    for (unsigned n = 0; n < count; ++n, p += 16) {
        uint32_t A = RdLe32(p), B = RdLe32(p + 4), C = RdLe32(p + 8), D = RdLe32(p + 12);
        B += S[0];
        D += S[1];
        for (int i = 1; i <= r; ++i) {
            uint32_t t = Rotl(B * (2 * B + 1), 5);
            uint32_t u = Rotl(D * (2 * D + 1), 5);
            A = Rotl(A ^ t, u) + S[2 * i];
            C = Rotl(C ^ u, t) + S[2 * i + 1];
            uint32_t a = A;
            A = B;
            B = C;
            C = D;
            D = a;
        }
        A += S[2 * r + 2];
        C += S[2 * r + 3];
        WrLe32(p, A);
        WrLe32(p + 4, B);
        WrLe32(p + 8, C);
        WrLe32(p + 12, D);
    }
}
