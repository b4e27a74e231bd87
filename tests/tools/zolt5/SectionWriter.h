// Sections of a ZOLT5 frame: a 3-byte head and the bytes that follow it.
//
// The head is a 23-bit value v (little-endian in bytes 0-2, bits 0-22) and the raw flag (bit 23);
// the section's length is L = 2v. A raw section carries L bytes as they are; a byte string of odd
// length gets one zero byte of padding. A packed section carries the output of the byte-array
// coder that unpacks to L bytes: exactly the bytes the decoder takes while unpacking them (its
// two look-ahead bytes included), at least 4. An empty section is a head alone: raw (00 00 80) or
// packed (00 00 00).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zolt3w {
class ArithEncoder;
}

namespace zolt5w {

constexpr size_t kSectionHeadBytes = 3;
constexpr uint32_t kMaxHeadValue = 0x7FFFFF;
// The decoder unpacks a packed section with this input limit; a body that needs more is refused.
constexpr int kPackedReadLimit = 131070;

struct Section {
    uint8_t id = 0;
    bool raw = true;
    uint32_t value = 0;            // head value; the section's length is 2 x value
    std::vector<uint8_t> body;     // the bytes after the head
    std::vector<uint8_t> content;  // the L bytes a reader sees: the body of a raw section, the
                                   // unpacked bytes of a packed one (padding included)

    uint32_t Length() const { return 2 * value; }
    size_t Occupied() const { return kSectionHeadBytes + body.size(); }
    bool IsEmpty() const { return value == 0; }
};

// The three head bytes.
void AppendHead(uint32_t value, bool raw, std::vector<uint8_t>& out);

Section EmptySection(uint8_t id, bool raw = true);
// kWriterTooLong beyond 2 x 0x7FFFFF bytes.
int RawSection(uint8_t id, const uint8_t* data, size_t n, Section& out);
// An empty array gives the empty packed section. kWriterTooLong when the array is too long for a
// head or its coded form would take the decoder past its read limit.
int PackedSection(uint8_t id, const uint8_t* data, size_t n, Section& out);
// Whichever of the two is shorter; raw on a tie or when packing fails.
int ByteArraySection(uint8_t id, const uint8_t* data, size_t n, Section& out);
// Finishes the encoder's run into a raw section (context-coded sections are always raw).
int ArithSection(uint8_t id, zolt3w::ArithEncoder& encoder, Section& out);

// Head and body as they stand in the frame.
void AppendSection(const Section& s, std::vector<uint8_t>& out);

} // namespace zolt5w
