// CBC chaining over any 16-byte block transform, with the stream's rule for a final
// partial block. Both directions work in place (out == in).
//
// Encryption reads `length` input bytes and writes the length rounded up to 16: a final
// partial block of r bytes is (plaintext XOR the first r bytes of the previous ciphertext
// block) followed by 16 - r zero bytes, then encrypted. Decryption reads the rounded-up
// length and writes `length` bytes: the last block is decrypted aside and only its r
// plaintext bytes are stored. A null iv chains the first block with zeros.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cbc {

inline void Xor16(uint8_t* dst, const uint8_t* a, const uint8_t* b)
{
    uint64_t x[2], y[2];
    memcpy(x, a, 16);
    memcpy(y, b, 16);
    x[0] ^= y[0];
    x[1] ^= y[1];
    memcpy(dst, x, 16);
}

// Whole blocks one at a time. chain holds the previous ciphertext block (the iv at first) and
// is left holding the last one.
template <class EncryptBlock>
void EncryptBlocks(EncryptBlock&& encrypt, uint8_t* o, const uint8_t* i, size_t blocks, uint8_t chain[16])
{
    uint8_t block[16];
    for (size_t b = 0; b < blocks; ++b, i += 16, o += 16) {
        Xor16(block, i, chain);
        encrypt(block, o);
        memcpy(chain, o, 16);
    }
}

template <class DecryptBlock>
void DecryptBlocks(DecryptBlock&& decrypt, uint8_t* o, const uint8_t* i, size_t blocks, uint8_t chain[16])
{
    uint8_t cipher[16], plain[16];
    for (size_t b = 0; b < blocks; ++b, i += 16, o += 16) {
        memcpy(cipher, i, 16);  // kept aside: out may overwrite it
        decrypt(cipher, plain);
        Xor16(o, plain, chain);
        memcpy(chain, cipher, 16);
    }
}

// One call's buffers, its whole blocks and rest, and the chain starting at the iv.
struct Run {
    Run(void* out, const void* in, unsigned length, const void* iv)
        : o(static_cast<uint8_t*>(out)), i(static_cast<const uint8_t*>(in)), full(length / 16 * 16), rest(length - full)
    {
        if (iv)
            memcpy(chain, iv, 16);
    }
    uint8_t* o;
    const uint8_t* i;
    unsigned full, rest;
    uint8_t chain[16] = {};
};

// The whole blocks through blocks(out, in, count, chain), a final partial block through the
// single-block transform.
template <class Blocks, class EncryptBlock>
unsigned EncryptWith(Blocks&& blocks, EncryptBlock&& encrypt, void* out, const void* in, unsigned length,
                     const void* iv)
{
    Run r(out, in, length, iv);
    blocks(r.o, r.i, r.full / 16, r.chain);
    if (!r.rest)
        return r.full;
    uint8_t block[16] = {};
    for (unsigned k = 0; k < r.rest; ++k)
        block[k] = uint8_t(r.i[r.full + k] ^ r.chain[k]);
    encrypt(block, r.o + r.full);
    return r.full + 16;
}

template <class Blocks, class DecryptBlock>
unsigned DecryptWith(Blocks&& blocks, DecryptBlock&& decrypt, void* out, const void* in, unsigned length,
                     const void* iv)
{
    Run r(out, in, length, iv);
    blocks(r.o, r.i, r.full / 16, r.chain);
    if (!r.rest)
        return r.full;
    uint8_t cipher[16], plain[16];
    memcpy(cipher, r.i + r.full, 16);
    decrypt(cipher, plain);
    for (unsigned k = 0; k < r.rest; ++k)
        r.o[r.full + k] = uint8_t(plain[k] ^ r.chain[k]);
    return r.full + 16;
}

template <class EncryptBlock>
unsigned Encrypt(EncryptBlock&& encrypt, void* out, const void* in, unsigned length, const void* iv)
{
    return EncryptWith([&](uint8_t* o, const uint8_t* i, size_t n, uint8_t* chain) { EncryptBlocks(encrypt, o, i, n, chain); },
                       encrypt, out, in, length, iv);
}

template <class DecryptBlock>
unsigned Decrypt(DecryptBlock&& decrypt, void* out, const void* in, unsigned length, const void* iv)
{
    return DecryptWith([&](uint8_t* o, const uint8_t* i, size_t n, uint8_t* chain) { DecryptBlocks(decrypt, o, i, n, chain); },
                       decrypt, out, in, length, iv);
}

}  // namespace cbc
