#include "Crypto/Kuznyechik.h"

#include <bit>
#include <cstring>
#include <new>

#include "Crypto/CbcMode.h"

static_assert(std::endian::native == std::endian::little, "block words are read little-endian");

namespace {

// The standard's substitution pi.
const uint8_t kPi[256] = {
    0xFC, 0xEE, 0xDD, 0x11, 0xCF, 0x6E, 0x31, 0x16, 0xFB, 0xC4, 0xFA, 0xDA, 0x23, 0xC5, 0x04, 0x4D,
    0xE9, 0x77, 0xF0, 0xDB, 0x93, 0x2E, 0x99, 0xBA, 0x17, 0x36, 0xF1, 0xBB, 0x14, 0xCD, 0x5F, 0xC1,
    0xF9, 0x18, 0x65, 0x5A, 0xE2, 0x5C, 0xEF, 0x21, 0x81, 0x1C, 0x3C, 0x42, 0x8B, 0x01, 0x8E, 0x4F,
    0x05, 0x84, 0x02, 0xAE, 0xE3, 0x6A, 0x8F, 0xA0, 0x06, 0x0B, 0xED, 0x98, 0x7F, 0xD4, 0xD3, 0x1F,
    0xEB, 0x34, 0x2C, 0x51, 0xEA, 0xC8, 0x48, 0xAB, 0xF2, 0x2A, 0x68, 0xA2, 0xFD, 0x3A, 0xCE, 0xCC,
    0xB5, 0x70, 0x0E, 0x56, 0x08, 0x0C, 0x76, 0x12, 0xBF, 0x72, 0x13, 0x47, 0x9C, 0xB7, 0x5D, 0x87,
    0x15, 0xA1, 0x96, 0x29, 0x10, 0x7B, 0x9A, 0xC7, 0xF3, 0x91, 0x78, 0x6F, 0x9D, 0x9E, 0xB2, 0xB1,
    0x32, 0x75, 0x19, 0x3D, 0xFF, 0x35, 0x8A, 0x7E, 0x6D, 0x54, 0xC6, 0x80, 0xC3, 0xBD, 0x0D, 0x57,
    0xDF, 0xF5, 0x24, 0xA9, 0x3E, 0xA8, 0x43, 0xC9, 0xD7, 0x79, 0xD6, 0xF6, 0x7C, 0x22, 0xB9, 0x03,
    0xE0, 0x0F, 0xEC, 0xDE, 0x7A, 0x94, 0xB0, 0xBC, 0xDC, 0xE8, 0x28, 0x50, 0x4E, 0x33, 0x0A, 0x4A,
    0xA7, 0x97, 0x60, 0x73, 0x1E, 0x00, 0x62, 0x44, 0x1A, 0xB8, 0x38, 0x82, 0x64, 0x9F, 0x26, 0x41,
    0xAD, 0x45, 0x46, 0x92, 0x27, 0x5E, 0x55, 0x2F, 0x8C, 0xA3, 0xA5, 0x7D, 0x69, 0xD5, 0x95, 0x3B,
    0x07, 0x58, 0xB3, 0x40, 0x86, 0xAC, 0x1D, 0xF7, 0x30, 0x37, 0x6B, 0xE4, 0x88, 0xD9, 0xE7, 0x89,
    0xE1, 0x1B, 0x83, 0x49, 0x4C, 0x3F, 0xF8, 0xFE, 0x8D, 0x53, 0xAA, 0x90, 0xCA, 0xD8, 0x85, 0x61,
    0x20, 0x71, 0x67, 0xA4, 0x2D, 0x2B, 0x09, 0x5B, 0xCB, 0x9B, 0x25, 0xD0, 0xBE, 0xE5, 0x6C, 0x52,
    0x59, 0xA6, 0x74, 0xD2, 0xE6, 0xF4, 0xB4, 0xC0, 0xD1, 0x66, 0xAF, 0xC2, 0x39, 0x4B, 0x63, 0xB6,
};

// Coefficients of the linear function l, for the bytes in memory order.
const uint8_t kLinear[16] = {148, 32, 133, 16, 194, 192, 1, 251, 1, 192, 194, 16, 133, 32, 148, 1};

uint8_t GfMul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    for (; b; b >>= 1) {
        if (b & 1)
            r ^= a;
        a = uint8_t(a << 1 ^ (a & 0x80 ? 0xC3 : 0));  // x^8 + x^7 + x^6 + x + 1
    }
    return r;
}

