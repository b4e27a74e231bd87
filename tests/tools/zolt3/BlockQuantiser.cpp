#include "BlockQuantiser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CoefficientWriter.h"
#include "IFrameWriter.h"
#include "ScanOrder.h"

namespace zolt3w {

namespace {

// A column pair of a macroblock (8 samples wide, 16 lines) is coded as a field pair when its
// adjacent lines differ more than the lines of one field do.
bool FieldLooksBetter(const Picture& p, int x, int y)
{
    long frame = 0, field = 0;
    for (int k = 0; k < 16; k += 2)
        for (int i = 0; i < 8; ++i)
            frame += std::abs(p.At(0, x + i, y + k) - p.At(0, x + i, y + k + 1));
    for (int k = 0; k < 16; ++k) {
        if (k % 4 >= 2)
            continue; // pairs (0, 2), (1, 3), (4, 6), (5, 7), ...
        for (int i = 0; i < 8; ++i)
            field += std::abs(p.At(0, x + i, y + k) - p.At(0, x + i, y + k + 2));
    }
    return frame > field;
}

} // namespace

uint8_t ChooseFrameDct(DctChoice choice, const Picture& p, int mx, int my, uint32_t& mix)
{
    uint8_t scan = 0;
    for (int side = 0; side < 2; ++side) {
        bool field = false;
        switch (choice) {
        case kDctField:
            field = true;
            break;
        case kDctAdaptive:
            field = FieldLooksBetter(p, 16 * mx + 8 * side, 16 * my);
            break;
        case kDctMixed:
            mix = mix * 1103515245u + 12345u;
            field = (mix >> 16) & 1;
            break;
        default:
            break;
        }
        if (!field)
            scan |= side == 0 ? kScanLeftFrame : kScanRightFrame;
    }
    return scan;
}

int QuantiseMagnitude(double value, int step)
{
    auto recon = [step](int m) { return m == 0 ? 0 : (m * step + 3) >> 3; };
    int m0 = int(std::min(std::floor(value * 8 / step + 0.5), double(kMaxMagnitude)));
    int best = 0;
    double bestErr = value;
    for (int m = std::max(0, m0 - 1); m <= std::min(kMaxMagnitude, m0 + 1); ++m) {
        double err = std::fabs(recon(m) - value);
        if (err < bestErr) {
            best = m;
            bestErr = err;
        }
    }
    return best;
}

int16_t QuantiseDc(double value, int step)
{
    return int16_t(std::clamp(std::lround(value / step), long(-kMaxDc), long(kMaxDc)));
}

void EntryUsage::Apply(QuantHeader& q, bool compact) const
{
    q.entryCount = last + 1;
    for (int pos = 1; pos < 64; ++pos)
        q.entryMap[pos] = !compact || beyondOne[pos] ? kEntryAny : used[pos] ? 1 : 0;
}

bool QuantiseAc(const double dct[64], const uint16_t* matrix, int maxEntries, int maxMagnitude,
                int16_t out[64], EntryUsage& usage)
{
    bool any = false;
    for (int i = 1; i < 64; ++i) {
        const int pos = kZigZag[i];
        if (pos >= maxEntries)
            continue;
        int m = QuantiseMagnitude(std::fabs(dct[i]), matrix[i]);
        if (maxMagnitude > 0)
            m = std::min(m, maxMagnitude);
        if (m == 0)
            continue;
        out[i] = int16_t(dct[i] < 0 ? -m : m);
        usage.used[pos] = true;
        usage.beyondOne[pos] = usage.beyondOne[pos] || m > 1;
        usage.last = std::max(usage.last, pos);
        any = true;
    }
    return any;
}

} // namespace zolt3w
