/*
 * Finds, measures and opens the sections of a slice frame. A section's place is known only once
 * the one before it has been measured, so the readers return the bytes occupied and use 0 for
 * refusal; even an empty section occupies its 3-byte head. Raw bodies are read in place, while
 * packed ones go through the arithmetic decoder, since their head gives the unpacked length and
 * not the bytes stored.
 */
#include "Video/Zolt51/Sections.h"

#include <algorithm>

#include "Common/LeBytes.h"
#include "Video/Zolt51/ArithmCode.h"

namespace zolt5 {

SectionHead ReadSectionHead(const uint8_t* section)
{
    const uint32_t v = RdLe24(section);
    // The head counts in pairs of bytes: 0x800005 is a raw section of 10 bytes.
    return SectionHead{(v & kRawFlag) != 0, 2 * (v & kMaxHalfLength)};
}

void WriteSectionHead(uint8_t* out, bool raw, uint32_t length)
{
    // Halving drops the lowest bit, so an odd length of 7 would be written as 6.
    WrLe24(out, (length / 2 & kMaxHalfLength) | (raw ? kRawFlag : 0));
}

uint32_t BitIO::GetBits(int n)
{
    if (n <= 0)
        return 0;
    if (n > 32)
        n = 32;
    uint32_t word;
    // The whole word is fetched only when its four bytes lie in the body; nearer the end it is
    // built bytewise with zeros for what is missing. Only one word is fetched, so a read gets all
    // its bits from the body only while bit + n is at most 32.
    if (pos >= 0 && pos <= size - 4) {
        word = RdLe32(data + pos);
    } else {
        word = 0;
        for (int i = 0; i < 4; ++i) {
            const int at = pos + i;
            if (at >= 0 && at < size)
                word |= uint32_t(data[at]) << (8 * i);
        }
    }
    word >>= bit;
    // A shift by 32 is undefined in C++, so a full-width read must skip the mask.
    if (n < 32)
        word &= (1u << n) - 1;
    // The position moves on even past the end. From bit 5, reading 6 bits gives 11: one byte
    // further, at bit 3.
    bit += n;
    pos += bit >> 3;
    bit &= 7;
    return word;
}

// Takes the whole byte at pos and ignores bit, so it suits only a byte-aligned position.
uint32_t BitIO::GetByte()
{
    const uint32_t b = pos >= 0 && pos < size ? data[pos] : 0;
    ++pos;
    return b;
}

namespace DS {

namespace {

// The head of the section lies inside the frame; its body holds at most room bytes.
bool HeadInside(const uint8_t* section, const uint8_t* end, long* room)
{
    if (!section || !end || end - section < kSectionHeadBytes)
        return false;
    *room = end - section - kSectionHeadBytes;
    return true;
}

// Decodes a packed section's length bytes into out and gives the bytes the section occupies, or 0
// once its input has run past the frame: such a section is refused anyway, and stopping early
// keeps a few hostile bytes from costing a decision for every byte they claim.
int Unpack(const uint8_t* section, const uint8_t* end, long room, uint8_t* out, int capacity, int length)
{
    constexpr int kStep = 256;
    ArithmCode ac;
    ac.DecodeInit(section + kSectionHeadBytes, kPackedInputLimit, 0, end);
    int position = 0;
    int read = ac.ReadPosition();
    for (int done = 0; done < length; done += kStep) {
        read = ac.DecodeBytes(out, capacity, position, std::min(kStep, length - done));
        if (read > room)
            return 0;
    }
    // A packed body counts as at least 4 bytes: if the decoder has read only 2, the section still
    // occupies 7 with its head.
    const int body = std::max(read, 4);
    return body <= room ? kSectionHeadBytes + body : 0;
}

}  // namespace

int StreamSection(const uint8_t* section, const uint8_t* end, BitIO& io)
{
    long room;
    if (!HeadInside(section, end, &room))
        return 0;
    const SectionHead h = ReadSectionHead(section);
    // Checked before io is touched, and for raw sections too, although they do not use the buffer.
    if (h.length > uint32_t(io.capacity))
        return 0;
    const int length = int(h.length);
    io.Rewind();
    if (h.raw) {
        if (length > room)
            return 0;
        io.data = section + kSectionHeadBytes;
        io.size = length;
        return kSectionHeadBytes + length;
    }
    io.data = io.buffer;
    io.size = length;
    return length ? Unpack(section, end, room, io.buffer, io.capacity, length) : kSectionHeadBytes;
}

int PredictSection(const uint8_t* section, const uint8_t* end, ArithmCode& ac)
{
    long room;
    if (!HeadInside(section, end, &room))
        return 0;
    const SectionHead h = ReadSectionHead(section);
    if (!h.raw || h.length > uint32_t(room))
        return 0;
    ac.DecodeInit(section + kSectionHeadBytes, int(h.length), 1, end);
    return kSectionHeadBytes + int(h.length);
}

int SectionSize(const uint8_t* section, const uint8_t* end)
{
    long room;
    if (!HeadInside(section, end, &room))
        return 0;
    const SectionHead h = ReadSectionHead(section);
    if (h.raw)
        return h.length <= uint32_t(room) ? kSectionHeadBytes + int(h.length) : 0;
    if (h.length == 0)
        return kSectionHeadBytes;
    // The limit bounds the decoding work a declared length can cause; the output is not kept, only
    // the input position matters.
    return h.length <= uint32_t(kLargestReader) ? Unpack(section, end, room, nullptr, 0, int(h.length)) : 0;
}

}  // namespace DS

// Five empty sections already give 15, so a total of 0 can only mean refusal.
int MvDataBlockSize(const uint8_t* section, const uint8_t* end)
{
    int total = 0;
    for (int i = 0; i < kMotionSections; ++i) {
        const int n = DS::SectionSize(section + total, end);
        if (!n)
            return 0;
        total += n;
    }
    return total;
}

}  // namespace zolt5
