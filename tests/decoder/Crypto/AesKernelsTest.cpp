// Checker of the AES-CBC kernels: for every form this processor can run (the dispatch run with an
// injected capability record), the installed pointers against the portable form on random keys,
// odd block counts, unaligned and in-place buffers, and against OpenSSL and the published CBC
// vectors. With ORVEL_KERNEL_BENCH=1 in the environment it also times both forms and OpenSSL:
//   ORVEL_KERNEL_BENCH=1 ./test_crypto --gtest_filter='AesKernels*'
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Crypto/AesCipher.h"
#include "Crypto/AesKernels.h"
#include "Services/CpuCapability.h"
#include "decoder/Crypto/CryptoTestUtil.h"
#include "support/KernelBench.h"

using cryptotest::Hex;
using cryptotest::ToHex;

namespace {

using Bytes = std::vector<uint8_t>;
volatile int benchmark_sink_;  // keeps a timed result alive

struct Tier {
    const char* name;
    bool aes;
};
constexpr Tier kTiers[] = {{"portable", false}, {"aes-ni", true}};

// Runs check(tier name) with the pointers of every tier this processor can run, then puts the
// processor's own dispatch back.
template <class F>
void ForEachTier(F&& check)
{
    const CpuCapability own = CpuCapabilityDecode(CpuIdRead(), false);
    for (const Tier& t : kTiers) {
        if (t.aes && !own.aes)
            continue;
        CpuCapability injected{};
        injected.sse = injected.sse2 = 1;
        injected.aes = t.aes;
        AES_InitOptimizedPointers(injected);
        SCOPED_TRACE(t.name);
        check(t.name);
        if (testing::Test::HasFatalFailure())
            break;
    }
    AES_InitOptimizedPointers(own);
}

Bytes RandomBytes(std::mt19937& rng, size_t n)
{
    Bytes v(n);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

const EVP_CIPHER* OpenSslCbc(size_t keyBytes)
{
    return keyBytes == 16 ? EVP_aes_128_cbc() : keyBytes == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
}

// Whole-block CBC by OpenSSL, without padding.
Bytes OpenSsl(bool encrypt, const Bytes& key, const uint8_t* iv, const uint8_t* in, size_t size)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(size + 16);
    int n = 0, tail = 0;
    bool ok = EVP_CipherInit_ex(ctx, OpenSslCbc(key.size()), nullptr, key.data(), iv, encrypt) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              EVP_CipherUpdate(ctx, out.data(), &n, in, int(size)) == 1 &&
              EVP_CipherFinal_ex(ctx, out.data() + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_TRUE(ok);
    out.resize(size_t(n + tail));
    return out;
}

// NIST SP 800-38A, F.2.1 to F.2.6: four blocks under each key length, both directions.
TEST(AesKernels, Sp80038aCbcVectors)
{
    const auto iv = Hex("000102030405060708090a0b0c0d0e0f");
    const auto plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                           "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    struct Case {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
         "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
         "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    ForEachTier([&](const char*) {
        for (const Case& c : cases) {
            const auto key = Hex(c.key);
            AesSchedule ks;
            ASSERT_EQ(AesExpandKey(ks, key.data(), unsigned(key.size())), 1);
            Bytes out(plain.size());
            uint8_t chain[16];
            memcpy(chain, iv.data(), 16);
            AES_CbcEncrypt(ks, out.data(), plain.data(), 4, chain);
            EXPECT_EQ(ToHex(out), c.cipher) << c.key;
            EXPECT_EQ(ToHex(chain, 16), std::string(c.cipher).substr(96)) << "chain left at the last block";
            memcpy(chain, iv.data(), 16);
            AES_CbcDecrypt(ks, out.data(), out.data(), 4, chain);  // in place
            EXPECT_EQ(out, plain) << c.key;
        }
    });
}

// Random keys of each length, block counts 0 to 40 and the lengths of stream packets, buffers at
// every offset from a 16-byte boundary, separate and in place: every tier writes the portable
// form's bytes and chain, which are OpenSSL's, and touches nothing past its blocks.
TEST(AesKernels, RandomCbcAgainstPortableAndOpenSsl)
{
    ForEachTier([](const char*) {
        std::mt19937 rng(41);
        for (int n = 0; n < 3000; ++n) {
            const size_t keyBytes = 16 + 8 * size_t(rng() % 3);
            const Bytes key = RandomBytes(rng, keyBytes);
            AesSchedule ks;
            ASSERT_EQ(AesExpandKey(ks, key.data(), unsigned(keyBytes)), 1);
            const size_t blocks = n % 4 == 3 ? 1 + rng() % 125 : rng() % 41;
            const size_t size = 16 * blocks;
            const size_t offset = rng() % 16;
            const bool inPlace = rng() & 1;
            const Bytes iv = RandomBytes(rng, 16);
            const Bytes in = RandomBytes(rng, size);
            for (bool encrypt : {true, false}) {
                // portable reference
                Bytes ref(size);
                uint8_t refChain[16];
                memcpy(refChain, iv.data(), 16);
                (encrypt ? AES_CbcEncrypt_C : AES_CbcDecrypt_C)(ks, ref.data(), in.data(), blocks, refChain);

                // installed form, unaligned, guard bytes after the output
                Bytes inBuf(size + 48, 0x5A), outBuf(size + 48, 0xA5);
                std::copy(in.begin(), in.end(), inBuf.begin() + long(offset));
                uint8_t* src = inBuf.data() + offset;
                uint8_t* dst = inPlace ? src : outBuf.data() + offset;
                uint8_t chain[16];
                memcpy(chain, iv.data(), 16);
                (encrypt ? AES_CbcEncrypt : AES_CbcDecrypt)(ks, dst, src, blocks, chain);
                ASSERT_EQ(Bytes(dst, dst + size), ref) << (encrypt ? "encrypt" : "decrypt") << " case " << n
                                                       << ", " << blocks << " blocks, offset " << offset
                                                       << (inPlace ? ", in place" : "");
                ASSERT_EQ(ToHex(chain, 16), ToHex(refChain, 16)) << "chain, case " << n;
                const Bytes& buf = inPlace ? inBuf : outBuf;
                for (size_t k = offset + size; k < buf.size(); ++k)
                    ASSERT_EQ(buf[k], inPlace ? 0x5A : 0xA5) << "wrote past its blocks, case " << n;
                if (n % 10 == 0) {
                    ASSERT_EQ(OpenSsl(encrypt, key, iv.data(), in.data(), size), ref) << "case " << n;
                }
            }
        }
    });
}

