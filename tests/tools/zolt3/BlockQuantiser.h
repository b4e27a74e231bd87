// The encoder side of the test writer's blocks: DCT choice, transform and quantisation of one
// 8x8 block of samples or residuals, and the entry count and map a frame's blocks need.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Picture.h"
#include "QuantTables.h"

namespace zolt3w {

enum DctChoice {
    kDctFrame,    // every luma block pair as two frame blocks
    kDctField,    // every luma column pair of a macroblock as a field pair
    kDctAdaptive, // field where adjacent lines differ more than lines of one field
    kDctMixed,    // frame or field per column pair, from the seed
};

// The scan bits (kScanLeftFrame, kScanRightFrame) of macroblock (mx, my) for a DCT choice;
// kDctAdaptive judges the luma of `p`, kDctMixed draws from `mix`.
uint8_t ChooseFrameDct(DctChoice choice, const Picture& p, int mx, int my, uint32_t& mix);

// The magnitude whose dequantised value, ((m x step + 3) >> 3), is nearest `value` (>= 0); the
// smaller one on a tie; at most 32767.
int QuantiseMagnitude(double value, int step);
// value / step rounded to the nearest, within the DC range.
int16_t QuantiseDc(double value, int step);

// The scan positions a frame's blocks use.
struct EntryUsage {
    bool used[64] = {}, beyondOne[64] = {};
    int last = 0;
    // Entry count last + 1 and, with `compact`, entries nothing uses coded as 0 and those only
    // of magnitude 1 as 1 (else every entry any magnitude).
    void Apply(QuantHeader& q, bool compact) const;
};

// AC coefficients 1..63 of a transformed block quantised with `matrix` into out (natural order,
// signed), scan positions from maxEntries on dropped, magnitudes limited to maxMagnitude (0: no
// limit). Coefficient 0 is left alone. True when any coefficient is not 0.
bool QuantiseAc(const double dct[64], const uint16_t* matrix, int maxEntries, int maxMagnitude,
                int16_t out[64], EntryUsage& usage);

} // namespace zolt3w
