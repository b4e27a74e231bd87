// The side data a frame gathers from packets 0x21..0x24 (captions, ancillary words, Dolby pieces,
// ancillary records). Input: records of u8 type selector, u8 stamp step, u16 length, payload.
// Selector bits 0-1 pick the type, bit 6 starts a new frame, bit 7 takes the selector as the type.
#include <cstddef>
#include <cstdint>

#include "Common/LeBytes.h"
#include "TransDecoder/Receive/RecvFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FrameReceived* frame = new FrameReceived;
    frame->Reset();
    uint32_t stamp = 1000;
    size_t at = 0;
    while (at + 4 <= size) {
        const uint8_t selector = data[at];
        stamp += data[at + 1];
        size_t length = RdLe16(data + at + 2);
        at += 4;
        if (length > size - at)
            length = size - at;
        if (selector & 0x40)
            frame->Reset();
        const uint8_t type = selector & 0x80 ? selector : uint8_t(0x21 + (selector & 3));
        frame->AddSideData(type, stamp, data + at, length);
        at += length;
    }
    if (frame->captionCount > FrameReceived::kCaptionBytes || frame->ancWordCount > FrameReceived::kAncWordsMax ||
        frame->ancPacketCount > FrameReceived::kAncPackets || frame->timeCodeCount > FrameReceived::kTimeCodes ||
        frame->dolbySize > FrameReceived::kDolbyBytes)
        __builtin_trap();
    return 0;
}
