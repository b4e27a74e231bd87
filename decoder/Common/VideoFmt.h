// Picture sizes, video formats, colour enumerations and their texts.
// Values from the stream or the profile go through the Check functions before use.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

enum EColorSampling : int32_t { SAMPLING_420 = 0, SAMPLING_422 = 1, SAMPLING_444 = 2 };

enum EColorEncoding : int32_t { ENCODING_YCC = 0, ENCODING_RGB = 1 };

enum EColorSpace : int32_t {
    SPACE_UNKNOWN = 0,
    SPACE_REC709 = 1,
    SPACE_REC601 = 2,
    SPACE_REC2020 = 3,
    SPACE_REC2100 = 4,
    SPACE_P3D65 = 5,
    SPACE_P3D63 = 6,
    SPACE_XYZ = 7,
    SPACE_SRGB = 8,
    SPACE_IPT = 9,
};

enum EPixelRange : int32_t { RANGE_UNKNOWN = -1, RANGE_FULL = 0, RANGE_NARROW = 1 };

enum EOTF : int32_t {
    OTF_UNKNOWN = -1,
    OTF_SDR = 0,
    OTF_CRT = 1,
    OTF_PQ = 2,
    OTF_HLG = 3,
    OTF_G22 = 4,
    OTF_G24 = 5,
    OTF_G26 = 6,
};

// The encoder's native colour mode, as carried in the stream's information tags.
enum ENativeMode : int32_t {
    NATIVE_DCI_ITC_RGB = 0,
    NATIVE_RGB = 1,
    NATIVE_XYZ = 2,
    NATIVE_REC709F = 3,
    NATIVE_REC709L = 4,
    NATIVE_REC601F = 5,
    NATIVE_REC601L = 6,
    NATIVE_P3D65 = 7,
    NATIVE_P3D63 = 8,
    NATIVE_REC2020 = 9,
    NATIVE_REC2020_PQ = 10,
    NATIVE_REC2020_HLG = 11,
    NATIVE_P3D65PQ_FULL = 12,
    NATIVE_P3D65PQ_LEGAL = 13,
    NATIVE_REC2020_PQ_LEGAL = 14,
    NATIVE_REC2020_HLG_LEGAL = 15,
    NATIVE_UNDEFINED = 16,
};

const char* TextESampling(int sampling);
const char* TextEEncoding(int encoding);
const char* TextEColorSpace(int space);
const char* TextEPixelRange(int range);
const char* TextEOtf(int eotf);
const char* TextENativeMode(int mode);

EColorSampling CheckESampling(int sampling);   // 0..2, else 4:2:0
EColorEncoding CheckEEncoding(int encoding);   // 1 stays RGB, else YCbCr
EColorSpace CheckEColorSpace(int space);       // 0..9, else unknown
EPixelRange CheckEPixelRange(int range);       // -1..1, else unknown
EOTF CheckEOtf(int eotf);                      // -1..6, else unknown

// TV standard of a picture size: 0 SD, 1 HD720, 2 HD1080, 3 DCI2K, 4 UHD4K, 5 DCI4K, 6 UHD8K,
// 7 DCI8K, 8 any other size.
enum { TVID_SD, TVID_HD720, TVID_HD1080, TVID_DCI2K, TVID_UHD4K, TVID_DCI4K, TVID_UHD8K, TVID_DCI8K, TVID_OTHER };
int VideoTvId(int width, int height);
const char* TextTvId(int id);

// A size, or a position (column, line).
struct VideoDim {
    int32_t width = 0;
    int32_t height = 0;

    // "%ix%i" in a buffer private to the calling thread (valid until its next TextDim).
    const char* TextDim() const;
    bool operator==(const VideoDim&) const = default;
};

// Frames per second of a rate (frames per second x 1000); a rate that is not a whole number of
// frames a second is of the 1000/1001 kind (29970 gives 30 / 1.001).
inline double NominalFps(int32_t rate)
{
    return rate % 1000 == 0 ? rate * 0.001 : std::ceil(rate * 0.001) * 1000.0 / 1001.0;
}

// A complete video format; twelve 32-bit slots (the two flags use the first byte of theirs).
struct VideoFmt {
    int32_t width = 0;
    int32_t height = 0;
    EColorSampling sampling = SAMPLING_420;
    int32_t bits = 8;            // bits per component
    int32_t rate = 0;            // frames per second times 1000
    bool interlaced = false;
    int32_t viewsMinus1 = 0;     // 0 one picture, 1 stereo pair, n: n + 1 views
    bool alpha = false;          // an alpha plane comes with the picture
    EColorEncoding encoding = ENCODING_YCC;
    EColorSpace space = SPACE_UNKNOWN;
    EPixelRange range = RANGE_FULL;
    EOTF eotf = OTF_SDR;

    // Every field but the alpha flag.
    bool EqualsTo(const VideoFmt& other) const;
    VideoDim Dim() const { return VideoDim{width, height}; }
    int Views() const { return viewsMinus1 + 1; }
    bool IsWide() const { return bits > 8; }  // two bytes a sample

    // Short and full text in one buffer private to the calling thread (the later call wins).
    const char* TextBase() const;
    const char* TextFull() const;
    int PrintMean(char* dst, size_t size) const;
};

static_assert(sizeof(VideoFmt) == 48, "VideoFmt is twelve 32-bit slots");

// Each writes at most size - 1 characters and returns the length written (0 for no buffer).
int PrintVideoFmtPlan(char* dst, size_t size, const VideoFmt& fmt);  // "1080i59.94", "PAL-576i"
int PrintVideoFmtBase(char* dst, size_t size, const VideoFmt& fmt);  // plan, views, " RGB"
int PrintVideoFmtMean(char* dst, size_t size, const VideoFmt& fmt);
int PrintVideoFmtFull(char* dst, size_t size, const VideoFmt& fmt);
