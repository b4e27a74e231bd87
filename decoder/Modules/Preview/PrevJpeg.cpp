/*
 * Samples slices into an 8-bit 4:2:0 picture and compresses it with TurboJPEG once it is complete.
 * RealUpdateSlice fills two luma rows and one chroma row at a time, ProcessData encodes into a
 * buffer owned by the library, and SwapData copies the result to the published one. The picture
 * and the encoder's buffer are reused from one image to the next.
 */
#include "Modules/Preview/PrevJpeg.h"

#include <turbojpeg.h>

#include <cstring>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Common/SysClock.h"
#include "Convert/ConvertPointers.h"
#include "Modules/Preview/PrevBmp.h"
#include "Services/CpuControl.h"

namespace {
constexpr const char* kTag = "PRVW";
constexpr uint64_t kSlowCompressMs = 16;
}  // namespace

SPrevJpeg::~SPrevJpeg()
{
    if (tj_)
        tjDestroy(tj_);
    // The library allocated this buffer, so its own function must release it; a null pointer is
    // accepted.
    tjFree(jpeg_);
    picture_.Free();
}

bool SPrevJpeg::SubInit()
{
    LogPrint(3, LogTimer(), kTag, "JPEG Init %ux%u", unsigned(limitW_), unsigned(limitH_));
    quality_ = 70;
    tj_ = tjInitCompress();
    return picture_.Realloc(PreviewYuv420Fmt(limitW_, limitH_), false) && tj_;
}

bool SPrevJpeg::SubConfig()
{
    // The quality is read from the settings at each new configuration, which replaces a value
    // given by SetQuality. Small covers limits up to 147456 pixels, exactly the default 512x288.
    quality_ = Small() ? DefSection->GetInt("JpegSmallQ", 70) : DefSection->GetInt("JpegFullQ", 80);
    if (width_ <= 0 || height_ <= 0 || width_ > limitW_ || height_ > limitH_) {
        LogPrint(5, LogTimer(), kTag, "JPEG error: W: %i > %i || H %i > %i", width_, limitW_, height_, limitH_);
        return false;
    }
    // YCbCr chroma is scaled directly to half width. RGB planes keep the full width, as their
    // chroma is only made later by the conversion.
    if (!SetScalers(fmt_.encoding == ENCODING_YCC ? width_ / 2 : width_) ||
        !picture_.Realloc(PreviewYuv420Fmt(width_, height_), false))
        return false;
    if (!tj_) {
        LogPrint(4, LogTimer(), kTag, "JPEG preview disabled");
        return false;
    }
    LogPrint(3, LogTimer(), kTag, "JPEG %s Initialized to %ux%u input %ux%u %s %ibits", Small() ? "Small" : "Full",
             unsigned(width_), unsigned(height_), unsigned(fmt_.width), unsigned(fmt_.height),
             TextESampling(fmt_.sampling), fmt_.bits);
    return true;
}

// Whole pitches are filled, padding included. The chroma planes have half the rows of luma.
void SPrevJpeg::Fill(int y, int cb, int cr)
{
    memset(picture_.Y, y, size_t(picture_.pitch) * picture_.height);
    memset(picture_.U, cb, size_t(picture_.pitchC) * (picture_.height / 2));
    memset(picture_.V, cr, size_t(picture_.pitchC) * (picture_.height / 2));
}

void SPrevJpeg::FillBlack() { Fill(0, 128, 128); }
void SPrevJpeg::FillBlue() { Fill(16, 240, 118); }

