// I-frame decoding of slice frames from outside: quantisation, base part, AC sections and
// reconstruction never read or write outside the frame or the decompressor's block, and never hang.
// Input: byte 0 picks the sampling (bits 0-1), the parallel mode (bit 2), the width (bits 3-5:
// 16..128) and the height (bits 6-7: 16..64) of a small slice; the rest is the frame after its
// 11-byte header, which is written as a long I-frame header of that size. The frame lies in a
// buffer of exactly its size; one decompressor serves every input, as a slice thread's does.
#include <cstdint>
#include <cstring>
#include <memory>

#include "Common/LeBytes.h"
#include "Video/Zolt51/FrameHeader.h"
#include "decoder/Video/Zolt51/OwnedDecompressor.h"

using namespace zolt5;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return 0;
    static zolt5test::OwnedDecompressor dec;
    const uint8_t mode = data[0];
    const size_t frameBytes = kLongHeaderBytes + size - 1;
    const std::unique_ptr<uint8_t[]> frame(new uint8_t[frameBytes]);
    WrLe32(frame.get(), uint32_t(frameBytes - 4));
    frame[4] = kLongTypeByte;
    const int width = 16 * (1 + (mode >> 3 & 7)), height = 16 * (1 + (mode >> 6));
    WrLe16(frame.get() + 5, uint16_t(kFrameI << 14 | (width / 16 - 1) << 2 | kFlagLong));
    WrLe16(frame.get() + 7, uint16_t(height / 16 - 1));
    WrLe16(frame.get() + 9, 0);
    if (size > 1)
        std::memcpy(frame.get() + kLongHeaderBytes, data + 1, size - 1);

    const EColorSampling sampling = EColorSampling((mode & 3) % 3);
    CodecDecompressInitDirect(dec.d.get(), width, height, sampling, ENCODING_YCC, 1);
    dec.d->SetSMP(mode & 4, 3);
    const int r = dec.d->Decompress(frame.get());
    if (r != 0 && r != int(frameBytes))
        __builtin_trap();
    dec.d->PostProcess();
    return 0;
}
