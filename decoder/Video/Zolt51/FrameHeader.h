// The ZOLT5 slice frame header (7 bytes, or 11 with the long form), the dimension table its short
// form indexes and the rounding of sizes to dimensions the codec can code.
#pragma once
#include <cstdint>

#include "Video/Zolt32/FrameHeader.h"

namespace zolt5 {

constexpr uint8_t kShortTypeByte = 0xD7;
constexpr uint8_t kLongTypeByte = 0xD8;
constexpr int kShortHeaderBytes = 7;
constexpr int kLongHeaderBytes = 11;
constexpr uint32_t kMinFrameSize = 3;  // size word: bytes after itself
constexpr uint32_t kMaxFrameSize = 510000;

enum FrameType { kFrameI = 0, kFrameP = 1, kFrameR = 2, kFrameS = 3 };

// Flags word bit 0: the long header, and grouped packet numbering on the wire.
constexpr uint16_t kFlagLong = 1;

// The short header's dimensions. The table keeps the first generation's name; its values differ.
extern const uint32_t ZOLT3_Resolutions[64];

// The mode of the last CodecLibInit; above 0, CodecResolution answers multiples of 16.
extern int CodecMode;

inline bool FrameSizeValid(uint32_t size) { return size >= kMinFrameSize && size <= kMaxFrameSize; }

// One size reader serves both generations.
using zolt3::CodecReadSize;

// 7 or 11 for a frame this library decodes, else 0 (logged). The outputs are written only on
// success; attributes gathers the header's attribute bits, which nothing decodes.
// Dimensions that are not multiples of 16 are refused: the block decoding cannot cover them.
int CodecReadHeader(const uint8_t* frame, int* type, int* width, int* height, int* attributes);

unsigned CodecResolutionCeil(unsigned value);
unsigned CodecResolutionFloor(unsigned value);
// The nearest dimension the codec may choose at or above (up) or at or below value; 0 when none.
unsigned CodecResolution(unsigned value, int up);

}  // namespace zolt5