// The cipher object over the installed kernels: packet lengths with a partial last block, in place
// and not, round trip and agree with the portable tier.
TEST(AesKernels, CipherObjectAgreesAcrossTiers)
{
    std::mt19937 rng(43);
    std::vector<Bytes> keys, plains, results;
    for (int n = 0; n < 200; ++n) {
        keys.push_back(RandomBytes(rng, 32));
        plains.push_back(RandomBytes(rng, n < 40 ? size_t(n) : rng() % 2000));
    }
    ForEachTier([&](const char* tier) {
        const bool first = results.empty();
        for (size_t n = 0; n < plains.size(); ++n) {
            CSoftCbcAES aes(16 + 8 * unsigned(n % 3));
            ASSERT_EQ(aes.Init(keys[n].data()), 1);
            const Bytes& plain = plains[n];
            Bytes framed(plain.size() + 18);
            const unsigned length = aes.Encrypt(framed.data(), plain.data(), unsigned(plain.size()));
            framed.resize(length);
            Bytes back(framed);
            ASSERT_EQ(aes.Decrypt(back.data(), back.data(), length), int(plain.size())) << tier << " case " << n;
            back.resize(plain.size());
            ASSERT_EQ(back, plain) << tier << " case " << n;
            if (first)
                results.push_back(framed);
            else
                ASSERT_EQ(framed, results[n]) << tier << " case " << n;
        }
    });
}

// Decryption speed at a stream packet's size and a large buffer: portable, vector and OpenSSL.
TEST(AesKernels, Timing)
{
    if (!kernelbench::Enabled())
        GTEST_SKIP() << "ORVEL_KERNEL_BENCH=1 times the kernels";
    AES_InitOptimizedPointers(CpuCapabilityDecode(CpuIdRead(), false));  // the cipher as the decoder runs it
    std::mt19937 rng(47);
    for (size_t keyBytes : {16u, 32u}) {
        const Bytes key = RandomBytes(rng, keyBytes);
        AesSchedule ks;
        AesExpandKey(ks, key.data(), unsigned(keyBytes));
        for (size_t size : {1408u, 65536u}) {
            const Bytes in = RandomBytes(rng, size);
            Bytes out(size + 16);
            uint8_t chain[16] = {};
            auto rate = [&](double ns) { return double(size) / ns; };  // GB/s
            const double portable =
                kernelbench::NsPerCall([&](int) { AES_CbcDecrypt_C(ks, out.data(), in.data(), size / 16, chain); });
            double vector = 0;
            if (CpuCapabilityDecode(CpuIdRead(), false).aes)
                vector = kernelbench::NsPerCall(
                    [&](int) { AES_CbcDecrypt_AESNI(ks, out.data(), in.data(), size / 16, chain); });
            EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
            const uint8_t iv[16] = {};
            EVP_DecryptInit_ex(ctx, OpenSslCbc(keyBytes), nullptr, key.data(), iv);
            EVP_CIPHER_CTX_set_padding(ctx, 0);
            const double openssl = kernelbench::NsPerCall([&](int) {
                int n = 0;
                EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, iv);  // a fresh chain per packet
                EVP_DecryptUpdate(ctx, out.data(), &n, in.data(), int(size));
            });
            EVP_CIPHER_CTX_free(ctx);
            // a whole stream payload as the receive stack takes it: unframing, CBC and checksum
            CSoftCbcAES aes{unsigned(keyBytes)};
            aes.Init(key.data());
            Bytes framed(size + 18);
            const unsigned framedLength = aes.Encrypt(framed.data(), in.data(), unsigned(size) - 7);
            const double payload = kernelbench::NsPerCall(
                [&](int) { benchmark_sink_ = aes.Decrypt(out.data(), framed.data(), framedLength); });
            std::printf("AES-%zu stream payload of %u B, whole unframing: %.0f ns, %.2f GB/s\n", keyBytes * 8,
                        framedLength, payload, double(framedLength) / payload);
            std::printf("AES-%zu-CBC decrypt %6zu B: portable %6.2f GB/s  vector %6.2f GB/s  OpenSSL %6.2f GB/s"
                        "  vector/OpenSSL x%.2f  vector/portable x%.1f\n",
                        keyBytes * 8, size, rate(portable), vector ? rate(vector) : 0, rate(openssl),
                        vector ? openssl / vector : 0, vector ? portable / vector : 0);
        }
    }
}

}  // namespace
