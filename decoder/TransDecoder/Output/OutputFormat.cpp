/*
 * Works out the formats and timing the output set-up starts from. SelectOutputFormat copies the
 * origin format and lets the profile keys and the Force settings override it step by step; the
 * order matters, since later steps read or replace what earlier ones chose. DeriveExportFormat
 * then turns an output format and the stereo mode into the picture the decoder has to deliver,
 * including its scaled size. ReadHdrDefaults and ComputePrebuffers stand apart and depend only on
 * their arguments and the settings.
 */
#include "TransDecoder/Output/OutputFormat.h"

#include <algorithm>
#include <cmath>

#include "Common/ColorMath.h"
#include "Common/Log.h"
#include "Common/Profile.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Output/FramePeriods.h"

namespace {
constexpr const char* kTag = "MAIN";
constexpr int kStereoModes = 4;  // modes 1..3 are supported

bool IsDci(int tvId) { return tvId == TVID_DCI2K || tvId == TVID_DCI4K || tvId == TVID_DCI8K; }

// Runs after SelectColourForm because the dither rule reads out.encoding. Dithering lifts YCC
// output below 11 bits to 10, an 8-bit stream is capped at 10, and the result is rounded to 8, 10
// or 12. A 12-bit origin with an 8-bit stream gives t = 12, v = 10 and so 10 bits; a request for 9
// or 11 also ends as 10.
void SelectBits(VideoFmt& out, const VideoFmt& origin, const VideoFmt& stream)
{
    const int t = DefSection->GetInt("videooutbits", origin.bits);
    int u = t;
    if (Enable10bitDither && out.encoding == ENCODING_YCC && t < 11)
        u = 10;
    const int v = stream.bits == 8 ? std::min(u, 10) : u;
    out.bits = v < 9 ? 8 : v >= 12 ? 12 : 10;
    LogPrint(3, LogTimer(), kTag, "Forced %ub, selected %ub", unsigned(t), unsigned(out.bits));
}

// Zero keeps the origin's form. The test for -2 has to come before the general negative one, or
// 4:4:4 YCC would end as 4:2:2.
void SelectColourForm(VideoFmt& out)
{
    const int rgb = DefSection->GetInt("forcergb", 0);
    if (rgb > 0) {
        out.sampling = SAMPLING_444;
        out.encoding = ENCODING_RGB;
        LogPrint(4, LogTimer(), kTag, "RGB output forced by Profile option");
    } else if (rgb == -2) {
        out.sampling = SAMPLING_444;
        out.encoding = ENCODING_YCC;
        LogPrint(4, LogTimer(), kTag, "YUV-444 output forced by Profile option");
    } else if (rgb < 0) {
        out.sampling = SAMPLING_422;
        out.encoding = ENCODING_YCC;
        LogPrint(4, LogTimer(), kTag, "YUV-422 output forced by Profile option");
    }
}

void SelectGeometry(VideoFmt& out, int dolby)
{
    // The setting packs both sizes into one decimal number: 19201080 / 10000 is 1920 and the
    // remainder is 1080. Zero keeps the size.
    if (ForceResolution) {
        out.width = ForceResolution / 10000;
        out.height = ForceResolution % 10000;
        LogPrint(3, LogTimer(), kTag, "Forced resolution %s", out.Dim().TextDim());
    } else {
        LogPrint(3, LogTimer(), kTag, "Hold resolution %s", out.Dim().TextDim());
    }
    if (ForceFps) {
        out.rate = ForceFps;
        LogPrint(3, LogTimer(), kTag, "Forced FPS %.2f", out.rate / 1000.0);
    } else {
        LogPrint(3, LogTimer(), kTag, "Hold FPS %.2f", out.rate / 1000.0);
    }
    // Zero is a real choice here (progressive), so only a negative value keeps the origin's scan.
    if (ForceLaced >= 0) {
        out.interlaced = ForceLaced != 0;
        LogPrint(3, LogTimer(), kTag, "Forced %s", out.interlaced ? "Interlaced" : "Progressive");
    } else {
        LogPrint(3, LogTimer(), kTag, "Hold laced %s", out.interlaced ? "Interlaced" : "Progressive");
    }
    // Taken after the forced size is applied, so the Dolby rule judges the size really asked for.
    // With DolbyUHDonly at 1 only DCI 4K becomes 3840x2160, above 1 every size does, and 0
    // switches the rule off.
    const int tv = VideoTvId(out.width, out.height);
    const int uhdOnly = DefSection->GetInt("DolbyUHDonly", 1);
    if (dolby && (uhdOnly > 1 || (uhdOnly && tv == TVID_DCI4K))) {
        out.width = 3840;
        out.height = 2160;
        out.interlaced = false;
    }
    // The size is classified again because the Dolby step may have replaced it. Only the width
    // changes: a DCI 4K picture becomes 3840 wide and keeps its height.
    if (DefSection->GetInt("NoDciOutput", 0) && IsDci(VideoTvId(out.width, out.height))) {
        const int dci = VideoTvId(out.width, out.height);
        out.width = dci == TVID_DCI2K ? 1920 : dci == TVID_DCI4K ? 3840 : 7680;
    }
}

double Aspect(const VideoFmt& f) { return double(f.width) / f.height; }
}  // namespace

