// 1D curves: a table of entries indexed by a code value. Entries of up to 8 bits are bytes, of up to
// 16 bits 16-bit words; wider entries (the floats of a cube file) are not for the line converters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Common/VideoFmt.h"
#include "Convert/LutFiles.h"

// One curve. data points at the entries; owned is the block this record allocated (none when the
// curve lives in another record's memory).
struct ColorLut1D {
    void* data = nullptr;
    int32_t count = 0;
    int32_t bits = 0;
    void* owned = nullptr;

    ColorLut1D() = default;
    ColorLut1D(const ColorLut1D&) = delete;
    ColorLut1D& operator=(const ColorLut1D&) = delete;
    ~ColorLut1D() { Free(); }

    // Frees the old entries, allocates count zeroed entries of bits each; returns the bytes
    // allocated (0 for no entries or a failed allocation, which leaves the curve empty).
    size_t Alloc(int count, int bits);
    void Free();
    // Bytes of one entry: 1 up to 8 bits, 2 up to 16, 4 above.
    static int EntryBytes(int bits) { return bits <= 8 ? 1 : bits <= 16 ? 2 : 4; }
    // Entry i as a fraction of the entry range (floats of 32-bit curves as they are); i within count.
    float Normalised(int i) const;
};

// Three curves (R, G, B, applied to planes 0, 1 and 2) in one block: each its own part of it, or one
// curve that all three share. A 1D cube file gives three curves of 32-bit floats over its domain.
struct ColorLut1D3 {
    ColorLut1D curve[3];  // they point into owned and own nothing
    int32_t count = 0;
    int32_t bits = 0;
    float domainMin = 0.0f;
    float domainMax = 1.0f;
    char title[kLutTitleMax + 1] = "";
    void* owned = nullptr;

    ColorLut1D3() = default;
    // One copy of the curve, shared by R, G and B, over the default domain.
    explicit ColorLut1D3(const ColorLut1D& one) { *this = one; }
    ColorLut1D3& operator=(const ColorLut1D& one);
    ColorLut1D3(const ColorLut1D3&) = delete;
    ColorLut1D3& operator=(const ColorLut1D3&) = delete;
    ~ColorLut1D3() { Clear(); }

    // Replaces the curves (domain and title stay).
    size_t Alloc(int count, int bits, bool shared);
    // Frees the curves, and the domain and title go back to their defaults.
    void Clear();

    // A 1D cube file (tag "LUT1"): errors at level 5 and titles at level 3 when log is set. On any
    // failure the object is left empty and false returned.
    bool LoadFromFile(const char* path, bool log);
    // The same from an open stream; path only names the default title.
    bool LoadFromStream(FILE* stream, const char* path, bool log);

private:
    void FreeCurves();
};

// The transfer between two code spaces as a curve: entry i of the 2^inBits entries is the output
// code of the light that input code i stands for, in outBits (16-bit words above 8 bits, else bytes).
typedef double (*LutCodeToLight)(const void* context, int code);
typedef int (*LutLightToCode)(const void* context, double light);
// Fills lut (or, given null, a new curve the caller deletes) and returns it; null when the widths
// are refused (input above 16 bits, output of 0 or above 16 bits) or nothing could be allocated.
ColorLut1D* CreateColorLut1D(EOTF inEotf, unsigned char inBits, EPixelRange inRange, EOTF outEotf,
                             unsigned char outBits, EPixelRange outRange, ColorLut1D* lut);
ColorLut1D* CreateColorLut1D(LutCodeToLight toLight, const void* toLightContext, unsigned char inBits,
                             LutLightToCode toCode, const void* toCodeContext, unsigned char outBits, ColorLut1D* lut);
