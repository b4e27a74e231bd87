#include "Crypto/AesCipher.h"

#include "Crypto/AesKernels.h"
#include "Crypto/CbcMode.h"

CSoftCbcAES::CSoftCbcAES(unsigned keyBytes) : CCbcAES(keyBytes) {}

int CSoftCbcAES::Init(const void* key)
{
    if (!key)
        return 0;
    return AesExpandKey(m_Schedule, key, m_KeyLength);
}

unsigned CSoftCbcAES::EncryptCBC(void* out, const void* in, unsigned length, const void* iv)
{
    if (!m_Schedule.rounds)
        return 0;
    return cbc::EncryptWith(
        [this](uint8_t* o, const uint8_t* i, size_t n, uint8_t* chain) { AES_CbcEncrypt(m_Schedule, o, i, n, chain); },
        [this](const uint8_t* i, uint8_t* o) { AesEncryptBlock(m_Schedule, i, o); }, out, in, length, iv);
}

unsigned CSoftCbcAES::DecryptCBC(void* out, const void* in, unsigned length, const void* iv)
{
    if (!m_Schedule.rounds)
        return 0;
    return cbc::DecryptWith(
        [this](uint8_t* o, const uint8_t* i, size_t n, uint8_t* chain) { AES_CbcDecrypt(m_Schedule, o, i, n, chain); },
        [this](const uint8_t* i, uint8_t* o) { AesDecryptBlock(m_Schedule, i, o); }, out, in, length, iv);
}
