// Dolby Vision metadata carried in the low bits of 'R12L' and 'R10L' pictures, one bit per
// component: bit 2 of each 12-bit component, bit 0 of each 10-bit one. Components are taken in
// memory order: two per 3 bytes in R12L (bits 0-11, then 12-23, little-endian), three per
// little-endian 32-bit word in R10L (bits 22-31, 12-21, 2-11). Bytes go most significant bit first.
#pragma once
#include <cstddef>
#include <cstdint>

struct VideoPacked;

// Embeds length bytes into an R12L or R10L frame from line 0 down, three bytes (24 components,
// 8 pixels) at a time, at most line bytes / group bytes groups a line; a last short group is
// completed with zero bits. Each component written has its data bit cleared, is held to 16..4075
// (R12L) or 4..1018 (R10L), and then takes the bit. The status becomes "embedded" with this size
// even for a frame of another packing, which is left alone. Returns the bytes embedded; bytes past
// the frame's last line are dropped with a log line.
size_t DolbyAddPackedData(VideoPacked* frame, const uint8_t* bytes, size_t length);

// Reads the metadata bits out of sampleBytes bytes of R10L (bits 10) or R12L (bits 12) samples
// into at most maxBytes bytes; whole bytes only, and only whole R10L words. Returns the bytes read.
size_t DolbyExtractBytes(uint8_t* out, size_t maxBytes, const uint8_t* samples, size_t sampleBytes, int bits);

// The size of a content-mapping record embedded in the samples, 0 when none: its first 12 bytes
// must carry the record's mark, a size field of at least the field's own end, and a size the
// samples can hold. version gets the record's version (0 when none).
size_t DolbyGetPacketDataSizeRaw(const uint8_t* samples, size_t sampleBytes, int bits, int* version);
