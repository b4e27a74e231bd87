// Stream decryption: one cipher per mode, keyed at every transport start from the keys in
// the profile (stored masked with a value of this machine) or from the default pass phrase.
#pragma once
#include "Crypto/BlockCipher.h"
#include "Crypto/CryptoKeys.h"

using CryptoFactory = CBlockCipher* (*)(CRYPTO_MODE mode);

// Error flags of CRYPTO_GetErrFlags.
enum : int {
    CRYPTO_ERR_MODE_CLAMPED = 1,  // EncryptionMode was outside 0..4
    CRYPTO_ERR_PLAIN_KEY = 2,     // a plain EncryptionKey<n> was used
    CRYPTO_ERR_DEFAULT_KEY = 4,   // no stored key was usable: the default pass phrase keys a cipher
    CRYPTO_ERR_NO_CIPHER = 8,     // a mode had no cipher installed
};

// Reads the configuration and keys every installed cipher; null prefix means none.
void CRYPTO_Init(const char* prefix);
// Unframes and decrypts one payload with the cipher of `mode`; out holds length - 2 bytes.
// Returns the plaintext length, or -1 (mode above 4, no cipher, or the payload fails its checks).
int CRYPTO_Decrypt(unsigned short mode, void* out, const void* in, unsigned length);
// Derives both keys from the pass phrase and stores them masked (used from the next
// CRYPTO_Init). Null prefix: the one of CRYPTO_Init. Returns 1, or 0 for a null pass phrase.
int CRYPTO_UpdateKeys(const char* passPhrase, const char* prefix);
int CRYPTO_GetErrFlags();
// "none", "AES128", "AES192", "AES256", "GOST15", or "UNDEF".
const char* CRYPTO_GetTextMode(unsigned short mode);
// The configured mode (valid after CRYPTO_Init).
int CRYPTO_GetMode();

// Return 0 for a null argument or a mode outside 0..4, else 1.
int CRYPTO_InstallModule(CBlockCipher* cipher, CRYPTO_MODE mode);
int CRYPTO_InstallFactory(CryptoFactory factory, CRYPTO_MODE mode);
// A new cipher object for the mode (CRYPTO_MODE_CONFIGURED: the configured one), keyed from
// the pass phrase when one is given; null without a factory. The caller owns it.
CBlockCipher* CRYPTO_CreateCipher(CRYPTO_MODE mode, const char* passPhrase);

// Key derivation: type 0 MD5, type 1 SHA-256 over the pass phrase and the salt. Returns the
// key length (16 or 32), 0 for another type; out holds 32 bytes.
int CRYPTO_CreateKey(int type, const char* passPhrase, void* out);

// Settings that replace built-in texts (peers must use the same ones); never logged.
#define CRYPTO_SALT_KEY "EncryptionSalt"
#define CRYPTO_DEFAULT_PASS_KEY "EncryptionDefaultPhrase"
#define CRYPTO_MASK_TEXT_KEY "EncryptionMaskText"
