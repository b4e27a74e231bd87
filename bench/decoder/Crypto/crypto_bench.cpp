// CBC decryption throughput of our ciphers against OpenSSL's on the same buffers, at a
// stream packet's size and at a large buffer. OpenSSL uses AES-NI; ours is table-driven.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Crypto/AesCipher.h"
#include "Crypto/GostCipher.h"

namespace {

// Decrypts the same random bytes with our ciphers and with OpenSSL's, under the same key bytes, so
// a pair of runs differs just in the implementation. A small mode number travels from the
// registrations at the end to Ours and OpenSslName, which turn it into a cipher object or an
// algorithm name. Keys, input and cipher setup are prepared before the timed loops. Both sizes are
// multiples of 16, as CBC without padding requires: 88 and 4096 blocks.
const int kSizes[] = {1408, 65536};

// The same seed and length give the same bytes, which is how both sides get equal keys and input
// without sharing a buffer.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

// Mode 4 gives CGOST15, 1 a 16-byte AES key and other values a 32-byte one. This must agree with
// OpenSslName, as it does for the registered modes 1, 3 and 4.
std::unique_ptr<CBlockCipher> Ours(int mode)
{
    std::unique_ptr<CBlockCipher> c;
    if (mode == 4)
        c = std::make_unique<CGOST15>();
    else
        c = std::make_unique<CSoftCbcAES>(mode == 1 ? 16 : 32);
    c->Init(RandomBytes(32, 1).data());
    return c;
}

const char* OpenSslName(int mode)
{
    return mode == 1 ? "AES-128-CBC" : mode == 3 ? "AES-256-CBC" : "kuznyechik-cbc";
}

void OursDecrypt(benchmark::State& state, int mode)
{
    auto cipher = Ours(mode);
    const auto in = RandomBytes(size_t(state.range(0)), 2);
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        cipher->DecryptCBC(out.data(), in.data(), unsigned(in.size()), nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void OpenSslDecrypt(benchmark::State& state, int mode)
{
    static OSSL_PROVIDER* gost = OSSL_PROVIDER_load(nullptr, "gostprov");
    // Loading a provider explicitly turns off OpenSSL's automatic fallback to the default one, so
    // that has to be loaded by name too or the AES fetches would fail. The statics keep both
    // loaded across runs.
    static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    (void)gost, (void)deflt;
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, OpenSslName(mode), nullptr);
    if (!cipher) {
        state.SkipWithError("cipher not offered by OpenSSL");
        return;
    }
    const auto key = RandomBytes(32, 1);
    const uint8_t iv[16] = {};
    const auto in = RandomBytes(size_t(state.range(0)), 2);
    std::vector<uint8_t> out(in.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, cipher, nullptr, key.data(), iv);
    // Random input carries no valid padding, and with padding on the update would hold back the
    // last block.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (auto _ : state) {
        int n = 0;
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, iv);  // same key, fresh chain per packet
        EVP_DecryptUpdate(ctx, out.data(), &n, in.data(), int(in.size()));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Unframing a whole stream packet: CBC plus the checksum pass.
void OursUnframe(benchmark::State& state, int mode)
{
    auto cipher = Ours(mode);
    auto plain = RandomBytes(size_t(state.range(0)), 3);
    std::vector<uint8_t> framed(plain.size() + 18), out(plain.size() + 16);
    // Encrypt's return value trims the buffer to the framed length, so Decrypt gets exactly the
    // bytes that were produced.
    framed.resize(cipher->Encrypt(framed.data(), plain.data(), unsigned(plain.size())));
    for (auto _ : state) {
        int n = cipher->Decrypt(out.data(), framed.data(), unsigned(framed.size()));
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int size : kSizes)
        b->Arg(size);
}

BENCHMARK_CAPTURE(OursDecrypt, aes128, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenSslDecrypt, aes128, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(OursDecrypt, aes256, 3)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenSslDecrypt, aes256, 3)->Apply(Sizes);
BENCHMARK_CAPTURE(OursDecrypt, gost15, 4)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenSslDecrypt, gost15, 4)->Apply(Sizes);
BENCHMARK_CAPTURE(OursUnframe, aes128, 1)->Arg(1408);
BENCHMARK_CAPTURE(OursUnframe, gost15, 4)->Arg(1408);

}  // namespace

BENCHMARK_MAIN();
