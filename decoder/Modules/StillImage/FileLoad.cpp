/*
 * Picks a still-image loader by the file name's extension, which is compared with case. A non-zero
 * index means a frame inside the file for raw YUV, but for other kinds it steps the number in the
 * name before the file is looked for. Loader results are passed on unchanged.
 */
#include "Modules/StillImage/FileLoad.h"

#include <cstdio>
#include <cstring>

#include "Common/SysFiles.h"

namespace {
constexpr size_t kPathMin = 4, kPathMax = 259;
constexpr size_t kDigitsMax = 18;  // a frame number that still adds without overflow

// The path with its first run of digits advanced by index, keeping the run's width (the last
// digits of the sum); false when the path has no digits.
bool StepSequence(const char* path, int index, char* out, size_t size)
{
    // The search covers the whole path, so digits in a directory name are stepped before those in
    // the file name.
    const size_t at = strcspn(path, "0123456789");
    const size_t run = strspn(path + at, "0123456789");
    if (!path[at] || run > kDigitsMax || strlen(path) >= size)
        return false;
    long long number = 0;
    for (size_t i = 0; i < run; ++i)
        number = number * 10 + (path[at + i] - '0');
    char digits[32];
    // For "img0099.png" and index 1 the sum is padded to 20 digits and its last four, "0100",
    // replace the run. The length never changes, so the size test above covers the copies.
    snprintf(digits, sizeof digits, "%020lli", number + index);
    const size_t n = strlen(digits);
    memcpy(out, path, at);
    memcpy(out + at, digits + n - run, run);
    strcpy(out + at + run, path + at + run);
    return true;
}

bool Readable(const char* path) { return GetAccessTo(path) & 2; }
}  // namespace

VideoFmt StillRgbFmt(int width, int height, EColorSpace space, bool alpha)
{
    VideoFmt fmt;
    fmt.width = width;
    fmt.height = height;
    fmt.sampling = SAMPLING_444;
    fmt.bits = 8;
    fmt.encoding = ENCODING_RGB;
    fmt.space = space;
    fmt.range = RANGE_FULL;
    fmt.alpha = alpha;
    return fmt;
}

int FileLoad(const char* path, VideoFrame& frame, int index)
{
    if (!path)
        return -1;
    const size_t length = strlen(path);
    if (length < kPathMin || length > kPathMax || (index == 0 && !Readable(path)))
        return -2;
    const char* ext = strrchr(path, '.');
    if (!ext)
        return -3;
    // Handled before stepping, because here index counts frames within this one file.
    if (strcmp(ext, ".yuv") == 0)
        return LoadYuv(path, frame, index);
    char stepped[kPathMax + 1];
    if (index != 0) {
        if (!StepSequence(path, index, stepped, sizeof stepped))
            return -4;
        path = stepped;
        // The extension must be found again, as ext still points into the caller's path.
        ext = strrchr(path, '.');
        if (!Readable(path))
            return -2;
    }
    if (strcmp(ext, ".tiff") == 0 || strcmp(ext, ".tif") == 0)
        return -10;
    if (strcmp(ext, ".png") == 0)
        return LoadPng(path, frame);
    if (strcmp(ext, ".bmp") == 0)
        return LoadBmp(path, frame);
    return -5;
}
