// STAND-IN until the LUT files are read: a file that cannot be opened is refused as such, any
// other is refused with one line that LUT files are not read in this build. Nothing is installed.
#include <cstdio>

#include "Common/LogLimiter.h"
#include "Convert/ColorLut1D.h"
#include "Convert/LutFiles.h"

namespace {
bool Refuse(const char* path)
{
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) {
        LogPrint(4, LogTimer(), "MLUT", "LUT file \"%s\" cannot be read", path ? path : "");
        return false;
    }
    fclose(f);
    LOG_ONCE(4, "MLUT", "LUT files are not read in this build: \"%s\" and later ones are not applied", path);
    return false;
}
}  // namespace

bool ColorLut3D::LoadFromFile(const char* path, int) { return Refuse(path); }

bool FalseColor::LoadFromFile(const char* path, int) { return Refuse(path); }

bool LoadLut1D3File(ColorLut1D3&, const char* path, int) { return Refuse(path); }
