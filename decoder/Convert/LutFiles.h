// The LUT files the output applies: 3D LUTs (cube text files) and the false-colour table. Each is
// built empty and filled by LoadFromFile, false when the file cannot be read or parsed.
#pragma once

struct ColorLut3D {
    bool LoadFromFile(const char* path, int flags);
};

struct FalseColor {
    bool LoadFromFile(const char* path, int flags);
};

struct ColorLut1D3;
// The three curves of a 1D LUT file.
bool LoadLut1D3File(ColorLut1D3& lut, const char* path, int flags);
