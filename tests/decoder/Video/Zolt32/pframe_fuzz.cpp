// Predicted-frame decoding from outside, with state: two or three neighbouring slices of one
// picture each decode a valid I frame, then the input's frames step by step, every slice's frame
// of a step decoded before any is rotated, as the codec host does. Motion, refresh sections,
// margins from the neighbours and prediction never read or write outside the frame or the
// decompressors' blocks, and never hang.
// Input: byte 0 picks the sampling (bits 0-1), SMP mode (bit 2), a third slice (bit 3), the width
// (bits 4-6) and the slice height (bit 7: 64 lines, or 48, too short to lend margins). Then steps
// of one frame per slice, each a 16-bit little-endian length and that many bytes: the slice frame
// after its size word, whose header gets the chosen size (the type stays the input's).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

#include "Video/Zolt32/FrameHeader.h"
#include "Common/LeBytes.h"
#include "decoder/Video/Zolt32/OwnedDecompressor.h"
#include "Zolt3Writer.h"

using namespace zolt3;

namespace {

constexpr int kMaxSlices = 3;
constexpr int kMaxSteps = 8;
// Resolution table indexes of 16, 32, 48, 64, 96, 128, 176 and 256.
const uint8_t kWidths[] = {0, 2, 3, 5, 8, 11, 14, 19};
const uint8_t kHeights[] = {5, 3};  // 64, 48

struct Slices {
    zolt3test::OwnedDecompressor d[kMaxSlices];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return 0;
    static Slices slices;
    const uint8_t mode = data[0];
    const int sampling = (mode & 3) % 3;
    const int count = mode & 8 ? 3 : 2;
    const int wi = kWidths[mode >> 4 & 7], hi = kHeights[mode >> 7];
    const int width = int(ZOLT3_Resolutions[wi]), height = int(ZOLT3_Resolutions[hi]);

    // A valid first picture in every slice; pictures keep what earlier inputs left outside it.
    static std::map<int, zolt3w::EncodedIFrame> intraFrames;
    zolt3w::EncodedIFrame& intra = intraFrames[(wi * 64 + hi) * 3 + sampling];
    if (intra.frame.bytes.empty())
        zolt3w::MakeIFrame(zolt3w::MakeTestPicture(width, height, sampling, 1), zolt3w::IFrameOptions(), intra);
    for (int s = 0; s < count; ++s) {
        ZoltDecompress* d = slices.d[s].d.get();
        CodecDecompressInitDirect(slices.d[s].d.get(), width, height, EColorSampling(sampling), ENCODING_YCC, 1);
        d->SetSlice(s, s * height, 0, s > 0 ? slices.d[s - 1].d.get() : nullptr,
                    s + 1 < count ? slices.d[s + 1].d.get() : nullptr);
        d->SetSMP(mode & 4, 3);
        if (d->Decompress(intra.frame.bytes.data()) != int(intra.frame.bytes.size()))
            __builtin_trap();
    }
    for (int s = 0; s < count; ++s)
        slices.d[s].d->PostProcess();

    size_t pos = 1;
    for (int step = 0; step < kMaxSteps && pos < size; ++step) {
        for (int s = 0; s < count && pos + 2 <= size; ++s) {
            size_t n = RdLe16(data + pos);
            pos += 2;
            if (n > size - pos)
                n = size - pos;
            if (n < 3)
                n = 3;  // the header's type byte and flags, zero where the input ends
            std::unique_ptr<uint8_t[]> frame(new uint8_t[n + 4]());
            std::memcpy(frame.get() + 4, data + pos, std::min(n, size - pos));
            pos += std::min(n, size - pos);
            WrLe32(frame.get(), uint32_t(n));
            frame[4] = kFrameTypeByte;
            const uint16_t flags = RdLe16(frame.get() + 5);
            WrLe16(frame.get() + 5, uint16_t((flags & 0xC002) | wi << 8 | hi << 2));
            const int r = slices.d[s].d->Decompress(frame.get());
            if (r < 0 || (r > 0 && r < kFrameHeaderBytes))
                __builtin_trap();
        }
        for (int s = 0; s < count; ++s)
            slices.d[s].d->PostProcess();
    }
    return 0;
}
