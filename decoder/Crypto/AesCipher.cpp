#include "Crypto/AesCipher.h"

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
    return cbc::Encrypt([this](const uint8_t* i, uint8_t* o) { AesEncryptBlock(m_Schedule, i, o); }, out, in,
                        length, iv);
}

unsigned CSoftCbcAES::DecryptCBC(void* out, const void* in, unsigned length, const void* iv)
{
    if (!m_Schedule.rounds)
        return 0;
    return cbc::Decrypt([this](const uint8_t* i, uint8_t* o) { AesDecryptBlock(m_Schedule, i, o); }, out, in,
                        length, iv);
}
