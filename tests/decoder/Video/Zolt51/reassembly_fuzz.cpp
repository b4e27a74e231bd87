// Codec packets from outside: rebuilding never reads past a packet or writes past the buffer
// CodecReassembleSize asked for; a rebuilt frame is exactly its size word + 4 bytes long, followed
// by zeroed slack; a frame that could not be rebuilt has a zero size word.
// Input: one byte (packets - 1), then per packet a little-endian u16 length and its bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Video/Zolt51/FrameHeader.h"
#include "Video/Zolt51/ZoltLib5.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int count = data[0] + 1;
    size_t at = 1;
    std::vector<std::unique_ptr<uint8_t[]>> owned;
    std::vector<const ZOLT_RTP_PACKET*> packets;
    std::vector<int> lengths;
    for (int i = 0; i < count; ++i) {
        size_t n = 0;
        if (at + 2 <= size) {
            n = (data[at] | data[at + 1] << 8) % 2001;
            at += 2;
        }
        n = std::min(n, size - at);
        owned.emplace_back(new uint8_t[n ? n : 1]);
        memcpy(owned.back().get(), data + at, n);
        at += n;
        packets.push_back(reinterpret_cast<const ZOLT_RTP_PACKET*>(owned.back().get()));
        lengths.push_back(int(n));
        if (n >= 16) {
            const ZOLT_RTP_HEADER* h = &packets.back()->header;
            if (zolt5::extCall.CodecPacketNo(h) > 255 * 255 + 254)
                __builtin_trap();
            zolt5::extCall.CodecPacketIsLast(h);
            zolt5::extCall.CodecIsCompatible(h);
        }
    }
    const int need = zolt5::extCall.CodecReassembleSize(count, packets.data(), lengths.data());
    if (need < 0 || need > int(zolt5::kMaxFrameSize) + 4 + kZoltFrameSlack)
        __builtin_trap();
    if (need == 0)
        return 0;
    std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(need)]);
    const int got = zolt5::extCall.CodecReassembleFrame(out.get(), count, packets.data(), lengths.data());
    if (got) {
        if (got + kZoltFrameSlack != need || zolt5::CodecReadSize(out.get()) + 4 != uint32_t(got))
            __builtin_trap();
        for (int i = 0; i < kZoltFrameSlack; ++i) {
            if (out[size_t(got + i)])
                __builtin_trap();
        }
    } else if (zolt5::CodecReadSize(out.get()) != 0) {
        __builtin_trap();
    }
    return 0;
}
