// Encrypted stream payloads from outside: unframing never reads or writes out of bounds,
// never reports more plaintext than the ciphertext holds, and framing what came out gives
// a packet that unframes to the same bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Crypto/AesCipher.h"
#include "Crypto/GostCipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    static CSoftCbcAES aes128(16), aes256(32);
    static CGOST15 gost;
    static const bool keyed = aes128.Init(key) && aes256.Init(key) && gost.Init(key);
    if (!keyed || size == 0)
        return 0;
    CBlockCipher* ciphers[3] = {&aes128, &aes256, &gost};
    CBlockCipher& c = *ciphers[data[0] % 3];
    const uint8_t* in = data + 1;
    const unsigned length = unsigned(size - 1);

    // Exactly length - 2 bytes of output room (a sanitizer sees any overrun).
    std::vector<uint8_t> out(length >= 2 ? length - 2 : 0);
    int n = c.Decrypt(out.data(), in, length);
    if (n > int(out.size()))
        __builtin_trap();

    std::vector<uint8_t> copy(in, in + length);
    if (c.Decrypt(copy.data(), copy.data(), length) != n)  // in place gives the same answer
        __builtin_trap();

    // Any bytes frame and unframe back.
    std::vector<uint8_t> framed((length + 15) / 16 * 16 + 2);
    unsigned f = c.Encrypt(framed.data(), in, length);
    std::vector<uint8_t> back(f - 2);
    if (f != framed.size() || c.Decrypt(back.data(), framed.data(), f) != int(length) ||
        (length && memcmp(back.data(), in, length) != 0))
        __builtin_trap();
    return 0;
}
