// Slice geometry: plane sizes, 8x8 blocks and 16x16 macroblocks of each component.
#pragma once
#include <cstddef>

namespace zolt3w {

enum Sampling { kSampling420 = 0, kSampling422 = 1, kSampling444 = 2 };

constexpr int kMaxSliceWidth = 4096;
constexpr int kMaxSliceHeight = 576;
constexpr int kMaxSlicePixels = 0x240000;

struct Geometry {
    int width = 0, height = 0; // luma
    int sampling = kSampling420;

    int PlaneWidth(int c) const { return c == 0 || sampling == kSampling444 ? width : width / 2; }
    int PlaneHeight(int c) const { return c == 0 || sampling != kSampling420 ? height : height / 2; }
    int BlocksPerRow(int c) const { return PlaneWidth(c) / 8; }
    int BlockRows(int c) const { return PlaneHeight(c) / 8; }
    int Blocks(int c) const { return BlocksPerRow(c) * BlockRows(c); }
    int MbPerRow() const { return width / 16; }
    int MbRows() const { return height / 16; }
    int Macroblocks() const { return MbPerRow() * MbRows(); }
    // Chroma blocks a macroblock holds across and down.
    int ChromaBlocksAcross() const { return sampling == kSampling444 ? 2 : 1; }
    int ChromaBlocksDown() const { return sampling == kSampling420 ? 1 : 2; }
    // Macroblock column and row of block (bx, by) of component c.
    int MbColumn(int c, int bx) const { return c == 0 ? bx / 2 : bx / ChromaBlocksAcross(); }
    int MbRow(int c, int by) const { return c == 0 ? by / 2 : by / ChromaBlocksDown(); }
};

// Line of row r (0..7) of luma block (bx, by) in its plane: a field pair (two blocks of one
// column of a macroblock) holds the even lines in its upper block and the odd ones in its lower.
inline int BlockLine(int by, int r, bool field)
{
    if (!field)
        return 8 * by + r;
    return by % 2 ? 8 * (by - 1) + 1 + 2 * r : 8 * by + 2 * r;
}

// The slices an I frame can be made for: whole macroblocks, within the decoder's slice limits.
// Dimensions must also be entries of the resolution table (checked where the header is written).
inline bool IsCodableGeometry(const Geometry& g)
{
    return g.width > 0 && g.height > 0 && g.width % 16 == 0 && g.height % 16 == 0 &&
           g.width <= kMaxSliceWidth && g.height <= kMaxSliceHeight &&
           g.width * g.height <= kMaxSlicePixels && g.sampling >= kSampling420 &&
           g.sampling <= kSampling444;
}

// Whether a frame content's per-macroblock arrays (mbQuant, mbScan) and per-block arrays (blocks,
// 64 values per block) have its geometry's sizes and every quant index is at most 15.
template <typename Content>
bool ContentFitsGeometry(const Content& f)
{
    const Geometry& g = f.geometry;
    if (f.mbQuant.size() != size_t(g.Macroblocks()) || f.mbScan.size() != size_t(g.Macroblocks()))
        return false;
    for (int c = 0; c < 3; ++c)
        if (f.blocks[c].size() != 64 * size_t(g.Blocks(c)))
            return false;
    for (auto q : f.mbQuant)
        if (q > 15)
            return false;
    return true;
}

} // namespace zolt3w
