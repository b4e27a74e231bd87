// The cube text files: a 1D LUT of three curves, or a 3D LUT of an N x N x N grid (red fastest).
// One reader serves both: they differ in their size keyword, the domain and the number of entries.
#include <cstdlib>
#include <cstring>

#include "Common/StrUtils.h"
#include "Convert/ColorLut1D.h"
#include "Convert/ColorLut3D.h"

namespace {

struct Cube {
    int dims;  // 1 or 3
    const char* tag;
    char title[kLutTitleMax + 1] = "";
    long size = 0;
    float lo[3] = {0.0f, 0.0f, 0.0f};
    float hi[3] = {1.0f, 1.0f, 1.0f};
    float* rgb = nullptr;  // entries x R, G, B
    long entries = 0;

    Cube(int d, const char* t) : dims(d), tag(t) {}
    ~Cube() { free(rgb); }

    // A 1D curve needs a domain with a slope; sizes past their caps are no LUT.
    bool Checked() const
    {
        if (dims == 1)
            return size >= 2 && size <= kLut1DMax && lo[0] < hi[0];
        return size >= 2 && size <= kLut3DMax && lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2];
    }
};

// The two size keywords and what each says when it is malformed or in the other kind of file.
struct SizeKey {
    const char* key;
    const char* error;
};
const SizeKey kSizeKey[2] = {{"LUT_1D_SIZE", "Err 1D Lut"}, {"LUT_3D_SIZE", "Err read Dim"}};

// An integer in decimal, octal ("017") or hexadecimal; false when the text has no number.
bool ReadSize(const char* text, long* size)
{
    char* end;
    const long v = strtol(text, &end, 0);
    if (end == text)
        return false;
    *size = v;
    return true;
}

bool ReadDomain(Cube& c, const char* rest, float* v)
{
    return c.dims == 1 ? sscanf(rest, "%f", &v[0]) == 1 : sscanf(rest, "%f %f %f", &v[0], &v[1], &v[2]) == 3;
}

bool Read(Cube& c, CLutText& text, const char* path, bool log)
{
    LutDefaultTitle(c.title, path);
    const SizeKey& own = kSizeKey[c.dims == 1 ? 0 : 1];
    const SizeKey& other = kSizeKey[c.dims == 1 ? 1 : 0];
    bool sized = false;
    long read = 0;
    while (text.Next()) {
        const char* line = text.Line();
        const char* rest;
        if (LutIsDataLine(line)) {
            if (!c.rgb) {
                if (!sized || !c.Checked()) {
                    LUT_LOG(log, 5, c.tag, "Err param check");
                    return false;
                }
                c.entries = c.dims == 1 ? c.size : c.size * c.size * c.size;
                c.rgb = static_cast<float*>(malloc(size_t(c.entries) * 3 * sizeof(float)));
                if (!c.rgb) {
                    LUT_LOG(log, 5, c.tag, "Err alloc Dim=%i", int(c.size));
                    return false;
                }
            }
            if (read >= c.entries) {
                LUT_LOG(log, 5, c.tag, "Err Data size Dim=%i await=%i read=%i", int(c.size), int(c.entries), int(read));
                return false;
            }
            float* e = c.rgb + 3 * read;
            if (sscanf(line, "%f %f %f", &e[0], &e[1], &e[2]) != 3) {
                LUT_LOG(log, 5, c.tag, "Err read Data #%i", int(read));
                return false;
            }
            ++read;
        } else if ((rest = LutKeyword(line, "TITLE"))) {
            LutSetTitle(c.title, rest);
            LUT_LOG(log, 3, c.tag, "New Title %s", c.title);
        } else if (c.dims == 1 && (rest = LutKeyword(line, "LUT_1D_INPUT_RANGE"))) {
            if (sscanf(rest, "%f %f", &c.lo[0], &c.hi[0]) != 2) {
                LUT_LOG(log, 5, c.tag, "Err read Range");
                return false;
            }
        } else if ((rest = LutKeyword(line, "DOMAIN_MIN"))) {
            if (!ReadDomain(c, rest, c.lo)) {
                LUT_LOG(log, 5, c.tag, "Err read Min");
                return false;
            }
        } else if ((rest = LutKeyword(line, "DOMAIN_MAX"))) {
            if (!ReadDomain(c, rest, c.hi)) {
                LUT_LOG(log, 5, c.tag, "Err read Max");
                return false;
            }
        } else if ((rest = LutKeyword(line, own.key))) {
            // Once the table is made, a size that contradicts it would make the file two things.
            long size;
            if (!ReadSize(rest, &size) || (c.rgb && size != c.size)) {
                LUT_LOG(log, 5, c.tag, "%s", own.error);
                return false;
            }
            c.size = size;
            sized = true;
        } else if (LutKeyword(line, other.key)) {
            LUT_LOG(log, 5, c.tag, "%s", other.error);
            return false;
        }
    }
    if (!c.rgb || read != c.entries)
        return false;
    if (!c.Checked()) {  // a domain line after the data
        LUT_LOG(log, 5, c.tag, "Err param check");
        return false;
    }
    sanitizeBE(c.title);
    return true;
}

