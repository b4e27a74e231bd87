// The content-mapping ("CMU") record a stream sends with each frame: little-endian, version in
// byte 0, then the bytes 0x4C 0x1B 0xD0. From offset 10 on every field of a version-3 record lies
// two bytes lower than in the others, whose size field is 32 bits wide instead of 16.
// Every field is read only inside the bytes received; the record's own size field can only
// shorten what is read, never lengthen it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kCmuMinBytes = 146;  // the status takes no shorter record
constexpr size_t kCmuTrimBytes = 40;

struct CmuTrim {
    int targetId, level, version;
    float lift, gain, gamma, chromaWeight, saturationGain, toneDetailWeight;
};

class CCmuRecord {
public:
    CCmuRecord(const uint8_t* data, size_t size) : p_(data), size_(data ? size : 0) {}

    // The fixed fields (everything before the trims) are all there.
    bool HasFields() const { return size_ >= TrimBase(); }

    int Version() const { return size_ ? p_[0] : 0; }
    size_t TrimBase() const { return Version() == 3 ? 106 : 108; }
    // What follows needs HasFields().
    uint32_t Magic() const;
    uint32_t Checksum() const;
    uint32_t SizeField() const;
    int TargetId() const { return U16(22); }
    float Primary(int i) const { return F32(36 + 4 * size_t(i)); }  // red x, y, green, blue, white
    float MinLuminance() const { return F32(68); }
    float PeakLuminance() const { return F32(72); }
    int ColorSpace() const { return U8(76); }
    int Encoding() const { return U8(77); }
    int SignalRange() const { return U8(78); }
    uint32_t FrameNumber() const;
    int SourceId() const { return U16(84); }
    int Letterbox(int i) const { return U16(86 + 2 * size_t(i)); }  // left, top, right, bottom
    int Level1Algorithm() const { return U16(94); }
    // Level 1: PQ fractions (times 4095 gives 12-bit codes).
    float Crush() const { return F32(96); }
    float Mid() const { return F32(100); }
    float Clip() const { return F32(104); }

    // Trims inside both the bytes received and the size field; a first trim for target 0 is an
    // empty slot and not counted (the trims then begin with the second).
    int TrimCount() const;
    CmuTrim Trim(int i) const;  // 0 .. TrimCount() - 1

private:
    size_t Off(size_t offset) const { return Version() == 3 && offset >= 10 ? offset - 2 : offset; }
    int U8(size_t offset) const { return p_[Off(offset)]; }
    int U16(size_t offset) const;
    float F32(size_t offset) const;
    size_t TrimOffset(int slot) const { return TrimBase() + kCmuTrimBytes * size_t(slot); }
    bool FirstSlotEmpty() const;

    const uint8_t* p_;
    size_t size_;
};

// Trims of a record of size bytes; also stores its level-1 values (times 4095, truncated) in the
// status. With "DolbyPrint" set prints the sizes it went by.
int Dolby_GetNumTrims(const uint8_t* record, size_t size);
// The record as text on standard output.
void Dolby_PrintInfoCMU(const uint8_t* record, size_t size);

// Target display identifiers: 1 is 100 nits, 27 and 28 600, 37 and 38 2000, 48 and 49 1000.
// Any other is reported on standard output and taken as 1000 nits.
int Dolby_TargetID2MaxNits(int id);
int Dolby_TargetID2MaxPQ(int id);  // the 12-bit PQ code of those nits
