// A decoder's I-frame reconstruction, modelled for the test encoder's prediction: every block
// dequantised, inverse transformed and stored in the decoder's order, with the block filters one
// block row and one block column behind, into a picture buffer that keeps what it held before
// (the decoder reuses its buffers, and the filters can read margin lines and samples that this
// frame has not written yet). Such a read gives what the buffer holds at that moment: the mirror
// lines made before the first pair, the margins, or the picture the buffer held before (128
// after the initialisation).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "IFrameWriter.h"
#include "Picture.h"
#include "QuantTables.h"
#include "RefreshMap.h"

namespace zolt3w {

// One plane with room above and below, addressed linearly like a decoder's plane (a position
// left or right of the picture is a sample of the line before or after).
struct PlaneBuffer {
    static constexpr int kMargin = 32; // lines; the filters reach 13 above, the mirror 3 below
    // A decoder's share of its picture block per plane, and where line 0 starts in it.
    static constexpr size_t kShareBytes = 0x27E000;
    static constexpr size_t kShareLead = 0x1F000;
    int width = 0, height = 0;
    size_t lead = 0; // bytes before line 0
    std::vector<uint8_t> data;

    // kMargin lines above and below.
    void Init(int w, int h, uint8_t fill);
    // The decoder's layout: kShareLead bytes before line 0 in kShareBytes, all of them `fill`.
    void InitShare(int w, int h, uint8_t fill);
    uint8_t* Line(int y) { return data.data() + lead + ptrdiff_t(y) * width; }
    const uint8_t* Line(int y) const { return data.data() + lead + ptrdiff_t(y) * width; }
    // Line y as a plane of `pitch` bytes a line addresses it (a neighbour read with our own width).
    const uint8_t* LineAt(int y, int pitch) const { return data.data() + lead + ptrdiff_t(y) * pitch; }
    // Whether the bytes from first to last (inclusive) lie in the buffer.
    bool Holds(const uint8_t* first, const uint8_t* last) const
    {
        return first >= data.data() && last < data.data() + data.size() && first <= last;
    }
};

enum BufferLayout {
    kLayoutCompact, // kMargin lines around each plane
    kLayoutShare,   // the decoder's picture block: each plane in its share, all of it modelled
};

struct PictureBuffer {
    Geometry geometry;
    PlaneBuffer planes[3];

    // As a decoder initialises its pictures: every sample, margins included, 128.
    void Init(const Geometry& g, BufferLayout layout = kLayoutCompact);
    Picture ToPicture() const;
};

// The frame type's rules for the reconstruction.
struct FrameRules {
    int type = kFrameI;   // kFrameI, kFrameP or kFrameR
    RefreshWindow window; // R frames: the filters keep to it
    bool filters = true;  // false leaves the block filters out
};

// Reconstructs a frame in a decoder's order, pair of luma block rows by pair: first (P and R
// frames) the prediction of block rows [0, 3) before the first pair and [i + 1, i + 3) before
// pair i, through `predict(first, end)`, which writes them into buf; then per component the
// three mirror lines above the plane before the first pair and below it before the last, and
// the pair's blocks, each followed by the block filter of the frame type. I frames write every
// block; P and R frames write intra blocks, add inter blocks to the prediction and leave blocks
// without data alone (ClearUncodedBlocks first gives their records the flags the filters see).
void ReconstructFrame(const SliceBlocks& blocks, const QuantTables& tables, const FrameRules& rules,
                      PictureBuffer& buf, const std::function<void(int, int)>& predict = nullptr);

// P and R frames: a decoder rewrites the flags of every block without data to not coded with
// quantiser 0 as it passes it, before the filters read them.
void ClearUncodedBlocks(SliceBlocks& blocks);

// Reconstructs the blocks of an I frame (records and coefficient planes as the decoder holds
// them after decoding the frame) into `buf`; `filters` false leaves out the block filters.
void ReconstructIFrame(const SliceBlocks& blocks, const QuantTables& tables, bool filters,
                       PictureBuffer& buf);

// The 64 samples or residuals one block reconstructs to (before clipping or adding): the
// dequantisation path of its extent class, the DC offset of intra blocks, and the inverse
// transform, with ringing suppression when `weighted`.
void ReconstructBlockValues(const BlockRecord& rec, const uint16_t* coefficients,
                            const uint16_t* matrix, bool intra, bool weighted, int16_t out[64]);

} // namespace zolt3w
