#include "Crypto/AesKernels.h"

#include <mutex>

#include "Crypto/CbcMode.h"
#include "Services/CpuCapability.h"

AesCbcFn AES_CbcEncrypt = AES_CbcEncrypt_C;
AesCbcFn AES_CbcDecrypt = AES_CbcDecrypt_C;

void AES_CbcEncrypt_C(const AesSchedule& ks, uint8_t* out, const uint8_t* in, size_t blocks, uint8_t chain[16])
{
    cbc::EncryptBlocks([&ks](const uint8_t* i, uint8_t* o) { AesEncryptBlock(ks, i, o); }, out, in, blocks, chain);
}

void AES_CbcDecrypt_C(const AesSchedule& ks, uint8_t* out, const uint8_t* in, size_t blocks, uint8_t chain[16])
{
    cbc::DecryptBlocks([&ks](const uint8_t* i, uint8_t* o) { AesDecryptBlock(ks, i, o); }, out, in, blocks, chain);
}

void AES_InitOptimizedPointers(const CpuCapability& capability)
{
    const bool aesni = capability.aes && capability.sse2;
    AES_CbcEncrypt = aesni ? AES_CbcEncrypt_AESNI : AES_CbcEncrypt_C;
    AES_CbcDecrypt = aesni ? AES_CbcDecrypt_AESNI : AES_CbcDecrypt_C;
}

void AES_OptimizedPointers()
{
    static std::once_flag once;
    std::call_once(once, [] { AES_InitOptimizedPointers(CpuCapabilityDecode(CpuIdRead(), false)); });
}
