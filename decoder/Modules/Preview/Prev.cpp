/*
 * Samples slices of a video picture into a small image and publishes finished images for fetching.
 * Init has to succeed before Config sets the geometry, which it does with lock_ held exclusively;
 * UpdateSlice then samples under a shared hold and collects finished slices in mask_. A full mask
 * raises ready_ and signals event_, after which RenewData encodes the picture and swaps it in.
 * SendTo and CopyImage read the published image under imageMx_, which RenewData takes after lock_.
 * A fetch raises request_ again to ask for a newer picture.
 */
#include "Modules/Preview/Prev.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Common/Log.h"
#include "Common/SysClock.h"
#include "Modules/StillImage/StillFile.h"

namespace {
constexpr const char* kTag = "PRVW";
constexpr uint32_t kNeverFetchedMs = 10000;

// A shift by 64 is undefined in C++, so a full set is returned directly. 4 slices give binary
// 1111.
uint64_t AllBits(int n) { return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }

// The height is left out because a slice is usually shorter than the configured picture.
bool SameLayout(const VideoFmt& a, const VideoFmt& b)
{
    return a.width == b.width && a.bits == b.bits && a.sampling == b.sampling && a.encoding == b.encoding;
}
}  // namespace

// Tries the view height divided by 1, 2, 3 and so on until both sides fit. For 720 lines at 16:9
// within 512x288, 720 and 360 are too high; 240 fits with a width of 426, cut to 424. An align of
// 8 keeps 424x240, an align of 16 gives 416x240.
VideoDim PreviewImageSize(int viewHeight, double ratio, int limitWidth, int limitHeight, int align)
{
    if (viewHeight <= 0 || !(ratio > 0) || align <= 0)
        return {};
    for (int k = 1; k <= viewHeight; ++k) {
        const int h = viewHeight / k;
        const double w = h * ratio;
        // A width this large might not fit an int, so the conversion is skipped and a greater
        // divisor is tried.
        if (w >= double(1 << 30))
            continue;
        const int width = int(w) & ~7;
        if (h <= limitHeight && width <= limitWidth) {
            const int aligned = width / align * align;
            // A width that aligns down to 0 ends the search, since greater divisors only make the
            // image narrower.
            return aligned > 0 ? VideoDim{aligned, h} : VideoDim{};
        }
    }
    return {};
}

VideoFmt PreviewYuv420Fmt(int width, int height)
{
    VideoFmt f;
    f.width = width;
    f.height = height;
    f.sampling = SAMPLING_420;
    f.bits = 8;
    f.encoding = ENCODING_YCC;
    f.range = RANGE_FULL;
    return f;
}

// A new preview looks as if it was last fetched ten seconds ago. Should the subtraction wrap below
// zero, the unsigned difference to a later tick count still comes out right.
SPrev::SPrev(const char* kind) : kind_(kind), fetched_(uint32_t(GetTicks()) - kNeverFetchedMs) {}

bool SPrev::Init(int limitWidth, int limitHeight, HANDLE event)
{
    limitW_ = limitWidth ? limitWidth : 512;
    limitH_ = limitHeight ? limitHeight : 288;
    event_ = event;
    LogPrint(3, LogTimer(), kTag, "%s - Lim %ix%i, EVENT %s", "Init", limitW_, limitH_, event ? "OK" : "NULL");
    mask_ = 0;
    ready_ = request_ = blue_ = false;
    // The limits must be stored by now, because the kinds size their buffers from them in SubInit.
    initOk_ = SubInit();
    return initOk_;
}

