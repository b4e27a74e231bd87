// The 7-byte slice frame header and the table of dimensions it indexes.
#pragma once
#include <cstdint>

#include "Common/LeBytes.h"

namespace zolt3 {

constexpr uint8_t kFrameTypeByte = 0xD7;
constexpr int kFrameHeaderBytes = 7;
constexpr uint32_t kMinFrameSize = 3;       // size word: bytes after itself
constexpr uint32_t kMaxFrameSize = 510000;

enum FrameType { kFrameI = 0, kFrameP = 1, kFrameR = 2, kFrameS = 3 };

extern const uint32_t ZOLT3_Resolutions[64];
constexpr uint64_t kResolutionMask = 0x6cfffefffffff96dull;  // entries CodecResolution may choose

inline bool FrameSizeValid(uint32_t size) { return size >= kMinFrameSize && size <= kMaxFrameSize; }

// The size word. The frame buffer holds this many bytes after the word.
inline uint32_t CodecReadSize(const uint8_t* frame) { return RdLe32(frame); }

// 7 for a frame this library decodes, else 0 (logged). Outputs are written only on success.
// Dimensions that are not multiples of 16 are refused: the block decoding cannot cover them.
int CodecReadHeader(const uint8_t* frame, int* type, int* width, int* height, int* spareFlag);

unsigned CodecResolutionCeil(unsigned value);
unsigned CodecResolutionFloor(unsigned value);
// Nearest allowed table dimension at or above (up) or at or below value; 0 when there is none.
unsigned CodecResolution(unsigned value, int up);

}  // namespace zolt3
