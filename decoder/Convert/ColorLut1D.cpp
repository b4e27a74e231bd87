/*
 * Allocates, frees and reads 1D curve tables, and builds the curve that takes codes of one
 * transfer function to codes of another. A single curve can own its entries, while a set of three
 * owns one block that its curves only point into. The builder takes each input code to light and
 * then to an output code through two callbacks, so the standard transfer functions are just one
 * pair of them.
 */
#include "Convert/ColorLut1D.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Common/ColorCurves.h"

namespace {

// Zeroed entries; 0 bytes for an empty or impossible request.
void* AllocEntries(int count, int bits, int curves, size_t* bytes)
{
    *bytes = 0;
    if (count <= 0 || bits <= 0 || bits > 32)
        return nullptr;
    // Three curves of 1024 10-bit entries take 1024 * 2 * 3 = 6144 bytes.
    const size_t size = size_t(count) * size_t(ColorLut1D::EntryBytes(bits)) * size_t(curves);
    void* p = calloc(size, 1);
    if (p)
        *bytes = size;
    return p;
}

}  // namespace

size_t ColorLut1D::Alloc(int n, int entryBits)
{
    // The old entries go first, so a failed allocation leaves an empty curve, not the previous
    // one.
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
    FreeCurves();
    size_t bytes;
    owned = AllocEntries(n, entryBits, shared ? 1 : 3, &bytes);
    if (!owned)
        return 0;
    count = n;
    bits = entryBits;
    const size_t curveBytes = size_t(n) * size_t(ColorLut1D::EntryBytes(entryBits));
    for (int k = 0; k < 3; ++k) {
        // Unshared curves of 1024 10-bit entries start at bytes 0, 2048 and 4096; shared ones all
        // start at 0, so a write through one shows in all three.
        curve[k].data = static_cast<uint8_t*>(owned) + (shared ? 0 : k * curveBytes);
        curve[k].count = n;
        curve[k].bits = entryBits;
    }
    return bytes;
}

void ColorLut1D3::FreeCurves()
{
    for (ColorLut1D& c : curve)
        c.Free();  // owns nothing: only forgets the entries
    free(owned);
    owned = nullptr;
    count = bits = 0;
}

void ColorLut1D3::Clear()
{
    FreeCurves();
    domainMin = 0.0f;
    domainMax = 1.0f;
    title[0] = 0;
}

float ColorLut1D::Normalised(int i) const
{
    // Integer entries are divided by their largest code: a 10-bit 1023 gives 1.0 and 512 about
    // 0.5005.
    const uint8_t* p = static_cast<const uint8_t*>(data);
    switch (EntryBytes(bits)) {
    case 1:
        return float(p[i]) / float((1u << bits) - 1);
    case 2:
        return float(reinterpret_cast<const uint16_t*>(p)[i]) / float((1u << bits) - 1);
    default:
        return reinterpret_cast<const float*>(p)[i];
    }
}

ColorLut1D3& ColorLut1D3::operator=(const ColorLut1D& one)
{
    // The source must not be one of this object's own curves, because clearing empties those
    // before the copy.
    Clear();
    if (one.data && one.count > 0 && Alloc(one.count, one.bits, true))
        memcpy(owned, one.data, size_t(one.count) * size_t(ColorLut1D::EntryBytes(one.bits)));
    return *this;
}

namespace {

double CodeToLightOf(const void* curve, int code) { return static_cast<const CValueToLuma*>(curve)->VtoL(code); }
int LightToCodeOf(const void* curve, double light) { return static_cast<const CLumaToValue*>(curve)->LtoV(light); }

}  // namespace

ColorLut1D* CreateColorLut1D(EOTF inEotf, unsigned char inBits, EPixelRange inRange, EOTF outEotf,
                             unsigned char outBits, EPixelRange outRange, ColorLut1D* lut)
{
    CValueToLuma in;
    CLumaToValue out;
    in.SetStd(inEotf, inBits, inRange);
    out.SetStd(outEotf, outBits, outRange);
    return CreateColorLut1D(CodeToLightOf, &in, inBits, LightToCodeOf, &out, outBits, lut);
}

ColorLut1D* CreateColorLut1D(LutCodeToLight toLight, const void* toLightContext, unsigned char inBits,
                             LutLightToCode toCode, const void* toCodeContext, unsigned char outBits, ColorLut1D* lut)
{
    // 2^inBits entries: past 16 input bits a curve is no longer a table one allocates.
    if (!toLight || !toCode || inBits > 16 || outBits == 0 || outBits > 16)
        return nullptr;
    // Only a curve made here is deleted on failure; a caller's lut stays the caller's, though
    // emptied by Alloc.
    ColorLut1D* made = lut ? nullptr : new (std::nothrow) ColorLut1D;
    ColorLut1D* curve = lut ? lut : made;
    if (!curve)
        return nullptr;
    const int count = 1 << inBits;
    if (!curve->Alloc(count, outBits)) {
        delete made;
        return nullptr;
    }
    const int top = (1 << outBits) - 1;
    for (int i = 0; i < count; ++i) {
        // The clamp keeps the narrowing casts below from wrapping: for 10 bits, 1030 becomes 1023
        // and -5 becomes 0.
        const int v = std::clamp(toCode(toCodeContext, toLight(toLightContext, i)), 0, top);
        if (outBits > 8)
            static_cast<uint16_t*>(curve->data)[i] = uint16_t(v);
        else
            static_cast<uint8_t*>(curve->data)[i] = uint8_t(v);
    }
    return curve;
}