bool SPrevJpeg::RealUpdateSlice(int index, const VideoFrame& slice, VideoDim whole, VideoDim offset)
{
    SliceRows rows;
    // Even bounds are asked for because two image rows share one chroma row; an odd bound would
    // split a pair between slices.
    if (!Rows(index, slice, whole, offset, true, rows))
        return true;
    const int w = width_;
    const bool wide = fmt_.IsWide();
    const size_t sample = wide ? 2 : 1;
    std::vector<uint8_t> scratch(size_t(w) * sample * 3);
    uint8_t* in[3] = {scratch.data(), scratch.data() + w * sample, scratch.data() + 2 * w * sample};
    const bool ycc = fmt_.encoding == ENCODING_YCC;
    const unsigned row = PreviewRgbRow(fmt_);
    const TabCnvFunc toYuv = wide ? GBR444W_YUV422 : GBR444_YUV422;
    for (int r = rows.first; r < rows.end; r += 2) {
        uint8_t* y0 = picture_.Y + int64_t(r) * picture_.pitch;
        uint8_t* y1 = y0 + picture_.pitch;
        uint8_t* cb = picture_.U + int64_t(r / 2) * picture_.pitchC;
        uint8_t* cr = picture_.V + int64_t(r / 2) * picture_.pitchC;
        // Each image row of the pair gets its own source line for luma, while chroma is taken from
        // the even row's line only.
        const int even = rows.SourceLine(r), odd = rows.SourceLine(r + 1);
        // 8-bit YCbCr already has the target's form, so the lines are scaled into the picture
        // without a scratch line.
        if (ycc && !wide) {
            ScaleLine(slice, 0, even, y0);
            ScaleLine(slice, 0, odd, y1);
            ScaleLine(slice, 1, even, cb);
            ScaleLine(slice, 2, even, cr);
        } else if (ycc) {
            // Wide samples go through a scratch line and are then cut to 8 bits. The chroma steps
            // count w / 2 samples, matching the scaler set in SubConfig.
            const struct {
                int plane, line, count;
                uint8_t* out;
            } steps[4] = {{0, even, w, y0}, {0, odd, w, y1}, {1, even, w / 2, cb}, {2, even, w / 2, cr}};
            for (const auto& s : steps) {
                ScaleLine(slice, s.plane, s.line, in[0]);
                CnvWide_W_8(s.out, reinterpret_cast<const uint16_t*>(in[0]), s.count);
            }
        } else {
            for (int p = 0; p < 3; ++p)
                ScaleLine(slice, p, even, in[p]);
            toYuv(in[0], in[1], in[2], w, y0, cb, cr, row);
            for (int p = 0; p < 3; ++p)
                ScaleLine(slice, p, odd, in[p]);
            // No chroma targets are passed for the odd row, so the values written from the even
            // row stay.
            toYuv(in[0], in[1], in[2], w, y1, nullptr, nullptr, row);
        }
    }
    return true;
}

bool SPrevJpeg::ProcessData()
{
    const unsigned char* planes[3] = {picture_.Y, picture_.U, picture_.V};
    int strides[3] = {picture_.pitch, picture_.pitchC, picture_.pitchC};
    const uint64_t start = GetTicks();
    // With flags 0 the library may enlarge or move the output buffer, so jpeg_ and jpegSize_ must
    // be read anew after each call.
    const int err = tjCompressFromYUVPlanes(tj_, planes, width_, strides, height_, TJSAMP_420, &jpeg_, &jpegSize_,
                                            quality_, 0);
    // A slow compression only asks for more processor performance; the image is still used.
    if (GetTicks() - start > kSlowCompressMs)
        CPU_NeedMorePerformance("JPEG compress");
    if (err != 0) {
        LogPrint(5, LogTimer(), kTag, "JPEG error: %s", tjGetErrorStr2(tj_));
        return false;
    }
    return jpeg_ && jpegSize_ > 0;
}

void SPrevJpeg::SwapData()
{
    // The published buffer grows but never shrinks, so imageLen_ and not its size tells the length
    // of the image.
    if (published_.size() < jpegSize_)
        published_.resize(jpegSize_);
    memcpy(published_.data(), jpeg_, jpegSize_);
    // Set anew each time because a resize may have moved the buffer.
    image_ = published_.data();
    imageLen_ = jpegSize_;
}
