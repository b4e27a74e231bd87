// Fills, copies, bit-width changes, the byte-order swap, two UYVY lines to 4:2:0, the quasi-4:2:0
// pair and the BMP reader.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "Convert/ConvertPointers.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(LineConvert, FillsAndCopies)
{
    for (int count : {1, 7, 8, 33}) {
        std::vector<uint16_t> words(static_cast<size_t>(count), 0);
        SetWords(words.data(), 0x12345, count);
        EXPECT_EQ(words, std::vector<uint16_t>(static_cast<size_t>(count), 0x2345));  // the last word too
        Bytes bytes(static_cast<size_t>(count));
        SetBytes(bytes.data(), 0x1FF, count);
        EXPECT_EQ(bytes, Bytes(static_cast<size_t>(count), 0xFF));
        Bytes copy(static_cast<size_t>(count));
        EXPECT_EQ(CpyBytes(copy.data(), bytes.data(), count), copy.data() + count);
        EXPECT_EQ(copy, bytes);
    }
}

TEST(LineConvert, BitWidths)
{
    struct Case {
        uint16_t in;
        uint8_t down;
    };
    for (Case c : {Case{4071, 254}, {4072, 255}, {4095, 255}, {65535, 255}, {7, 0}, {8, 1}, {2047, 128}}) {
        uint8_t out = 0;
        CnvWide_W_8(&out, &c.in, 1);
        EXPECT_EQ(out, c.down) << c.in;
    }
    // Exact counts: no group of eight is read or written past the end (ASan sees the edge).
    for (int count = 1; count <= 17; ++count) {
        Bytes b(static_cast<size_t>(count));
        std::iota(b.begin(), b.end(), uint8_t(250));
        std::vector<uint16_t> w(static_cast<size_t>(count)), w16(static_cast<size_t>(count));
        CnvWide_8_W(w.data(), b.data(), count);
        CnvWide_W_16(w16.data(), w.data(), count);
        EXPECT_EQ(w.back(), uint16_t(b.back() << 4));
        EXPECT_EQ(w16.back(), uint16_t(b.back() << 8));
        CnvWide_8_16(w16.data(), b.data(), count);
        EXPECT_EQ(w16[0], 250 << 8);
    }
}

TEST(LineConvert, SwapPairs)
{
    const Bytes uyvy = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes yuy2(uyvy.size()), back(uyvy.size());
    UYVY_YUY2(uyvy.data(), yuy2.data(), 8);
    EXPECT_EQ(Bytes(yuy2.begin(), yuy2.begin() + 8), (Bytes{2, 1, 4, 3, 6, 5, 8, 7}));
    YUY2_UYVY(yuy2.data(), back.data(), 8);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 8), Bytes(uyvy.begin(), uyvy.begin() + 8));
    // A count short of a whole group stops at its last byte.
    Bytes odd = {1, 2, 3};
    Bytes out(3);
    UYVY_YUY2(odd.data(), out.data(), 3);
    EXPECT_EQ(out, (Bytes{2, 1, 3}));
}