VideoFmt SelectOutputFormat(const VideoFmt& origin, const VideoFmt& stream, int dolby, int* stereoMode)
{
    LogPrint(3, LogTimer(), kTag, "Select output video format");
    LogPrint(3, LogTimer(), kTag, "Original  video format: %s", origin.TextFull());
    LogPrint(3, LogTimer(), kTag, "Streaming video format: %s", stream.TextFull());
    VideoFmt out = origin;

    int stereo = DefSection->GetInt("PackedStereo", 0);
    if (stereo > 0) {
        // Values above 5 are clamped, then 4 and 5 are turned off, so the caller receives 0 to 3.
        stereo = std::min(stereo, 5);
        LogPrint(3, LogTimer(), kTag, "PackedStereo mode#%i specified", stereo);
        if (stereo >= kStereoModes) {
            LogPrint(4, LogTimer(), kTag, "This mode usupported yet, PackedStereo will disabled");
            stereo = 0;
        }
    } else {
        stereo = 0;
    }
    *stereoMode = stereo;

    SelectColourForm(out);
    SelectBits(out, origin, stream);

    const EPixelRange range = CheckEPixelRange(DefSection->GetInt("videooutrange", -1));
    if (range != RANGE_UNKNOWN) {
        out.range = range;
        LogPrint(4, LogTimer(), kTag, "Output Range forced to %s", TextEPixelRange(range));
    }
    // The matrix key matters only where RGB is converted to YCC; otherwise the origin's colour
    // space stays.
    if (stream.encoding == ENCODING_RGB && out.encoding == ENCODING_YCC) {
        const EColorSpace matrix = CheckEColorSpace(DefSection->GetInt("videooutmatrix", 0));
        if (matrix != SPACE_UNKNOWN)
            out.space = matrix;
    }
    // Placed after the colour form and bit depth so that it overrides forcergb; the bit depth
    // chosen above is kept.
    if (dolby) {
        out.sampling = SAMPLING_444;
        out.encoding = ENCODING_RGB;
        LogPrint(4, LogTimer(), kTag, "DolbyTunneling mode #%i (RGB required)", dolby);
    }
    SelectGeometry(out, dolby);
    return out;
}

