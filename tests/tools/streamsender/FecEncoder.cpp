#include "FecEncoder.h"

#include <algorithm>

namespace streamsender {

namespace {

struct GfTables {
    uint8_t exp[512];
    uint8_t log[256];
    GfTables()
    {
        unsigned x = 1;
        for (unsigned i = 0; i < 255; i++) {
            exp[i] = uint8_t(x);
            log[x] = uint8_t(i);
            x <<= 1;
            if (x & 0x100)
                x ^= 0x11D;
        }
        for (unsigned i = 255; i < 512; i++)
            exp[i] = exp[i - 255];
        log[0] = 0;
    }
};

const GfTables& Gf()
{
    static const GfTables t;
    return t;
}

Bytes Symbol(const Bytes& packet, size_t size)
{
    Bytes s;
    PutLe16(s, uint16_t(packet.size()));
    s.insert(s.end(), packet.begin(), packet.end());
    s.resize(size, 0);
    return s;
}

}  // namespace

uint8_t GfMul(uint8_t a, uint8_t b)
{
    if (!a || !b)
        return 0;
    return Gf().exp[Gf().log[a] + Gf().log[b]];
}

uint8_t GfPow(uint8_t a, unsigned n)
{
    if (n == 0)
        return 1;
    if (!a)
        return 0;
    return Gf().exp[(Gf().log[a] * n) % 255];
}

Bytes XorFecPayload(uint16_t first, const std::vector<Bytes>& group)
{
    size_t longest = 0;
    uint16_t lengths = 0;
    for (const Bytes& p : group) {
        longest = std::max(longest, p.size());
        lengths ^= uint16_t(p.size());
    }
    Bytes b;
    PutLe16(b, first);
    b.push_back(uint8_t(group.size()));
    PutLe16(b, lengths);
    b.resize(5 + longest, 0);
    for (const Bytes& p : group)
        for (size_t i = 0; i < p.size(); i++)
            b[5 + i] ^= p[i];
    return b;
}

Bytes ErasureFecPayload(uint16_t first, const std::vector<Bytes>& group, unsigned r)
{
    size_t size = 0;
    for (const Bytes& p : group)
        size = std::max(size, p.size() + 2);
    Bytes b;
    PutLe16(b, first);
    b.push_back(uint8_t(group.size()));
    b.push_back(uint8_t(r));
    PutLe16(b, uint16_t(size));
    b.resize(6 + size, 0);
    for (size_t i = 0; i < group.size(); i++) {
        uint8_t c = GfPow(2, unsigned((r * i) % 255));
        Bytes s = Symbol(group[i], size);
        uint8_t row[256];  // the products of c, so that long streams are encoded at line rate
        for (unsigned x = 0; x < 256; x++)
            row[x] = GfMul(c, uint8_t(x));
        for (size_t k = 0; k < size; k++)
            b[6 + k] ^= row[s[k]];
    }
    return b;
}

}  // namespace streamsender
