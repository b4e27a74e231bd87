/*
 * Carries metadata inside the picture, one bit per colour component, and recovers it.
 * DolbyAddPackedData cuts the bytes into groups of three and spreads each over 24 components, line
 * after line, in 12-bit or 10-bit packing. DolbyExtractBytes collects the bits in the same order,
 * and DolbyGetPacketDataSizeRaw uses it on the first 12 bytes to recognise a record and learn its
 * size. The bit positions of the two directions must stay in step.
 */
#include "Dolby/DolbyEmbed.h"

#include <algorithm>

#include "Common/LeBytes.h"
#include "Common/LogLimiter.h"
#include "Common/VideoFrame.h"
#include "Dolby/DolbyInfo.h"
#include "Dolby/DolbyNumbers.h"

namespace {

constexpr int kGroupBits = 24;  // three bytes a group, one bit a component
constexpr size_t kGroupBytesR12L = 36, kGroupBytesR10L = 32;
constexpr uint8_t kMark[3] = {0x4C, 0x1B, 0xD0};

// The group's 24 bits, most significant first, into 24 12-bit components (two per 3 bytes).
void EmbedR12L(uint8_t* p, uint32_t bits)
{
    for (int k = 0; k < kGroupBits; k += 2, p += 3) {
        uint32_t pair = RdLe24(p), out = 0;
        for (int j = 0; j < 2; ++j) {
            // Bit 2 is cleared for the data bit, and both limits have it clear as well, so the OR
            // below always stores the right bit. Results stay in 16..4079, outside the codes SDI
            // reserves.
            const uint32_t c = std::clamp<uint32_t>(pair >> (12 * j) & 0xFFB, 16, 4075);
            out |= (c | (bits >> (kGroupBits - 1 - k - j) & 1) << 2) << (12 * j);
        }
        WrLe24(p, out);
    }
}

// The same into 24 10-bit components (three per 32-bit word, bits 22-31, 12-21, 2-11).
void EmbedR10L(uint8_t* p, uint32_t bits)
{
    static constexpr int kShift[3] = {22, 12, 2};
    for (int k = 0; k < kGroupBits; k += 3, p += 4) {
        const uint32_t word = RdLe32(p);
        uint32_t out = 0;
        for (int j = 0; j < 3; ++j) {
            // Here the data bit is bit 0: the even limits leave it free and results stay in
            // 4..1019. The two lowest bits of the word come out as 0.
            const uint32_t c = std::clamp<uint32_t>(word >> kShift[j] & 0x3FE, 4, 1018);
            out |= (c | (bits >> (kGroupBits - 1 - k - j) & 1)) << kShift[j];
        }
        WrLe32(p, out);
    }
}

// Components whose data bit lies inside sampleBytes.
size_t ComponentCount(size_t sampleBytes, int bits)
{
    switch (bits) {
    case 10:
        return sampleBytes / 4 * 3;
    case 12:
        return sampleBytes * 2 / 3;
    default:
        return 0;
    }
}

// The data bit of component k.
int ComponentBit(const uint8_t* s, size_t k, int bits)
{
    if (bits == 10) {
        // Bit 0 of the components at bits 22, 12 and 2 of a little-endian word; bit 22, for one,
        // is bit 6 of byte 2.
        static constexpr int kByte[3] = {2, 1, 0}, kBit[3] = {6, 4, 2};
        const uint8_t* w = s + k / 3 * 4;
        return w[kByte[k % 3]] >> kBit[k % 3] & 1;
    }
    const uint8_t* t = s + k / 2 * 3;
    // The odd component starts at bit 12, so its bit 2 is bit 14 of the three bytes, which is bit
    // 6 of the second.
    return k % 2 ? t[1] >> 6 & 1 : t[0] >> 2 & 1;
}

}  // namespace

size_t DolbyAddPackedData(VideoPacked* frame, const uint8_t* bytes, size_t length)
{
    DolbyInfo_Present = 2;
    DolbyInfo_size = dolby::SizeInt(length);
    if (!frame || !bytes || length == 0)
        return 0;
    const bool r12 = frame->pack == VP_R12L;
    if (!r12 && frame->pack != VP_R10L)
        return 0;
    const size_t groupBytes = r12 ? kGroupBytesR12L : kGroupBytesR10L;
    // Only whole groups are used: a 12-bit line of 8640 bytes takes 240 groups, or 720 metadata
    // bytes.
    const size_t perLine = frame->lineBytes > 0 ? size_t(frame->lineBytes) / groupBytes : 0;
    const int lines = frame->lines + (frame->IsSeparated() ? frame->odd.lines : 0);
    size_t done = 0;
    for (int n = 0; n < lines && done < length && perLine; ++n) {
        uint8_t* p = frame->lineY(n);
        if (!p)
            break;
        for (size_t g = 0; g < perLine && done < length; ++g, done += 3, p += groupBytes) {
            // A short last group is filled with zeros: 4 bytes make two groups, done reaches 6 and
            // the min below brings it back to 4.
            const uint32_t group = uint32_t(bytes[done]) << 16 | (done + 1 < length ? bytes[done + 1] << 8 : 0) |
                                   (done + 2 < length ? bytes[done + 2] : 0);
            if (r12)
                EmbedR12L(p, group);
            else
                EmbedR10L(p, group);
        }
    }
    done = std::min(done, length);
    if (done < length)
        LOG_LIMITED(4, "DLBY", "Metadata of %zu bytes does not fit the %dx%d picture: %zu bytes dropped", length,
                    frame->width, frame->height, length - done);
    return done;
}

size_t DolbyExtractBytes(uint8_t* out, size_t maxBytes, const uint8_t* samples, size_t sampleBytes, int bits)
{
    if (!out || !samples)
        return 0;
    const size_t bytes = std::min(ComponentCount(sampleBytes, bits) / 8, maxBytes);
    for (size_t i = 0; i < bytes; ++i) {
        unsigned v = 0;
        for (size_t b = 0; b < 8; ++b)
            v = v << 1 | unsigned(ComponentBit(samples, 8 * i + b, bits));
        out[i] = uint8_t(v);
    }
    return bytes;
}

size_t DolbyGetPacketDataSizeRaw(const uint8_t* samples, size_t sampleBytes, int bits, int* version)
{
    if (version)
        *version = 0;
    uint8_t head[12];
    if (bits < 10 || DolbyExtractBytes(head, sizeof head, samples, sampleBytes, bits) < sizeof head)
        return 0;
    if (!std::equal(kMark, kMark + 3, head + 1))
        return 0;
    const bool narrow = head[0] == 0 || head[0] == 2 || head[0] == 3;
    const size_t size = narrow ? RdLe16(head + 8) : RdLe32(head + 8);
    // A size must at least cover the head including its own field, which ends at byte 10 or 12.
    if (size < (narrow ? 10u : 12u))
        return 0;
    const size_t room = ComponentCount(sampleBytes, bits) / 8;
    if (size > room) {
        LOG_LIMITED(4, "DLBY", "Embedded record claims %zu bytes, the line holds %zu: ignored", size, room);
        return 0;
    }
    // Set only on success; a refusal leaves the 0 written at the top.
    if (version)
        *version = head[0];
    return size;
}