bool SPrev::Config(const VideoFmt& fmt, int slices, double ratio, const VideoFrame* frame, bool force)
{
    if (!initOk_)
        return false;
    // The exclusive hold waits for running samplers and keeps new ones out while sizes, scalers
    // and buffers change.
    std::unique_lock<std::shared_mutex> lock(lock_);
    slices = slices < 1 ? 1 : slices;
    VideoFmt all = fmt;
    // The views are stacked, so two views of 1080 lines make 2160. The image size below is still
    // taken from a single view's height, and Rows squeezes the whole stack into it.
    all.height = fmt.height * fmt.Views();
    if (configured_ && all.EqualsTo(fmt_) && slices == slices_ && ratio == ratio_) {
        // With unchanged settings only the slice marks are cleared, so that sampling starts afresh
        // without a new set-up.
        mask_ = 0;
        if (force)
            request_ = true;
    } else {
        const bool was = configured_;
        // Lowered before the geometry changes, or RenewData could later encode an image that was
        // sampled for the old one.
        ready_ = false;
        fmt_ = all;
        slices_ = slices;
        ratio_ = ratio;
        const VideoDim size = PreviewImageSize(fmt.height, ratio, limitW_, limitH_, WidthAlign());
        width_ = size.width, height_ = size.height;
        mask_ = 0;
        configured_ = SubConfig();
        if (configured_) {
            // The first successful configuration asks for a picture by itself; a later change does
            // so only with force.
            if (!was || force)
                request_ = true;
            LogPrint(3, LogTimer(), kTag, "%s Configured to %ux%u /%isl %s %s OK", kind_, unsigned(width_),
                     unsigned(height_), slices_, TextEEncoding(fmt_.encoding), TextESampling(fmt_.sampling));
        } else {
            LogPrint(5, LogTimer(), kTag, "Config %s error, required %ux%u /%isl %s %s", kind_, unsigned(width_),
                     unsigned(height_), slices_, TextEEncoding(fmt_.encoding), TextESampling(fmt_.sampling));
        }
    }
    if (frame && configured_ && frame->Fmt().EqualsTo(fmt_) && frame->Y) {
        // A complete frame is passed as slice 0 that spans the whole picture. SetReadyAll must
        // follow, as marking slice 0 alone would leave the mask short when there are several
        // slices.
        RealUpdateSlice(0, *frame, frame->Dim(), VideoDim{});
        blue_ = false;
        SetReadyAll();
    }
    return configured_;
}

// If the lock is taken, the call gives up instead of waiting. blue_ stops repeated filling until a
// slice or a frame has been drawn over it.
void SPrev::SetBlueScreen()
{
    if (!configured_ || blue_ || !lock_.try_lock())
        return;
    blue_ = true;
    FillBlue();
    SetReadyAll();
    lock_.unlock();
}

void SPrev::UpdateSlice(int index, const VideoFrame& slice, VideoDim whole, VideoDim offset)
{
    // A cheap test before locking. The mask has 64 bits, which limits the index, and a slice
    // already marked is dropped. The test is repeated under the lock because Config may have run
    // in between.
    if (!configured_ || index < 0 || index >= 64 || (mask_ & (uint64_t(1) << index)))
        return;
    std::shared_lock<std::shared_mutex> lock(lock_);
    // a slice of another picture than the configured one would be read with the wrong layout
    if (!configured_ || index >= slices_ || (mask_ & (uint64_t(1) << index)) || !slice.Y ||
        !SameLayout(slice.Fmt(), fmt_))
        return;
    if (RealUpdateSlice(index, slice, whole, offset)) {
        blue_ = false;
        SetReadySlice(index);
    }
}

void SPrev::SetReadySlice(int index)
{
    const uint64_t all = AllBits(slices_);
    uint64_t old = mask_.load();
    uint64_t now;
    // Samplers may finish together, so the bit is added in a retry loop; a failed exchange reloads
    // old. Only the thread that completes the mask, such as 0111 to 1111 with 4 slices, signals
    // the event.
    do {
        now = old | (uint64_t(1) << index);
    } while (!mask_.compare_exchange_weak(old, now));
    if (now == all && old != all) {
        ready_ = true;
        request_ = false;
        SetEvent(event_);
    }
}

void SPrev::SetReadyAll()
{
    mask_ = AllBits(slices_);
    ready_ = true;
    request_ = false;
    if (event_)
        SetEvent(event_);
}

void SPrev::RenewData()
{
    if (!configured_ || !ready_)
        return;
    // Samplers are kept out during encoding, but imageMx_ is taken only for the swap, so a fetch
    // needn't wait for the encoder. If ProcessData fails, ready_ stays up and the next call tries
    // again.
    std::unique_lock<std::shared_mutex> lock(lock_);
    if (!configured_ || !ready_ || !ProcessData())
        return;
    {
        std::lock_guard<std::recursive_mutex> image(imageMx_);
        SwapData();
    }
    mask_ = 0;
    ready_ = false;
}

