/*
 * Draws colour bars with the frame number in large block digits on a black box, and reads that
 * number back from the pixels of a picture. Both directions share the font table, the dot size and
 * the position of the counter, so a change to the layout must suit both. Two encoders turn packed
 * RGB rows, top row first, into a BMP or a JPEG in memory.
 */
#include "TestPicture.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>

#include "Common/LeBytes.h"

namespace testsvc {

namespace {

// 5x7 digits, one byte a row, the low five bits from left to right.
const uint8_t kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};
const uint8_t kBars[8][3] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                             {192, 0, 192},   {192, 0, 0},   {0, 0, 192},   {16, 16, 16}};
constexpr int kScale = 8;  // pixels per font dot
constexpr int kDigitsShown = 8;
// Five dots of digit and one of space, 48 pixels in all.
constexpr int kCell = 6 * kScale;

// The top left of the counter's first digit.
int CounterX()
{
    return (kPictureWidth - kDigitsShown * kCell) / 2;
}
// The nine dots are the height of the black box. The digits start at this line and the box one dot
// above it, which leaves a dot free below the seven rows as well.
int CounterY()
{
    return (kPictureHeight - 9 * kScale) / 2;
}

// Does no clipping: the rectangle must lie inside a picture of kPictureWidth by kPictureHeight.
void Fill(std::string& rgb, int x0, int y0, int w, int h, const uint8_t* colour)
{
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[size_t((y * kPictureWidth + x) * 3 + c)] = char(colour[c]);
}

}  // namespace

std::string DrawPicture(uint32_t frame)
{
    std::string rgb(size_t(kPictureWidth * kPictureHeight * 3), '\0');
    for (int i = 0; i < 8; ++i)
        Fill(rgb, i * kPictureWidth / 8, 0, kPictureWidth / 8, kPictureHeight, kBars[i]);
    char text[16];
    // Padded to eight digits, so 42 becomes 00000042. ReadFrameNumber samples eight places, so a
    // number to be read back must not exceed 99999999.
    const int digits = snprintf(text, sizeof text, "%08u", frame);
    const int cell = kCell;
    const int x0 = (kPictureWidth - digits * cell) / 2, y0 = CounterY();
    static const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    Fill(rgb, x0 - kScale, y0 - kScale, digits * cell + kScale, 9 * kScale, black);
    for (int d = 0; d < digits; ++d)
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (kDigits[text[d] - '0'][row] & (0x10 >> col))
                    Fill(rgb, x0 + d * cell + col * kScale, y0 + row * kScale, kScale, kScale, white);
    return rgb;
}

// Samples one pixel in the middle of each dot, away from edges that lossy coding may blur. Each
// digit must match the font exactly; otherwise the result is false and frame keeps its value. The
// stride is in bytes.
bool ReadFrameNumber(const uint8_t* rgb, int stride, uint32_t& frame)
{
    uint32_t value = 0;
    for (int d = 0; d < kDigitsShown; ++d) {
        uint8_t rows[7] = {};
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col) {
                const int x = CounterX() + d * kCell + col * kScale + kScale / 2;
                const int y = CounterY() + row * kScale + kScale / 2;
                const uint8_t* p = rgb + size_t(y) * size_t(stride) + size_t(x) * 3;
                // Lit when the three channels average above 128; white sums to 765 and black to 0.
                if (p[0] + p[1] + p[2] > 3 * 128)
                    rows[row] = uint8_t(rows[row] | (0x10 >> col));
            }
        int digit = -1;
        for (int k = 0; k < 10 && digit < 0; ++k)
            if (std::equal(rows, rows + 7, kDigits[k]))
                digit = k;
        if (digit < 0)
            return false;
        value = value * 10 + uint32_t(digit);
    }
    frame = value;
    return true;
}

std::string EncodeBmp(const std::string& rgb, int width, int height)
{
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of 16.
    const int stride = (width * 3 + 3) & ~3;
    const uint32_t image = uint32_t(stride * height);
    std::string bmp(54 + image, '\0');
    auto* p = reinterpret_cast<uint8_t*>(bmp.data());
    p[0] = 'B';
    p[1] = 'M';
    WrLe32(p + 2, uint32_t(bmp.size()));
    // The pixels start after a 14-byte file header and a 40-byte info header.
    WrLe32(p + 10, 54);
    WrLe32(p + 14, 40);
    WrLe32(p + 18, uint32_t(width));
    WrLe32(p + 22, uint32_t(height));  // bottom-up rows
    WrLe16(p + 26, 1);
    WrLe16(p + 28, 24);
    WrLe32(p + 34, image);
    for (int y = 0; y < height; ++y) {
        const char* src = rgb.data() + size_t((height - 1 - y) * width * 3);
        uint8_t* dst = p + 54 + y * stride;
        for (int x = 0; x < width; ++x) {
            // BMP stores blue first, so red and blue change places. The padding keeps the zeros
            // from the string's construction.
            dst[x * 3] = uint8_t(src[x * 3 + 2]);
            dst[x * 3 + 1] = uint8_t(src[x * 3 + 1]);
            dst[x * 3 + 2] = uint8_t(src[x * 3]);
        }
    }
    return bmp;
}

// Returns an empty string on failure. The 0 after the width tells the library that the rows are
// packed.
std::string EncodeJpeg(const std::string& rgb, int width, int height, int quality)
{
    tjhandle tj = tjInitCompress();
    if (!tj)
        return std::string();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    std::string out;
    if (tjCompress2(tj, reinterpret_cast<const unsigned char*>(rgb.data()), width, 0, height, TJPF_RGB, &jpeg, &size,
                    TJSAMP_420, quality, 0) == 0)
        out.assign(reinterpret_cast<const char*>(jpeg), size);
    // The library allocated this buffer, so it must be freed by tjFree, after the bytes are copied
    // out.
    tjFree(jpeg);
    tjDestroy(tj);
    return out;
}

}  // namespace testsvc
