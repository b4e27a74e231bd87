// Our ciphers and digests against OpenSSL on random inputs. OpenSSL has no mode for the
// stream's final partial block, so the reference builds it by hand: the tail block is
// (plaintext XOR the prefix of the previous ciphertext block) followed by zeros, encrypted
// on its own.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Crypto/AesCipher.h"
#include "Crypto/GostCipher.h"
#include "Crypto/Md5.h"
#include "Crypto/Sha256.h"
#include "decoder/Crypto/CryptoTestUtil.h"
#include "support/TestUtil.h"

using cryptotest::ToHex;

namespace {

using Bytes = std::vector<uint8_t>;

struct EvpCipherFree {
    void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
using EvpCipher = std::unique_ptr<EVP_CIPHER, EvpCipherFree>;

// An OpenSSL cipher keyed once; every run starts a fresh chain from its own iv.
class Evp {
public:
    explicit Evp(const EVP_CIPHER* cipher) : cipher_(cipher), ctx_(EVP_CIPHER_CTX_new()) {}
    ~Evp() { EVP_CIPHER_CTX_free(ctx_); }
    void SetKey(const Bytes& key)
    {
        EVP_CIPHER_CTX_reset(ctx_);  // the GOST provider refuses a new key on a used context
        EXPECT_EQ(EVP_EncryptInit_ex(ctx_, cipher_, nullptr, key.data(), nullptr), 1);
        EVP_CIPHER_CTX_set_padding(ctx_, 0);
    }
    Bytes Run(const uint8_t* iv, const Bytes& in)
    {
        Bytes out(in.size() + 32);
        int n = 0, tail = 0;
        bool ok = EVP_EncryptInit_ex(ctx_, nullptr, nullptr, nullptr, iv) == 1 &&
                  EVP_EncryptUpdate(ctx_, out.data(), &n, in.data(), int(in.size())) == 1 &&
                  EVP_EncryptFinal_ex(ctx_, out.data() + n, &tail) == 1;
        EXPECT_TRUE(ok);
        out.resize(size_t(n + tail));
        return out;
    }

private:
    const EVP_CIPHER* cipher_;
    EVP_CIPHER_CTX* ctx_;
};

Bytes ReferenceCbc(Evp& cbc, Evp& ecb, const uint8_t* iv, const Bytes& plain)
{
    const uint8_t zero[16] = {};
    const size_t full = plain.size() / 16 * 16;
    Bytes out = cbc.Run(iv ? iv : zero, Bytes(plain.begin(), plain.begin() + long(full)));
    if (size_t rest = plain.size() - full) {
        const uint8_t* prev = full ? out.data() + full - 16 : (iv ? iv : zero);
        Bytes block(16, 0);
        for (size_t k = 0; k < rest; ++k)
            block[k] = plain[full + k] ^ prev[k];
        Bytes c = ecb.Run(nullptr, block);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

struct Subject {
    const char* name;
    unsigned keyBytes;
    EvpCipher cbc, ecb;
    std::unique_ptr<CBlockCipher> ours;
};

void RandomCbcCases(Subject& s, uint32_t seed)
{
    ASSERT_TRUE(s.cbc && s.ecb) << s.name << ": OpenSSL does not offer it";
    Evp cbc(s.cbc.get()), ecb(s.ecb.get());
    std::mt19937 rng(seed);
    int failures = 0;
    Bytes key(s.keyBytes);
    for (int n = 0; n < 10000 && failures < 5; ++n) {
        if (n % 8 == 0) {  // a new key every few cases: OpenSSL's GOST key set-up is slow
            for (auto& b : key)
                b = uint8_t(rng());
            cbc.SetKey(key);
            ecb.SetKey(key);
            ASSERT_EQ(s.ours->Init(key.data()), 1);
        }
        uint8_t ivBytes[16];
        for (auto& b : ivBytes)
            b = uint8_t(rng());
        const uint8_t* iv = rng() % 4 ? ivBytes : nullptr;  // null: chained with zeros
        const bool inPlace = n % 2;
        // Mostly short packets, sometimes long ones; every residue mod 16 appears.
        const size_t length = rng() % 8 ? rng() % 100 : rng() % 3000;
        Bytes plain(length);
        for (auto& b : plain)
            b = uint8_t(rng());

        const Bytes ref = ReferenceCbc(cbc, ecb, iv, plain);
        const size_t rounded = (length + 15) / 16 * 16;
        Bytes cipher(rounded);
        if (inPlace) {
            std::copy(plain.begin(), plain.end(), cipher.begin());
            EXPECT_EQ(s.ours->EncryptCBC(cipher.data(), cipher.data(), unsigned(length), iv), rounded);
        } else {
            EXPECT_EQ(s.ours->EncryptCBC(cipher.data(), plain.data(), unsigned(length), iv), rounded);
        }
        // Decryption writes exactly `length` bytes (a sanitizer build sees any overrun).
        Bytes back;
        unsigned got;
        if (inPlace) {
            back = ref;
            got = s.ours->DecryptCBC(back.data(), back.data(), unsigned(length), iv);
            back.resize(length);
        } else {
            back.resize(length);
            got = s.ours->DecryptCBC(back.data(), ref.data(), unsigned(length), iv);
        }
        EXPECT_EQ(got, rounded);
        if (cipher != ref || back != plain) {
            ++failures;
            ADD_FAILURE() << s.name << " case " << n << " length " << length << (inPlace ? " in place" : "")
                          << (iv ? "" : " null iv") << "\n ours " << ToHex(cipher) << "\n ref  " << ToHex(ref);
        }
    }
}

TEST(OpenSslOracle, AesCbcRandomCases)
{
    const char* names[3][2] = {{"AES-128-CBC", "AES-128-ECB"}, {"AES-192-CBC", "AES-192-ECB"},
                               {"AES-256-CBC", "AES-256-ECB"}};
    for (int i = 0; i < 3; ++i) {
        unsigned keyBytes = 16 + 8 * unsigned(i);
        Subject s{names[i][0], keyBytes, EvpCipher(EVP_CIPHER_fetch(nullptr, names[i][0], nullptr)),
                  EvpCipher(EVP_CIPHER_fetch(nullptr, names[i][1], nullptr)),
                  std::make_unique<CSoftCbcAES>(keyBytes)};
        RandomCbcCases(s, 100 + uint32_t(i));
    }
}

// GOST through the gost provider of libengine-gost-openssl, in a library context of its own: loading
// providers into the default one would end OpenSSL's automatic default provider for later tests.
TEST(OpenSslOracle, GostCbcRandomCases)
{
    OSSL_LIB_CTX* lib = OSSL_LIB_CTX_new();
    ASSERT_NE(lib, nullptr);
    OSSL_PROVIDER* gost = OSSL_PROVIDER_load(lib, "gostprov");
    OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(lib, "default");
    EXPECT_NE(gost, nullptr) << "the gost provider (package libengine-gost-openssl) is missing";
    if (gost) {
        Subject s{"kuznyechik-cbc", 32, EvpCipher(EVP_CIPHER_fetch(lib, "kuznyechik-cbc", nullptr)),
                  EvpCipher(EVP_CIPHER_fetch(lib, "kuznyechik-ecb", nullptr)), std::make_unique<CGOST15>()};
        RandomCbcCases(s, 200);
        OSSL_PROVIDER_unload(gost);
    }
    if (deflt)
        OSSL_PROVIDER_unload(deflt);
    OSSL_LIB_CTX_free(lib);
}

// MD5 and SHA-256 of random files against `openssl dgst`, around the padding boundaries.
TEST(OpenSslOracle, DigestsMatchOpensslDgst)
{
    if (!testutil::HaveTool("openssl"))
        GTEST_SKIP() << "openssl not found";
    testutil::TempDir dir;
    std::mt19937 rng(300);
    for (size_t length : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 65537u, 300001u}) {
        std::string data(length, 0);
        for (char& c : data)
            c = char(rng());
        const std::string path = dir.file("data.bin");
        testutil::WriteFile(path, data);
        auto dgst = [&](const char* algo) {
            std::string out = testutil::RunTool(std::string("openssl dgst -") + algo + " -r '" + path + "'");
            return out.substr(0, out.find(' '));
        };
        MD5 m;
        m.update(data.data(), data.size());
        char hex[33];
        m.printhex(hex, sizeof hex);
        EXPECT_EQ(hex, dgst("md5")) << length;

        CSHA256 sha;
        sha.update(data.data(), data.size());
        uint8_t digest[32];
        sha.finalize().bitdigest(digest);
        EXPECT_EQ(ToHex(digest, 32), dgst("sha256")) << length;
    }
}

}  // namespace
