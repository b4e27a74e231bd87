/*
 * Turns transformed coefficients into sign-magnitude levels and gathers, by OR over blocks, the
 * positions that became non-zero. The two map functions differ only in the threshold row they hand
 * to C_QuantFilter. The remaining functions work along a line of values, taking minima per
 * macroblock or mapping each value to a quantiser or an index.
 */
#include "Video/Zolt32/QuantMaps.h"

#include <algorithm>

namespace zolt3 {

namespace {

// Extent class of a block by which outputs are non-zero.
int ExtentOf(const int16_t* block)
{
    bool dc = block[0] != 0, corner = false, outside = false;
    for (int i = 1; i < 64; ++i)
        if (block[i])
            (i / 8 < 4 && i % 8 < 4 ? corner : outside) = true;
    return outside ? 8 : corner ? 4 : dc ? 1 : 0;
}

}  // namespace

int C_QuantFilter(const int16_t* in, int16_t* out, const int16_t* multiplier, const uint16_t* threshold)
{
    for (int i = 0; i < 64; ++i) {
        const uint32_t magnitude = uint32_t(in[i] < 0 ? -int32_t(in[i]) : in[i]);
        uint32_t q = 0;
        if (magnitude >= threshold[i]) {
            // Neither the product nor the added 0x8000 overflows: 2 * 65535 * 32768 is 65536 below
            // 2^32. With multiplier 8192, magnitude 3 gives c = 49152 and so 0, 4 gives 1, and 6
            // rounds 1.5 up to 2.
            const uint32_t c = 2 * uint32_t(uint16_t(multiplier[i])) * magnitude;
            q = c < 0x10000 ? 0 : (c + 0x8000) >> 16;
        }
        // A negative input that quantises to 0 must not leave a bare 0x8000, which ExtentOf and
        // the map would count as non-zero.
        out[i] = int16_t(uint16_t(q ? q | (in[i] < 0 ? 0x8000 : 0) : 0));
    }
    return ExtentOf(out);
}

int C_QuantFltMap(const int16_t* in, int16_t* out, const QuantRows* table, uint16_t* zmap)
{
    const int r = C_QuantFilter(in, out, table->multiplier, table->threshold[1]);
    if (r)
        C_UpdateZMap(out, zmap);
    return r;
}

int C_QuantClnMap(const int16_t* in, int16_t* out, const QuantRows* table, uint16_t* zmap)
{
    const int r = C_QuantFilter(in, out, table->multiplier, table->threshold[0]);
    if (r)
        C_UpdateZMap(out, zmap);
    return r;
}

void C_UpdateZMap(const int16_t* block, uint16_t* zmap)
{
    for (int i = 0; i < 64; ++i)
        zmap[i] = uint16_t(zmap[i] | uint16_t(block[i]));
}

int C_UpdateZMapBS(const int16_t* block, uint16_t* zmap)
{
    C_UpdateZMap(block, zmap);
    int last = -1;
    for (int i = 0; i < 64; ++i)
        if (block[i])
            last = i;
    // Judges by the last position alone, unlike ExtentOf: with non-zero values at 4 and 8, last =
    // 8 is row 1, column 0 and gives 4, where ExtentOf gives 8.
    return last < 0 ? 0 : last == 0 ? 1 : (last / 8 >= 4 || last % 8 >= 4) ? 8 : 4;
}

uint16_t MacroblockMinVar(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr, int count, int sampling, int m)
{
    // Chroma blocks of a macroblock: across and down, and the length of a chroma row.
    const int across = sampling == 2 ? 2 : 1, down = sampling == 0 ? 1 : 2, row = across * count;
    // With count = 4 and m = 1 the luma blocks are 2, 3, 10 and 11; the chroma block is 1 in
    // 4:2:0, 1 and 5 in 4:2:2, and the luma indices again in 4:4:4.
    uint16_t v = std::min({luma[2 * m], luma[2 * m + 1], luma[2 * count + 2 * m], luma[2 * count + 2 * m + 1]});
    for (int y = 0; y < down; ++y)
        for (int x = 0; x < across; ++x) {
            const int i = y * row + across * m + x;
            v = std::min({v, cb[i], cr[i]});
        }
    return v;
}

void C_PrepareMinVar(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr, uint16_t* out, int count,
                     int sampling)
{
    for (int m = 0; m < count; ++m)
        out[m] = MacroblockMinVar(luma, cb, cr, count, sampling, m);
}

void C_GetQuantLine(const uint16_t* in, uint16_t* out, int count, int a, int b)
{
    for (int i = 0; i < count; ++i) {
        const int64_t v = in[i];
        const int64_t num = (v < 82 ? 15 * v + 10 * a + 10 : a + 2 * v) * 32 * b;
        const int64_t den = 17 * int64_t(a) + 10 * v;
        out[i] = uint16_t(den ? num / den : 0);
    }
}

void C_FindQIndexLine(const uint16_t* in, uint8_t* out, int count, int low, int high)
{
    for (int i = 0; i < count; ++i) {
        int q = (int(in[i]) - 64) >> 7;
        // The fold comes before the limit: with high = 15, an input of 2000 gives 15 and then 14,
        // while 3008 gives 23 and is cut to 15.
        if (q >= 15 && q <= 22)
            q = 14;
        out[i] = uint8_t(std::clamp(q, low, high));
    }
}

}  // namespace zolt3
