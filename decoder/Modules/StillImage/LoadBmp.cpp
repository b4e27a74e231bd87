/*
 * Turns a 24-bit BMP into a planar RGB frame. LoadBmp reads the file into memory within a size
 * bound, and LoadBmpBytes checks the header against the bytes at hand before it touches the frame;
 * it can also be called alone on an image already in memory. Pixels are converted row by row while
 * the vertical order is reversed.
 */
#include "Common/LeBytes.h"
#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Convert/ConvertPointers.h"
#include "Modules/StillImage/FileLoad.h"
#include "Modules/StillImage/StillFile.h"

namespace {
constexpr const char* kTag = "FLLD";
constexpr size_t kHeaders = 14 + 40;
// Three bytes a pixel plus 1 MiB for headers and row padding, 107216896 bytes in all.
constexpr size_t kFileMax = size_t(kStillMaxPixels) * 3 + (1 << 20);
}  // namespace

int LoadBmpBytes(const uint8_t* b, size_t size, VideoFrame& frame, const char* name)
{
    if (size < kHeaders) {
        LOG_LIMITED(5, kTag, "Failed loading of BMP %s", name);
        return -11;
    }
    const uint32_t offset = RdLe32(b + 10);
    const int32_t width = int32_t(RdLe32(b + 18));
    const int32_t height = int32_t(RdLe32(b + 22));
    const int16_t bpp = int16_t(RdLe16(b + 28));
    LogPrint(3, LogTimer(), kTag, "BMP resolution %dx%d %hib", width, height, bpp);
    // Only what the converter reads: 24 bits a pixel, rows bottom-up, every row in the file.
    if (bpp != 24 || width <= 0 || height <= 0 || int64_t(width) * height > kStillMaxPixels) {
        LOG_LIMITED(5, kTag, "Failed loading of BMP %s: only 24-bit pictures stored bottom-up are read", name);
        return -11;
    }
    // Rows fill whole 32-bit words: a width of 5 is 120 bits, which rounds up to 4 words or 16
    // bytes.
    const size_t row = (size_t(width) * 24 + 31) / 32 * 4;
    // The offset is checked before it is subtracted, which would otherwise wrap. Dividing counts
    // the complete rows present, so a file cut within its last row is refused.
    if (offset < kHeaders || offset > size || (size - offset) / row < size_t(height)) {
        LOG_LIMITED(5, kTag, "Failed loading of BMP %s: the file is shorter than its pixels", name);
        return -11;
    }
    if (!frame.Realloc(StillRgbFmt(width, height, SPACE_REC709, false), false)) {
        LOG_LIMITED(5, kTag, "Failed loading of BMP %s", name);
        return -11;
    }
    for (int32_t line = 0; line < height; ++line) {
        // the file's first row is the picture's last line
        const uint8_t* src = b + offset + size_t(height - 1 - line) * row;
        BMP24_GBR444(src, width, 1, int(row), frame.Y + int64_t(line) * frame.pitch,
                     frame.U + int64_t(line) * frame.pitchC, frame.V + int64_t(line) * frame.pitchC, width, 1);
    }
    LogPrint(3, LogTimer(), kTag, "Success");
    return 0;
}

int LoadBmp(const char* path, VideoFrame& frame)
{
    std::vector<uint8_t> bytes;
    if (!StillReadFile(path, bytes, kFileMax)) {
        LOG_LIMITED(5, kTag, "Failed loading of BMP %s: not a readable regular file of a picture's size", path);
        return -10;
    }
    return LoadBmpBytes(bytes.data(), bytes.size(), frame, path);
}
