/*
 * Writes planar frames as PNG or JPEG. FileSave checks the path and picks the coder by extension;
 * the coder has Prepared supply a frame in the layout it needs, compresses it in memory and hands
 * the bytes to WriteFile. Frames that already fit are used without a copy. The two coders treat a
 * failed write differently: PNG returns it as an error, JPEG does not.
 */
#include "Modules/StillImage/FileSave.h"

#include <lodepng.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/Log.h"
#include "Common/SysFiles.h"
#include "Convert/ConvertPointers.h"
#include "Convert/FrameConvert.h"
#include "Convert/ScaleRough.h"
#include "Modules/StillImage/StillFile.h"

namespace {
constexpr const char* kTag = "FLSV";
constexpr size_t kPathMin = 4, kPathMax = 259;
constexpr int kPngWriteError = 79;  // lodepng's own code for a file it cannot write

#define SAVELOG(...) LogPrint(5, LogTimer(), kTag, __VA_ARGS__)

// frame itself when it already is what the coder takes, else a converted copy in temp.
const VideoFrame* Prepared(const VideoFrame& frame, VideoFrame& temp, VideoFmt want, bool direct, bool rough,
                           int& result)
{
    result = 0;
    if (direct)
        return &frame;
    // The caller owns temp, and the pointer returned below refers to it, so temp must outlive its
    // use.
    if (!temp.Realloc(want, true)) {
        SAVELOG("Error of allocation of frame %s", want.TextFull());
        result = -10;
        return nullptr;
    }
    // Both callers ask for rough when the encoding stays the same and only sampling or depth
    // changes; a change between RGB and YCbCr needs the other converter.
    const bool ok = rough ? ScaleFrameRough(frame, temp, -1) == 0 : FrameConvertEncoding(frame, &temp, -1) != nullptr;
    if (!ok) {
        SAVELOG("Error of conversion of frame %s", frame.TextFull());
        result = -11;
        return nullptr;
    }
    return &temp;
}

// Writes all of the bytes; logs what went wrong.
bool WriteFile(const char* path, const uint8_t* bytes, size_t size)
{
    const int fd = StillCreateFile(path);
    if (fd < 0) {
        SAVELOG("Can't create file '%s', err #%i - %s", path, errno, strerror(errno));
        return false;
    }
    size_t done = 0;
    while (done < size) {
        // A write may take only part of the bytes, so the loop goes on from done. An interrupted
        // call is repeated; other failures end the loop and show up as done != size.
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    if (done != size)
        SAVELOG("Jpeg write %zi != %lu err=#%i - %s", ssize_t(done), (unsigned long)size, errno, strerror(errno));
    close(fd);
    return done == size;
}

// Samplings other than 4:4:4 and 4:2:2 are treated as 4:2:0.
TJSAMP Subsampling(int sampling)
{
    return sampling == SAMPLING_444 ? TJSAMP_444 : sampling == SAMPLING_422 ? TJSAMP_422 : TJSAMP_420;
}
}  // namespace

int FileSavePng(const char* path, const VideoFrame& frame)
{
    VideoFmt want = frame.Fmt();
    // The converted copy has no alpha, so transparency survives only for a frame used directly,
    // which means RGB in 4:4:4. Such a frame may be deeper than 8 bits; the packers chosen by wide
    // bring it down.
    want.sampling = SAMPLING_444, want.bits = 8, want.encoding = ENCODING_RGB, want.alpha = false;
    const bool rgb = frame.encoding == ENCODING_RGB;
    VideoFrame temp;
    int result = 0;
    const VideoFrame* f = Prepared(frame, temp, want, rgb && frame.sampling == SAMPLING_444, rgb, result);
    if (!f)
        return result;
    // Four bytes a pixel even without alpha, because lodepng_encode32 takes RGBA.
    const size_t rowBytes = size_t(f->width) * 4;
    std::vector<uint8_t> rgba(rowBytes * size_t(f->height));
    const bool alpha = f->alpha && f->A;
    const bool wide = f->IsWide();
    for (int line = 0; line < f->height; ++line) {
        uint8_t* out = rgba.data() + size_t(line) * rowBytes;
        const uint8_t* g = f->Y + int64_t(line) * f->pitch;
        const uint8_t* b = f->U + int64_t(line) * f->pitchC;
        const uint8_t* r = f->V + int64_t(line) * f->pitchC;
        if (alpha)
            (wide ? ARGBA8_PKW : ARGBA8_PKB)(out, g, b, r, f->A + int64_t(line) * f->pitch, f->width);
        else
            (wide ? RGBA_PKW : RGBA_PKB)(out, g, b, r, f->width);
    }
    temp.Free();
    unsigned char* png = nullptr;
    size_t pngSize = 0;
    unsigned err = lodepng_encode32(&png, &pngSize, rgba.data(), unsigned(f->width), unsigned(f->height));
    // A failed write is turned into an encoder code, so the caller gets -79. The buffer comes from
    // lodepng's malloc and is freed on success and failure alike.
    if (!err && !WriteFile(path, png, pngSize))
        err = kPngWriteError;
    free(png);
    if (err)
        SAVELOG("PNG encode error %u: %s", err, lodepng_error_text(err));
    return -int(err);
}

int FileSaveJpg(const char* path, const VideoFrame& frame, int quality)
{
    VideoFmt want = frame.Fmt();
    want.bits = 8, want.encoding = ENCODING_YCC, want.alpha = false;
    const bool ycc = frame.encoding == ENCODING_YCC;
    VideoFrame temp;
    int result = 0;
    // YCbCr of up to 8 bits goes in directly in its own sampling. An alpha plane is simply not
    // passed on.
    const VideoFrame* f = Prepared(frame, temp, want, ycc && frame.bits <= 8, ycc, result);
    if (!f)
        return result;
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    const unsigned char* planes[3] = {f->Y, f->U, f->V};
    int strides[3] = {f->pitch, f->pitchC, f->pitchC};
    // The coder accepts 1 to 100, so a quality of 0 becomes 1.
    const int q = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    // With jpeg null and no flags, the library allocates the output itself, which is why it is
    // released with tjFree. The subsampling has to match the real size of the chroma planes.
    const bool ok = tj && tjCompressFromYUVPlanes(tj, planes, f->width, strides, f->height, Subsampling(f->sampling),
                                                  &jpeg, &jpegSize, q, 0) == 0 && jpeg && jpegSize;
    if (ok)
        WriteFile(path, jpeg, jpegSize);
    else
        SAVELOG("JPEG Err %i Buff %p len %lu", tj ? tjGetErrorCode(tj) : -1, static_cast<void*>(jpeg), jpegSize);
    tjFree(jpeg);
    if (tj)
        tjDestroy(tj);
    temp.Free();
    return ok ? 0 : 1;
}

int FileSave(const char* path, const VideoFrame& frame, int checkAccess)
{
    if (!path)
        return -1;
    const size_t length = strlen(path);
    if (length < kPathMin || length > kPathMax || (checkAccess && !(GetAccessTo(path) & 4)))
        return -2;
    // The last dot of the whole path counts, so "out.d/name" has the extension ".d/name" and ends
    // in -5. The comparisons below respect case.
    const char* ext = strrchr(path, '.');
    if (!ext)
        return -3;
    if (strcmp(ext, ".png") == 0)
        return FileSavePng(path, frame);
    if (strcmp(ext, ".jpg") == 0 || strcmp(ext, ".jpeg") == 0)
        return FileSaveJpg(path, frame, 20);
    return -5;
}
