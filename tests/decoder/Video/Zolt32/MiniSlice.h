// A slice state with its own small buffers, for driving the coefficient and reconstruction stages
// without a whole decompressor block.
#pragma once
#include <cstdint>
#include <vector>

#include "Video/Zolt32/Quant.h"
#include "Video/Zolt32/Slice.h"

namespace minislice {

struct Planes {
    // Lines kept above and below each plane, so vertical reads up to 32 lines outside the picture
    // stay in the buffer.
    static constexpr int kMarginLines = 32;
    std::vector<uint8_t> bytes[3];
    zolt3::CodecFrame frame{};
};

// The slice state holds raw pointers into this object's own buffers, so a copy would still point
// at the source's.
struct MiniSlice {
    MiniSlice(int width, int height, EColorSampling sampling, uint8_t fill = 128)
    {
        s.width = width;
        s.height = height;
        s.sampling = sampling;
        s.chromaWidth = sampling == SAMPLING_444 ? width : width / 2;
        s.chromaHeight = sampling == SAMPLING_420 ? height / 2 : height;
        s.bits = 8;
        s.frameType = 0;
        // The plane sizes come from the slice, so its dimensions and sampling must be set before
        // this loop. A 16x16 plane gets 4 block records and 256 coefficients.
        for (int c = 0; c < 3; ++c) {
            int w = zolt3::PlaneWidth(&s, c), h = zolt3::PlaneHeight(&s, c);
            records[c].assign(size_t(w * h / 64), zolt3::DCTBlock{});
            coefs[c].assign(size_t(w * h), 0);
            s.blocks[c] = records[c].data();
            s.coefs[c] = coefs[c].data();
            planes.bytes[c].assign(size_t(w) * (h + 2 * Planes::kMarginLines), fill);
        }
        planes.frame.luma = Plane(0);
        planes.frame.cb = Plane(1);
        planes.frame.cr = Plane(2);
        // All five pictures share the same samples: writing the current one also changes its
        // references.
        s.current = s.target = s.previous = s.spare = s.older = planes.frame;
        s.quantTables = tables.data();
        zolt3::QuantInitCommon(&s);
        s.entryMap = entryMap;
        s.refreshMap = refreshMap.data();
    }

    uint8_t* Plane(int c)
    {
        return planes.bytes[c].data() + size_t(zolt3::PlaneWidth(&s, c)) * Planes::kMarginLines;
    }
    uint8_t& At(int c, int x, int y) { return Plane(c)[y * zolt3::PlaneWidth(&s, c) + x]; }
    zolt3::DCTBlock& Record(int c, int bx, int by) { return records[c][size_t(by * zolt3::PlaneWidth(&s, c) / 8 + bx)]; }
    // Blocks lie in raster order, 64 coefficients each: at plane width 32, block (1, 2) is number
    // 9 and starts at 576.
    int16_t* Coefs(int c, int bx, int by) { return coefs[c].data() + 64 * (by * zolt3::PlaneWidth(&s, c) / 8 + bx); }

    zolt3::CSlice s{};
    std::vector<zolt3::DCTBlock> records[3];
    std::vector<int16_t> coefs[3];
    std::vector<uint16_t> tables = std::vector<uint16_t>(zolt3::kQuantMatrices * 64);
    uint16_t entryMap[64] = {};
    std::vector<uint8_t> refreshMap = std::vector<uint8_t>(9216, 0);
    Planes planes;
};

}  // namespace minislice
