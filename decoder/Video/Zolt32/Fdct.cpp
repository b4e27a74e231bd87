// Forward DCT, portable forms: a scaled AAN butterfly whose output a table turns into the
// orthonormal DCT. Decoding runs it only in the start-up self-test.
#include <cstring>

#include "Video/Zolt32/Dct.h"
#include "Video/Zolt32/Kernels.h"

namespace zolt3 {

const uint16_t AAN_FDCT_ScaleTab[64] = {
    8192,  5906,  6270,  6967,  8192,  10426, 15137, 14846,  //
    5906,  4258,  4520,  5023,  5906,  7517,  10913, 10703,  //
    6270,  4520,  4799,  5332,  6270,  7980,  11585, 11363,  //
    6967,  5023,  5332,  5925,  6967,  8867,  12873, 12625,  //
    8192,  5906,  6270,  6967,  8192,  10426, 15137, 14846,  //
    10426, 7517,  7980,  8867,  10426, 13270, 19266, 18895,  //
    15137, 10913, 11585, 12873, 15137, 19266, 27969, 27432,  //
    14846, 10703, 11363, 12625, 14846, 18895, 27432, 26905,  //
};

void C_FDCT_1DS(const int16_t* in, int16_t* out, int step)
{
    int32_t x[8];
    for (int k = 0; k < 8; ++k)
        x[k] = in[k * step];
    const int32_t d07 = x[0] - x[7], s07 = x[0] + x[7], d16 = x[1] - x[6], s16 = x[1] + x[6];
    const int32_t d25 = x[2] - x[5], s25 = x[2] + x[5], d34 = x[3] - x[4], s34 = x[3] + x[4];
    const int32_t e0 = (s07 >> 1) + (s34 >> 1), e1 = (s07 >> 1) - (s34 >> 1);
    const int32_t f0 = (s16 >> 1) + (s25 >> 1), f1 = (s16 >> 1) - (s25 >> 1);
    int32_t y[8];
    y[0] = ((f0 >> 1) + (e0 >> 1) + 1) >> 1;
    y[4] = ((e0 >> 1) - (f0 >> 1)) >> 1;
    const int32_t z1 = (Wrap16((f1 >> 1) + (e1 >> 1)) * 46340) >> 16;
    y[2] = ((e1 >> 1) + z1 + 1) >> 1;
    y[6] = ((e1 >> 1) - z1) >> 1;
    const int32_t p = Wrap16((d34 >> 1) + (d25 >> 1));
    const int32_t q = Wrap16((d16 >> 1) + (d07 >> 1));
    const int32_t r = Wrap16((d25 >> 1) + (d16 >> 1));
    const int32_t z3 = (r * 46340) >> 16;
    const int32_t z5 = (p * 30274 - q * 12540) >> 16;
    const int32_t z4 = (q * 30274 + p * 12540) >> 16;
    const int32_t g = ((d07 >> 1) - z3) >> 1, h = ((d07 >> 1) + z3) >> 1;
    y[5] = (g + z5 + 1) >> 1;
    y[3] = (g - z5) >> 1;
    y[1] = (h + z4 + 1) >> 1;
    y[7] = h - z4;  // output 7 of the butterfly is not halved; the scale table makes up for it
    for (int k = 0; k < 8; ++k)
        out[k * step] = int16_t(Wrap16(y[k]));
}

void C_AAN_FDCT_base(const int16_t* source, int stride, int16_t* out)
{
    int16_t t[64];
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            t[8 * r + c] = int16_t(Wrap16(32 * int32_t(source[r * stride + c])));
    for (int c = 0; c < 8; ++c)
        C_FDCT_1DS(t + c, t + c, 8);
    for (int r = 0; r < 8; ++r)
        C_FDCT_1DS(t + 8 * r, t + 8 * r, 1);
    std::memcpy(out, t, sizeof t);
}

void C_FDCTW(const int16_t* source, int stride, int16_t* out)
{
    FDCT_BASE(source, stride, out);
    const uint16_t* scale = FDCT_SCALE;
    if (!scale)
        return;
    for (int i = 0; i < 64; ++i) {
        int32_t v = Wrap16(int32_t((int64_t(out[i]) * scale[i] + 16384) >> 15));
        out[i] = int16_t(v < -2048 ? -2048 : v > 2047 ? 2047 : v);
    }
}

void C_AAN_FDCT_base_x2(const int16_t* sourceA, const int16_t* sourceB, int stride, int16_t* outA, int16_t* outB)
{
    FDCT_BASE(sourceA, stride, outA);
    FDCT_BASE(sourceB, stride, outB);
}

void C_FDCTW_x2(const int16_t* sourceA, const int16_t* sourceB, int stride, int16_t* outA, int16_t* outB)
{
    FDCTW(sourceA, stride, outA);
    FDCTW(sourceB, stride, outB);
}

}  // namespace zolt3
