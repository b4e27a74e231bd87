#include "Crypto/Crc32.h"

#include <cstdint>

namespace {

struct CrcTable {
    uint32_t v[256];
};

constexpr CrcTable MakeTable()
{
    CrcTable t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.v[i] = c;
    }
    return t;
}

constexpr CrcTable kTable = MakeTable();

}  // namespace

unsigned crc32(unsigned crc, const void* data, unsigned long length)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t c = ~uint32_t(crc);
    for (unsigned long i = 0; p && i < length; ++i)
        c = kTable.v[(c ^ p[i]) & 255] ^ (c >> 8);
    return ~c;
}
