#include "Convert/ColorLut1D.h"

#include <cstdlib>

namespace {

// Zeroed entries; 0 bytes for an empty or impossible request.
void* AllocEntries(int count, int bits, int curves, size_t* bytes)
{
    *bytes = 0;
    if (count <= 0 || bits <= 0 || bits > 32)
        return nullptr;
    const size_t size = size_t(count) * size_t(ColorLut1D::EntryBytes(bits)) * size_t(curves);
    void* p = calloc(size, 1);
    if (p)
        *bytes = size;
    return p;
}

}  // namespace

size_t ColorLut1D::Alloc(int n, int entryBits)
{
    Free();
    size_t bytes;
    owned = AllocEntries(n, entryBits, 1, &bytes);
    if (owned) {
        data = owned;
        count = n;
        bits = entryBits;
    }
    return bytes;
}

void ColorLut1D::Free()
{
    free(owned);
    owned = data = nullptr;
    count = bits = 0;
}

size_t ColorLut1D3::Alloc(int n, int entryBits, bool shared)
{
    Clear();
    size_t bytes;
    owned = AllocEntries(n, entryBits, shared ? 1 : 3, &bytes);
    if (!owned)
        return 0;
    count = n;
    bits = entryBits;
    const size_t curveBytes = size_t(n) * size_t(ColorLut1D::EntryBytes(entryBits));
    for (int k = 0; k < 3; ++k) {
        curve[k].data = static_cast<uint8_t*>(owned) + (shared ? 0 : k * curveBytes);
        curve[k].count = n;
        curve[k].bits = entryBits;
    }
    return bytes;
}

void ColorLut1D3::Clear()
{
    for (ColorLut1D& c : curve)
        c.Free();  // owns nothing: only forgets the entries
    free(owned);
    owned = nullptr;
    count = bits = 0;
}
