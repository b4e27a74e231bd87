/*
 * Draws the preview straight into a BMP file image in memory, so that publishing needs no copy.
 * Slices write pixels behind the space kept for the header in the work buffer, ProcessData fills
 * in that header, and SwapData publishes the buffer and turns to the other one. The locks of the
 * base class keep these steps apart.
 */
#include "Modules/Preview/PrevBmp.h"

#include <cstring>
#include <new>
#include <vector>

#include "Common/LeBytes.h"
#include "Common/Log.h"
#include "Convert/ConvertPointers.h"
#include "Convert/TableConvert.h"

namespace {
constexpr const char* kTag = "PRVW";
constexpr unsigned kXyzRow = 12;
}  // namespace

unsigned PreviewRgbRow(const VideoFmt& fmt)
{
    // narrow-range video through a full-range row would come out grey and flat
    return fmt.space == SPACE_XYZ ? kXyzRow : TabRow(fmt.space, fmt.range == RANGE_NARROW, false);
}

bool SPrevBmp::SubInit()
{
    // Both buffers are made for the limit size, so SubConfig needs no new memory but has to refuse
    // anything larger. A failed allocation leaves a null pointer and makes Init fail.
    for (auto& b : buffers_)
        b.reset(new (std::nothrow) uint8_t[Capacity()]());
    return buffers_[0] && buffers_[1];
}

bool SPrevBmp::SubConfig()
{
    if (width_ <= 0 || height_ <= 0 || width_ > limitW_ || height_ > limitH_) {
        LogPrint(5, LogTimer(), kTag, "BMP error: W: %i > %i || H %i > %i", width_, limitW_, height_, limitH_);
        return false;
    }
    if (!SetScalers(width_))
        return false;
    LogPrint(3, LogTimer(), kTag, "BMP Initialized to %ux%u input %ux%u %s %ibits", unsigned(width_), unsigned(height_),
             unsigned(fmt_.width), unsigned(fmt_.height), TextESampling(fmt_.sampling), fmt_.bits);
    return true;
}

void SPrevBmp::FillBlack() { memset(buffers_[work_].get() + kHeader, 0, size_t(width_) * height_ * 3); }

void SPrevBmp::FillBlue()
{
    uint8_t* p = buffers_[work_].get() + kHeader;
    for (size_t i = 0, n = size_t(width_) * height_; i < n; ++i, p += 3)
        p[0] = 224, p[1] = 0, p[2] = 0;  // blue, green, red
}

bool SPrevBmp::RealUpdateSlice(int index, const VideoFrame& slice, VideoDim whole, VideoDim offset)
{
    SliceRows rows;
    if (!Rows(index, slice, whole, offset, false, rows))
        return true;  // nothing of the image lies in it
    const int w = width_;
    const size_t sample = fmt_.IsWide() ? 2 : 1;
    // Room for three scaled input lines and three 8-bit RGB lines: at width 480 with two-byte
    // samples, 480 * 9 = 4320 bytes. It is local because several slices may be sampled at the same
    // time.
    std::vector<uint8_t> scratch(size_t(w) * (3 * sample + 3));
    uint8_t* in[3] = {scratch.data(), scratch.data() + w * sample, scratch.data() + 2 * w * sample};
    uint8_t* rgb[3] = {in[2] + w * sample, in[2] + w * sample + w, in[2] + w * sample + 2 * w};
    const bool ycc = fmt_.encoding == ENCODING_YCC;
    const unsigned row = PreviewRgbRow(fmt_);
    uint8_t* image = buffers_[work_].get() + kHeader;
    for (int r = rows.first; r < rows.end; ++r) {
        const int line = rows.SourceLine(r);
        for (int p = 0; p < 3; ++p)
            ScaleLine(slice, p, line, in[p]);
        // BMP rows must fill whole groups of four bytes. The width is a multiple of 8, so three
        // bytes a pixel meet this without padding.
        uint8_t* out = image + size_t(height_ - 1 - r) * size_t(w) * 3;  // rows bottom-up
        // YCbCr lines pass through the colour table first, while RGB planes are only packed and,
        // if wide, reduced to 8 bits.
        if (ycc) {
            (sample == 2 ? YUV444W_GBR444B : YUV444B_GBR444B)(in[0], in[1], in[2], w, rgb[0], rgb[1], rgb[2], row);
            BGR8_PKB(out, rgb[0], rgb[1], rgb[2], w);
        } else {
            (sample == 2 ? BGR8_PKW : BGR8_PKB)(out, in[0], in[1], in[2], w);
        }
    }
    return true;
}

bool SPrevBmp::ProcessData()
{
    uint8_t* h = buffers_[work_].get();
    const uint32_t pixels = uint32_t(width_) * uint32_t(height_) * 3;
    // Clearing the header first leaves the fields not written below at 0, among them the
    // compression field, which means uncompressed.
    memset(h, 0, kHeader);
    h[0] = 'B', h[1] = 'M';
    // The file size counts the header too: 424x240 has 305280 pixel bytes and makes a file of
    // 305334.
    WrLe32(h + 2, pixels + kHeader);
    WrLe32(h + 10, kHeader);
    WrLe32(h + 14, 40);
    WrLe32(h + 18, uint32_t(width_));
    WrLe32(h + 22, uint32_t(height_));
    WrLe16(h + 26, 1);
    WrLe16(h + 28, 24);
    WrLe32(h + 34, pixels);
    return true;
}

// The published pointer stays valid until the next swap, because sampling moves on to the other
// buffer.
void SPrevBmp::SwapData()
{
    image_ = buffers_[work_].get();
    imageLen_ = size_t(width_) * height_ * 3 + kHeader;
    work_ ^= 1;
}
