#include "Common/HalfFloat.h"

#include <cmath>
#include <cstring>

float HalfToSingle(uint16_t h)
{
    uint32_t sign = uint32_t(h & 0x8000) << 16;
    uint32_t exp = (h >> 10) & 0x1F;
    uint32_t mant = h & 0x3FF;
    uint32_t bits;
    if (exp == 31) {
        bits = sign | 0x7F800000u | mant << 13;
    } else if (exp) {
        bits = sign | (exp + 112) << 23 | mant << 13;
    } else {
        float v = std::ldexp(float(mant), -24);  // subnormal (or zero): exact in single precision
        return sign ? -v : v;
    }
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

uint16_t SingleToHalf(float f)
{
    uint32_t x;
    memcpy(&x, &f, sizeof x);
    uint16_t sign = uint16_t((x >> 16) & 0x8000);
    uint32_t exp = (x >> 23) & 0xFF;
    uint32_t mant = x & 0x7FFFFF;
    if (exp == 255)  // infinity, or a quiet not-a-number keeping the top of its payload
        return uint16_t(sign | 0x7C00 | (mant ? 0x200 | mant >> 13 : 0));
    if (exp >= 143)  // 2^16 and above
        return uint16_t(sign | 0x7C00);
    if (exp >= 113)  // normal half
        return uint16_t(sign | (exp - 112) << 10 | mant >> 13);
    if (exp < 103)   // below 2^-24, float subnormals included
        return sign;
    return uint16_t(sign | (0x800000 | mant) >> (126 - exp));
}
