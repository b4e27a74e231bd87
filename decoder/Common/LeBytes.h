// Little-endian field readers and writers over byte buffers (no alignment needed).
#pragma once
#include <cstdint>

inline uint16_t RdLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t RdLe24(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16); }
inline uint32_t RdLe32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint64_t RdLe64(const uint8_t* p) { return uint64_t(RdLe32(p)) | uint64_t(RdLe32(p + 4)) << 32; }

inline void WrLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void WrLe24(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}
inline void WrLe32(uint8_t* p, uint32_t v)
{
    WrLe16(p, uint16_t(v));
    WrLe16(p + 2, uint16_t(v >> 16));
}
inline void WrLe64(uint8_t* p, uint64_t v)
{
    WrLe32(p, uint32_t(v));
    WrLe32(p + 4, uint32_t(v >> 32));
}
