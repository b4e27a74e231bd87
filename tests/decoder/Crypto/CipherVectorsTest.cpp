// Published test vectors of the block ciphers.
#include <gtest/gtest.h>

#include "Crypto/Aes.h"
#include "Crypto/AesCipher.h"
#include "Crypto/GostCipher.h"
#include "Crypto/Kuznyechik.h"
#include "Crypto/Rc6.h"
#include "decoder/Crypto/CryptoTestUtil.h"

using cryptotest::Hex;
using cryptotest::ToHex;

namespace {

// FIPS-197 appendix C.
TEST(Aes, Fips197AppendixC)
{
    struct Case {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    const auto plain = Hex("00112233445566778899aabbccddeeff");
    for (const Case& c : cases) {
        auto key = Hex(c.key);
        AesSchedule ks;
        ASSERT_EQ(AesExpandKey(ks, key.data(), unsigned(key.size())), 1);
        EXPECT_EQ(ks.rounds, int(key.size() / 4 + 6));
        uint8_t out[16], back[16];
        AesEncryptBlock(ks, plain.data(), out);
        EXPECT_EQ(ToHex(out, 16), c.cipher) << c.key;
        AesDecryptBlock(ks, out, back);
        EXPECT_EQ(ToHex(back, 16), ToHex(plain)) << c.key;

        // The stream cipher object: one block with a null iv is the bare block cipher.
        CSoftCbcAES aes(unsigned(key.size()));
        ASSERT_EQ(aes.Init(key.data()), 1);
        EXPECT_EQ(aes.EncryptCBC(out, plain.data(), 16, nullptr), 16u);
        EXPECT_EQ(ToHex(out, 16), c.cipher);
    }
    AesSchedule ks;
    EXPECT_EQ(AesExpandKey(ks, "0123456789abcdef0123", 20), 0);
}

// RFC 7801 section 5: key schedule and the encryption example.
TEST(Gost15, Rfc7801Example)
{
    const auto key = Hex("8899aabbccddeeff0011223344556677fedcba98765432100123456789abcdef");
    const char* roundKeys[10] = {
        "8899aabbccddeeff0011223344556677", "fedcba98765432100123456789abcdef",
        "db31485315694343228d6aef8cc78c44", "3d4553d8e9cfec6815ebadc40a9ffd04",
        "57646468c44a5e28d3e59246f429f1ac", "bd079435165c6432b532e82834da581b",
        "51e640757e8745de705727265a0098b1", "5a7925017b9fdd3ed72a91a22286f984",
        "bb44e25378c73123a5f32f73cdb6e517", "72e9dd7416bcf45b755dbaa88e4a4043",
    };
    Gost15Context* ctx = gost15_alloc();
    ASSERT_NE(ctx, nullptr);
    gost15_init(ctx, key.data());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ToHex(ctx->enc[i], 16), roundKeys[i]) << "K" << i + 1;

    const auto plain = Hex("1122334455667700ffeeddccbbaa9988");
    uint8_t out[16], back[16];
    gost15_encrypt_block(ctx, plain.data(), out);
    EXPECT_EQ(ToHex(out, 16), "7f679d90bebc24305a468d42b9d4edcd");
    gost15_decrypt_block(ctx, out, back);
    EXPECT_EQ(ToHex(back, 16), ToHex(plain));
    gost15_free(ctx);

    CGOST15 gost;
    ASSERT_EQ(gost.Init(key.data()), 1);
    EXPECT_EQ(gost.EncryptCBC(out, plain.data(), 16, nullptr), 16u);
    EXPECT_EQ(ToHex(out, 16), "7f679d90bebc24305a468d42b9d4edcd");
}

TEST(Gost15, InitReportsAllocationFailure)
{
    Gost15Functions failing = Gost15Table;
    failing.alloc = [] { return static_cast<Gost15Context*>(nullptr); };
    CGOST15 gost(failing);
    uint8_t key[32] = {}, buf[18] = {};
    EXPECT_EQ(gost.Init(key), 0);
    EXPECT_EQ(gost.EncryptCBC(buf, buf, 16, nullptr), 0u);
    EXPECT_EQ(gost.Encrypt(buf, 16), 0u);
    EXPECT_EQ(gost.Decrypt(buf, buf, 18), -1);
}

// RC6-32/20/b vectors of the cipher's submission paper (16, 24 and 32 key bytes).
TEST(Rc6, PublishedVectors)
{
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"00000000000000000000000000000000", "00000000000000000000000000000000",
         "8fc3a53656b1f778c129df4e9848a41e"},
        {"0123456789abcdef0112233445566778", "02132435465768798a9bacbdcedfe0f1",
         "524e192f4715c6231f51f6367ea43f18"},
        {"000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
         "6cd61bcb190b30384e8a3f168690ae82"},
        {"0123456789abcdef0112233445566778899aabbccddeeff0", "02132435465768798a9bacbdcedfe0f1",
         "688329d019e505041e52e92af95291d4"},
        {"0000000000000000000000000000000000000000000000000000000000000000",
         "00000000000000000000000000000000", "8f5fbd0510d15fa893fa3fda6e857ec2"},
        {"0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe",
         "02132435465768798a9bacbdcedfe0f1", "c8241816f0d7e48920ad16a1674e5d48"},
    };
    for (const Case& c : cases) {
        auto key = Hex(c.key);
        uint32_t words[8];
        for (size_t i = 0; i < key.size() / 4; ++i)
            words[i] = uint32_t(key[4 * i]) | uint32_t(key[4 * i + 1]) << 8 | uint32_t(key[4 * i + 2]) << 16 |
                       uint32_t(key[4 * i + 3]) << 24;
        Rc6Context ctx;
        ctx.rounds = 20;
        ASSERT_EQ(rc6_key(words, unsigned(key.size() / 4), &ctx), 1);
        // Two copies in one call: ECB encrypts each block on its own.
        auto blocks = Hex(std::string(c.plain) + c.plain);
        rc6_encrypt(blocks.data(), 2, &ctx);
        EXPECT_EQ(ToHex(blocks), std::string(c.cipher) + c.cipher) << c.key;
    }
    Rc6Context bad;
    bad.rounds = 41;
    uint32_t w[4] = {};
    EXPECT_EQ(rc6_key(w, 4, &bad), 0);
    bad.rounds = 20;
    EXPECT_EQ(rc6_key(w, 0, &bad), 0);
}

}  // namespace
