// I-frame decoding of slice frames from outside: quantisation, base part, AC streams,
// reconstruction and filters never read or write outside the frame or the decompressor's block,
// and never hang.
// Input: byte 0 picks the sampling (bits 0-1), SMP mode (bit 2), the width (bits 3-5) and the
// height (bits 6-7) of a small slice; the rest is the slice frame after its size word, which is
// set to the rest's length + 3. The header becomes an I frame of the chosen size. The frame lies
// in a buffer of exactly its size.
#include <cstdint>
#include <cstring>
#include <memory>

#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt32/Zolt3Decompress.h"
#include "Video/Zolt32/ZoltLib3.h"
#include "decoder/Video/Zolt32/OwnedDecompressor.h"

using namespace zolt3;

namespace {

struct Decoder : zolt3test::OwnedDecompressor {
    Decoder() { d->Reset(); }
};

// Resolution table indexes of 16, 32, 48, 64, 80, 96 and 128.
const uint8_t kSizes[] = {0, 2, 3, 5, 6, 8, 11};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 64 * 1024)
        return 0;
    static Decoder dec;
    const uint8_t mode = data[0];
    const size_t frameBytes = size + 3;  // size word, then data[1..]
    std::unique_ptr<uint8_t[]> frame(new uint8_t[frameBytes]);
    WrLe32(frame.get(), uint32_t(frameBytes - 4));
    std::memcpy(frame.get() + 4, data + 1, size - 1);
    frame[4] = kFrameTypeByte;
    const int w = kSizes[(mode >> 3 & 7) % sizeof kSizes], h = kSizes[mode >> 6];
    WrLe16(frame.get() + 5, uint16_t(w << 8 | h << 2));

    const EColorSampling sampling = EColorSampling((mode & 3) % 3);
    // Same records every time (the pictures keep whatever earlier inputs left: sample values only).
    CodecDecompressInitDirect(dec.d.get(), int(ZOLT3_Resolutions[w]), int(ZOLT3_Resolutions[h]), sampling,
                              ENCODING_YCC, 1);
    dec.d->SetSMP(mode & 4, 3);
    int r = dec.d->Decompress(frame.get());
    if (r < 0 || (r > 0 && r < kFrameHeaderBytes))
        __builtin_trap();
    dec.d->PostProcess();
    return 0;
}
