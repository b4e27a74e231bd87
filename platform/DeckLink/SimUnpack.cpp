/*
 * Turns a frame's packed pixels into three 16-bit components a pixel, and writes such components
 * out as a PNG. UnpackFrame picks a line reader by the format code and runs it once a row; the
 * readers see one row at a time and know nothing of stride or height. WritePng16 takes the vector
 * that UnpackFrame fills, with the same width and height. Nothing is kept between calls.
 */
#include "SimUnpack.h"

#include <lodepng.h>

#include "SimConfig.h"

namespace decklinksim {

namespace {
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Two pixels share four bytes, Cb Y0 Cr Y1. For x = 3 the group starts at byte 4 and the luma is
// g[3], byte 7 of the row.
void Line2vuy(const uint8_t* in, int w, uint16_t* out)
{
    for (int x = 0; x < w; ++x) {
        const uint8_t* g = in + (x / 2) * 4;
        out[3 * x] = g[1 + 2 * (x & 1)];
        out[3 * x + 1] = g[0];
        out[3 * x + 2] = g[2];
    }
}

// Six pixels take 16 bytes. A group is read whole even at the end of a row, so w = 8 needs 32
// bytes of input; the test on x0 + i keeps the output within w.
void LineV210(const uint8_t* in, int w, uint16_t* out)
{
    for (int x0 = 0; x0 < w; x0 += 6) {
        const uint8_t* g = in + (x0 / 6) * 16;
        uint16_t c[12];  // Cb0 Y0 Cr0 Y1 Cb1 Y2 Cr1 Y3 Cb2 Y4 Cr2 Y5
        for (int k = 0; k < 4; ++k) {
            const uint32_t word = Le32(g + 4 * k);
            c[3 * k] = word & 0x3FF, c[3 * k + 1] = (word >> 10) & 0x3FF, c[3 * k + 2] = (word >> 20) & 0x3FF;
        }
        const uint16_t y[6] = {c[1], c[3], c[5], c[7], c[9], c[11]};
        const uint16_t cb[3] = {c[0], c[4], c[8]}, cr[3] = {c[2], c[6], c[10]};
        for (int i = 0; i < 6 && x0 + i < w; ++i) {
            uint16_t* o = out + 3 * (x0 + i);
            o[0] = y[i], o[1] = cb[i / 2], o[2] = cr[i / 2];
        }
    }
}

void LineBgra(const uint8_t* in, int w, uint16_t* out)
{
    for (int x = 0; x < w; ++x)
        out[3 * x] = in[4 * x + 2], out[3 * x + 1] = in[4 * x + 1], out[3 * x + 2] = in[4 * x];
}

void LineR10l(const uint8_t* in, int w, uint16_t* out)
{
    for (int x = 0; x < w; ++x) {
        const uint32_t word = Le32(in + 4 * x);
        out[3 * x] = (word >> 22) & 0x3FF, out[3 * x + 1] = (word >> 12) & 0x3FF, out[3 * x + 2] = (word >> 2) & 0x3FF;
    }
}

// Components follow each other without gaps, lowest bits first: i = 3 starts at bit 36, so bytes 4
// and 5 are joined and shifted by 4. A component starts at bit 0 or 4 of a byte, so two bytes hold
// all of it.
void LineR12l(const uint8_t* in, int w, uint16_t* out)
{
    for (int i = 0; i < 3 * w; ++i) {
        const size_t bit = size_t(i) * 12;
        const uint32_t two = uint32_t(in[bit / 8]) | uint32_t(in[bit / 8 + 1]) << 8;
        out[i] = uint16_t((two >> (bit % 8)) & 0xFFF);
    }
}
}  // namespace

bool UnpackFrame(uint32_t fmt, const uint8_t* bytes, long rowBytes, int width, int height, std::vector<uint16_t>* out)
{
    void (*line)(const uint8_t*, int, uint16_t*) = nullptr;
    if (fmt == FourCC("2vuy"))
        line = Line2vuy;
    else if (fmt == FourCC("v210"))
        line = LineV210;
    else if (fmt == FourCC("BGRA"))
        line = LineBgra;
    else if (fmt == FourCC("R10l"))
        line = LineR10l;
    else if (fmt == FourCC("R12L"))
        line = LineR12l;
    // Refused before out is touched, so the caller's vector keeps its old contents.
    if (!line || !bytes || width <= 0 || height <= 0)
        return false;
    out->assign(size_t(width) * size_t(height) * 3, 0);
    for (int y = 0; y < height; ++y)
        line(bytes + y * rowBytes, width, out->data() + size_t(y) * size_t(width) * 3);
    return true;
}

bool WritePng16(const char* path, const std::vector<uint16_t>& rgb, int width, int height)
{
    std::vector<unsigned char> be(rgb.size() * 2);
    // PNG stores 16-bit samples with the high byte first, whatever the processor's own order.
    for (size_t i = 0; i < rgb.size(); ++i)
        be[2 * i] = uint8_t(rgb[i] >> 8), be[2 * i + 1] = uint8_t(rgb[i]);
    return lodepng::encode(path, be, unsigned(width), unsigned(height), LCT_RGB, 16) == 0;
}

}  // namespace decklinksim
