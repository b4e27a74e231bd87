#include "Transport/VarInt.h"

size_t ReadVarInt(const void* data, size_t size, uint64_t* value)
{
    uint64_t v = 0;
    size_t used = 0;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (p && size > 0) {
        unsigned b0 = p[0];
        if (b0 <= 240) {
            v = b0;
            used = 1;
        } else if (b0 <= 248) {
            if (size >= 2) {
                v = 240 + 256 * (b0 - 241) + p[1];
                used = 2;
            }
        } else if (b0 == 249) {
            if (size >= 3) {
                v = 2288 + 256 * p[1] + p[2];
                used = 3;
            }
        } else {
            size_t n = b0 - 247;  // 3..8 value bytes
            if (size >= n + 1) {
                for (size_t i = 1; i <= n; i++)
                    v = v << 8 | p[i];
                used = n + 1;
            }
        }
    }
    if (value)
        *value = used ? v : 0;
    return used;
}
