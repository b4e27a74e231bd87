// GOST R 34.12-2015 CBC stream cipher: mode 4 (32 key bytes, key type 1).
#pragma once
#include "Crypto/BlockCipher.h"
#include "Crypto/Kuznyechik.h"

// The cipher reaches its primitives through this table, so another implementation (or a
// failing allocator in tests) can stand in.
struct Gost15Functions {
    Gost15Context* (*alloc)();
    void (*release)(Gost15Context*);
    void (*init)(Gost15Context*, const void* key32);
    unsigned (*encryptCbc)(const Gost15Context*, void* out, const void* in, unsigned length, const void* iv);
    unsigned (*decryptCbc)(const Gost15Context*, void* out, const void* in, unsigned length, const void* iv);
};
extern const Gost15Functions Gost15Table;

class CGOST15 : public CBlockCipher {
public:
    explicit CGOST15(const Gost15Functions& functions = Gost15Table);
    ~CGOST15() override;
    // Allocates the context on the first call; 0 when that fails.
    int Init(const void* key) override;
    unsigned EncryptCBC(void* out, const void* in, unsigned length, const void* iv) override;
    unsigned DecryptCBC(void* out, const void* in, unsigned length, const void* iv) override;

private:
    const Gost15Functions& m_Fn;
    Gost15Context* m_Ctx = nullptr;
    bool m_Keyed = false;
};
