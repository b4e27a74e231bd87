// A 3D LUT from a cube file: R, G, B floats for each point of an N x N x N grid, red fastest.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Convert/LutFiles.h"

struct ColorLut3D {
    float* table = nullptr;  // owned, size^3 entries of R, G, B in file order
    float domainMin[3] = {0.0f, 0.0f, 0.0f};
    float domainMax[3] = {1.0f, 1.0f, 1.0f};
    int32_t size = 0;  // N, 0 when empty
    char title[kLutTitleMax + 1] = "";

    ColorLut3D() = default;
    ColorLut3D(const ColorLut3D&) = delete;
    ColorLut3D& operator=(const ColorLut3D&) = delete;
    ~ColorLut3D() { Clear(); }

    void Clear();
    size_t Entries() const { return size_t(size) * size_t(size) * size_t(size); }

    // A 3D cube file (tag "LUT3"): errors at level 5 and titles at level 3 when log is set. On any
    // failure the object is left empty and false returned.
    bool LoadFromFile(const char* path, bool log);
    bool LoadFromStream(FILE* stream, const char* path, bool log);
};
