// The writer for an output packing, read from the table when asked, so that it is whatever the
// start-up dispatch installed.
#include "Convert/Packers.h"

namespace {

// A row names members of the dispatch table instead of holding function addresses. The rows can
// therefore be constant and still lead to whatever gConvert contains at the time of the lookup.
template <class Func>
struct PackRow {
    VideoPack pack;
    Func ConvertPointers::*byte;
    Func ConvertPointers::*word;
};

template <class Func, size_t N>
Func Find(const PackRow<Func> (&rows)[N], VideoPack pack, int bits)
{
    // Widths up to 8 take the byte form, 9 and more the word form. This must match how the planes
    // are stored, because the writers cast the untyped plane pointers without a check.
    for (const PackRow<Func>& row : rows)
        if (row.pack == pack)
            return gConvert.*(bits < 9 ? row.byte : row.word);
    // No row matched; callers have to test for this before calling the result.
    return nullptr;
}

using P = ConvertPointers;

// Two rows pair different names: VP_R12B uses the PR12 writer, and VP_UYVY uses UYV4, which picks
// chroma out of full-width planes.
const PackRow<PackLineFunc> kTrio444[] = {
    {VP_R210, &P::R210_PKB, &P::R210_PKW}, {VP_P410, &P::P410_PKB, &P::P410_PKW},
    {VP_PR10, &P::PR10_PKB, &P::PR10_PKW}, {VP_AB30, &P::AB30_PKB, &P::AB30_PKW},
    {VP_AR30, &P::AR30_PKB, &P::AR30_PKW}, {VP_P412, &P::P412_PKB, &P::P412_PKW},
    {VP_RGB8, &P::RGB8_PKB, &P::RGB8_PKW}, {VP_BGR8, &P::BGR8_PKB, &P::BGR8_PKW},
    {VP_UYV8, &P::UYV8_PKB, &P::UYV8_PKW}, {VP_L64A, &P::L64A_PKB, &P::L64A_PKW},
    {VP_RGBA, &P::RGBA_PKB, &P::RGBA_PKW}, {VP_BGRA, &P::BGRA_PKB, &P::BGRA_PKW},
    {VP_R10B, &P::R10B_PKB, &P::R10B_PKW}, {VP_R12B, &P::PR12_PKB, &P::PR12_PKW},
    {VP_ARGB, &P::ARGB_PKB, &P::ARGB_PKW}, {VP_R10L, &P::R10L_PKB, &P::R10L_PKW},
    {VP_R12L, &P::R12L_PKB, &P::R12L_PKW}, {VP_A46L, &P::A46L_PKB, &P::A46L_PKW},
    {VP_L48R, &P::L48R_PKB, &P::L48R_PKW}, {VP_UYVY, &P::UYV4_PKB, &P::UYV4_PKW},
};

// VP_UYVY appears here too, with the writer that expects chroma planes already halved in width.
const PackRow<PackLineFunc> kTrio422[] = {
    {VP_P210, &P::P210_PKB, &P::P210_PKW}, {VP_V210, &P::V210_PKB, &P::V210_PKW},
    {VP_P212, &P::P212_PKB, &P::P212_PKW}, {VP_YUY2, &P::YUY2_PKB, &P::YUY2_PKW},
    {VP_UYVY, &P::UYVY_PKB, &P::UYVY_PKW},
};

const PackRow<PackSemiFunc> kSemi444[] = {
    {VP_NV42, &P::NV42_PKB, &P::NV42_PKW},
    {VP_NV24, &P::NV24_PKB, &P::NV24_PKW},
};

// NV16 and NV61 have a chroma line per picture line, which the frame's line addressing supplies.
const PackRow<PackSemiFunc> kSemiHalved[] = {
    {VP_NV21, &P::NV21_PKB, &P::NV21_PKW}, {VP_NV61, &P::NV21_PKB, &P::NV21_PKW},
    {VP_NV12, &P::NV12_PKB, &P::NV12_PKW}, {VP_NV16, &P::NV12_PKB, &P::NV12_PKW},
    {VP_P216, &P::P216_PKB, &P::P216_PKW},
};

}  // namespace

PackLineFunc TrioPackFunc(VideoPack pack, int bits, EColorSampling sampling)
{
    switch (sampling) {
    case SAMPLING_444:
        return Find(kTrio444, pack, bits);
    case SAMPLING_422:
        return Find(kTrio422, pack, bits);
    default:
        return nullptr;
    }
}

PackSemiFunc SemiPackFunc(VideoPack pack, int bits, EColorSampling sampling)
{
    // Any sampling other than 4:4:4 searches the halved table, while TrioPackFunc returns null for
    // those it does not list.
    return sampling == SAMPLING_444 ? Find(kSemi444, pack, bits) : Find(kSemiHalved, pack, bits);
}
