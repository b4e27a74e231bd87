#include "Crypto/Aes.h"

#include <cstring>

namespace {

constexpr uint8_t Rotl8(uint8_t x, int n)
{
    return uint8_t(x << n | x >> (8 - n));
}

constexpr uint8_t XTime(uint8_t x)
{
    return uint8_t(x << 1 ^ (x & 0x80 ? 0x1B : 0));
}

constexpr uint8_t GfMul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    for (; b; b >>= 1, a = XTime(a))
        if (b & 1)
            r ^= a;
    return r;
}

constexpr uint32_t Ror32(uint32_t x, int n)
{
    return x >> n | x << (32 - n);
}

// The S-box is the affine map of the multiplicative inverse in GF(2^8); the loop walks the
// field by the generator 3 while q walks the inverses, which yields the standard's table.
// The round tables fold SubBytes and MixColumns (and their inverses) into one lookup.
struct Tables {
    uint8_t sbox[256] = {};
    uint8_t inv[256] = {};
    uint32_t te[4][256] = {};
    uint32_t td[4][256] = {};
};

constexpr Tables MakeTables()
{
    Tables t;
    uint8_t p = 1, q = 1;
    do {
        p = uint8_t(p ^ (p << 1) ^ (p & 0x80 ? 0x1B : 0));
        q ^= uint8_t(q << 1);
        q ^= uint8_t(q << 2);
        q ^= uint8_t(q << 4);
        if (q & 0x80)
            q ^= 0x09;
        t.sbox[p] = uint8_t(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4) ^ 0x63);
    } while (p != 1);
    t.sbox[0] = 0x63;
    for (int i = 0; i < 256; ++i)
        t.inv[t.sbox[i]] = uint8_t(i);
    for (int i = 0; i < 256; ++i) {
        uint8_t s = t.sbox[i];
        uint32_t e = uint32_t(GfMul(s, 2)) << 24 | uint32_t(s) << 16 | uint32_t(s) << 8 | GfMul(s, 3);
        uint8_t v = t.inv[i];
        uint32_t d = uint32_t(GfMul(v, 14)) << 24 | uint32_t(GfMul(v, 9)) << 16 |
                     uint32_t(GfMul(v, 13)) << 8 | GfMul(v, 11);
        for (int k = 0; k < 4; ++k) {
            t.te[k][i] = k ? Ror32(e, 8 * k) : e;
            t.td[k][i] = k ? Ror32(d, 8 * k) : d;
        }
    }
    return t;
}

constexpr Tables T = MakeTables();
static_assert(T.sbox[0x00] == 0x63 && T.sbox[0x53] == 0xED && T.sbox[0xFF] == 0x16);

