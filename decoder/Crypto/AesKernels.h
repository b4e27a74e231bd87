// The AES-CBC kernels over whole blocks: portable and vector forms, and the pointers the cipher
// calls, portable at start and switched once to the fastest form the processor has.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Crypto/Aes.h"

struct CpuCapability;

// CBC over `blocks` whole 16-byte blocks; out may equal in. chain holds the previous ciphertext
// block (the iv at first) and is left holding the last one.
using AesCbcFn = void (*)(const AesSchedule& ks, uint8_t* out, const uint8_t* in, size_t blocks, uint8_t chain[16]);

extern AesCbcFn AES_CbcEncrypt;
extern AesCbcFn AES_CbcDecrypt;
void AES_CbcEncrypt_C(const AesSchedule& ks, uint8_t* out, const uint8_t* in, size_t blocks, uint8_t chain[16]);
void AES_CbcDecrypt_C(const AesSchedule& ks, uint8_t* out, const uint8_t* in, size_t blocks, uint8_t chain[16]);
// With the processor's AES instructions (Arch/X86/AesNi.cpp).
void AES_CbcEncrypt_AESNI(const AesSchedule& ks, uint8_t* out, const uint8_t* in, size_t blocks, uint8_t chain[16]);
void AES_CbcDecrypt_AESNI(const AesSchedule& ks, uint8_t* out, const uint8_t* in, size_t blocks, uint8_t chain[16]);

// Sets the pointers for a capability record (the kernel checker injects its own).
void AES_InitOptimizedPointers(const CpuCapability& capability);
// Sets them once for this processor; CRYPTO_Init does, before any stream is decrypted.
void AES_OptimizedPointers();
