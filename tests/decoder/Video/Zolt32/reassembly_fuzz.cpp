// Codec packets from outside: rebuilding never reads past a packet or writes past the buffer
// CodecReassembleSize asked for, and a rebuilt frame is exactly its size word + 4 bytes long,
// followed by zeroed slack.
// Input: one byte (packets - 1), then per packet a little-endian u16 length and its bytes.
#include <cstdint>
#include <memory>

#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt32/ZoltLib3.h"
#include "decoder/Video/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const zoltfuzz::Packets in = zoltfuzz::ReadPackets(data, size, 255);
    const int count = in.Count();
    const auto& packets = in.packets;
    const auto& lengths = in.lengths;
    for (int i = 0; i < count; ++i) {
        if (lengths[size_t(i)] >= 16) {
            const ZOLT_RTP_HEADER* h = &packets[size_t(i)]->header;
            zolt3::extCall.CodecPacketNo(h);
            zolt3::extCall.CodecPacketIsLast(h);
            zolt3::extCall.CodecIsCompatible(h);
        }
    }
    int need = zolt3::extCall.CodecReassembleSize(count, packets.data(), lengths.data());
    size_t room = size_t(need > 4 ? need : 4);
    std::unique_ptr<uint8_t[]> out(new uint8_t[room]);
    int got = zolt3::extCall.CodecReassembleFrame(out.get(), count, packets.data(), lengths.data());
    if (got) {
        if (need <= 0 || size_t(got) + kZoltFrameSlack != room || zolt3::CodecReadSize(out.get()) + 4 != uint32_t(got))
            __builtin_trap();
        for (int i = 0; i < kZoltFrameSlack; ++i) {
            if (out[size_t(got + i)])
                __builtin_trap();
        }
    } else if (zolt3::CodecReadSize(out.get()) != 0) {
        __builtin_trap();
    }
    return 0;
}
