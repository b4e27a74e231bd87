/*
 * Cuts a metadata block into fixed-size packets with a checksum each. The size checks all come
 * before the first write, so the buffer gets either the whole block or nothing. Each packet is
 * built in place in the output, closed with its checksum and then duplicated for the extra copies.
 */
#include "Dolby/DolbyPacket.h"

#include <array>
#include <cstring>

#include "Common/BeBytes.h"
#include "Common/LogLimiter.h"

namespace {

constexpr size_t kCrcAt = kDolbyPacketBytes - 4;
constexpr size_t kLaterAt = kCrcAt - kDolbyLaterPayload;  // 3

// Entry i is what a top byte of i leaves in the register after eight shifts, which lets DolbyCrc32
// take a whole byte per step.
constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k)
            c = c & 0x80000000u ? c << 1 ^ 0x04C11DB7u : c << 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint32_t DolbyCrc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        crc = crc << 8 ^ kCrcTable[(crc >> 24 ^ data[i]) & 0xFF];
    return crc;
}

size_t DolbyPacketCount(size_t length)
{
    // Handled apart because the unsigned subtraction below would wrap for fewer than 119 bytes.
    if (length <= kDolbyFirstPayload)
        return 1;
    // Rounds up: 300 bytes leave 181 after the first packet, (181 + 120) / 121 = 2, so 3 packets.
    return 1 + (length - kDolbyFirstPayload + kDolbyLaterPayload - 1) / kDolbyLaterPayload;
}

size_t DolbyPacketizeData(const uint8_t* block, size_t length, uint8_t* buffer, size_t capacity, int copies)
{
    if (!block || !buffer || length == 0 || copies < 1)
        return 0;
    if (length > kDolbyBlockMaxBytes) {
        LOG_LIMITED(4, "DLBY", "Metadata block of %zu bytes not sent (at most %zu)", length, kDolbyBlockMaxBytes);
        return 0;
    }
    const size_t packets = DolbyPacketCount(length);
    const size_t need = packets * size_t(copies) * kDolbyPacketBytes;
    if (need > capacity) {
        LOG_LIMITED(4, "DLBY", "Metadata block of %zu bytes needs %zu packet bytes, %zu available: not sent", length,
                    need, capacity);
        return 0;
    }
    uint8_t* out = buffer;
    size_t done = 0;
    for (size_t n = 0; n < packets; ++n) {
        uint8_t* p = out;
        memset(p, 0, kDolbyPacketBytes);
        const bool last = n + 1 == packets;
        size_t at, take;
        if (n == 0) {
            p[0] = last ? 0x00 : 0x40;
            WrBe16(p + 3, uint16_t(length));
            at = 5;
            take = std::min(length, kDolbyFirstPayload);
        } else {
            p[0] = uint8_t(0x80 | (last ? 0x40 : 0));
            at = kLaterAt;
            take = std::min(length - done, kDolbyLaterPayload);
        }
        memcpy(p + at, block + done, take);
        done += take;
        // Covers the header and the zero fill too, so it has to follow every other write to the
        // packet.
        WrBe32(p + kCrcAt, DolbyCrc32(p, kCrcAt));
        out += kDolbyPacketBytes;
        for (int c = 1; c < copies; ++c, out += kDolbyPacketBytes)
            memcpy(out, p, kDolbyPacketBytes);
    }
    return size_t(out - buffer);
}
