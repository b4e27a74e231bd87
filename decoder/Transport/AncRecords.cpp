#include "Transport/AncRecords.h"

#include <algorithm>
#include <cstring>

#include "Common/LeBytes.h"
#include "Transport/VarInt.h"

namespace {

constexpr uint8_t kAncRefused = 0x80;
constexpr uint8_t kAncLine2 = 0x08;

size_t DataBytes(const VideoAnc& anc) { return anc.Is8Bit() ? anc.count : (anc.count * 10u + 7) / 8; }

// Header fields of a packet being built: flag bits 0-2 from the caller, bits 3-5 kept.
int SetHeader(VideoAnc& anc, uint8_t did, uint8_t sdid, int count, int line, int flags, uint8_t dataFlag)
{
    count = std::clamp(count, 0, 255);
    anc.did = did;
    anc.sdid = sdid;
    anc.line = uint16_t(line);
    anc.count = uint8_t(count);
    anc.flags = uint8_t((anc.flags & 0x38) | (flags & 7) | dataFlag);
    return count;
}

}  // namespace

size_t AncHdr::Unpack(const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p || size < 2)
        return 0;
    uint64_t n;
    size_t used = ReadVarInt(p + 1, size - 1, &n);
    if (!used)
        return 0;
    kind = p[0];
    length = n;
    return used + 1;
}

bool CAncRecords::Next(AncRecord& rec)
{
    AncHdr h;
    size_t hs = pos_ < len_ ? h.Unpack(p_ + pos_, len_ - pos_) : 0;
    if (!hs || h.length > len_ - pos_ - hs) {
        pos_ = len_;
        return false;
    }
    rec = AncRecord{h.kind, p_ + pos_ + hs, size_t(h.length)};
    pos_ += hs + size_t(h.length);
    return true;
}

size_t AncPackedSize(const VideoAnc& anc)
{
    if (anc.flags & kAncRefused)
        return 0;
    return 5 + (anc.line >= 256 ? 1 : 0) + DataBytes(anc);
}

size_t AncUnpack(VideoAnc& anc, const void* body, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(body);
    if (!p || size < 1 || (p[0] & kAncRefused))
        return 0;
    uint8_t flags = p[0];
    size_t pos = 1;
    size_t head = (flags & kAncLine2) ? 6 : 5;
    if (size < head)
        return 0;
    unsigned line = 0;
    if (flags & kAncLine2)
        line = p[pos++];
    line += p[pos++];
    VideoAnc a;
    a.line = uint16_t(line);
    a.did = p[pos++];
    a.sdid = p[pos++];
    a.count = p[pos++];
    a.flags = flags;
    size_t data = DataBytes(a);
    if (size - pos < data)
        return 0;
    const uint8_t* d = p + pos;
    if (a.Is8Bit()) {
        memcpy(a.data, d, a.count);
    } else {
        for (unsigned i = 0; i < a.count; i++) {
            unsigned bit = i * 10;
            unsigned byte = bit / 8;
            // the last word may end in the last byte: read its second byte only when present
            unsigned v = d[byte] | (byte + 1 < data ? d[byte + 1] << 8 : 0);
            a.data[i] = uint16_t((v >> (bit % 8)) & 0x3FF);
        }
    }
    anc.InsertFrom(&a);
    return AncPackedSize(anc);
}

bool AncInitUdw10(VideoAnc& anc, uint8_t did, uint8_t sdid, const uint16_t* words, int count, int line, int flags)
{
    count = SetHeader(anc, did, sdid, count, line, flags, 0);
    bool legal = true;
    for (int i = 0; i < count; i++) {
        uint16_t w = words ? words[i] : 0;
        anc.data[i] = w;
        unsigned mid = (w >> 2) & 0xFF;
        if (mid == 0 || mid == 0xFF)
            legal = false;
    }
    return legal;
}

bool AncInitBytes(VideoAnc& anc, uint8_t did, uint8_t sdid, const uint8_t* bytes, int count, int line, int flags)
{
    count = SetHeader(anc, did, sdid, count, line, flags, VideoAnc::FLAG_8BIT);
    uint8_t* dst = reinterpret_cast<uint8_t*>(anc.data);
    bool legal = true;
    for (int i = 0; i < count; i++) {
        uint8_t b = bytes ? bytes[i] : 0;
        dst[i] = b;
        if (b == 0x00 || b == 0xFF)
            legal = false;
    }
    return legal;
}

uint16_t AncGet10bOf(uint8_t byte)
{
    return uint16_t(byte | (__builtin_popcount(byte) & 1 ? 0x100 : 0x200));
}

bool AncRepackTo10b(VideoAnc& anc)
{
    if (!anc.Is8Bit())
        return true;
    uint8_t bytes[256];
    memcpy(bytes, anc.data, anc.count);
    for (unsigned i = 0; i < anc.count; i++)
        anc.data[i] = AncGet10bOf(bytes[i]);
    anc.flags &= uint8_t(~VideoAnc::FLAG_8BIT);
    return true;
}

size_t TimeCodeUnpack(VideoTimeCode& tc, const void* body, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(body);
    if (!p || size < 4)
        return 0;
    bool user = p[1] & 0x80;
    size_t used = user ? 8 : 4;
    if (size < used)
        return 0;
    unsigned kind = (p[0] >> 5 & 1) | (p[0] >> 7 & 1) << 1;
    VideoTimeCode t;
    t.hours = p[0] & 0x1F;
    t.minutes = p[1] & 0x3F;
    t.seconds = p[2] & 0x3F;
    t.frames = p[3] & (kind == 3 ? 0x7F : 0x1F);
    t.userBits = user ? RdLe32(p + 4) : 0;
    t.flags = uint8_t(VideoTimeCode::TC_VALID | (user ? VideoTimeCode::TC_USERBITS : 0) | (p[2] & 0x80 ? 4 : 0) |
                      (p[0] & 0x40 ? 8 : 0) | kind << 5);
    tc = t;
    return used;
}
