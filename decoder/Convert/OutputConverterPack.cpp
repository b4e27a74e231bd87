// The converter's packing: decoded media by the LUT engine or by bands on the worker pool, banners
// scaled to the output and written with their text rows.
#include <algorithm>
#include <cstring>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Convert/BandDolby.h"
#include "Convert/BandPack.h"
#include "Convert/ConvertHooks.h"
#include "Convert/OutputConverter.h"
#include "Convert/ScaleRough.h"
#include "Services/SmpTask.h"

namespace {
constexpr const char* kTag = "OUTC";
constexpr double kPreviewAspect = 16.0 / 9.0;

// Band task: pack one band into its output view, or (no output view) hand it to the previews only.
int PackBandTask(int64_t out, int64_t band, int64_t meta, int64_t previewIndex, int64_t, int64_t, int64_t, int64_t)
{
    // Task arguments travel as 64-bit integers, so the casts here must match the order PackOnCpu
    // gives to Set: output view, band, metadata, preview index.
    const auto* slice = reinterpret_cast<const VideoSlice*>(band);
    if (!out)
        return ConvPreviewUpdateSlice(long(previewIndex), slice, &slice->full, &slice->pos) ? 1 : 0;
    return FillFrameSlice(reinterpret_cast<VideoPacked*>(out), slice, nullptr,
                          reinterpret_cast<const VideoHdrMeta*>(meta), long(previewIndex));
}

int PrintTextTask(int64_t frame, int64_t row, int64_t text, int64_t colour, int64_t, int64_t, int64_t, int64_t)
{
    // The text pointer belongs to a row in texts_, and PrintText keeps that row locked until this
    // task is done.
    FramePrintStd(*reinterpret_cast<VideoFrame*>(frame), -1000, int(row), reinterpret_cast<const char*>(text),
                  *reinterpret_cast<const ColorRGB*>(colour));
    return 0;
}

// Whether an output view's storage holds a picture of that size (the hardware anamorph writes the
// decoded size into the output view; the device's buffer must hold it).
bool StorageHolds(const VideoPacked& view, int width, int height)
{
    if (!view.Y)
        return true;  // no pixels: nothing is written
    if (height > view.height || width <= 0 || height <= 0)
        return false;
    // Planar and biplanar views are compared by width in pixels. The other packings are compared
    // by bytes per line, and a width that yields no positive line length is refused.
    if (view.pack == VP_PLAN || VideoPackIsBiplan(view.pack))
        return width <= view.width;
    const int bytes = VideoPackLineBytes(view.pack, width);
    return bytes > 0 && bytes <= VideoPackLineBytes(view.pack, view.width);
}
}  // namespace

bool CRealConverter::SetStereoPack(int mode)
{
    if (mode < 0 || mode > 5)
        return false;
    stereo_ = mode;
    return true;
}

int CRealConverter::SetText(int which, const char* text, int row)
{
    std::lock_guard<std::mutex> lock(textMutex_);
    TextRow& t = texts_[which];
    const bool was = !t.text.empty();
    t.text = text ? text : "";
    t.row = row;
    // Adds the change in state, not the new state: empty to text gives +1, text to other text 0,
    // text to empty -1. The counter thus stays equal to the number of non-empty rows.
    textsOn_ += int(!t.text.empty()) - int(was);
    return 0;
}

bool CRealConverter::EngineStep(VideoMedia* dst, VideoMedia* src, int views, bool preview)
{
    if (!lut_)
        return false;
    const bool anyLut = lut_->HasAnyLut();
    const bool dolby = ConvDolbyOutput() != 0;
    // The engine packs alone only when no Dolby metadata and no preview need the CPU's bands.
    if (!dolby && !preview && lut_->HasPack(dst->view[0].pack)) {
        // The null callback makes each call wait for its work, so the output is written before
        // PackMedia undoes the stereo split.
        for (int i = 0; i < views; ++i)
            lut_->PackFrame(&src->view[i], &dst->view[i], nullptr, nullptr);
        return true;
    }
    // Otherwise the LUTs change the decoded views in place and the CPU packs them.
    if (anyLut)
        for (int i = 0; i < views; ++i)
            lut_->InplaceFrame(&src->view[i], nullptr, nullptr);
    // False sends PackMedia on to PackOnCpu, which reads the same source views, now holding the
    // LUT result if a LUT was set.
    return false;
}

