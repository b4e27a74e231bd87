/*
 * Turns the packed header of a slice frame into type, dimensions and attributes, and rounds
 * arbitrary sizes to dimensions the codec can code. Both halves share the resolution table: the
 * short header indexes it, and the rounding searches it unless CodecMode or a large value selects
 * plain multiples of 16.
 */
#include "Video/Zolt51/FrameHeader.h"

#include "Common/LeBytes.h"
#include "Video/Zolt32/ZoltLog.h"

namespace zolt5 {

// The order is part of the stream format, since headers store indexes. It is not sorted (2880 sits
// at index 40, 1360 at 56), so a search has to visit all entries.
const uint32_t ZOLT3_Resolutions[64] = {
    16,   24,   32,   48,   60,   64,   80,   88,   96,   104,  120,  128,  144,  160,  176,  192,
    208,  224,  240,  256,  272,  288,  304,  320,  336,  352,  368,  384,  400,  416,  432,  448,
    464,  480,  496,  512,  528,  544,  560,  576,  2880, 640,  704,  720,  768,  800,  960,  1024,
    1088, 1152, 1200, 1280, 1440, 1536, 1600, 1920, 1360, 3072, 2048, 2720, 2560, 3840, 4096, 4560,
};

int CodecMode = 0;

namespace {
// Entries the rounding never chooses (24, 60, 88, 104, 120): not multiples of 16.
constexpr uint64_t kExcluded = 1ull << 1 | 1ull << 4 | 1ull << 7 | 1ull << 9 | 1ull << 10;
}  // namespace

int CodecReadHeader(const uint8_t* frame, int* type, int* width, int* height, int* attributes)
{
    const uint32_t size = CodecReadSize(frame);
    const bool sized = FrameSizeValid(size);
    // The flags are read only once the size is known to be valid; the minimum of 3 just covers the
    // type byte and this word.
    const uint16_t flags = sized ? RdLe16(frame + 5) : 0;
    const bool isLong = flags & kFlagLong;
    // A long header must lie inside the frame too: size then counts at least its 7 bytes.
    if (!sized || (isLong && size < kLongHeaderBytes - 4)) {
        ZOLT_LOG_LIMITED(5, "DSTR", "V5 Wrong Header size %d (0x%0X)", int(size), size);
        return 0;
    }
    const uint8_t kind = frame[4];
    if (kind != kShortTypeByte && kind != kLongTypeByte) {
        ZOLT_LOG_LIMITED(5, "DSTR", "V5 Wrong Video type %hhX != %hhX/%hhX", kind, kShortTypeByte, kLongTypeByte);
        return 0;
    }
    uint32_t w, h;
    int attr;
    // Short form example: flags 0x73AC give type 1, width index 51 and height index 43, so a P
    // frame of 1280x720.
    if (!isLong) {
        w = ZOLT3_Resolutions[(flags >> 8) & 63];
        h = ZOLT3_Resolutions[(flags >> 2) & 63];
        attr = (flags >> 1) & 1;
    } else {
        const uint16_t second = RdLe16(frame + 7);
        const uint16_t third = RdLe16(frame + 9);
        // The long form stores multiples of 16 less one: 79 means 1280, and 0 means 16.
        w = ((flags >> 2) & 0xFFF) * 16u + 16;
        h = (second & 0xFFF) * 16u + 16;
        // The added 2 keeps long attributes apart from the short form's 0 and 1.
        attr = ((flags >> 1) & 1) + 2 + 4 * (second >> 12) + 64 * third;
    }
    // Only the short form can fail here, through the entries 24, 60, 88, 104 and 120.
    if (w % 16 || h % 16) {
        ZOLT_LOG_LIMITED(5, "DSTR", "V5 Unsupported dimensions %ux%u", w, h);
        return 0;
    }
    if (type)
        *type = flags >> 14;
    if (width)
        *width = int(w);
    if (height)
        *height = int(h);
    if (attributes)
        *attributes = attr;
    return isLong ? kLongHeaderBytes : kShortHeaderBytes;
}

namespace {
unsigned Nearest(unsigned value, bool up)
{
    // Adding 15 in 64 bits cannot wrap; a result beyond 32 bits is held at the highest multiple of
    // 16. For example, 4097 becomes 4112 upward and 4096 downward.
    if (value > 4096 || CodecMode > 0) {
        const uint64_t v = up ? uint64_t(value) + 15 : value;
        return unsigned(v > 0xFFFFFFFFu ? 0xFFFFFFF0u : v & ~uint64_t(15));
    }
    unsigned best = 999999;
    int chosen = -1;
    // For 1300 upward the choice moves from 2880 to 1440 to 1360; downward it ends at 1280. Upward
    // a match always exists, as 4096 is in the table, but downward a value below 16 gives 0.
    for (int i = 0; i < 64; ++i) {
        const unsigned e = ZOLT3_Resolutions[i];
        if ((kExcluded >> i & 1) || (up ? e < value : e > value))
            continue;
        const unsigned diff = up ? e - value : value - e;
        if (diff < best) {
            chosen = i;
            if (diff == 0)
                break;
            best = diff;
        }
    }
    return chosen < 0 ? 0 : ZOLT3_Resolutions[chosen];
}
}  // namespace

unsigned CodecResolutionCeil(unsigned value) { return Nearest(value, true); }
unsigned CodecResolutionFloor(unsigned value) { return Nearest(value, false); }
unsigned CodecResolution(unsigned value, int up) { return up ? CodecResolutionCeil(value) : CodecResolutionFloor(value); }

}  // namespace zolt5
