#include "Video/Zolt51/RefMargins.h"

#include "Video/Zolt32/MarginLines.h"

namespace zolt5 {

namespace {

// A neighbour lends its lines only when it is tall enough and has this slice's geometry: a
// neighbour of another width or sampling (one being set up anew) is not the picture beside ours.
const CSlice* Qualified(const CSlice* s, const CSlice* neighbour)
{
    return neighbour && neighbour->height >= kMinNeighbourLines && neighbour->chromaHeight > 0 &&
                   neighbour->width == s->width && neighbour->sampling == s->sampling
               ? neighbour
               : nullptr;
}

void FillPlane(const CSlice* s, uint16_t* plane, int component, int lines)
{
    const CSlice* up = Qualified(s, s->above);
    const CSlice* down = Qualified(s, s->below);
    const bool luma = component == 0;
    const int pitch = luma ? s->width : s->chromaWidth, h = luma ? s->height : s->chromaHeight;
    zolt3::FillAbove(plane, pitch, h, lines, up ? PlaneOf(up->last, component) : nullptr,
                     up ? (luma ? up->height : up->chromaHeight) : 0);
    zolt3::FillBelow(plane, pitch, h, lines, down ? PlaneOf(down->last, component) : nullptr);
}

}  // namespace

void MvPrepareSearchArea(CSlice* s) { FillPlane(s, s->last.Y, 0, kLumaSpareLines); }

void MvPrepareReconstructArea(CSlice* s, uint16_t* lastU, uint16_t* lastV)
{
    const int lines = s->sampling == SAMPLING_422 ? kLumaSpareLines : kShortChromaSpareLines;
    FillPlane(s, lastU, 1, lines);
    FillPlane(s, lastV, 2, lines);
}

int ApproxPrepare(CSlice* s)
{
    MvPrepareSearchArea(s);
    MvPrepareReconstructArea(s, s->last.U, s->last.V);
    return 0;
}

}  // namespace zolt5
