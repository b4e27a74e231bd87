// AES block cipher (FIPS-197) with 128-, 192- and 256-bit keys.
#pragma once
#include <cstdint>

// Round keys as 16 bytes per round in the standard's byte order, the form the processor's AES
// instructions take as well.
struct AesSchedule {
    alignas(16) uint8_t enc[240];  // encryption round keys
    alignas(16) uint8_t dec[240];  // equivalent inverse cipher round keys, last round first
    int rounds;                    // 10, 12 or 14; 0 while unkeyed
};

// keyBytes is 16, 24 or 32; returns 0 for any other length.
int AesExpandKey(AesSchedule& ks, const void* key, unsigned keyBytes);
void AesEncryptBlock(const AesSchedule& ks, const uint8_t in[16], uint8_t out[16]);
void AesDecryptBlock(const AesSchedule& ks, const uint8_t in[16], uint8_t out[16]);
