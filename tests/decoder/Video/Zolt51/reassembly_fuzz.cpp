// Codec packets from outside: rebuilding never reads past a packet or writes past the buffer
// CodecReassembleSize asked for; a rebuilt frame is exactly its size word + 4 bytes long, followed
// by zeroed slack; a frame that could not be rebuilt has a zero size word.
// Input: one byte (packets - 1), then per packet a little-endian u16 length and its bytes.
#include <cstdint>
#include <memory>

#include "Video/Zolt51/FrameHeader.h"
#include "Video/Zolt51/ZoltLib5.h"
#include "decoder/Video/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const zoltfuzz::Packets in = zoltfuzz::ReadPackets(data, size, 256);
    const int count = in.Count();
    const auto& packets = in.packets;
    const auto& lengths = in.lengths;
    for (int i = 0; i < count; ++i) {
        if (lengths[size_t(i)] >= 16) {
            const ZOLT_RTP_HEADER* h = &packets[size_t(i)]->header;
            if (zolt5::extCall.CodecPacketNo(h) > 255 * 255 + 255)  // bytes 9 and 12 at their most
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
