/*
 * Translates DeckLink codes for the rest of the driver: results, connections and pixel formats
 * into log text, a format and width into row bytes, and bits plus encoding into a card format with
 * its packing. The functions are independent lookups, and the only state is the text buffer in
 * BmError. Frame creation chains two of them: BmFrameMode picks the format, then BmFramePitch
 * sizes its rows.
 */
#include "Drivers/DeckLink/BmFormats.h"

#include <cstdio>

#include "Common/Log.h"

const char* BmError(BMResult code)
{
    switch (code) {
    case BM_S_OK: return "S_OK";
    case BM_E_OUTOFMEMORY: return "E_OUTOFMEMORY";
    case BM_E_INVALIDARG: return "E_INVALIDARG";
    case BM_E_FAIL: return "E_FAIL";
    case BM_E_ACCESSDENIED: return "E_ACCESSDENIED";
    default: break;
    }
    // Shared by all calls: the next unlisted code overwrites the text, so use it before calling
    // again. Listed codes return literals, which stay valid.
    static char text[256];
    snprintf(text, sizeof text, "0x%08X", unsigned(code));
    return text;
}

const char* BmGetConnName(int64_t connection)
{
    switch (connection) {
    case bmd::ConnSDI: return "SDI";
    case bmd::ConnHDMI: return "HDMI";
    case bmd::ConnOpticalSDI: return "Optical-SDI";
    case bmd::ConnComponent: return "Component";
    case bmd::ConnComposite: return "Composite";
    case bmd::ConnSVideo: return "S-Video";
    default: return "unknown";
    }
}

const char* BmFmtName(uint32_t fmt)
{
    switch (fmt) {
    case bmd::Fmt8BitYUV: return "bmdFormat8BitYUV";
    case bmd::Fmt10BitYUV: return "bmdFormat10BitYUV";
    case bmd::Fmt8BitBGRA: return "bmdFormat8BitBGRA";
    case bmd::Fmt8BitARGB: return "bmdFormat8BitARGB";
    case bmd::Fmt10BitRGBXLE: return "bmdFormat10BitRGBXLE";
    case bmd::Fmt10BitRGBX: return "bmdFormat10BitRGBX";
    case bmd::Fmt10BitRGB: return "bmdFormat10BitRGB";
    case bmd::Fmt12BitRGBLE: return "bmdFormat12BitRGBLE";
    case bmd::Fmt12BitRGB: return "bmdFormat12BitRGB";
    case bmd::FmtH265: return "bmdFormatH265";
    case bmd::FmtDNxHR: return "bmdFormatDNxHR";
    case bmd::Fmt12BitRawGRBG: return "bmdFormat12BitRAWGRBG";
    case bmd::Fmt12BitRawJPEG: return "bmdFormat12BitRAWJPEG";
    default: return "bmd Format Other";
    }
}

int BmFramePitch(int w, uint32_t fmt)
{
    switch (fmt) {
    case bmd::Fmt8BitYUV: return 2 * w;
    // Rows are whole groups of 48 pixels in 128 bytes, rounded up: width 1280 needs 27 groups,
    // 3456 bytes.
    case bmd::Fmt10BitYUV: return (w + 47) / 48 * 128;
    case bmd::Fmt8BitBGRA:
    case bmd::Fmt8BitARGB: return 4 * w;
    case bmd::Fmt10BitRGBXLE:
    case bmd::Fmt10BitRGBX:
    // Whole groups of 64 pixels in 256 bytes: width 720 takes 12 groups, 3072 bytes rather than
    // 2880.
    case bmd::Fmt10BitRGB: return (w + 63) / 64 * 256;
    case bmd::Fmt12BitRGBLE:
    // 36 bits a pixel without padding; multiplying first keeps the division exact for widths such
    // as 1920, which gives 8640.
    case bmd::Fmt12BitRGB: return w * 36 / 8;
    default:
        LogPrint(5, LogTimer(), "BMFR", "Unknown Pixel Format requested %0X", fmt);
        return 0;
    }
}

bool BmFrameMode(int bits, int encoding, uint32_t* fmt, VideoPack* pack)
{
    if (encoding == ENCODING_YCC) {
        if (bits < 9) {
            *fmt = bmd::Fmt8BitYUV, *pack = VP_UYVY;
            return true;
        }
        // Deeper YCC also goes out as 10-bit; only 9 bits is refused, with both outputs left
        // unwritten.
        if (bits >= 10) {
            *fmt = bmd::Fmt10BitYUV, *pack = VP_V210;
            return true;
        }
        return false;
    }
    if (encoding == ENCODING_RGB) {
        // 9 and 11 bits have no RGB format and fail without a log line; 12 and above share the
        // 12-bit one.
        if (bits < 9)
            *fmt = bmd::Fmt8BitBGRA, *pack = VP_BGRA;
        else if (bits == 10)
            *fmt = bmd::Fmt10BitRGBXLE, *pack = VP_R10L;
        else if (bits >= 12)
            *fmt = bmd::Fmt12BitRGBLE, *pack = VP_R12L;
        else
            return false;
        return true;
    }
    LogPrint(5, LogTimer(), "BMFR", "Unsupported Fmt.Encoding #%i - %s", encoding, TextEEncoding(encoding));
    return false;
}
