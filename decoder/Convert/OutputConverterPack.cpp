// Least forms of the converter's packing until the packers are wired into it: pictures are copied
// only into planar output frames of their own layout (the null outputs' frames have no pixels and
// are skipped quietly); every other packing, the banner text rows and stereo packing are left out,
// each said once.
#include "Common/LogLimiter.h"
#include "Convert/OutputConverter.h"

namespace {
constexpr const char* kTag = "OUTC";

bool SameLayout(const VideoFmt& a, const VideoFmt& b)
{
    return a.width == b.width && a.height == b.height && a.sampling == b.sampling && a.IsWide() == b.IsWide() &&
           a.encoding == b.encoding && a.alpha == b.alpha;
}

// Copies src into the planar view dst when both have the same layout; false when it cannot.
bool CopyPlanar(VideoComplete& dst, const VideoFrame& src)
{
    if (!dst.Y)
        return true;  // no pixel storage: nothing to write
    if (dst.pack != VP_PLAN || !src.Y || !SameLayout(dst, src))
        return false;
    dst.InsertSlice(src, src.Dim(), VideoDim{});
    return true;
}

void SayText(const char* text)
{
    if (text && text[0])
        LOG_ONCE(4, kTag, "Banner text rows are not drawn in this build");
}
}  // namespace

void COutputConverter::UpdatePreview(bool on)
{
    if (on)
        LOG_ONCE(4, kTag, "Previews from the output converter are not available in this build");
}

void COutputConverter::PackBanner(VideoMedia* dst, VideoFrame* picture, const VideoHdrMeta* hdr, bool)
{
    if (!dst || !picture)
        return;
    if (hdr)
        dst->hdr = *hdr;
    for (int v = 0; v < dst->Views(); ++v)
        if (!CopyPlanar(dst->view[v], *picture))
            LOG_ONCE(4, kTag, "Banner scaling and packing are not available in this build: banners stay black");
}

void COutputConverter::ScreenErr(const char* text, int) { SayText(text); }
void COutputConverter::ScreenServ(const char* text, int) { SayText(text); }
void COutputConverter::ScreenInfo(const char* text, int) { SayText(text); }

void COutputConverter::PackMedia(VideoMedia* dst, VideoMedia* src, const VideoHdrMeta* hdr)
{
    if (!dst || !src)
        return;
    if (hdr)
        dst->hdr = *hdr;
    for (int v = 0; v < dst->Views() && v < src->Views(); ++v)
        if (!CopyPlanar(dst->view[v], src->view[v]))
            LOG_ONCE(4, kTag, "Packing into the output's pixel format is not available in this build");
}

void COutputConverter::SetHwAnamorph(bool) {}
bool COutputConverter::SetStereoPack(int mode) { return mode == 0; }
