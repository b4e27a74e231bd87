// The false-colour file: band lines "low high R G B [alpha] [label]", an optional ALPHA factor for
// every band and an optional TITLE.
#include "Convert/FalseColor.h"

#include <cctype>
#include <cstdlib>

#include "Common/StrUtils.h"

namespace {

const char kTag[] = "FCOL";
constexpr int kGrowth = 32;  // records added whenever the array is full

// Needs fc empty on entry, as Load leaves it: capacity starts at 0 and must agree with records and
// count.
bool Read(FalseColor& fc, CLutText& text, const char* path, bool log)
{
    LutDefaultTitle(fc.title, path);
    float factor = 1.0f;
    int capacity = 0;
    while (text.Next()) {
        const char* line = text.Line();
        while (isspace(static_cast<unsigned char>(*line)))
            ++line;
        const char* rest;
        if (LutIsDataLine(line)) {
            FalseColorRec r;
            // The sixth value is optional. A label in its place stops the scan at 5, which leaves
            // alpha unset and makes the default below necessary.
            const int n = sscanf(line, "%f %f %f %f %f %f", &r.low, &r.high, &r.r, &r.g, &r.b, &r.alpha);
            if (n < 5) {
                LUT_LOG(log, 5, kTag, "Err read Data #%i, only %i values", fc.count, n < 0 ? 0 : n);
                return false;
            }
            if (n == 5)
                r.alpha = 1.0f;
            if (fc.count == capacity) {
                // If this fails, fc.records still owns the old block and Load frees it. The array
                // grows at records 1, 33, 65 and so on.
                void* grown = realloc(fc.records, sizeof(FalseColorRec) * size_t(capacity + kGrowth));
                if (!grown) {
                    LUT_LOG(log, 5, kTag, "Err alloc #%i", fc.count);
                    return false;
                }
                fc.records = static_cast<FalseColorRec*>(grown);
                capacity += kGrowth;
            }
            fc.records[fc.count++] = r;
        } else if ((rest = LutKeyword(line, "TITLE"))) {
            LutSetTitle(fc.title, rest);
            LUT_LOG(log, 3, kTag, "New Title %s", fc.title);
        } else if ((rest = LutKeyword(line, "ALPHA"))) {
            // A later ALPHA line replaces an earlier one; the factors do not multiply up.
            if (sscanf(rest, "%f", &factor) != 1) {
                LUT_LOG(log, 5, kTag, "Err FC ALPHA");
                return false;
            }
        }
    }
    if (fc.count == 0)
        return false;
    // Applied after the last line is read: a band with alpha 0.8 and a factor of 0.5 ends at 0.4.
    for (int i = 0; i < fc.count; ++i)
        fc.records[i].alpha *= factor;  // wherever the ALPHA line stood
    sanitizeBE(fc.title);
    return true;
}

// A null stream stands for opening path. The first Clear drops an earlier file's bands, the second
// whatever a failed read left behind.
bool Load(FalseColor& fc, FILE* stream, const char* path, bool log)
{
    fc.Clear();
    CLutText text;
    if (LutOpen(text, stream, path, log, kTag) && Read(fc, text, path, log))
        return true;
    fc.Clear();
    return false;
}

}  // namespace

void FalseColor::Clear()
{
    free(records);
    records = nullptr;
    count = 0;
    title[0] = 0;
}

bool FalseColor::LoadFromFile(const char* path, bool log) { return Load(*this, nullptr, path, log); }

bool FalseColor::LoadFromStream(FILE* stream, const char* path, bool log)
{
    // A null stream is refused here, since Load would take it as a request to open the path.
    return stream ? Load(*this, stream, path, log) : (Clear(), false);
}