uint8_t LinearSum(const uint8_t* v)
{
    uint8_t s = 0;
    for (int i = 0; i < 16; ++i)
        s ^= GfMul(v[i], kLinear[i]);
    return s;
}

// L = R^16: each R shifts the block right by one byte and puts l() in front.
void LinearStep(uint8_t b[16])
{
    for (int n = 0; n < 16; ++n) {
        uint8_t l = LinearSum(b);
        memmove(b + 1, b, 15);
        b[0] = l;
    }
}

void InverseLinearStep(uint8_t b[16])
{
    for (int n = 0; n < 16; ++n) {
        uint8_t first = b[0];
        memmove(b, b + 1, 15);
        b[15] = first;
        b[15] = LinearSum(b);
    }
}

struct alignas(16) Tables {
    uint8_t pi[256];
    uint8_t piInv[256];
    uint64_t ls[16][256][2];     // L(S(byte at position i))
    uint64_t lsInv[16][256][2];  // L^-1(S^-1(byte at position i))
    uint64_t iteration[32][2];   // key schedule constants C_i = L(i)
};

// Both transforms are linear over GF(2^8), so each table entry is a column of L (or L^-1)
// scaled by the substituted byte.
void BuildTables(Tables& t)
{
    memcpy(t.pi, kPi, 256);
    for (int i = 0; i < 256; ++i)
        t.piInv[kPi[i]] = uint8_t(i);
    for (int pos = 0; pos < 16; ++pos) {
        uint8_t col[16] = {}, colInv[16] = {};
        col[pos] = 1;
        colInv[pos] = 1;
        LinearStep(col);
        InverseLinearStep(colInv);
        for (int b = 0; b < 256; ++b) {
            uint8_t e[16], d[16];
            for (int j = 0; j < 16; ++j) {
                e[j] = GfMul(t.pi[b], col[j]);
                d[j] = GfMul(t.piInv[b], colInv[j]);
            }
            memcpy(t.ls[pos][b], e, 16);
            memcpy(t.lsInv[pos][b], d, 16);
        }
    }
    for (int i = 0; i < 32; ++i) {
        uint8_t c[16] = {};
        c[15] = uint8_t(i + 1);
        LinearStep(c);
        memcpy(t.iteration[i], c, 16);
    }
}

Tables s_Tables;

// Built once, on first use, by whichever thread comes first.
const Tables& GetTables()
{
    static const bool built = (BuildTables(s_Tables), true);
    (void)built;
    return s_Tables;
}

// One pass through a position table set: XOR of the 16 looked-up columns.
// Table rows are XORed as 16-byte values (the compiler's generic vectors, no ISA-specific code).
typedef uint64_t Row __attribute__((vector_size(16), aligned(16), __may_alias__));

inline void TableStep(const uint64_t (*tab)[256][2], const uint64_t x[2], uint64_t y[2])
{
    Row acc = {0, 0};
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        acc ^= *reinterpret_cast<const Row*>(tab[i][(x[0] >> (8 * i)) & 255]);
        acc ^= *reinterpret_cast<const Row*>(tab[i + 8][(x[1] >> (8 * i)) & 255]);
    }
    y[0] = acc[0];
    y[1] = acc[1];
}

inline void SubstituteBytes(const uint8_t* box, uint64_t x[2])
{
    uint8_t b[16];
    memcpy(b, x, 16);
    for (uint8_t& c : b)
        c = box[c];
    memcpy(x, b, 16);
}

}  // namespace

Gost15Context* gost15_alloc()
{
    GetTables();
    return new (std::nothrow) Gost15Context();
}

