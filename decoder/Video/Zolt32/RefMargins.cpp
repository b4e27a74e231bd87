#include "Video/Zolt32/RefMargins.h"

#include <cstring>

#include "Video/Zolt32/MarginLines.h"

namespace zolt3 {

namespace {

const CSlice* Qualified(const CSlice* neighbour)
{
    return neighbour && neighbour->height >= kMinNeighbourLines ? neighbour : nullptr;
}

// Which margins of the older picture this frame refreshes.
struct OlderMargins {
    bool above, below;
};

OlderMargins OlderToFill(const CSlice* s, const CSlice* up, const CSlice* down, bool lowerInPFrames)
{
    if (s->lastWasIntra || s->beforeLastWasIntra)
        return {true, true};
    return {up && up->lastWasIntra, down && (down->lastWasIntra || (lowerInPFrames && !s->refreshPresent))};
}

void ChromaMargins(CSlice* s, int component, uint8_t* previous)
{
    const CSlice* up = Qualified(s->above);
    const CSlice* down = Qualified(s->below);
    const int cw = s->chromaWidth, ch = s->chromaHeight;
    // P frames would shorten the lower margin to half the neighbour's chroma lines; a neighbour
    // tall enough to qualify always has more, so the count stands.
    const int L = ch == s->height ? kLumaMarginLines : kHalfChromaMarginLines;
    if (!s->lastWasIntra) {
        FillAbove(previous, cw, ch, L, up ? PlaneOf(up->previous, component) : nullptr, up ? up->chromaHeight : 0);
        if (!down || s->refreshPresent) {
            FillBelow(previous, cw, ch, L, down ? PlaneOf(down->previous, component) : nullptr);
        } else {
            // P frames take the neighbour's bytes one luma line apart: its odd chroma lines where
            // chroma is half as wide as luma.
            const uint8_t* src = PlaneOf(down->previous, component) + (s->width - cw);
            for (int j = 0; j < L; ++j)
                std::memcpy(previous + (ch + j) * cw, src + j * s->width, size_t(cw));
        }
    }
    const OlderMargins fill = OlderToFill(s, up, down, true);
    uint8_t* older = PlaneOf(s->older, component);
    if (fill.above)
        FillAbove(older, cw, ch, L, up ? PlaneOf(up->older, component) : nullptr, up ? up->chromaHeight : 0);
    if (fill.below)
        FillBelow(older, cw, ch, L, down ? PlaneOf(down->older, component) : nullptr);
}

}  // namespace

void MvPrepareSearchArea(CSlice* s)
{
    const CSlice* up = Qualified(s->above);
    const CSlice* down = Qualified(s->below);
    const int W = s->width, H = s->height;
    if (!s->lastWasIntra) {
        FillAbove(s->previous.luma, W, H, kLumaMarginLines, up ? up->previous.luma : nullptr, up ? up->height : 0);
        FillBelow(s->previous.luma, W, H, kLumaMarginLines, down ? down->previous.luma : nullptr);
    }
    const OlderMargins fill = OlderToFill(s, up, down, false);
    if (fill.above)
        FillAbove(s->older.luma, W, H, kLumaMarginLines, up ? up->older.luma : nullptr, up ? up->height : 0);
    if (fill.below)
        FillBelow(s->older.luma, W, H, kLumaMarginLines, down ? down->older.luma : nullptr);
}

void MvPrepareReconstructArea(CSlice* s, uint8_t* previousCb, uint8_t* previousCr)
{
    ChromaMargins(s, 1, previousCb);
    ChromaMargins(s, 2, previousCr);
}

int ApproxPrepare(CSlice* s)
{
    MvPrepareSearchArea(s);
    MvPrepareReconstructArea(s, s->previous.cb, s->previous.cr);
    return 0;
}

}  // namespace zolt3
