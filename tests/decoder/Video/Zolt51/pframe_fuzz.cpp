// Predicted frames from outside on three neighbouring slices: recycle section, motion block,
// prediction across the slices' edges, coefficients and reconstruction never read or write outside
// the frames or the decompressors' blocks, never hang, and every result is 0 or the frame's size.
// Input: byte 0 picks the sampling (bits 0-1), the parallel mode (bit 2), the width (bits 3-5:
// 16..128) and the slices' height (bits 6-7: 16..64); byte 1 bit 0 makes the frames R frames;
// bytes 2-5 are the little-endian lengths of the first two slices' frame bodies, the third takes
// the rest. Each body follows an 11-byte long header written for it, in a buffer of exactly its
// size. The slices start from a textured last and reference picture and decode their frames twice,
// so that the second frame predicts from the first.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/LeBytes.h"
#include "Video/Zolt51/FrameHeader.h"
#include "decoder/Video/Zolt51/OwnedDecompressor.h"

using namespace zolt5;

namespace {

constexpr int kSlices = 3;

void Texture(const CodecFrame& f, int w, int h, int cw, int ch, int seed)
{
    for (int i = 0; i < w * h; ++i)
        f.Y[i] = uint16_t((i * 37 + seed * 101) & 4095);
    for (int i = 0; i < cw * ch; ++i) {
        f.U[i] = uint16_t((i * 53 + seed) & 4095);
        f.V[i] = uint16_t((4095 - i * 29) & 4095);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6 || size > 256 * 1024)
        return 0;
    static zolt5test::OwnedDecompressor dec[kSlices];
    const uint8_t mode = data[0];
    const int type = data[1] & 1 ? kFrameR : kFrameP;
    const int width = 16 * (1 + (mode >> 3 & 7)), height = 16 * (1 + (mode >> 6));
    const EColorSampling sampling = EColorSampling((mode & 3) % 3);

    size_t lengths[kSlices];
    size_t rest = size - 6;
    lengths[0] = std::min<size_t>(RdLe16(data + 2), rest);
    rest -= lengths[0];
    lengths[1] = std::min<size_t>(RdLe16(data + 4), rest);
    lengths[2] = rest - lengths[1];
    std::vector<std::unique_ptr<uint8_t[]>> frames;
    const uint8_t* body = data + 6;
    for (int i = 0; i < kSlices; ++i) {
        const size_t frameBytes = kLongHeaderBytes + lengths[i];
        frames.emplace_back(new uint8_t[frameBytes]);
        uint8_t* f = frames.back().get();
        WrLe32(f, uint32_t(frameBytes - 4));
        f[4] = kLongTypeByte;
        WrLe16(f + 5, uint16_t(type << 14 | (width / 16 - 1) << 2 | kFlagLong));
        WrLe16(f + 7, uint16_t(height / 16 - 1));
        WrLe16(f + 9, 0);
        if (lengths[i])
            std::memcpy(f + kLongHeaderBytes, body, lengths[i]);
        body += lengths[i];
    }

    for (int i = 0; i < kSlices; ++i) {
        Zolt5Decompress* d = dec[i].d.get();
        // Keeping the pictures spares clearing three of them per input; the textures replace them.
        CodecDecompressInitDirect(d, width, height, sampling, ENCODING_YCC, 1);
        d->SetSMP(mode & 4, 3);
        d->SetSlice(i, i * height, 0, i ? dec[i - 1].d.get() : nullptr, i + 1 < kSlices ? dec[i + 1].d.get() : nullptr);
        Texture(d->last, width, height, d->chromaWidth, d->chromaHeight, i);
        Texture(d->reference, width, height, d->chromaWidth, d->chromaHeight, i + 7);
    }
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kSlices; ++i) {
            const int r = dec[i].d->Decompress(frames[size_t(i)].get());
            if (r != 0 && r != int(kLongHeaderBytes + lengths[i]))
                __builtin_trap();
        }
        for (auto& d : dec)
            d.d->PostProcess();
    }
    return 0;
}
