// One line of samples copied between planes of either sample width (bytes up to 8 bits, 12-bit
// words above): a copy within a width, a widening or narrowing between them.
#pragma once
#include <cstdint>

#include "Convert/ConvertPointers.h"

inline void CopySamples(void* dst, bool dstWide, const void* src, bool srcWide, int count)
{
    if (count <= 0)
        return;
    if (dstWide && srcWide)
        CpyWords(static_cast<uint16_t*>(dst), static_cast<const uint16_t*>(src), count);
    else if (dstWide)
        CnvWide_8_W(static_cast<uint16_t*>(dst), static_cast<const uint8_t*>(src), count);
    else if (srcWide)
        CnvWide_W_8(static_cast<uint8_t*>(dst), static_cast<const uint16_t*>(src), count);
    else
        CpyBytes(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), count);
}
