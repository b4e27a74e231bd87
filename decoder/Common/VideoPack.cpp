/*
 * Describes each pixel packing in one table row and answers queries about it: text, layout, bit
 * depth, sampling, encoding, line size and column offset. Every query goes through Info, which
 * falls back to a fixed unknown row, so callers get an answer for any code. The two size functions
 * use the group geometry of the row and compute in 64 bits, giving 0 where the packing is not
 * packed or the result exceeds an int. All data is constant, so calls need no order.
 */
#include "Common/VideoPack.h"

#include <climits>
#include <cstdint>

namespace {

// KIND_NONE and KIND_OTHER answer false to all three layout queries and get no line size.
enum Kind : uint8_t { KIND_NONE, KIND_PACKED, KIND_PLANAR, KIND_BIPLAN, KIND_OTHER };

struct PackInfo {
    VideoPack code;
    const char* text;
    Kind kind;
    // Zero in rows that are not KIND_PACKED, so the kind must be tested before this or align is
    // used as a divisor.
    uint8_t pixels;  // per group
    uint8_t bytes;   // per group
    // A multiple of pixels in each packed row, so a padded line holds whole groups.
    uint8_t align;   // line alignment in pixels
    uint8_t bits;
    EColorSampling sampling;
    EColorEncoding encoding;
};

constexpr EColorSampling S420 = SAMPLING_420, S422 = SAMPLING_422, S444 = SAMPLING_444;
constexpr EColorEncoding YCC = ENCODING_YCC, RGB = ENCODING_RGB;

// The search runs from the top and the first match wins, so a second row with the same code would
// never be reached.
constexpr PackInfo kPacks[] = {
    {VP_UYVY, "UYVY", KIND_PACKED, 2, 4, 2, 8, S422, YCC},
    {VP_YUY2, "YUY2", KIND_PACKED, 2, 4, 2, 8, S422, YCC},
    {VP_YVYU, "YVYU", KIND_PACKED, 2, 4, 2, 8, S422, YCC},
    {VP_V210, "V210", KIND_PACKED, 6, 16, 48, 10, S422, YCC},
    {VP_P210, "P210", KIND_PACKED, 2, 5, 2, 10, S422, YCC},
    {VP_P212, "P212", KIND_PACKED, 2, 6, 2, 12, S422, YCC},
    {VP_UYV8, "UYV8", KIND_PACKED, 1, 3, 1, 8, S444, YCC},
    {VP_VUYA, "VUYA", KIND_PACKED, 1, 4, 1, 8, S444, YCC},
    {VP_V410, "V410", KIND_PACKED, 1, 4, 1, 10, S444, YCC},
    {VP_P410, "P410", KIND_PACKED, 4, 15, 4, 10, S444, YCC},
    {VP_P412, "P412", KIND_PACKED, 2, 9, 2, 12, S444, YCC},
    {VP_B565, "B565", KIND_PACKED, 1, 2, 1, 6, S444, RGB},
    {VP_L565, "L565", KIND_PACKED, 1, 2, 1, 6, S444, RGB},
    {VP_RGB8, "RGB8", KIND_PACKED, 1, 3, 1, 8, S444, RGB},
    {VP_BGR8, "BGR8", KIND_PACKED, 1, 3, 1, 8, S444, RGB},
    {VP_RGBA, "RGBA", KIND_PACKED, 1, 4, 1, 8, S444, RGB},
    {VP_BGRA, "BGRA", KIND_PACKED, 1, 4, 1, 8, S444, RGB},
    {VP_ARGB, "ARGB", KIND_PACKED, 1, 4, 1, 8, S444, RGB},
    {VP_R210, "R210", KIND_PACKED, 1, 4, 64, 10, S444, RGB},
    {VP_R10B, "R10B", KIND_PACKED, 1, 4, 64, 10, S444, RGB},
    {VP_R10L, "R10L", KIND_PACKED, 1, 4, 64, 10, S444, RGB},
    {VP_PR10, "PR10", KIND_PACKED, 4, 15, 4, 10, S444, RGB},
    {VP_AB30, "AB30", KIND_PACKED, 1, 4, 1, 10, S444, RGB},
    {VP_AR30, "AR30", KIND_PACKED, 1, 4, 1, 10, S444, RGB},
    {VP_R12B, "PR12", KIND_PACKED, 2, 9, 2, 12, S444, RGB},
    {VP_R12L, "R12L", KIND_PACKED, 2, 9, 2, 12, S444, RGB},
    {VP_B48R, "B48R", KIND_PACKED, 1, 6, 1, 16, S444, RGB},
    {VP_L48R, "L48R", KIND_PACKED, 1, 6, 1, 16, S444, RGB},
    {VP_B64A, "B64A", KIND_PACKED, 1, 8, 1, 16, S444, RGB},
    {VP_L64A, "L64A", KIND_PACKED, 1, 8, 1, 16, S444, RGB},
    {VP_A46L, "A46L", KIND_PACKED, 1, 8, 1, 16, S444, RGB},
    {VP_I420, "I420", KIND_PLANAR, 0, 0, 0, 8, S420, YCC},
    {VP_YV12, "YV12", KIND_PLANAR, 0, 0, 0, 8, S420, YCC},
    {VP_I422, "I422", KIND_PLANAR, 0, 0, 0, 8, S422, YCC},
    {VP_YV16, "YV16", KIND_PLANAR, 0, 0, 0, 8, S422, YCC},
    {VP_I444, "I444", KIND_PLANAR, 0, 0, 0, 8, S444, YCC},
    {VP_PLAN, "PLAN", KIND_PLANAR, 0, 0, 0, 8, S444, YCC},
    {VP_NV12, "NV12", KIND_BIPLAN, 0, 0, 0, 8, S420, YCC},
    {VP_NV21, "NV21", KIND_BIPLAN, 0, 0, 0, 8, S420, YCC},
    {VP_NV16, "NV16", KIND_BIPLAN, 0, 0, 0, 8, S422, YCC},
    {VP_NV61, "NV61", KIND_BIPLAN, 0, 0, 0, 8, S422, YCC},
    {VP_NV24, "NV24", KIND_BIPLAN, 0, 0, 0, 8, S444, YCC},
    {VP_NV42, "NV42", KIND_BIPLAN, 0, 0, 0, 8, S444, YCC},
    {VP_P216, "P216", KIND_BIPLAN, 0, 0, 0, 16, S422, YCC},
    {VP_RF16, "RF16", KIND_OTHER, 0, 0, 0, 16, S444, RGB},
    {VP_RAW0, "RAW", KIND_OTHER, 0, 0, 0, 8, S444, YCC},
    {VP_MJPG, "JPEG", KIND_OTHER, 0, 0, 0, 8, S444, YCC},
    {VP_QTFR, "QT", KIND_OTHER, 0, 0, 0, 8, S444, YCC},
    {VP_DVFR, "DV", KIND_OTHER, 0, 0, 0, 8, S444, YCC},
    {VP_NULL, "NULL", KIND_NONE, 0, 0, 0, 8, S444, YCC},
};

// Its code is not compared with anything: code 0 finds the VP_NULL row and reads "NULL", not
// "UNKW".
constexpr PackInfo kUnknown = {0, "UNKW", KIND_NONE, 0, 0, 0, 8, S444, YCC};

const PackInfo& Info(VideoPack pack)
{
    for (const PackInfo& p : kPacks)
        if (p.code == pack)
            return p;
    return kUnknown;
}

}  // namespace

