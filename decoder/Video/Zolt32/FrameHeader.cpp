/*
 * Decodes the seven bytes that open a slice frame and maps wanted dimensions onto ones such a
 * header can carry. CodecReadHeader stops at the first check that fails. Both jobs use one
 * 64-entry table: the header holds indexes into it, and Nearest searches it by value.
 */
#include "Video/Zolt32/FrameHeader.h"

#include "Video/Zolt32/ZoltLog.h"

namespace zolt3 {

const uint32_t ZOLT3_Resolutions[64] = {
    16,   24,   32,   48,   60,   64,   80,   88,   96,   104,  120,  128,  144,  160,  176,  192,
    208,  224,  240,  256,  272,  288,  304,  320,  336,  352,  368,  384,  400,  416,  432,  448,
    464,  480,  496,  512,  528,  544,  560,  576,  600,  640,  704,  720,  768,  800,  960,  1024,
    1088, 1152, 1200, 1280, 1440, 1536, 1600, 1920, 1366, 1524, 2048, 2704, 2540, 3840, 4096, 4520,
};

// Reads bytes 0 to 6 with no length argument, so the caller must have them; the size word is
// checked for range only.
int CodecReadHeader(const uint8_t* frame, int* type, int* width, int* height, int* spareFlag)
{
    uint32_t size = CodecReadSize(frame);
    if (!FrameSizeValid(size)) {
        ZOLT_LOG_LIMITED(5, "DSTR", "V3 Wrong Header size %d (0x%0X)", int(size), size);
        return 0;
    }
    uint8_t kind = frame[4];
    if (kind != kFrameTypeByte) {
        ZOLT_LOG_LIMITED(5, "DSTR", "V3 Wrong Video type %hhX != %hhX", kind, kFrameTypeByte);
        return 0;
    }
    uint16_t flags = RdLe16(frame + 5);
    if (flags & 1) {
        ZOLT_LOG_LIMITED(5, "DSTR", "Extended header not supported");
        return 0;
    }
    // Six bits per index keep the lookup inside the table. Flags 0x33AC give width index 51 and
    // height index 43: 1280x720, type 0.
    uint32_t w = ZOLT3_Resolutions[(flags >> 8) & 63];
    uint32_t h = ZOLT3_Resolutions[(flags >> 2) & 63];
    if (w % 16 || h % 16) {
        ZOLT_LOG_LIMITED(5, "DSTR", "V3 Unsupported dimensions %ux%u", w, h);
        return 0;
    }
    if (type)
        *type = flags >> 14;
    if (width)
        *width = int(w);
    if (height)
        *height = int(h);
    if (spareFlag)
        *spareFlag = (flags >> 1) & 1;
    return kFrameHeaderBytes;
}

namespace {
unsigned Nearest(unsigned value, bool up)
{
    unsigned best = 999999;
    int chosen = -1;
    // The table's tail is not ascending (1920 is followed by 1366), so the scan cannot stop early.
    // For 100, up gives 128, as the mask leaves out 104 and 120, and down gives 96.
    for (int i = 0; i < 64; ++i) {
        if (!((kResolutionMask >> i) & 1))
            continue;
        unsigned e = ZOLT3_Resolutions[i];
        if (up ? e < value : e > value)
            continue;
        if (e == value)
            return e;
        unsigned diff = up ? e - value : value - e;
        if (diff < best) {
            best = diff;
            chosen = i;
        }
    }
    return chosen < 0 ? 0 : ZOLT3_Resolutions[chosen];
}
}  // namespace

unsigned CodecResolutionCeil(unsigned value) { return Nearest(value, true); }
unsigned CodecResolutionFloor(unsigned value) { return Nearest(value, false); }
unsigned CodecResolution(unsigned value, int up) { return up ? CodecResolutionCeil(value) : CodecResolutionFloor(value); }

}  // namespace zolt3