TEST(LineConvert, TwoUyvyLinesTo420)
{
    // Lines pitch bytes apart (more than a line); chroma is the rounded mean of the two lines.
    const int width = 5, pitch = 16;  // an odd width: the last group gives one pixel
    Bytes src(size_t(pitch + 12), 0);
    const Bytes a = {10, 1, 20, 2, 11, 3, 21, 4, 12, 5, 22, 99};
    const Bytes b = {13, 6, 24, 7, 13, 8, 24, 9, 15, 10, 25, 99};
    std::copy(a.begin(), a.end(), src.begin());
    std::copy(b.begin(), b.end(), src.begin() + pitch);
    Bytes y(size_t(2 * width)), cb(3), cr(3);
    UYVY_YUV420_2L(src.data(), width, pitch, y.data(), cb.data(), cr.data());
    EXPECT_EQ(y, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(cb, (Bytes{12, 12, 14}));  // (10 + 13 + 1) / 2, (11 + 13 + 1) / 2, (12 + 15 + 1) / 2
    EXPECT_EQ(cr, (Bytes{22, 23, 24}));
}

TEST(LineConvert, QuasiPairRoundTrip)
{
    const int width = 8, height = 4, pitch = 2 * width;
    std::mt19937 rng(3);
    Bytes uyvy(size_t(pitch * height));
    for (auto& v : uyvy)
        v = uint8_t(rng());
    Bytes y(size_t(width * height), 0xEE), cb(size_t(width * height / 4), 0xEE), cr(cb.size(), 0xEE);
    UYVY_YUV420_Quasi(uyvy.data(), width, height, pitch, y.data(), cb.data(), cr.data(), width, height);
    for (int i = 0; i < width * height; ++i)
        ASSERT_EQ(y[size_t(i)], uyvy[size_t(2 * i + 1)]);  // equal sizes: every byte written, nothing cleared
    // Even chroma positions hold the upper line's pair of groups, odd ones the lower line's.
    EXPECT_EQ(cb[0], (uyvy[0] + uyvy[4] + 1) / 2);
    EXPECT_EQ(cb[1], (uyvy[size_t(pitch)] + uyvy[size_t(pitch + 4)] + 1) / 2);
    EXPECT_EQ(cr[2], (uyvy[8 + 2] + uyvy[12 + 2] + 1) / 2);

    Bytes yuy2(size_t(pitch * height));
    YUV420_YUY2_Quasi(y.data(), cb.data(), cr.data(), width, 0, yuy2.data(), width, height, pitch);
    for (int i = 0; i < width * height; ++i)
        ASSERT_EQ(yuy2[size_t(2 * i)], y[size_t(i)]);
    EXPECT_EQ(yuy2[1], cb[0]);                                  // upper line, pairs 0 and 1
    EXPECT_EQ(yuy2[size_t(pitch + 1)], cb[1]);                  // lower line
    EXPECT_EQ(yuy2[9], (cb[0] + cb[2] + 1) / 2);               // upper pair 2: the mean
    EXPECT_EQ(yuy2[size_t(pitch + 13)], cb[3]);                 // lower pair 3

    // Another output size clears first: luma to 0, chroma to 128.
    Bytes big(size_t(16 * 8), 0xEE), bigC(size_t(8 * 4), 0xEE), bigR(bigC.size(), 0xEE);
    UYVY_YUV420_Quasi(uyvy.data(), width, height, pitch, big.data(), bigC.data(), bigR.data(), 16, 8);
    EXPECT_EQ(big.back(), 0);
    EXPECT_EQ(bigC.back(), 128);
    EXPECT_EQ(big[1], uyvy[3]);
}

TEST(LineConvert, BmpRowsAreFlipped)
{
    const int width = 2, height = 3, pitch = 8;
    Bytes bmp(size_t(pitch * height), 0);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            bmp[size_t(row * pitch + 3 * x)] = uint8_t(row);           // B
            bmp[size_t(row * pitch + 3 * x + 1)] = uint8_t(10 + x);    // G
            bmp[size_t(row * pitch + 3 * x + 2)] = uint8_t(20 + row);  // R
        }
    Bytes g(6), b(6), r(6);
    BMP24_GBR444(bmp.data(), width, height, pitch, g.data(), b.data(), r.data(), width, height);
    EXPECT_EQ(b, (Bytes{2, 2, 1, 1, 0, 0}));  // the file's first row is the last line
    EXPECT_EQ(g, (Bytes{10, 11, 10, 11, 10, 11}));
    EXPECT_EQ(r, (Bytes{22, 22, 21, 21, 20, 20}));
    // A larger output is cleared to black around the picture.
    Bytes g3(12, 0xEE), b3(12, 0xEE), r3(12, 0xEE);
    BMP24_GBR444(bmp.data(), width, height, pitch, g3.data(), b3.data(), r3.data(), 3, 4);
    EXPECT_EQ(g3, (Bytes{10, 11, 0, 10, 11, 0, 10, 11, 0, 0, 0, 0}));
}

}  // namespace
