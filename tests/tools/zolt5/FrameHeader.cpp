/*
 * Builds frame headers in a short form, which stores dimensions as table positions, or a long
 * form, which stores them in units of 16. The builder functions check the size and fill a
 * FrameHeader, whose methods pack its fields for WriteHeader to lay out in bytes. A builder that
 * fails leaves its output untouched.
 */
#include "FrameHeader.h"

#include <algorithm>

#include "Common/LeBytes.h"
#include "Zolt3Shared.h"

namespace zolt5w {

// The position is the coded value, so entries must keep their places. The order is not ascending
// (2880 comes before 640), hence the linear search.
const uint32_t kResolutions[64] = {
    16,   24,   32,   48,   60,   64,   80,   88,   96,   104,  120,  128,  144,  160,  176,  192,
    208,  224,  240,  256,  272,  288,  304,  320,  336,  352,  368,  384,  400,  416,  432,  448,
    464,  480,  496,  512,  528,  544,  560,  576,  2880, 640,  704,  720,  768,  800,  960,  1024,
    1088, 1152, 1200, 1280, 1440, 1536, 1600, 1920, 1360, 3072, 2048, 2720, 2560, 3840, 4096, 4560,
};

int ResolutionIndex(uint32_t value)
{
    const uint32_t* at = std::find(kResolutions, kResolutions + 64, value);
    return at == kResolutions + 64 ? -1 : int(at - kResolutions);
}

uint8_t FrameHeader::TypeByte() const
{
    if (typeByte >= 0)
        return uint8_t(typeByte);
    return longForm ? kTypeByteLong : kTypeByteShort;
}

uint16_t FrameHeader::Flags() const
{
    uint32_t f = uint32_t(type & 3) << 14 | (attributeBit ? 2u : 0u);
    // Bit 0 marks the long form, with the width in bits 2 to 13: 1920 stores 119. The short form
    // shares those bits between two indices, so 640x480 (41 and 33) with type 0 and no attribute
    // bit gives 0x2984.
    if (longForm)
        f |= 1u | ((width / 16 - 1) & 0xFFF) << 2;
    else
        f |= uint32_t(widthIndex & 63) << 8 | uint32_t(heightIndex & 63) << 2;
    return uint16_t(f);
}

uint16_t FrameHeader::Second() const
{
    return longForm ? uint16_t(((height / 16 - 1) & 0xFFF) | (attribute4 & 15u) << 12) : 0;
}

uint16_t FrameHeader::Third() const
{
    return longForm ? attribute16 : 0;
}

uint32_t FrameHeader::Width() const
{
    return longForm ? width : kResolutions[widthIndex & 63];
}

uint32_t FrameHeader::Height() const
{
    return longForm ? height : kResolutions[heightIndex & 63];
}

int FrameHeader::Attributes() const
{
    int bit = attributeBit ? 1 : 0;
    return longForm ? bit + 2 + 4 * (attribute4 & 15) + 64 * attribute16 : bit;
}

int ShortHeader(int type, uint32_t width, uint32_t height, FrameHeader& out)
{
    int wi = ResolutionIndex(width), hi = ResolutionIndex(height);
    if (wi < 0 || hi < 0)
        return kWriterBadDimension;
    out = FrameHeader();
    out.type = type & 3;
    out.widthIndex = wi;
    out.heightIndex = hi;
    return kWriterOk;
}

static bool LongDimension(uint32_t v)
{
    return v >= 16 && v <= kMaxLongDimension && v % 16 == 0;
}

int LongHeader(int type, uint32_t width, uint32_t height, FrameHeader& out)
{
    if (!LongDimension(width) || !LongDimension(height))
        return kWriterBadDimension;
    out = FrameHeader();
    out.type = type & 3;
    out.longForm = true;
    out.width = width;
    out.height = height;
    return kWriterOk;
}

int HeaderFor(int type, uint32_t width, uint32_t height, FrameHeader& out)
{
    int wi = ResolutionIndex(width), hi = ResolutionIndex(height);
    // Being in the table is not enough: both positions must also be set in the mask. Otherwise the
    // long form is tried, which rejects a size such as 24 that is no multiple of 16.
    if (wi >= 0 && hi >= 0 && (kResolutionChoosable >> wi & 1) && (kResolutionChoosable >> hi & 1))
        return ShortHeader(type, width, height, out);
    return LongHeader(type, width, height, out);
}

void WriteHeader(const FrameHeader& h, uint32_t sizeField, uint8_t* out)
{
    WrLe32(out, sizeField);
    out[4] = h.TypeByte();
    WrLe16(out + 5, h.Flags());
    // The long form fills 11 bytes and the short one 7, so out needs room for the form in use.
    if (h.longForm) {
        WrLe16(out + 7, h.Second());
        WrLe16(out + 9, h.Third());
    }
}

} // namespace zolt5w