void CRealConverter::PackOnCpu(VideoMedia* dst, VideoMedia* src, const VideoHdrMeta* hdr, int views, bool preview)
{
    const int decodedViews = src->Views();
    const int workers = int(SMP_GetNum());
    // Without workers the calling thread handles whole views, so a preview slice index is simply
    // the view number.
    if (workers <= 0) {
        if (preview)
            ConvPreviewConfig(src->view[0], decodedViews, kPreviewAspect);
        for (int i = 0; i < decodedViews; ++i) {
            VideoComplete& view = src->view[i];
            const VideoDim size = view.Dim(), origin{};
            if (i < views)
                FillFramePart(&dst->view[i], &view, nullptr, &origin, &size, hdr, preview ? i : -1);
            else if (preview)
                ConvPreviewUpdateSlice(i, &view, &size, &origin);
        }
        return;
    }
    constexpr int kLimit = PreviewSliceLimit();
    // With previews on, decoded views beyond the output's count are cut too, because the previews
    // want them. The minimum of 1 keeps the division below defined.
    const int n = std::max(1, preview ? decodedViews : views);
    // Keeps the bands of all views within the fixed arrays. Were the limit 32, 12 workers and 3
    // views would ask for 36 bands, so each view would get 32 / 3 = 10.
    const int w = workers * n > kLimit ? kLimit / n : workers;
    const int perView = SplitVertically(&src->view[0], nullptr, w, 8, 0);
    if (perView <= 0)
        return;
    VideoSlice bands[kLimit];
    SmpTask tasks[kLimit];
    int count = 0;
    for (int i = 0; i < n; ++i) {
        // A view may yield fewer bands than perView. Band slots and preview indices still step by
        // perView, while tasks are filled without gaps: with perView 4 and 3 bands made for view
        // 0, view 1 starts at band 4 but at task 3.
        const int made = SplitVertically(&src->view[i], bands + i * perView, perView, 8, 0);
        for (int b = 0; b < made; ++b, ++count) {
            const int k = i * perView + b;
            VideoPacked* out = i < views ? &dst->view[i] : nullptr;
            tasks[count].Set(0, PackBandTask, reinterpret_cast<int64_t>(out), reinterpret_cast<int64_t>(&bands[k]),
                             reinterpret_cast<int64_t>(hdr), preview ? k : -1);
        }
    }
    // Must precede the tasks, which report slices by index; n * perView covers every index they
    // can use.
    if (preview)
        ConvPreviewConfig(src->view[0], n * perView, kPreviewAspect);
    // The wait is essential: the bands and tasks live on this stack frame.
    SMP_PutLastAndWait(tasks, unsigned(count));
    if (perView > 1 && ConvDolbyOutput() == 2)  // one band per view embedded it itself
        for (int i = 0; i < views; ++i)
            DolbyBesidePicture(dst->view[i], src->view[i]);
}

int CRealConverter::PackMedia(VideoMedia* dst, VideoMedia* src, const VideoHdrMeta* hdr)
{
    if (!dst || !src)
        return -1;
    // Read once, so the split and its reset use the same mode even if SetStereoPack runs
    // meanwhile.
    const int mode = stereo_;
    const bool split = mode >= 1 && mode <= 3 && dst->SplitStereo(mode);
    // Counted after the split, so the number reflects the output as it is now divided.
    const int views = std::min(dst->Views(), src->Views());
    const bool preview = preview_ && ConvPreviewIsNeedUpdate();
    if (hwAnamorph_ && views > 0 &&
        (dst->view[0].width != src->view[0].width || dst->view[0].height != src->view[0].height)) {
        // All or nothing: one view too small for its decoded picture leaves every output view at
        // its own size.
        bool fits = true;
        for (int i = 0; i < views; ++i)
            fits = fits && StorageHolds(dst->view[i], src->view[i].width, src->view[i].height);
        if (fits)
            for (int i = 0; i < views; ++i)
                dst->view[i].width = src->view[i].width, dst->view[i].height = src->view[i].height;
        else
            LOG_ONCE(4, kTag, "Hardware anamorph off: %ix%i does not fit the output's buffer", src->view[0].width,
                     src->view[0].height);
    }
    if (!EngineStep(dst, src, views, preview))
        PackOnCpu(dst, src, hdr, views, preview);
    if (split)
        dst->ResetStereo(mode);
    return 0;
}