// Starts from the output format, so whatever is not changed here matches the output. The stereo
// packings halve one dimension and carry two views: mode 1 on a 1920x1080 output asks for two
// progressive 1920x540 views.
VideoFmt DeriveExportFormat(const VideoFmt& output, const VideoFmt& stream, const VideoFmt& origin, int stereoMode,
                            int dolby, int* outputScale)
{
    VideoFmt x = output;
    // An RGB stream is kept at full chroma even when the output samples 4:2:2.
    if (stream.encoding == ENCODING_RGB)
        x.sampling = SAMPLING_444;
    if (dolby == 1 || dolby == 4) {
        x.sampling = stream.encoding == ENCODING_RGB ? SAMPLING_444 : SAMPLING_422;
        x.bits = 12;
        x.eotf = OTF_PQ;
    }
    switch (stereoMode) {
    case 1:
        x.height /= 2;
        x.viewsMinus1 = 1;
        x.interlaced = false;
        *outputScale = 0;
        break;
    case 2:
        x.height /= 2;
        x.viewsMinus1 = 1;
        *outputScale = 0;
        break;
    case 3:
        x.width /= 2;
        x.viewsMinus1 = 1;
        *outputScale = 0;
        break;
    default: {
        const int xTv = VideoTvId(x.width, x.height);
        // Overrides the caller's scaling mode, so a DCI picture on a TV-size output is letterboxed
        // rather than stretched.
        if (IsDci(VideoTvId(origin.width, origin.height)) && !IsDci(xTv) && xTv != TVID_SD && xTv != TVID_OTHER)
            *outputScale = 1;
    }
    }
    // A size equal to the stream's or the origin's needs no aspect correction. The checks for zero
    // sizes also protect the aspect divisions below.
    if (x.width <= 0 || x.height <= 0 || x.Dim() == stream.Dim() || x.Dim() == origin.Dim() || origin.height <= 0)
        return x;

    const int originTv = VideoTvId(origin.width, origin.height);
    // SD and unclassified sizes are taken as 4:3 whatever their pixel counts, since their pixels
    // need not be square.
    const double ao = originTv == TVID_SD || originTv == TVID_OTHER ? 4.0 / 3.0 : Aspect(origin);
    const double ax = Aspect(x);
    const VideoFmt selected = x;
    switch (*outputScale) {
    case 0:
        LogPrint(4, LogTimer(), kTag, "Scaling mode ANAMORPHIC");
        break;
    case 1:
        LogPrint(4, LogTimer(), kTag, "Scaling mode LETTERBOX");
        // Letterbox shrinks one side so the whole picture fits; aspects within 3% are left alone.
        // On a 1920x1080 output a 4:3 origin gives 1440x1080; on 3840x2160 a 4096x2160 origin
        // gives 3840x2025.
        if (ao < 0.97 * ax)
            x.width = int(std::lround(x.width * ao / ax));
        else if (ao > 1.03 * ax)
            x.height = int(std::lround(x.height * ax / ao));
        break;
    case 2:
        LogPrint(4, LogTimer(), kTag, "Scaling mode CENTERCUT");
        // Centre cut enlarges one side instead, so the picture covers the output: the 4:3 origin
        // on 1920x1080 gives 1920x1440.
        if (ao > 1.03 * ax)
            x.width = int(std::lround(x.width * ao / ax));
        else if (ao < 0.97 * ax)
            x.height = int(std::lround(x.height * ax / ao));
        break;
    default:
        break;
    }
    LogPrint(4, LogTimer(), kTag, "Selected Output resolution %s Aspect %.2f", selected.Dim().TextDim(), ax);
    LogPrint(4, LogTimer(), kTag, "Has different aspect ratio %s Aspect %.2f", origin.Dim().TextDim(), ao);
    LogPrint(4, LogTimer(), kTag, "Selected scaled resolution %s Aspect %.2f", x.Dim().TextDim(), Aspect(x));
    return x;
}

VideoHdrMeta ReadHdrDefaults(const VideoFmt& origin)
{
    VideoHdrMeta m;
    m.masterMax = DefSection->GetDouble("ForceMasterMax", 4000);
    m.masterMin = DefSection->GetDouble("ForceMasterMin", 0.005);
    m.dolbyMin = DefSection->GetDouble("ForceDolbyMin", 0.01);
    m.dolbyMax = DefSection->GetDouble("ForceDolbyMax", 1000);
    m.dolbyAvg = DefSection->GetDouble("ForceDolbyAvg", 100);
    // The content light levels have no keys of their own here and follow the Dolby maximum and
    // average.
    m.maxCLL = m.dolbyMax;
    m.maxFALL = m.dolbyAvg;
    m.space = ForceColorSpace ? CheckEColorSpace(ForceColorSpace) : origin.space;
    // White point and primaries come from the chosen colour space, so they cannot disagree with
    // m.space.
    const ColorSystem& cs = ColorSystemMatrix(m.space);
    m.whiteX = cs.whiteX;
    m.whiteY = cs.whiteY;
    m.redX = cs.redX;
    m.redY = cs.redY;
    m.greenX = cs.greenX;
    m.greenY = cs.greenY;
    m.blueX = cs.blueX;
    m.blueY = cs.blueY;
    // -1 means not forced; then the origin's transfer function is used, and PQ when that is
    // unknown.
    m.eotf = ForceEotf != -1 ? CheckEOtf(ForceEotf) : origin.eotf != OTF_UNKNOWN ? origin.eotf : OTF_PQ;
    m.kind = 3;
    return m;
}

// A negative A/V offset can lengthen the video prebuffer, a positive one the audio prebuffer.
// Example: rate 25000, 5 frames, video delay 0.1, audio delay 0.04, offset 0. The period is 0.04 s
// and prebuf 0.2, so video is 0.2; audio is 0.06 + 0.2 + 1.6 = 1.86.
Prebuffers ComputePrebuffers(double videoDelay, double audioDelay, int streamRate, int maxFrames, double avOffset)
{
    const int rate = UsableRate(streamRate, "prebuffer");
    const double period = 1000.0 / rate;
    const double prebuf = period * maxFrames;
    const double m = std::min(videoDelay, audioDelay);
    Prebuffers p;
    p.video = std::max({prebuf, videoDelay, audioDelay - m + (avOffset < 0 ? -avOffset : 0)});
    // The extra audio margin is 40 frame periods, but at least one second, which takes over from
    // 40 fps upwards.
    p.audio = std::max(audioDelay, videoDelay - m + std::max(avOffset, 0.0)) + prebuf + std::max(1.0, 40.0 / (rate / 1000.0));
    return p;
}
