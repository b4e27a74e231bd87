#include "Crypto/BlockCipher.h"

#include <cstring>

namespace {

// memmove that accepts a null pointer with a length of 0 (empty payloads).
void Move(void* dst, const void* src, unsigned length)
{
    if (length)
        memmove(dst, src, length);
}

// Places first then second at out; memmove, since either piece may already sit inside out.
unsigned Concatenate(void* out, const void* first, unsigned firstLength, const void* second,
                     unsigned secondLength)
{
    uint8_t* o = static_cast<uint8_t*>(out);
    Move(o + firstLength, second, secondLength);
    Move(o, first, firstLength);
    return firstLength + secondLength;
}

}  // namespace

uint32_t CryptoChecksum(const void* data, unsigned length)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t sum = 0xAAAAAAAAu;
    for (unsigned i = 0; i < length; ++i)
        sum = (sum << 1 | sum >> 31) + p[i];
    return sum;
}

unsigned CBlockCipher::Encrypt(void* buffer, unsigned length)
{
    return Encrypt(buffer, buffer, length);
}

unsigned CBlockCipher::Encrypt(void* out, const void* in, unsigned length)
{
    // The checksum is taken first: with out == in the plaintext is overwritten below.
    const uint32_t sum = CryptoChecksum(in, length);
    const unsigned cipherLength = EncryptCBC(out, in, length, nullptr);
    if (cipherLength < length || cipherLength - length > 15)
        return 0;  // an unkeyed cipher produced nothing
    uint8_t* trailer = static_cast<uint8_t*>(out) + cipherLength;
    trailer[0] = uint8_t(sum);
    trailer[1] = uint8_t((cipherLength - length) << 4 | ((sum >> 8) & 15));
    return cipherLength + 2;
}

unsigned CBlockCipher::Encrypt(void* out, const void* first, unsigned firstLength, const void* second,
                               unsigned secondLength)
{
    return Encrypt(out, out, Concatenate(out, first, firstLength, second, secondLength));
}

int CBlockCipher::Decrypt(void* out, const void* in, unsigned length)
{
    if (length < 2 || (length - 2) % 16)
        return -1;
    const unsigned cipherLength = length - 2;
    const uint8_t* trailer = static_cast<const uint8_t*>(in) + cipherLength;
    const unsigned check = unsigned(trailer[1] & 15) << 8 | trailer[0];
    const unsigned padding = trailer[1] >> 4;  // read before out (which may be in) is written
    if (padding > cipherLength)
        return -1;
    if (cipherLength && DecryptCBC(out, in, cipherLength, nullptr) != cipherLength)
        return -1;
    const unsigned plainLength = cipherLength - padding;
    if ((CryptoChecksum(out, plainLength) & 0xFFF) != check)
        return -1;
    return int(plainLength);
}

unsigned CCryptCopy::EncryptCBC(void* out, const void* in, unsigned length, const void*)
{
    Move(out, in, length);
    return length;
}

unsigned CCryptCopy::DecryptCBC(void* out, const void* in, unsigned length, const void*)
{
    Move(out, in, length);
    return length;
}

unsigned CCryptCopy::Encrypt(void*, unsigned length)
{
    return length;
}

unsigned CCryptCopy::Encrypt(void* out, const void* in, unsigned length)
{
    Move(out, in, length);
    return length;
}

unsigned CCryptCopy::Encrypt(void* out, const void* first, unsigned firstLength, const void* second,
                             unsigned secondLength)
{
    return Concatenate(out, first, firstLength, second, secondLength);
}

int CCryptCopy::Decrypt(void* out, const void* in, unsigned length)
{
    Move(out, in, length);
    return int(length);
}