bool CRealConverter::Setup(const VideoFmt& picture, const VideoFmt& output, int, bool banner)
{
    banner_ = banner;
    scaling_ = picture.width != output.width || picture.height != output.height;
    if (!scaling_)
        return true;
    LogPrint(6, LogTimer(), kTag, "Use Scaling from %ix%i to %s", picture.width, picture.height, output.TextBase());
    // The scratch frame keeps the picture's format and takes only its dimensions from the output.
    // A 1280x720 10-bit picture for a 1920x1080 output gets a 1920x1080 10-bit scratch.
    VideoFmt fmt = picture;
    fmt.width = output.width;
    fmt.height = output.height;
    area_.SetDim(picture.width, picture.height, output.width, output.height, picture.bits);
    scratch_.pack = VP_PLAN;
    return scratch_.Realloc(fmt, false);
}

int CRealConverter::PackBanner(VideoMedia* dst, VideoFrame* picture, const VideoHdrMeta*, bool banner)
{
    if (!dst || !picture)
        return -1;
    VideoFrame* shown = picture;
    if (!Setup(*picture, dst->view[0], 0, banner)) {
        LOG_ONCE(3, kTag, "No memory to scale a %ix%i banner: shown centred instead", picture->width,
                 picture->height);
    } else if (scaling_ && picture->Y) {
        // In 4:4:4 all three planes share one size, so the single area_ setup from Setup fits
        // each. Subsampled chroma planes are smaller and take the other path.
        if (picture->sampling == SAMPLING_444) {
            area_.ScaleFull(picture->V, picture->pitch, scratch_.V, scratch_.pitch);
            area_.ScaleFull(picture->Y, picture->pitch, scratch_.Y, scratch_.pitch);
            area_.ScaleFull(picture->U, picture->pitch, scratch_.U, scratch_.pitch);
            LogPrint(5, LogTimer(), kTag, "New Scale");
        } else {
            ScaleFrameRough(*picture, scratch_, 0);
        }
        shown = &scratch_;
    }
    // Drawn after scaling, so the letters are not resized with the picture. When no scaling took
    // place, the text goes into the caller's own picture.
    PrintText(shown);
    const VideoDim size = shown->Dim(), origin{};
    for (int i = 0; i < dst->Views(); ++i)
        FillFramePart(&dst->view[i], shown, nullptr, &origin, &size, nullptr, -1);
    return 0;
}

void CRealConverter::PrintText(VideoFrame* frame)
{
    if (!frame || textsOn_ == 0)
        return;
    ColorRGB blue{0, 10, 128}, red{237, 28, 36};
    // The colours are given as 8-bit full-range SDR and must be moved to the frame's transfer
    // curve, depth and range. Unconverted, blue's 128 is half of full scale at 8 bits but only
    // about an eighth at 10 bits.
    blue.ConvertOtf(OTF_SDR, 8, RANGE_FULL, frame->eotf, frame->bits, frame->range);
    red.ConvertOtf(OTF_SDR, 8, RANGE_FULL, frame->eotf, frame->bits, frame->range);
    // Held until the tasks finish, because they read the strings through c_str() and a SetText in
    // between could free that memory.
    std::lock_guard<std::mutex> lock(textMutex_);
    SmpTask tasks[kTextRows];
    unsigned count = 0;
    for (int which : {int(kInfoRow), int(kErrRow), int(kServRow)}) {
        const TextRow& t = texts_[which];
        if (t.text.empty())
            continue;
        const ColorRGB* colour = which == kErrRow ? &red : &blue;
        tasks[count++].Set(0, PrintTextTask, reinterpret_cast<int64_t>(frame), t.row,
                           reinterpret_cast<int64_t>(t.text.c_str()), reinterpret_cast<int64_t>(colour));
    }
    SMP_PutLastAndWait(tasks, count);
}
