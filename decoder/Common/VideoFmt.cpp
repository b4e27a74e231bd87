#include "Common/VideoFmt.h"

#include <cstdarg>
#include <cstddef>

#include "Common/StrUtils.h"

static_assert(offsetof(VideoFmt, rate) == 16 && offsetof(VideoFmt, interlaced) == 20 &&
                  offsetof(VideoFmt, viewsMinus1) == 24 && offsetof(VideoFmt, alpha) == 28 &&
                  offsetof(VideoFmt, eotf) == 44,
              "VideoFmt slots");

namespace {

template <size_t N>
const char* TextOf(const char* const (&names)[N], int value, int first, const char* other)
{
    int i = value - first;
    return i >= 0 && i < int(N) ? names[i] : other;
}

const char* const kSampling[] = {"4:2:0", "4:2:2", "4:4:4"};
const char* const kEncoding[] = {"YCC", "RGB"};
const char* const kSpace[] = {"Unknown",    "Rec.709",    "Rec.601",    "Rec.2020", "Rec.2100",
                              "DCI P3 D65", "DCI P3 D63", "Native XYZ", "sRGB D65", "Dolby IPT"};
const char* const kRange[] = {"FULL", "NARR"};  // from 0; -1 reads as the text of other values
const char* const kOtf[] = {"SDR", "CRT", "PQ", "HLG", "2.2", "2.4", "2.6"};
const char* const kNative[] = {"DCI ITC RGB", "Native RGB",   "Native XYZ",    "Rec.709F",
                               "Rec.709L",    "Rec.601F",     "Rec.601L",      "DCI P3 D65",
                               "DCI P3 D63",  "Rec.2020",     "Rec.2020 PQ",   "Rec.2020 HGL",
                               "P3D65PQ Full", "P3D65PQ Legal", "Rec.2020 PQ Legal", "Rec.2020 HLG Legal"};
const char* const kTvId[] = {"SD", "HD720", "HD1080", "DCI2K", "UHD4K", "DCI4K", "UHD8K", "DCI8K"};
// Short names of the standard sizes in the plan text (SD is handled apart).
const char* const kPlanName[] = {"", "720", "1080", "2KDCI", "4KUHD", "4KDCI", "8KUHD", "8KDCI"};

// Appends to a bounded text; the position never passes size - 1.
struct Writer {
    char* dst;
    size_t size;
    size_t pos = 0;

    ORVEL_PRINTF(2, 3) void Put(const char* fmt, ...)
    {
        va_list ap;
        va_start(ap, fmt);
        pos += size_t(vsplprintf(dst, size, pos, fmt, ap));
        va_end(ap);
    }
};

// Rate in hundredths of a frame a second, rounded.
int Hundredths(int rate) { return (rate + 5) / 10; }

// Scan mark and number; the "p" of a progressive format only when asked.
void PutRate(Writer& w, const VideoFmt& f, bool markProgressive)
{
    int h = Hundredths(f.rate);
    if (f.interlaced) {
        if (f.rate > 24004) {
            w.Put("i");
            h *= 2;
        } else {
            w.Put("psf");
        }
    } else if (markProgressive) {
        w.Put("p");
    }
    if (f.rate < 5)
        w.Put("XX");
    else if (h % 100)
        w.Put("%i.%02i", h / 100, h % 100);
    else
        w.Put("%i", h / 100);
}

void PutViews(Writer& w, const VideoFmt& f)
{
    if (f.viewsMinus1 > 1)
        w.Put("-X%i", f.viewsMinus1 + 1);
    else if (f.viewsMinus1 == 1)
        w.Put("-3D");
}

bool Usable(char* dst, size_t size) { return dst && size; }

// "Undefined" (false) for a format without a size, else the size, the scan mark and the rate.
bool PutSizeAndRate(Writer& w, const VideoFmt& f)
{
    w.dst[0] = 0;
    if (!f.width || !f.height) {
        w.Put("Undefined");
        return false;
    }
    w.Put("%ix%i", f.width, f.height);
    PutRate(w, f, true);
    return true;
}

}  // namespace

const char* TextESampling(int v) { return TextOf(kSampling, v, 0, "UNKNOWN"); }
const char* TextEEncoding(int v) { return TextOf(kEncoding, v, 0, "N/A"); }
const char* TextEColorSpace(int v) { return TextOf(kSpace, v, 0, "N/A"); }
const char* TextEPixelRange(int v) { return TextOf(kRange, v, 0, "N/A "); }
const char* TextEOtf(int v) { return TextOf(kOtf, v, 0, "UNKN"); }
const char* TextENativeMode(int v) { return TextOf(kNative, v, 0, "UNDEFINED"); }