bool ReadFile(Cube& c, FILE* stream, const char* path, bool log)
{
    CLutText text;
    return LutOpen(text, stream, path, log, c.tag) && Read(c, text, path, log);
}

const char kTag1D[] = "LUT1";
const char kTag3D[] = "LUT3";

}  // namespace

// ---- 1D ----

namespace {

bool Take(ColorLut1D3& lut, Cube& c)
{
    if (!lut.Alloc(int(c.entries), 32, false))
        return false;
    for (int k = 0; k < 3; ++k) {
        float* curve = static_cast<float*>(lut.curve[k].data);
        for (long i = 0; i < c.entries; ++i)
            curve[i] = c.rgb[3 * i + k];
    }
    lut.domainMin = c.lo[0];
    lut.domainMax = c.hi[0];
    memcpy(lut.title, c.title, sizeof lut.title);
    return true;
}

bool Load(ColorLut1D3& lut, FILE* stream, const char* path, bool log)
{
    lut.Clear();
    Cube c(1, kTag1D);
    if (ReadFile(c, stream, path, log) && Take(lut, c))
        return true;
    lut.Clear();
    return false;
}

}  // namespace

bool ColorLut1D3::LoadFromFile(const char* path, bool log) { return Load(*this, nullptr, path, log); }

bool ColorLut1D3::LoadFromStream(FILE* stream, const char* path, bool log)
{
    return stream ? Load(*this, stream, path, log) : (Clear(), false);
}

// ---- 3D ----

void ColorLut3D::Clear()
{
    free(table);
    table = nullptr;
    size = 0;
    for (int k = 0; k < 3; ++k) {
        domainMin[k] = 0.0f;
        domainMax[k] = 1.0f;
    }
    title[0] = 0;
}

namespace {

bool Load(ColorLut3D& lut, FILE* stream, const char* path, bool log)
{
    lut.Clear();
    Cube c(3, kTag3D);
    if (!ReadFile(c, stream, path, log))
        return false;
    lut.table = c.rgb;
    c.rgb = nullptr;
    lut.size = int32_t(c.size);
    memcpy(lut.domainMin, c.lo, sizeof lut.domainMin);
    memcpy(lut.domainMax, c.hi, sizeof lut.domainMax);
    memcpy(lut.title, c.title, sizeof lut.title);
    return true;
}

}  // namespace

bool ColorLut3D::LoadFromFile(const char* path, bool log) { return Load(*this, nullptr, path, log); }

bool ColorLut3D::LoadFromStream(FILE* stream, const char* path, bool log)
{
    return stream ? Load(*this, stream, path, log) : (Clear(), false);
}
