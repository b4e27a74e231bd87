// 1D curves: a table of entries indexed by a code value. Entries of up to 8 bits are bytes, of up to
// 16 bits 16-bit words; wider entries (the floats of a cube file) are not for the line converters.
#pragma once
#include <cstddef>
#include <cstdint>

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
};

// Three curves (R, G, B, applied to planes 0, 1 and 2) in one block: each its own part of it, or one
// curve that all three share.
struct ColorLut1D3 {
    ColorLut1D curve[3];  // they point into owned and own nothing
    int32_t count = 0;
    int32_t bits = 0;
    void* owned = nullptr;

    ColorLut1D3() = default;
    ColorLut1D3(const ColorLut1D3&) = delete;
    ColorLut1D3& operator=(const ColorLut1D3&) = delete;
    ~ColorLut1D3() { Clear(); }

    size_t Alloc(int count, int bits, bool shared);
    void Clear();
};
