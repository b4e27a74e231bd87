// Slice frames from outside: the header check, the decompressor's frame checks and a walk over
// the sections in the order of the frame type never read outside the frame; measuring a section
// agrees with opening it; bit reads past a section's end give 0.
// Input: the slice frame; its size word is set to the input's length - 4, as the frame
// assembler guarantees.
#include <cstdint>
#include <memory>

#include "Video/Zolt32/ArithmCode.h"
#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt32/Sections.h"
#include "Video/Zolt32/Zolt3Decompress.h"
#include "decoder/Video/FuzzInput.h"

using namespace zolt3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > kMaxFrameSize + 4)
        return 0;
    const std::unique_ptr<uint8_t[]> frame = zoltfuzz::ReadFrame(data, size);
    const uint8_t* end = frame.get() + size;

    static Zolt3Decompress checker;
    checker.IsDataSupported(frame.get());
    checker.IsDataCompatible(frame.get(), SAMPLING_422);

    int type = 0;
    if (!CodecReadHeader(frame.get(), &type, nullptr, nullptr, nullptr))
        return 0;
    int n = 0;
    const uint8_t* order = FrameSequence(type, &n);
    static uint8_t own[13826];
    const uint8_t* at = frame.get() + kFrameHeaderBytes;
    for (int i = 1; i < n && at < end; ++i) {
        BitIO io(own, sizeof own);
        int used = DS::StreamSection(at, end, io);
        int measured = DS::SectionSize(at, end);
        if (used && used != measured)
            __builtin_trap();
        if (!measured)
            break;
        if (used) {
            uint32_t sum = 0;
            for (int k = 0; k < 64; ++k)
                sum += io.GetBits(k % 33);
            (void)sum;
            if (io.pos >= io.size && io.GetBits(32) != 0)
                __builtin_trap();
        }
        int16_t h = DS::SectionHead(at);
        if (h < 0) {
            // A stored section may be an arithmetic stream: decode on past its end.
            ArithmCode ac;
            ac.DecodeInit(at + 2, DS::SectionBytes(h), 1, end);
            for (int k = 0; k < 600; ++k)
                ac.DecodeBit(k * 31 + order[i]);
        }
        at += measured;
    }
    return 0;
}
