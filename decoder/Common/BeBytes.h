// Big-endian field readers and writers over byte buffers (no alignment needed).
#pragma once
#include <cstdint>

inline uint16_t RdBe16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t RdBe32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void WrBe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void WrBe32(uint8_t* p, uint32_t v)
{
    WrBe16(p, uint16_t(v >> 16));
    WrBe16(p + 2, uint16_t(v));
}