const char* TextVideoPack(VideoPack pack) { return Info(pack).text; }
bool VideoPackIsPacked(VideoPack pack) { return Info(pack).kind == KIND_PACKED; }
bool VideoPackIsPlanar(VideoPack pack) { return Info(pack).kind == KIND_PLANAR; }
bool VideoPackIsBiplan(VideoPack pack) { return Info(pack).kind == KIND_BIPLAN; }
int VideoPackBitwide(VideoPack pack) { return Info(pack).bits; }
EColorSampling VideoPackSampling(VideoPack pack) { return Info(pack).sampling; }
EColorEncoding VideoPackEncoding(VideoPack pack) { return Info(pack).encoding; }

int VideoPackLineBytes(VideoPack pack, int width)
{
    const PackInfo& p = Info(pack);
    if (p.kind != KIND_PACKED || width <= 0)
        return 0;
    // V210 at width 1280 pads to 27 * 48 = 1296 pixels, which is 216 groups of 16 bytes, or 3456
    // bytes.
    int64_t padded = (int64_t(width) + p.align - 1) / p.align * p.align;
    int64_t bytes = padded / p.pixels * p.bytes;
    return bytes > INT_MAX ? 0 : int(bytes);
}

int VideoPackPixlOffset(VideoPack pack, int column, bool roundUp, int* reached)
{
    const PackInfo& p = Info(pack);
    int64_t groups = 0;
    // V210 column 8 lies in the second group: rounding down gives offset 16 and column 6, rounding
    // up gives offset 32 and column 12.
    if (p.kind == KIND_PACKED && column > 0)
        groups = roundUp ? (int64_t(column) + p.pixels - 1) / p.pixels : column / p.pixels;
    int64_t offset = groups * p.bytes;
    // Both are cleared so that offset and column still agree. Packed rows have more bytes than
    // pixels per group, so when the offset fits an int the column does too.
    if (offset > INT_MAX)
        groups = offset = 0;
    if (reached)
        *reached = int(groups * p.pixels);
    return int(offset);
}
