/*
 * Works out which destination lines a band of source lines owns, and fills the odd lines of a
 * doubled plane from the even lines around them. CLineDoubler keeps only a pointer to the caller's
 * plane and writes straight into it.
 */
#include "Convert/ScaleVertical.h"

#include <algorithm>

#include "Convert/ConvertPointers.h"

int ScaleFirstDstLine(int srcLine, int64_t inverse, int64_t bias, int dstHeight)
{
    const int64_t need = (int64_t(srcLine) << 16) - bias;
    if (need <= 0)
        return 0;
    if (inverse <= 0)
        return dstHeight;
    return int(std::min<int64_t>((need + inverse - 1) / inverse, dstHeight));
}

CLineDoubler::CLineDoubler(uint8_t* plane, int stride, int height, int width, int bits, int taps)
    : plane_(plane), stride_(stride), height_(height), width_(width), bits_(bits), taps_(taps)
{
}

bool CLineDoubler::Odd(int n, int lo, int hi) const
{
    if (n < 1 || n >= height_ || !(n & 1))
        return false;
    const int lastEven = height_ - 2;
    const bool words = bits_ > 8;
    if (n == height_ - 1) {
        if (lastEven < lo || lastEven > hi)
            return false;
        if (words)
            CpyWords(reinterpret_cast<uint16_t*>(Line(n)), reinterpret_cast<const uint16_t*>(Line(lastEven)), width_);
        else
            CpyBytes(Line(n), Line(lastEven), width_);
        return true;
    }
    const uint8_t* in[6] = {};
    for (int i = 0; i < taps_ && i < 6; ++i) {
        const int e = std::clamp(n - taps_ + 1 + 2 * i, 0, lastEven);
        if (e < lo || e > hi)
            return false;
        in[i] = Line(e);
    }
    switch (taps_) {
    case 2:
        (words ? ScaleLineV2W : ScaleLineV2B)(in[0], in[1], Line(n), width_);
        return true;
    case 4:
        (words ? ScaleLancV2W : ScaleLancV2B)(in[0], in[1], in[2], in[3], Line(n), width_);
        return true;
    case 6:
        (words ? ScaleGoodV2W : ScaleGoodV2B)(in[0], in[1], in[2], in[3], in[4], in[5], Line(n), width_);
        return true;
    default:
        return false;
    }
}
