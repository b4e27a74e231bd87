// AES-CBC stream ciphers: modes 1 to 3 (16, 24 or 32 key bytes).
#pragma once
#include "Crypto/Aes.h"
#include "Crypto/BlockCipher.h"

class CCbcAES : public CBlockCipher {
protected:
    // 16 key bytes use a key of type 0; 24 (the first 24 bytes) and 32 a key of type 1.
    explicit CCbcAES(unsigned keyBytes)
        : CBlockCipher(16, 2, uint16_t(keyBytes), keyBytes == 16 ? CRYPTO_KEY_MD5 : CRYPTO_KEY_SHA256)
    {
    }
};

class CSoftCbcAES : public CCbcAES {
public:
    explicit CSoftCbcAES(unsigned keyBytes);  // 16, 24 or 32
    int Init(const void* key) override;
    unsigned EncryptCBC(void* out, const void* in, unsigned length, const void* iv) override;
    unsigned DecryptCBC(void* out, const void* in, unsigned length, const void* iv) override;

private:
    AesSchedule m_Schedule = {};  // holds the round count; 0 until keyed
};
