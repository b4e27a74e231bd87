/*
 * Fills, copies and shifts one line of samples per call; a count of zero or less leaves the
 * destination untouched.
 */
#include <algorithm>
#include <cstring>

#include "Convert/LineConvert.h"

void C_SetBytes(uint8_t* dst, int value, int count)
{
    if (count > 0)
        memset(dst, value & 0xFF, size_t(count));
}

void C_SetWords(uint16_t* dst, int value, int count)
{
    if (count > 0)
        std::fill_n(dst, count, uint16_t(value));
}

uint8_t* C_CpyBytes(uint8_t* dst, const uint8_t* src, int count)
{
    if (count <= 0)
        return dst;
    memcpy(dst, src, size_t(count));
    // The end of the written bytes, so that calls can be chained to build a line.
    return dst + count;
}

uint16_t* C_CpyWords(uint16_t* dst, const uint16_t* src, int count)
{
    if (count <= 0)
        return dst;
    memcpy(dst, src, size_t(count) * 2);
    return dst + count;
}

void C_CnvWDown(uint8_t* dst, const uint16_t* src, int count)
{
    // Above 4071 the rounding would reach 256.
    for (int i = 0; i < count; ++i)
        dst[i] = src[i] > 4071 ? 255 : uint8_t((src[i] + 8) >> 4);
}

// The cast keeps 16 bits: 4095 becomes 65520, while 4096 would wrap to 0.
void C_CW_C16b(uint16_t* dst, const uint16_t* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = uint16_t(src[i] << 4);
}
