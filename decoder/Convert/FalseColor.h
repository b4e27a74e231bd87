// False colour: bands of normalised code values painted in fixed colours over the picture.
#pragma once
#include <cstdint>
#include <cstdio>

#include "Convert/LutFiles.h"

struct FalseColorRec {
    float low, high;  // the band of code values, 0..1
    float r, g, b;
    float alpha;  // 1 paints the colour, 0 leaves the picture
};

struct FalseColor {
    FalseColorRec* records = nullptr;  // owned
    int32_t count = 0;
    char title[kLutTitleMax + 1] = "";

    FalseColor() = default;
    FalseColor(const FalseColor&) = delete;
    FalseColor& operator=(const FalseColor&) = delete;
    ~FalseColor() { Clear(); }

    void Clear();

    // A false-colour file (tag "FCOL"): errors at level 5 and titles at level 3 when log is set. On
    // any failure the object is left empty and false returned.
    bool LoadFromFile(const char* path, bool log);
    bool LoadFromStream(FILE* stream, const char* path, bool log);
};
