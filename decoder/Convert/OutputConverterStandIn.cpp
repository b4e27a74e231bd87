// STAND-IN until the output converter is built: pictures are copied only into planar output
// frames of their own layout (the null outputs' frames have no pixels and are skipped quietly);
// every other packing, the banner text rows, stereo packing and the LUTs are left out, each said
// once. The LUT store keeps only whether a LUT was installed.
#include <atomic>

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

class CStandInConverter : public COutputConverter {
public:
    void UpdatePreview(bool on) override
    {
        if (on)
            LOG_ONCE(4, kTag, "Previews from the output converter are not available in this build");
    }
    void PackBanner(VideoMedia* dst, VideoFrame* picture, const VideoHdrMeta* hdr, bool) override
    {
        if (!dst || !picture)
            return;
        if (hdr)
            dst->hdr = *hdr;
        for (int v = 0; v < dst->Views(); ++v)
            if (!CopyPlanar(dst->view[v], *picture))
                LOG_ONCE(4, kTag, "Banner scaling and packing are not available in this build: banners stay black");
    }
    void ScreenErr(const char* text, int) override { SayText(text); }
    void ScreenServ(const char* text, int) override { SayText(text); }
    void ScreenInfo(const char* text, int) override { SayText(text); }
    void PackMedia(VideoMedia* dst, VideoMedia* src, const VideoHdrMeta* hdr) override
    {
        if (!dst || !src)
            return;
        if (hdr)
            dst->hdr = *hdr;
        for (int v = 0; v < dst->Views() && v < src->Views(); ++v)
            if (!CopyPlanar(dst->view[v], src->view[v]))
                LOG_ONCE(4, kTag, "Packing into the output's pixel format is not available in this build");
    }
    void SetHwAnamorph(bool) override {}
    bool SetStereoPack(int mode) override { return mode == 0; }

    void AddArt3D(const ColorLut3D&) override { Install(art3D_); }
    void RemArt3D() override { art3D_ = false; }
    bool HasArt3D() override { return art3D_; }
    void AddFalseColor(const FalseColor&) override { Install(falseColor_); }
    void AddFalseColor(const FalseColorRec*, int count) override
    {
        if (count > 0)
            Install(falseColor_);
    }
    void RemFalseColor() override { falseColor_ = false; }
    bool HasFalseColor() override { return falseColor_; }
    void AddCal3D(const ColorLut3D&) override { Install(cal3D_); }
    void RemCal3D() override { cal3D_ = false; }
    bool HasCal3D() override { return cal3D_; }
    void AddCal1D(const unsigned short*, int count) override
    {
        if (count > 0)
            Install(cal1D_);
    }
    void AddCal1D(const ColorLut1D&) override { Install(cal1D_); }
    void AddCal1D(const ColorLut1D3&) override { Install(cal1D_); }
    void RemCal1D() override { cal1D_ = false; }
    bool HasCal1D() override { return cal1D_; }

private:
    static void SayText(const char* text)
    {
        if (text && text[0])
            LOG_ONCE(4, kTag, "Banner text rows are not drawn in this build");
    }
    static void Install(std::atomic<bool>& flag)
    {
        flag = true;
        LOG_ONCE(4, kTag, "LUTs are kept but not applied to pictures in this build");
    }

    std::atomic<bool> art3D_{false}, falseColor_{false}, cal3D_{false}, cal1D_{false};
};
}  // namespace

COutputConverter* COutputConverter::Create() { return new CStandInConverter; }
