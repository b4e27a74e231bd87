#include "Video/Zolt32/Sections.h"

#include <cstring>

#include "Video/Zolt32/ArithmCode.h"
#include "Video/Zolt32/FrameHeader.h"

namespace zolt3 {

const uint8_t DS_I_FRAME_SEQ[8] = {0, 1, 4, 5, 58, 7, 8, 9};
const uint8_t DS_P_FRAME_SEQ[15] = {0, 16, 17, 18, 19, 20, 1, 2, 3, 4, 5, 58, 7, 8, 9};
const uint8_t DS_R_FRAME_SEQ[16] = {0, 62, 16, 17, 18, 19, 20, 1, 2, 3, 4, 5, 58, 7, 8, 9};
const uint8_t DS_S_FRAME_SEQ[1] = {0};

const uint8_t* FrameSequence(int type, int* length)
{
    switch (type) {
    case kFrameI: *length = int(sizeof DS_I_FRAME_SEQ); return DS_I_FRAME_SEQ;
    case kFrameP: *length = int(sizeof DS_P_FRAME_SEQ); return DS_P_FRAME_SEQ;
    case kFrameR: *length = int(sizeof DS_R_FRAME_SEQ); return DS_R_FRAME_SEQ;
    default: *length = int(sizeof DS_S_FRAME_SEQ); return DS_S_FRAME_SEQ;
    }
}

uint32_t BitIO::GetBits(int n)
{
    if (n > 32)
        n = 32;
    uint32_t v = 0;
    int got = 0;
    while (got < n) {
        uint32_t byte = pos >= 0 && pos < size ? data[pos] : 0;
        int take = 8 - bit < n - got ? 8 - bit : n - got;
        v |= ((byte >> bit) & ((1u << take) - 1)) << got;
        got += take;
        bit += take;
        if (bit == 8) {
            bit = 0;
            ++pos;
        }
    }
    return v;
}

namespace DS {

namespace {
// Decodes a packed section's n bytes into out and gives the bytes it occupies, or 0 once its
// input has run past the frame: such a section is refused anyway, and stopping there keeps a
// few hostile bytes from costing half a million decisions.
int Unpack(const uint8_t* section, const uint8_t* end, uint8_t* out, int capacity, int n)
{
    const uint8_t* body = section + kSectionHeadBytes;
    long room = end - body;
    ArithmCode ac;
    ac.DecodeInit(body, kPackedInputLimit, 0, end);
    int position = 0;
    int read = ac.ReadPosition();
    for (int i = 0; i < n; ++i) {
        read = ac.DecodeBytes(out, capacity, position, 1);
        if (read > room)
            return 0;
    }
    return kSectionHeadBytes + (read < 4 ? 4 : read);
}

bool Inside(const uint8_t* section, const uint8_t* end, long bytes)
{
    return section && end && end >= section && end - section >= bytes;
}
}  // namespace

int StreamSection(const uint8_t* section, const uint8_t* end, BitIO& io)
{
    if (!Inside(section, end, kSectionHeadBytes))
        return 0;
    int16_t h = SectionHead(section);
    int n = SectionBytes(h);
    if (io.capacity < n)
        return 0;
    io.Rewind();
    if (h < 0) {
        if (!Inside(section, end, kSectionHeadBytes + n))
            return 0;
        io.data = section + kSectionHeadBytes;
        io.size = n;
        return n + kSectionHeadBytes;
    }
    if (h == 0)
        return kSectionHeadBytes;
    int used = Unpack(section, end, io.buffer, io.capacity, n);
    // Bytes past the decoded ones read as 0, whatever the buffer held before.
    std::memset(io.buffer + n, 0, size_t(io.capacity - n));
    io.data = io.buffer;
    io.size = io.capacity;
    io.Rewind();
    return used && Inside(section, end, used) ? used : 0;
}

int SectionSize(const uint8_t* section, const uint8_t* end)
{
    if (!Inside(section, end, kSectionHeadBytes))
        return 0;
    int16_t h = SectionHead(section);
    int n = SectionBytes(h);
    int used = h < 0 ? kSectionHeadBytes + n : h == 0 ? kSectionHeadBytes : Unpack(section, end, nullptr, 0, n);
    return used && Inside(section, end, used) ? used : 0;
}

}  // namespace DS
}  // namespace zolt3
