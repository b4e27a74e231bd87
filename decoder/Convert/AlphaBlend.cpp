#include "Convert/AlphaBlend.h"

#include <algorithm>

#include "Convert/ConvertPointers.h"
#include "Common/VideoFrame.h"

namespace {

inline int Weight(uint8_t a) { return a + (a >> 7); }

template <class T>
inline void Blend(T* out, uint8_t over, int w)
{
    // The 8-bit overlay is brought to the 12-bit scale of word targets.
    constexpr int kScale = sizeof(T) == 1 ? 1 : 16;
    *out = T((over * kScale * w + *out * (256 - w)) >> 8);
}

}  // namespace

template <class T>
void C_AlphaBlend444(void* y, void* cb, void* cr, const uint8_t* overY, const uint8_t* overCb, const uint8_t* overCr,
                     const uint8_t* overA, int count)
{
    T *ty = static_cast<T*>(y), *tu = static_cast<T*>(cb), *tv = static_cast<T*>(cr);
    for (int i = 0; i < count; ++i) {
        const int w = Weight(overA[i]);
        Blend(ty + i, overY[i], w);
        Blend(tu + i, overCb[i], w);
        Blend(tv + i, overCr[i], w);
    }
}

template <class T>
void C_AlphaBlend422(void* y, void* cb, void* cr, const uint8_t* overY, const uint8_t* overCb, const uint8_t* overCr,
                     const uint8_t* overA, int count)
{
    T *ty = static_cast<T*>(y), *tu = static_cast<T*>(cb), *tv = static_cast<T*>(cr);
    for (int i = 0; i < count; ++i) {
        const int w = Weight(overA[i]);
        Blend(ty + i, overY[i], w);
        if (i % 2 == 0) {
            Blend(tu + i / 2, overCb[i / 2], w);
            Blend(tv + i / 2, overCr[i / 2], w);
        }
    }
}

template <class T>
void C_AlphaBlend400(void* y, void*, void*, const uint8_t* overY, const uint8_t*, const uint8_t*, const uint8_t* overA,
                     int count)
{
    T* ty = static_cast<T*>(y);
    for (int i = 0; i < count; ++i)
        Blend(ty + i, overY[i], Weight(overA[i]));
}

#define ORVEL_BLEND_INSTANCES(name)                                                                             \
    template void name<uint8_t>(void*, void*, void*, const uint8_t*, const uint8_t*, const uint8_t*,            \
                                const uint8_t*, int);                                                           \
    template void name<uint16_t>(void*, void*, void*, const uint8_t*, const uint8_t*, const uint8_t*,           \
                                 const uint8_t*, int);
ORVEL_BLEND_INSTANCES(C_AlphaBlend444)
ORVEL_BLEND_INSTANCES(C_AlphaBlend422)
ORVEL_BLEND_INSTANCES(C_AlphaBlend400)
#undef ORVEL_BLEND_INSTANCES

int ApplyAlpha(void* y, void* cb, void* cr, int width, int height, int firstLine, int bits, const VideoFrame* overlay)
{
    if (!overlay || !overlay->alpha || !overlay->A || !overlay->Y || overlay->IsWide() || firstLine < 0)
        return 0;
    const EColorSampling sampling = overlay->sampling;
    if (sampling != SAMPLING_420 && sampling != SAMPLING_422 && sampling != SAMPLING_444)
        return 0;
    if (!overlay->U || !overlay->V)
        return 0;
    const int lines = std::min(height, overlay->height - firstLine);
    const int count = std::min(width, overlay->width);
    if (lines <= 0 || count <= 0)
        return 0;
    const bool is444 = sampling == SAMPLING_444, is420 = sampling == SAMPLING_420;
    const int bytes = bits == 8 ? 1 : 0;  // word blenders come first in each pair
    const int sampleBytes = bits == 8 ? 1 : 2;
    const AlphaBlendFunc full = gConvert.alphaBlend[(is444 ? kBlend444 : kBlend422) + bytes];
    const AlphaBlendFunc second = gConvert.alphaBlend[(is420 ? kBlend400 : is444 ? kBlend444 : kBlend422) + bytes];
    const AlphaBlendFunc lumaOnly = gConvert.alphaBlend[kBlend400 + bytes];
    const int64_t pitch = int64_t(width) * sampleBytes, pitchC = int64_t(is444 ? width : width / 2) * sampleBytes;
    // A halved chroma line has no sample for an odd width's last pixel: that one blends luma only.
    const int paired = is444 ? count : std::min(count, 2 * (width / 2));
    uint8_t *ty = static_cast<uint8_t*>(y), *tu = static_cast<uint8_t*>(cb), *tv = static_cast<uint8_t*>(cr);

    for (int line = 0; line < lines; ++line) {
        const int o = firstLine + line;
        const int64_t chromaLine = is420 ? line / 2 : line;
        const int oc = is420 ? o / 2 : o;
        const uint8_t* oy = overlay->Y + int64_t(o) * overlay->pitch;
        const uint8_t* oa = overlay->A + int64_t(o) * overlay->pitch;
        const uint8_t* ou = overlay->U + int64_t(oc) * overlay->pitchC;
        const uint8_t* ov = overlay->V + int64_t(oc) * overlay->pitchC;
        uint8_t* ly = ty + line * pitch;
        const AlphaBlendFunc blend = line % 2 ? second : full;
        blend(ly, tu + chromaLine * pitchC, tv + chromaLine * pitchC, oy, ou, ov, oa, paired);
        if (paired < count)
            lumaOnly(ly + int64_t(paired) * sampleBytes, nullptr, nullptr, oy + paired, nullptr, nullptr, oa + paired,
                     count - paired);
    }
    return 0;
}

int InsertSlice(VideoFrame& frame, const VideoFrame& slice, const VideoDim& position)
{
    if (frame.sampling != slice.sampling || frame.encoding != slice.encoding || frame.IsWide() != slice.IsWide())
        return -1;
    // Positions count as unsigned: one left of or above the frame lies past its edge.
    if ((slice.alpha && slice.A) || position.width < 0 || position.height < 0)
        return 0;
    VideoField planes = slice.Field();
    planes.A = nullptr;
    frame.InsertSlice(planes, slice.Dim(), position);
    return 0;
}
