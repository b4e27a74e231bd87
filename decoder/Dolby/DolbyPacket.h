// Dolby Vision metadata packets: a display-management block cut into 128-byte packets, each closed
// by a CRC-32/MPEG-2 of its first 124 bytes (big-endian).
//
//   byte 0     first packet: 0x40 when more follow, else 0x00; later packets: 0x80, plus 0x40 for
//              the last
//   bytes 1-4  first packet: 0, 0 and the block length (16-bit big-endian); later packets: 0, 0
//   payload    first packet: bytes 5-123 (119 bytes); later packets: bytes 3-123 (121 bytes);
//              the last packet's payload is zero-filled at its end
//   124-127    the CRC
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kDolbyPacketBytes = 128;
constexpr size_t kDolbyFirstPayload = 119;
constexpr size_t kDolbyLaterPayload = 121;
constexpr size_t kDolbyBlockMaxBytes = 0x2F00;  // 12032

// CRC-32/MPEG-2: polynomial 0x04C11DB7, initial 0xFFFFFFFF, no reflection, no final XOR.
uint32_t DolbyCrc32(const uint8_t* data, size_t length);

// Packets needed for a block of length bytes.
size_t DolbyPacketCount(size_t length);

// Writes every packet of the block, each copies times in a row, and returns the bytes written.
// 0 (nothing written) for an empty block, one above 12032 bytes, copies below 1, or when the
// packets do not all fit in capacity bytes.
size_t DolbyPacketizeData(const uint8_t* block, size_t length, uint8_t* buffer, size_t capacity, int copies);
inline size_t DolbyPacketizeData(const std::vector<uint8_t>& block, uint8_t* buffer, size_t capacity, int copies)
{
    return DolbyPacketizeData(block.data(), block.size(), buffer, capacity, copies);
}