void gost15_free(Gost15Context* ctx)
{
    delete ctx;
}

void gost15_init(Gost15Context* ctx, const void* key32)
{
    const Tables& t = GetTables();
    uint64_t a1[2], a0[2];
    memcpy(a1, key32, 16);
    memcpy(a0, static_cast<const uint8_t*>(key32) + 16, 16);
    memcpy(ctx->enc[0], a1, 16);
    memcpy(ctx->enc[1], a0, 16);
    // Eight Feistel rounds with the iteration constants C_i = L(i) give each next key pair.
    for (int i = 1; i <= 32; ++i) {
        uint64_t x[2] = {t.iteration[i - 1][0] ^ a1[0], t.iteration[i - 1][1] ^ a1[1]};
        uint64_t y[2];
        TableStep(t.ls, x, y);
        y[0] ^= a0[0];
        y[1] ^= a0[1];
        memcpy(a0, a1, 16);
        memcpy(a1, y, 16);
        if (i % 8 == 0) {
            memcpy(ctx->enc[i / 4], a1, 16);
            memcpy(ctx->enc[i / 4 + 1], a0, 16);
        }
    }
    memcpy(ctx->dec[0], ctx->enc[0], 16);
    memcpy(ctx->dec[9], ctx->enc[9], 16);
    for (int k = 1; k < 9; ++k) {
        uint64_t x[2] = {ctx->enc[k][0], ctx->enc[k][1]};
        SubstituteBytes(t.pi, x);  // the inverse table undoes it, leaving L^-1 alone
        TableStep(t.lsInv, x, ctx->dec[k]);
    }
}

void gost15_encrypt_block(const Gost15Context* ctx, const uint8_t in[16], uint8_t out[16])
{
    const Tables& t = GetTables();
    uint64_t x[2];
    memcpy(x, in, 16);
    x[0] ^= ctx->enc[0][0];
    x[1] ^= ctx->enc[0][1];
    for (int k = 1; k < 10; ++k) {
        uint64_t y[2];
        TableStep(t.ls, x, y);
        x[0] = y[0] ^ ctx->enc[k][0];
        x[1] = y[1] ^ ctx->enc[k][1];
    }
    memcpy(out, x, 16);
}

// Decryption runs the rounds backwards: w = L^-1(y ^ K10), then w = L^-1(S^-1(w)) ^ L^-1(K_j)
// for j = 9..2, and the plaintext is S^-1(w) ^ K1.
void gost15_decrypt_block(const Gost15Context* ctx, const uint8_t in[16], uint8_t out[16])
{
    const Tables& t = GetTables();
    uint64_t x[2];
    memcpy(x, in, 16);
    x[0] ^= ctx->dec[9][0];
    x[1] ^= ctx->dec[9][1];
    SubstituteBytes(t.pi, x);  // so that the next table step applies L^-1 alone
    uint64_t y[2];
    TableStep(t.lsInv, x, y);
    for (int k = 8; k >= 1; --k) {
        TableStep(t.lsInv, y, x);
        y[0] = x[0] ^ ctx->dec[k][0];
        y[1] = x[1] ^ ctx->dec[k][1];
    }
    SubstituteBytes(t.piInv, y);
    y[0] ^= ctx->dec[0][0];
    y[1] ^= ctx->dec[0][1];
    memcpy(out, y, 16);
}

unsigned gost15_cbc_encrypt(const Gost15Context* ctx, void* out, const void* in, unsigned length,
                            const void* iv)
{
    return cbc::Encrypt([ctx](const uint8_t* i, uint8_t* o) { gost15_encrypt_block(ctx, i, o); }, out,
                        in, length, iv);
}

unsigned gost15_cbc_decrypt(const Gost15Context* ctx, void* out, const void* in, unsigned length,
                            const void* iv)
{
    return cbc::Decrypt([ctx](const uint8_t* i, uint8_t* o) { gost15_decrypt_block(ctx, i, o); }, out,
                        in, length, iv);
}
