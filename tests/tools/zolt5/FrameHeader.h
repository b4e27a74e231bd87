// The ZOLT5 frame header: a 7-byte short form that names its width and height by index into the
// resolution table, and an 11-byte long form that gives them in steps of 16 and carries grouped
// packet numbering.
//
//   bytes 0-3  size field: the bytes after it (3..510000)
//   byte 4     type byte: 0xD7 for the short form, 0xD8 for the long one (readers take either)
//   bytes 5-6  flags: bit 0 long form, bit 1 attribute bit, bits 14-15 frame type;
//              short: bits 2-7 height index, bits 8-13 width index;
//              long: bits 2-13 width / 16 - 1
//   bytes 7-8  long only: bits 0-11 height / 16 - 1, bits 12-15 a 4-bit attribute
//   bytes 9-10 long only: a 16-bit attribute
#pragma once
#include <cstddef>
#include <cstdint>

namespace zolt5w {

constexpr uint8_t kTypeByteShort = 0xD7;
constexpr uint8_t kTypeByteLong = 0xD8;
constexpr size_t kShortHeaderBytes = 7;
constexpr size_t kLongHeaderBytes = 11;
constexpr uint32_t kMinSizeField = 3;
constexpr uint32_t kMaxSizeField = 510000;
constexpr uint32_t kMaxLongDimension = 65536;

// The table of 64 dimensions (it keeps ZOLT3's name in the codec, with other values at indices
// 40, 56, 57, 59, 60 and 63). It is not sorted.
extern const uint32_t kResolutions[64];
// Bit i set: an encoder may choose entry i (every entry but 24, 60, 88, 104 and 120).
constexpr uint64_t kResolutionChoosable = 0xFFFFFFFFFFFFF96Dull;

// Index of a value in the table, or -1.
int ResolutionIndex(uint32_t value);

struct FrameHeader {
    int type = 0;               // 0 I, 1 P, 2 R, 3 S
    bool longForm = false;
    int widthIndex = 0;         // short form
    int heightIndex = 0;
    uint32_t width = 16;        // long form: multiples of 16 in 16..65536
    uint32_t height = 16;
    bool attributeBit = false;  // flags bit 1
    uint8_t attribute4 = 0;     // long form: second word bits 12-15
    uint16_t attribute16 = 0;   // long form: third word
    int typeByte = -1;          // -1: the form's own type byte; else the byte written

    size_t Bytes() const { return longForm ? kLongHeaderBytes : kShortHeaderBytes; }
    uint8_t TypeByte() const;
    uint16_t Flags() const;
    uint16_t Second() const;    // long form words; 0 for the short form
    uint16_t Third() const;

    // What a header reader reports.
    uint32_t Width() const;
    uint32_t Height() const;
    int Attributes() const;     // short: the attribute bit; long: bit + 2 + 4 x attribute4 + 64 x attribute16
};

// kWriterBadDimension when a dimension is not in the table (any entry, choosable or not).
int ShortHeader(int type, uint32_t width, uint32_t height, FrameHeader& out);
// kWriterBadDimension unless both are multiples of 16 in 16..65536.
int LongHeader(int type, uint32_t width, uint32_t height, FrameHeader& out);
// The short form when the table offers both dimensions as choosable entries, else the long one.
int HeaderFor(int type, uint32_t width, uint32_t height, FrameHeader& out);

// Size field, type byte, flags and the long form's two words: h.Bytes() bytes.
void WriteHeader(const FrameHeader& h, uint32_t sizeField, uint8_t* out);

} // namespace zolt5w
