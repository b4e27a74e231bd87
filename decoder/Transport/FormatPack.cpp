#include "Transport/FormatPack.h"

#include "Common/AudioFmt.h"
#include "Common/LeBytes.h"

size_t VideoFmtUnpack(const void* data, size_t size, VideoFmt& fmt)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p || size < 10)
        return 0;
    uint16_t ext = RdLe16(p + 8);
    size_t used = (ext & 0x100) ? 12 : 10;
    if (size < used)
        return 0;
    uint32_t v = RdLe32(p + 4);
    VideoFmt f;
    f.alpha = false;
    f.width = RdLe16(p) + 1;
    f.height = RdLe16(p + 2) + 1;
    f.rate = int32_t(v & 0xFFFFF);
    f.bits = int32_t((v >> 20) & 15) + 1;
    f.interlaced = (v >> 24) & 1;
    f.viewsMinus1 = int32_t((v >> 25) & 1) | int32_t((ext >> 9) & 3) << 1;
    unsigned sampling = (v >> 26) & 3;
    f.sampling = EColorSampling(sampling == 3 ? 2 : sampling);
    f.encoding = ((v >> 28) & 3) ? ENCODING_RGB : ENCODING_YCC;
    unsigned range = ((v >> 30) & 3) | ((ext >> 11) & 1) << 2;
    f.range = range >= 2 ? RANGE_UNKNOWN : EPixelRange(range);
    f.space = CheckEColorSpace(int((ext & 15) | ((ext >> 12) & 3) << 4));
    unsigned eotf = (ext >> 4) & 15;
    f.eotf = eotf >= 7 ? OTF_UNKNOWN : EOTF(eotf);
    fmt = f;
    return used;
}

size_t TagVideoFmtUnpack(const void* data, size_t size, VideoFmt& stream, VideoFmt& input)
{
    VideoFmt s, i;
    size_t first = VideoFmtUnpack(data, size, s);
    if (!first)
        return 0;
    size_t second = VideoFmtUnpack(static_cast<const uint8_t*>(data) + first, size - first, i);
    if (!second)
        return 0;
    stream = s;
    input = i;
    return first + second;
}

size_t AudioCfgUnpack(const void* data, size_t size, AudioCfg& cfg)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p || size < 2)
        return 0;
    cfg.rate = RateMaskToHz(1u << (p[0] & 15));
    cfg.codec = (p[0] >> 4) & 7;
    cfg.lowBand = p[0] >> 7;
    cfg.channels = uint8_t((p[1] & 63) + 1);
    cfg.bits = 16;
    return 2;
}
