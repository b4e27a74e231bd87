// STAND-IN until the still-image files are built: uncompressed 24-bit BMP files load (the banners
// and pictures the decoder ships are such files); every other kind is refused, said once.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Common/LeBytes.h"
#include "Common/LogLimiter.h"
#include "Modules/StillImage/FileLoad.h"

namespace {
constexpr const char* kTag = "FLLD";
constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
constexpr int32_t kMaxSide = 16384;
// 256 MiB, tested before the buffer is allocated.
constexpr long kMaxFile = 256L << 20;

// Case is ignored, so ".BMP" matches too. The length test comes first and keeps path + n - e from
// pointing before the string.
bool HasExtension(const char* path, const char* ext)
{
    const size_t n = strlen(path), e = strlen(ext);
    return n >= e && strcasecmp(path + n - e, ext) == 0;
}

bool ReadFile(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    // The size comes from seeking to the end. An empty file, one above kMaxFile or a short read
    // all give false, and the file is closed in each case.
    bool ok = fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? ftell(f) : -1;
    ok = ok && size > 0 && size <= kMaxFile && fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(size_t(size));
        ok = fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    fclose(f);
    return ok;
}
}  // namespace

// Returns 0 or a negative code for the check that failed. All header and size checks come before
// Realloc, so a refused file leaves the frame as it was.
int LoadBmp24(const uint8_t* b, size_t size, VideoFrame& frame)
{
    if (size < kFileHeader + kInfoHeader || b[0] != 'B' || b[1] != 'M')
        return -1;
    const uint32_t offset = RdLe32(b + 10);
    const uint32_t info = RdLe32(b + 14);
    const int32_t width = int32_t(RdLe32(b + 18));
    const int32_t rawHeight = int32_t(RdLe32(b + 22));
    if (info < kInfoHeader || RdLe16(b + 26) != 1 || RdLe16(b + 28) != 24 || RdLe32(b + 30) != 0)
        return -2;  // only uncompressed 24-bit pictures
    const bool topDown = rawHeight < 0;
    // Negated in 64 bits, since the lowest int32_t has no positive counterpart.
    const int64_t height = topDown ? -int64_t(rawHeight) : rawHeight;
    if (width <= 0 || width > kMaxSide || height <= 0 || height > kMaxSide)
        return -3;
    // Rows are padded to a multiple of 4 bytes: a width of 5 takes 15 bytes and is stored in 16.
    const size_t pitch = (size_t(width) * 3 + 3) & ~size_t(3);
    // The offset is compared first, otherwise size - offset could wrap to a huge value.
    if (offset > size || size - offset < pitch * size_t(height))
        return -4;
    VideoFmt fmt;
    fmt.width = width;
    fmt.height = int32_t(height);
    fmt.sampling = SAMPLING_444;
    fmt.bits = 8;
    fmt.encoding = ENCODING_RGB;
    fmt.space = SPACE_REC709;
    fmt.range = RANGE_FULL;
    if (!frame.Realloc(fmt, false))
        return -6;
    for (int64_t row = 0; row < height; ++row) {
        // rows are stored from the bottom line up unless the height is negative
        const uint8_t* s = b + offset + size_t(topDown ? row : height - 1 - row) * pitch;
        uint8_t* g = frame.Y + row * frame.pitch;
        uint8_t* bl = frame.U + row * frame.pitchC;
        uint8_t* r = frame.V + row * frame.pitchC;
        for (int32_t x = 0; x < width; ++x) {
            // The file stores blue, green, red; an RGB frame keeps green in Y, blue in U and red
            // in V.
            bl[x] = s[3 * x];
            g[x] = s[3 * x + 1];
            r[x] = s[3 * x + 2];
        }
    }
    return 0;
}

// The index is ignored, so a numbered sequence gives the same file each time. A file that cannot
// be read returns -1 without a log line, while a refused header is logged with its code.
int FileLoad(const char* path, VideoFrame& frame, int)
{
    if (!path || !HasExtension(path, ".bmp")) {
        LOG_ONCE(4, kTag, "Only BMP still images are read in this build: \"%s\" and other kinds are refused",
                 path ? path : "");
        return -5;
    }
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes))
        return -1;
    const int r = LoadBmp24(bytes.data(), bytes.size(), frame);
    if (r != 0)
        LogPrint(4, LogTimer(), kTag, "\"%s\" is no uncompressed 24-bit BMP file (%i)", path, r);
    return r;
}
