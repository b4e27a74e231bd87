// Slice frames from outside: the header check, the decompressor's frame checks and a walk over the
// sections in the order of the frame type never read outside the frame; measuring a section agrees
// with opening it; reads past a section's body give 0; the motion block's size is the sum of its
// sections.
// Input: the slice frame; its size word is set to the input's length - 4, as the frame assembler
// guarantees.
#include <cstdint>
#include <memory>

#include "Video/Zolt51/ArithmCode.h"
#include "Video/Zolt51/FrameHeader.h"
#include "Video/Zolt51/Sections.h"
#include "Video/Zolt51/Zolt5Decompress.h"
#include "decoder/Video/FuzzInput.h"

using namespace zolt5;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > kMaxFrameSize + 4)
        return 0;
    const std::unique_ptr<uint8_t[]> frame = zoltfuzz::ReadFrame(data, size);
    const uint8_t* end = frame.get() + size;

    static Zolt5Decompress checker;
    checker.IsDataSupported(frame.get());
    checker.IsDataCompatible(frame.get(), SAMPLING_422);

    int type = 0;
    const int headerBytes = CodecReadHeader(frame.get(), &type, nullptr, nullptr, nullptr);
    if (!headerBytes)
        return 0;
    int n = 0;
    const uint8_t* order = FrameSequence(type, &n);
    static uint8_t own[kLargestReader];
    const uint8_t* at = frame.get() + headerBytes;
    for (int i = 1; i < n && at < end; ++i) {
        if (order[i] == kSecMvFirst) {
            const int block = MvDataBlockSize(at, end);
            int sum = 0;
            for (int k = 0; k < kMotionSections; ++k) {
                const int one = DS::SectionSize(at + sum, end);
                if (!one) {
                    sum = 0;
                    break;
                }
                sum += one;
            }
            if (block != sum)
                __builtin_trap();
        }
        BitIO io(own, int(sizeof own));
        const int used = DS::StreamSection(at, end, io);
        const int measured = DS::SectionSize(at, end);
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
        ArithmCode ac;
        if (DS::PredictSection(at, end, ac)) {
            for (int k = 0; k < 600; ++k)
                ac.DecodeBit(k * 31 + order[i]);
        }
        at += measured;
    }
    return 0;
}