inline uint32_t Load(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void Store(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline uint32_t SubWord(uint32_t w)
{
    return uint32_t(T.sbox[w >> 24]) << 24 | uint32_t(T.sbox[(w >> 16) & 255]) << 16 |
           uint32_t(T.sbox[(w >> 8) & 255]) << 8 | T.sbox[w & 255];
}

inline uint32_t InvMixWord(uint32_t w)
{
    // td already holds the inverse S-box, so feed it forward-substituted bytes.
    return T.td[0][T.sbox[w >> 24]] ^ T.td[1][T.sbox[(w >> 16) & 255]] ^
           T.td[2][T.sbox[(w >> 8) & 255]] ^ T.td[3][T.sbox[w & 255]];
}

}  // namespace

int AesExpandKey(AesSchedule& ks, const void* key, unsigned keyBytes)
{
    if (keyBytes != 16 && keyBytes != 24 && keyBytes != 32) {
        ks.rounds = 0;
        return 0;
    }
    const unsigned nk = keyBytes / 4;
    ks.rounds = int(nk) + 6;
    const unsigned total = 4 * unsigned(ks.rounds + 1);
    const uint8_t* k = static_cast<const uint8_t*>(key);
    uint32_t w32[60];
    for (unsigned i = 0; i < nk; ++i)
        w32[i] = Load(k + 4 * i);
    uint8_t rcon = 1;
    for (unsigned i = nk; i < total; ++i) {
        uint32_t w = w32[i - 1];
        if (i % nk == 0) {
            w = SubWord(w << 8 | w >> 24) ^ uint32_t(rcon) << 24;
            rcon = XTime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            w = SubWord(w);
        }
        w32[i] = w32[i - nk] ^ w;
    }
    for (unsigned i = 0; i < total; ++i)
        Store(ks.enc + 4 * i, w32[i]);
    // Equivalent inverse cipher: round keys in reverse order, inner ones through InvMixColumns.
    const unsigned r = unsigned(ks.rounds);
    for (unsigned round = 0; round <= r; ++round)
        for (unsigned c = 0; c < 4; ++c) {
            uint32_t w = w32[4 * (r - round) + c];
            Store(ks.dec + 16 * round + 4 * c, (round == 0 || round == r) ? w : InvMixWord(w));
        }
    return 1;
}

void AesEncryptBlock(const AesSchedule& ks, const uint8_t in[16], uint8_t out[16])
{
    const uint8_t* rk = ks.enc;
    uint32_t s0 = Load(in) ^ Load(rk), s1 = Load(in + 4) ^ Load(rk + 4);
    uint32_t s2 = Load(in + 8) ^ Load(rk + 8), s3 = Load(in + 12) ^ Load(rk + 12);
    for (int round = 1; round < ks.rounds; ++round) {
        rk += 16;
        uint32_t t0 = T.te[0][s0 >> 24] ^ T.te[1][(s1 >> 16) & 255] ^ T.te[2][(s2 >> 8) & 255] ^
                      T.te[3][s3 & 255] ^ Load(rk + 0);
        uint32_t t1 = T.te[0][s1 >> 24] ^ T.te[1][(s2 >> 16) & 255] ^ T.te[2][(s3 >> 8) & 255] ^
                      T.te[3][s0 & 255] ^ Load(rk + 4);
        uint32_t t2 = T.te[0][s2 >> 24] ^ T.te[1][(s3 >> 16) & 255] ^ T.te[2][(s0 >> 8) & 255] ^
                      T.te[3][s1 & 255] ^ Load(rk + 8);
        uint32_t t3 = T.te[0][s3 >> 24] ^ T.te[1][(s0 >> 16) & 255] ^ T.te[2][(s1 >> 8) & 255] ^
                      T.te[3][s2 & 255] ^ Load(rk + 12);
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 16;
    auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return uint32_t(T.sbox[a >> 24]) << 24 | uint32_t(T.sbox[(b >> 16) & 255]) << 16 |
               uint32_t(T.sbox[(c >> 8) & 255]) << 8 | T.sbox[d & 255];
    };
    Store(out, last(s0, s1, s2, s3) ^ Load(rk + 0));
    Store(out + 4, last(s1, s2, s3, s0) ^ Load(rk + 4));
    Store(out + 8, last(s2, s3, s0, s1) ^ Load(rk + 8));
    Store(out + 12, last(s3, s0, s1, s2) ^ Load(rk + 12));
}

void AesDecryptBlock(const AesSchedule& ks, const uint8_t in[16], uint8_t out[16])
{
    const uint8_t* rk = ks.dec;
    uint32_t s0 = Load(in) ^ Load(rk), s1 = Load(in + 4) ^ Load(rk + 4);
    uint32_t s2 = Load(in + 8) ^ Load(rk + 8), s3 = Load(in + 12) ^ Load(rk + 12);
    for (int round = 1; round < ks.rounds; ++round) {
        rk += 16;
        uint32_t t0 = T.td[0][s0 >> 24] ^ T.td[1][(s3 >> 16) & 255] ^ T.td[2][(s2 >> 8) & 255] ^
                      T.td[3][s1 & 255] ^ Load(rk + 0);
        uint32_t t1 = T.td[0][s1 >> 24] ^ T.td[1][(s0 >> 16) & 255] ^ T.td[2][(s3 >> 8) & 255] ^
                      T.td[3][s2 & 255] ^ Load(rk + 4);
        uint32_t t2 = T.td[0][s2 >> 24] ^ T.td[1][(s1 >> 16) & 255] ^ T.td[2][(s0 >> 8) & 255] ^
                      T.td[3][s3 & 255] ^ Load(rk + 8);
        uint32_t t3 = T.td[0][s3 >> 24] ^ T.td[1][(s2 >> 16) & 255] ^ T.td[2][(s1 >> 8) & 255] ^
                      T.td[3][s0 & 255] ^ Load(rk + 12);
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 16;
    auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return uint32_t(T.inv[a >> 24]) << 24 | uint32_t(T.inv[(b >> 16) & 255]) << 16 |
               uint32_t(T.inv[(c >> 8) & 255]) << 8 | T.inv[d & 255];
    };
    Store(out, last(s0, s3, s2, s1) ^ Load(rk + 0));
    Store(out + 4, last(s1, s0, s3, s2) ^ Load(rk + 4));
    Store(out + 8, last(s2, s1, s0, s3) ^ Load(rk + 8));
    Store(out + 12, last(s3, s2, s1, s0) ^ Load(rk + 12));
}
