// Sections of a ZOLT5 slice frame: their identifiers and order, the 3-byte section head, the
// reader over a section body and the readers that open sections.
#pragma once
#include <cstdint>

#include "Video/Zolt32/Sections.h"

namespace zolt5 {

struct ArithmCode;

// Section ids, and their order by frame type, are the first generation's.
using zolt3::FrameSequence;
using zolt3::kSecHeader;
using zolt3::kSecQuant;
using zolt3::kSectionIds;
constexpr int kSecMvFirst = zolt3::kSecMvSign;  // the motion block: sections 16..20
constexpr int kSecMvLast = zolt3::kSecMvStruct;
constexpr int kMotionSections = kSecMvLast - kSecMvFirst + 1;

// Section head: u16 low bits of the length / 2, then a byte with the raw flag in bit 7 and the
// high bits in 0..6.
constexpr int kSectionHeadBytes = 3;
constexpr uint32_t kRawFlag = 0x800000;  // in the head read as a 24-bit value
constexpr uint32_t kMaxHalfLength = 0x7FFFFF;
constexpr int kPackedInputLimit = 131070;  // read limit of a packed section's decoder
constexpr int kLargestReader = 13826;      // no reader takes a longer section

struct SectionHead {
    bool raw;
    uint32_t length;  // L: always even
};
SectionHead ReadSectionHead(const uint8_t* section);
void WriteSectionHead(uint8_t* out, bool raw, uint32_t length);

// Read view over a section body: a raw section is read in place, a packed one out of the reader's
// own buffer. Bits come least significant first; reads past the body give 0.
struct BitIO {
    const uint8_t* data;  // bytes being read
    int bit;              // 0..7 within the byte at pos
    int pos;              // byte position
    int size;             // bytes of the body at data
    uint8_t* buffer;      // the reader's own buffer, for packed sections
    int capacity;         // its size; also the longest section this reader opens

    BitIO(uint8_t* own, int cap) : data(own), bit(0), pos(0), size(0), buffer(own), capacity(cap) {}

    void Rewind()
    {
        bit = 0;
        pos = 0;
    }
    // n bits (0..32) from the bit position: the little-endian u32 at pos shifted right by bit.
    uint32_t GetBits(int n);
    uint32_t GetByte();
};

namespace DS {

// Each reader refuses (0) a section that does not lie inside the frame, which ends at end.

// Opens a raw or packed section into io; the bytes it occupies, or 0 when it is longer than the
// reader takes.
int StreamSection(const uint8_t* section, const uint8_t* end, BitIO& io);
// Starts ac on a raw section's body with every context reset; the bytes it occupies, or 0 for a
// section that is not raw.
int PredictSection(const uint8_t* section, const uint8_t* end, ArithmCode& ac);
// The bytes the section occupies; a packed one is decoded to find out. 0 for a packed section
// longer than any reader takes.
int SectionSize(const uint8_t* section, const uint8_t* end);

}  // namespace DS

// Bytes of the five sections of the motion block; 0 when one of them is refused.
int MvDataBlockSize(const uint8_t* section, const uint8_t* end);

}  // namespace zolt5
