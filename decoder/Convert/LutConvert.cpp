// Planes through 1D curves.
#include <algorithm>
#include <cstring>

#include "Convert/ColorConvert.h"

// Maps each sample through the curve, using its code directly as the index, without interpolation
// or scaling.
template <class In, class Out>
void C_Lut1D1(const void* in, int count, void* out, const ColorLut1D* lut)
{
    // A curve of another entry size would be read past its end.
    if (!in || !out || !lut || !lut->data || lut->count <= 0 || ColorLut1D::EntryBytes(lut->bits) != int(sizeof(Out)))
        return;
    const In* s = static_cast<const In*>(in);
    Out* d = static_cast<Out*>(out);
    const Out* table = static_cast<const Out*>(lut->data);
    // 256 for 8-bit samples, 65536 for 16-bit ones.
    constexpr int kCodes = 1 << (8 * sizeof(In));
    if (lut->count >= kCodes) {  // every input code has its entry
        for (int i = 0; i < count; ++i)
            d[i] = table[s[i]];
        return;
    }
    // Codes past a shorter curve take its last entry: with 1024 entries, code 4000 reads entry
    // 1023.
    const unsigned last = unsigned(std::min(lut->count, kCodes) - 1);
    for (int i = 0; i < count; ++i)
        d[i] = table[std::min<unsigned>(s[i], last)];
}

// Converts up to three planes, or answers a query for the parameter block when in0 is null. Member
// picks the one-plane function, and so the sample sizes of all three planes.
template <int Member>
const ColorLut1D3* C_Lut1D3(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1,
                            void* out2, const ColorLut1D3* lut)
{
    if (!out0)
        return nullptr;
    if (!lut) {
        // A query of four bytes without a LUT stores a zero size, so out0 must have room for an
        // int32_t.
        if (!in0 && count == 4) {
            const int32_t size = 0;  // the curves serve as the block
            memcpy(out0, &size, sizeof size);
        }
        return nullptr;
    }
    // The query returns the caller's own LUT; nothing is copied or converted.
    if (!in0)
        return lut;
    const Lut1D1Func one = gConvert.lut1D1[Member];
    one(in0, count, out0, &lut->curve[0]);
    // The second and third planes are optional, and each is skipped when either of its pointers is
    // null.
    if (in1 && out1)
        one(in1, count, out1, &lut->curve[1]);
    if (in2 && out2)
        one(in2, count, out2, &lut->curve[2]);
    return nullptr;
}

template void C_Lut1D1<uint8_t, uint8_t>(const void*, int, void*, const ColorLut1D*);
template void C_Lut1D1<uint8_t, uint16_t>(const void*, int, void*, const ColorLut1D*);
template void C_Lut1D1<uint16_t, uint8_t>(const void*, int, void*, const ColorLut1D*);
template void C_Lut1D1<uint16_t, uint16_t>(const void*, int, void*, const ColorLut1D*);
#define ORVEL_LUT3_INSTANCE(m)                                                                                \
    template const ColorLut1D3* C_Lut1D3<m>(const void*, const void*, const void*, int, void*, void*, void*, \
                                            const ColorLut1D3*);
ORVEL_LUT3_INSTANCE(0)
ORVEL_LUT3_INSTANCE(1)
ORVEL_LUT3_INSTANCE(2)
ORVEL_LUT3_INSTANCE(3)
#undef ORVEL_LUT3_INSTANCE

// The LUT groups count (8, 8), (8, W), (W, 8), (W, W).
Lut1D1Func SelectLut1D1(int inBits, int outBits) { return gConvert.lut1D1[(inBits > 8 ? 2 : 0) + (outBits > 8 ? 1 : 0)]; }
// 10 bits in and 8 bits out give 2 + 0 = 2, the (W, 8) entry.
Lut1D3Func SelectLut1D3(int inBits, int outBits) { return gConvert.lut1D3[(inBits > 8 ? 2 : 0) + (outBits > 8 ? 1 : 0)]; }
