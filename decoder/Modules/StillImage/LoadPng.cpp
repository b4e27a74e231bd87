/*
 * Decodes a PNG of any colour type to 8-bit RGBA and spreads it over the planes of an RGB frame
 * with alpha. LoadPng bounds the file's size and reads it; LoadPngBytes checks the dimensions,
 * decodes into a temporary buffer and only then reallocates the frame, so a decoding error keeps
 * the old planes.
 */
#include <lodepng.h>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Convert/ConvertPointers.h"
#include "Modules/StillImage/FileLoad.h"
#include "Modules/StillImage/StillFile.h"

namespace {
constexpr const char* kTag = "FLLD";
// PNG compresses well: the file bound is generous, the pixel bound is what protects.
constexpr size_t kFileMax = size_t(kStillMaxPixels) * 4 + (1 << 20);
}  // namespace

int LoadPngBytes(const uint8_t* bytes, size_t size, VideoFrame& frame, const char* name)
{
    // The header first: a hostile size is refused before anything is inflated.
    unsigned width = 0, height = 0;
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned err = lodepng_inspect(&width, &height, &state, bytes, size);
    lodepng_state_cleanup(&state);
    // Multiplied in 64 bits, as the product of two unsigned sides could wrap and pass the test. An
    // inspection error is not handled here: it skips the decoding and is reported below.
    if (!err && (width == 0 || height == 0 || int64_t(width) * height > kStillMaxPixels)) {
        LOG_LIMITED(5, kTag, "PNG file %s load error %s", name, "picture too large");
        return -10;
    }
    std::vector<unsigned char> rgba;
    if (!err)
        err = lodepng::decode(rgba, width, height, bytes, size, LCT_RGBA, 8);
    if (err || rgba.size() < size_t(width) * height * 4) {
        LOG_LIMITED(5, kTag, "PNG file %s load error %s", name, err ? lodepng_error_text(err) : "short picture");
        return -10;
    }
    // Unlike the failures above, this one also gives up the frame's old planes.
    if (!frame.Realloc(StillRgbFmt(int(width), int(height), SPACE_UNKNOWN, true), false)) {
        frame.Free();
        LOG_LIMITED(5, kTag, "PNG file %s load - insufficient memory", name);
        return -11;
    }
    // The decoded rows are packed without padding, width * 4 bytes each, while the frame's planes
    // have their own pitches.
    for (unsigned line = 0; line < height; ++line)
        ARGBA8_UNB(rgba.data() + size_t(line) * width * 4, frame.Y + int64_t(line) * frame.pitch,
                   frame.U + int64_t(line) * frame.pitchC, frame.V + int64_t(line) * frame.pitchC,
                   frame.A + int64_t(line) * frame.pitch, int(width));
    return 0;
}

int LoadPng(const char* path, VideoFrame& frame)
{
    std::vector<uint8_t> bytes;
    if (!StillReadFile(path, bytes, kFileMax)) {
        LOG_LIMITED(5, kTag, "PNG file %s load error %s", path, "not a readable regular file of a picture's size");
        return -10;
    }
    return LoadPngBytes(bytes.data(), bytes.size(), frame, path);
}