int SPrev::SendTo(int socket)
{
    if (!initOk_)
        return 0;
    ssize_t sent = 0;
    {
        // Held until the last byte is sent, so that SwapData can't replace the image halfway.
        std::lock_guard<std::recursive_mutex> image(imageMx_);
        if (!image_ || !imageLen_)
            return 0;
        SendRequest();
        size_t done = 0;
        while (done < imageLen_) {
            // A socket may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
            // connection into an error instead of a SIGPIPE, and a partial count is returned as it
            // is.
            const ssize_t n = send(socket, image_ + done, imageLen_ - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        sent = ssize_t(done);
        if (!request_ && !ready_)
            request_ = true;
    }
    if (sent == 0)
        LogPrint(5, LogTimer(), kTag, "Preview NOT SENT");
    fetched_ = uint32_t(GetTicks());
    return int(sent);
}

bool SPrev::CopyImage(std::vector<uint8_t>& out)
{
    std::lock_guard<std::recursive_mutex> image(imageMx_);
    if (!image_ || !imageLen_)
        return false;
    out.assign(image_, image_ + imageLen_);
    return true;
}

int SPrev::StoreFile(const char* path)
{
    // Working on a copy keeps imageMx_ free during the disk write.
    std::vector<uint8_t> bytes;
    if (!CopyImage(bytes)) {
        LogPrint(5, LogTimer(), kTag, "File zero size stored");
        return 0;
    }
    if (!request_ && !ready_)
        request_ = true;
    const int fd = StillCreateFile(path);
    ssize_t n = fd >= 0 ? write(fd, bytes.data(), bytes.size()) : -1;
    if (fd < 0 || n < 0)
        LogPrint(5, LogTimer(), kTag, "File store err %s", strerror(errno));
    if (fd >= 0)
        close(fd);
    if (n == 0)
        LogPrint(5, LogTimer(), kTag, "File zero size stored");
    return n > 0 ? int(n) : 0;
}

int SPrev::SliceRows::SourceLine(int r) const
{
    const int64_t line = ((int64_t(r) * step) >> 16) - y;
    return line < 0 ? 0 : line >= lines ? lines - 1 : int(line);
}

bool SPrev::Rows(int index, const VideoFrame& slice, VideoDim whole, VideoDim offset, bool pairs, SliceRows& rows) const
{
    const int64_t n = fmt_.height, h = height_;
    if (n <= 0 || h <= 0 || whole.height <= 0 || offset.height < 0 || offset.height >= whole.height)
        return false;
    const int views = fmt_.Views();
    // Slices are numbered through the views in turn. With 8 slices and 2 views, index 5 belongs to
    // view 1 and starts one view height further down.
    const int perView = std::max(1, slices_ / views);
    const int view = std::min(index / perView, views - 1);
    rows.y = offset.height + int64_t(whole.height) * view;
    rows.lines = std::min(slice.height, whole.height - offset.height);
    if (rows.lines <= 0 || rows.y + rows.lines > n)
        return false;
    rows.first = int(h * rows.y / n);
    rows.end = int(h * (rows.y + rows.lines) / n);
    if (pairs)
        rows.first &= ~1, rows.end &= ~1;
    rows.step = (n << 16) / h;
    return rows.end > rows.first;
}

const uint8_t* SPrev::Line(const VideoFrame& f, int plane, int line)
{
    if (plane == 0)
        return f.Y + int64_t(line) * f.pitch;
    const int chromaLine = f.sampling == SAMPLING_420 ? line / 2 : line;
    return (plane == 1 ? f.U : f.V) + int64_t(chromaLine) * f.pitchC;
}

// ScaleLine must be called with the widths set here, which is why the chroma width is kept.
bool SPrev::SetScalers(int chromaWidth)
{
    chromaOut_ = chromaWidth;
    return scaleLuma_.SetLine(fmt_.width, width_, fmt_.bits) && scaleChroma_.SetLine(ChromaInWidth(), chromaWidth, fmt_.bits);
}

void SPrev::ScaleLine(const VideoFrame& f, int plane, int line, void* dst)
{
    if (plane == 0)
        scaleLuma_.ScaleWidth(Line(f, 0, line), fmt_.width, dst, width_);
    else
        scaleChroma_.ScaleWidth(Line(f, plane, line), ChromaInWidth(), dst, chromaOut_);
}
