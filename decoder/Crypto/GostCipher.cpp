#include "Crypto/GostCipher.h"

const Gost15Functions Gost15Table = {gost15_alloc, gost15_free, gost15_init, gost15_cbc_encrypt,
                                     gost15_cbc_decrypt};

CGOST15::CGOST15(const Gost15Functions& functions) : CBlockCipher(16, 2, 32, CRYPTO_KEY_SHA256), m_Fn(functions)
{
}

CGOST15::~CGOST15()
{
    if (m_Ctx)
        m_Fn.release(m_Ctx);
}

int CGOST15::Init(const void* key)
{
    if (!m_Ctx)
        m_Ctx = m_Fn.alloc();
    if (!m_Ctx || !key)
        return 0;
    m_Fn.init(m_Ctx, key);
    m_Keyed = true;
    return 1;
}

unsigned CGOST15::EncryptCBC(void* out, const void* in, unsigned length, const void* iv)
{
    return m_Keyed ? m_Fn.encryptCbc(m_Ctx, out, in, length, iv) : 0;
}

unsigned CGOST15::DecryptCBC(void* out, const void* in, unsigned length, const void* iv)
{
    return m_Keyed ? m_Fn.decryptCbc(m_Ctx, out, in, length, iv) : 0;
}
