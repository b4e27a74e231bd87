/*
 * Loads one frame of a headered raw YUV file. The header is parsed and checked first, since it
 * gives the frame size and so the place of frame number index; that frame is read whole into a
 * buffer, then copied line by line into the planes. Header faults give a positive count, later
 * failures -1.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "Common/LeBytes.h"
#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Modules/StillImage/FileLoad.h"
#include "Modules/StillImage/StillFile.h"

namespace {
constexpr const char* kTag = "FLLD";

// Reads exactly size bytes or fails: partial reads are continued, interrupted ones repeated, and
// the end of the file gives false.
bool ReadAt(int fd, uint8_t* dst, size_t size, off_t at)
{
    while (size) {
        const ssize_t n = pread(fd, dst, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        dst += n, size -= size_t(n), at += n;
    }
    return true;
}
}  // namespace

int YuvFileHeader::Parse(const uint8_t* b, size_t size)
{
    uint32_t* fields[4] = {&width, &height, &sampling, &rate};
    // Fields that lie beyond the bytes given are set to 0 and counted below. Each field adds at
    // most 1: 10 bytes holding 1280 and 720 give 2, for the missing sampling and rate.
    for (size_t i = 0; i < 4; ++i)
        *fields[i] = 4 * i + 4 <= size ? RdLe32(b + 4 * i) : 0;
    int bad = 0;
    // widths are even so that the chroma rows hold whole pairs; 4:2:0 heights too
    bad += 4 > size || width < 320 || width > 1920 || (width & 1);
    bad += 8 > size || height < 240 || height > 1080 || (sampling == 0 && (height & 1));
    bad += 12 > size || sampling > 1;
    bad += 16 > size || rate > 6000;
    return bad;
}

// For 1280x720 in 4:2:0 this is 921600 + 2 * 230400 = 1382400 bytes, in 4:2:2 it is 1843200.
size_t YuvFileHeader::FrameBytes() const
{
    const size_t luma = size_t(width) * height;
    return luma + 2 * (sampling == 0 ? luma / 4 : luma / 2);
}

VideoFmt YuvFileHeader::Fmt() const
{
    VideoFmt fmt;
    fmt.width = int32_t(width);
    fmt.height = int32_t(height);
    fmt.sampling = sampling == 0 ? SAMPLING_420 : SAMPLING_422;
    fmt.bits = 8;
    fmt.encoding = ENCODING_YCC;
    fmt.space = SPACE_REC709;
    fmt.range = RANGE_NARROW;
    // The result is in thousandths of a frame per second. Values from 100 up are read as
    // hundredths: 2997 becomes 29970, while 25 becomes 25000.
    fmt.rate = int32_t(rate >= 100 ? rate * 10 : rate * 1000);
    return fmt;
}

int LoadYuv(const char* path, VideoFrame& frame, int index)
{
    const int fd = StillOpenRead(path);
    if (fd < 0)
        return -10;
    uint8_t head[YuvFileHeader::kSize];
    const ssize_t got = pread(fd, head, sizeof head, 0);
    YuvFileHeader h;
    int result = h.Parse(head, got > 0 ? size_t(got) : 0);
    if (result != 0) {
        LOG_LIMITED(5, kTag, "YUV file %s: %i header fields missing or out of range", path, result);
        close(fd);
        return result;
    }
    // the frame is read before the old planes are given up, so a short file keeps them
    const size_t bytes = h.FrameBytes();
    std::vector<uint8_t> data(bytes);
    // Frames follow the header without gaps: frame 2 of 1280x720 in 4:2:0 starts at 16 + 2 *
    // 1382400 = 2764816.
    const off_t at = off_t(YuvFileHeader::kSize) + off_t(index) * off_t(bytes);
    result = index >= 0 && ReadAt(fd, data.data(), bytes, at) ? 0 : -1;
    close(fd);
    const VideoFmt fmt = h.Fmt();
    if (result == 0 && !frame.Realloc(fmt, false))
        result = -1;
    if (result != 0) {
        LOG_LIMITED(5, kTag, "YUV file %s: frame %i cannot be read", path, index);
        return result;
    }
    // The file's planes are packed in the order Y, U, V, so s simply runs on from one to the next.
    const int chromaW = int(h.width / 2), chromaH = h.sampling == 0 ? int(h.height / 2) : int(h.height);
    const uint8_t* s = data.data();
    for (uint32_t y = 0; y < h.height; ++y, s += h.width)
        std::copy(s, s + h.width, frame.Y + int64_t(y) * frame.pitch);
    for (uint8_t* plane : {frame.U, frame.V})
        for (int y = 0; y < chromaH; ++y, s += chromaW)
            std::copy(s, s + chromaW, plane + int64_t(y) * frame.pitchC);
    LogPrint(3, LogTimer(), kTag, "YUV frame: %s %s @%2.2f", fmt.Dim().TextDim(), TextESampling(fmt.sampling),
             fmt.rate / 1000.0);
    return 0;
}