EColorSampling CheckESampling(int v) { return v >= 0 && v <= 2 ? EColorSampling(v) : SAMPLING_420; }
EColorEncoding CheckEEncoding(int v) { return v == 1 ? ENCODING_RGB : ENCODING_YCC; }
EColorSpace CheckEColorSpace(int v) { return v >= 0 && v <= 9 ? EColorSpace(v) : SPACE_UNKNOWN; }
EPixelRange CheckEPixelRange(int v) { return v >= -1 && v <= 1 ? EPixelRange(v) : RANGE_UNKNOWN; }
EOTF CheckEOtf(int v) { return v >= -1 && v <= 6 ? EOTF(v) : OTF_UNKNOWN; }

int VideoTvId(int width, int height)
{
    static const struct {
        int width, height, id;
    } sizes[] = {
        {720, 480, TVID_SD},       {720, 483, TVID_SD},       {720, 486, TVID_SD},     {720, 487, TVID_SD},
        {720, 576, TVID_SD},       {1280, 720, TVID_HD720},   {1920, 1080, TVID_HD1080}, {2048, 1080, TVID_DCI2K},
        {3840, 2160, TVID_UHD4K},  {4096, 2160, TVID_DCI4K},  {7680, 4320, TVID_UHD8K}, {8192, 4320, TVID_DCI8K},
    };
    for (const auto& s : sizes)
        if (s.width == width && s.height == height)
            return s.id;
    return TVID_OTHER;
}

const char* TextTvId(int id) { return TextOf(kTvId, id, 0, "TV-N/A"); }

const char* VideoDim::TextDim() const
{
    thread_local char text[64];
    slprintf(text, "%ix%i", width, height);
    return text;
}

bool VideoFmt::EqualsTo(const VideoFmt& o) const
{
    return width == o.width && height == o.height && sampling == o.sampling && bits == o.bits &&
           rate == o.rate && interlaced == o.interlaced && viewsMinus1 == o.viewsMinus1 &&
           encoding == o.encoding && space == o.space && range == o.range && eotf == o.eotf;
}

int PrintVideoFmtPlan(char* dst, size_t size, const VideoFmt& f)
{
    if (!Usable(dst, size))
        return 0;
    Writer w{dst, size};
    dst[0] = 0;
    if (!f.width || !f.height) {
        w.Put("Undefined");
        return int(w.pos);
    }
    int id = VideoTvId(f.width, f.height);
    if (id == TVID_SD) {
        if (f.height == 576) {
            if (f.interlaced && f.rate >= 24995 && f.rate <= 25004) {
                w.Put("PAL-576i");
                return int(w.pos);
            }
            w.Put("576");
        } else {
            int h = Hundredths(f.rate);
            if (f.interlaced && h >= 2996 && h <= 2999) {
                w.Put("NTSC-480i");
                return int(w.pos);
            }
            w.Put("480");
        }
    } else if (id == TVID_OTHER) {
        w.Put("%ix%i", f.width, f.height);
    } else {
        w.Put("%s", kPlanName[id]);
    }
    PutRate(w, f, id == TVID_OTHER || f.height <= 1080);
    return int(w.pos);
}

int PrintVideoFmtBase(char* dst, size_t size, const VideoFmt& f)
{
    if (!Usable(dst, size))
        return 0;
    Writer w{dst, size};
    w.pos = size_t(PrintVideoFmtPlan(dst, size, f));
    PutViews(w, f);
    if (f.encoding == ENCODING_RGB)
        w.Put(" RGB");
    return int(w.pos);
}

int PrintVideoFmtMean(char* dst, size_t size, const VideoFmt& f)
{
    if (!Usable(dst, size))
        return 0;
    Writer w{dst, size};
    if (PutSizeAndRate(w, f)) {
        w.Put(" %s %s %db %s", TextESampling(f.sampling), TextEEncoding(f.encoding), f.bits, TextEOtf(f.eotf));
        if (f.viewsMinus1 > 1)
            w.Put(" X%i", f.viewsMinus1 + 1);
        else if (f.viewsMinus1 == 1)
            w.Put(" 3D");
    }
    return int(w.pos);
}

int PrintVideoFmtFull(char* dst, size_t size, const VideoFmt& f)
{
    if (!Usable(dst, size))
        return 0;
    Writer w{dst, size};
    if (PutSizeAndRate(w, f)) {
        PutViews(w, f);
        w.Put(" %s %s %s %db %s %s", TextESampling(f.sampling), TextEEncoding(f.encoding), TextEColorSpace(f.space),
              f.bits, TextEPixelRange(f.range), TextEOtf(f.eotf));
    }
    return int(w.pos);
}

namespace {
thread_local char fmtText[256];
}

const char* VideoFmt::TextBase() const
{
    PrintVideoFmtBase(fmtText, sizeof fmtText, *this);
    return fmtText;
}

const char* VideoFmt::TextFull() const
{
    PrintVideoFmtFull(fmtText, sizeof fmtText, *this);
    return fmtText;
}

int VideoFmt::PrintMean(char* dst, size_t size) const { return PrintVideoFmtMean(dst, size, *this); }
