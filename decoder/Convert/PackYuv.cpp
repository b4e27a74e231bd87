// Writers of 4:2:2 packings, chroma lines and two-plane lines, and the UYVY/YUY2 readers.
#include "Convert/PackSample.h"
#include "Convert/Packers.h"

using namespace pack;

template <class S, bool Yuy2>
void C_UYVY_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    const S *y = Plane<S>(in0), *cb = Plane<S>(in1), *cr = Plane<S>(in2);
    // Rounds an odd count up to a whole pair: a count of 5 writes three words, 12 bytes, and reads
    // three samples from each chroma plane.
    for (int k = 0; 2 * k < count; ++k) {
        const uint32_t y0 = Field<8>(y[2 * k]);
        // The test also keeps the read inside the luma plane when the count is odd.
        const uint32_t y1 = 2 * k + 1 < count ? Field<8>(y[2 * k + 1]) : y0;
        const uint32_t u = Field<8>(cb[k]), v = Field<8>(cr[k]);
        WrLe32(out + 4 * k, Yuy2 ? y0 | u << 8 | y1 << 16 | v << 24 : u | y0 << 8 | v << 16 | y1 << 24);
    }
}

template <class S>
void C_UYV4_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    const S *y = Plane<S>(in0), *cb = Plane<S>(in1), *cr = Plane<S>(in2);
    for (int k = 0; 2 * k < count; ++k) {
        const uint32_t y0 = Field<8>(y[2 * k]);
        const uint32_t y1 = 2 * k + 1 < count ? Field<8>(y[2 * k + 1]) : y0;
        // Chroma is taken at index 2 * k without averaging, so the odd pixel's Cb and Cr are
        // discarded. That index stays below count even for an unpaired last pixel.
        WrLe32(out + 4 * k, Field<8>(cb[2 * k]) | y0 << 8 | Field<8>(cr[2 * k]) << 16 | y1 << 24);
    }
}

template <class S>
void C_V210_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    const S *y = Plane<S>(in0), *cb = Plane<S>(in1), *cr = Plane<S>(in2);
    // Packs three 10-bit fields with the first in the lowest bits; bits 30 and 31 stay zero.
    auto word = [](uint32_t a, uint32_t b, uint32_t c) { return a | b << 10 | c << 20; };
    int i = 0;
    // Six pixels carry 6 luma, 3 Cb and 3 Cr samples, twelve fields in four words. Fields run Cb,
    // Y, Cr, Y throughout, so the role of each position changes from word to word.
    for (; i + 6 <= count; i += 6, out += 16) {
        const S *ly = y + i, *u = cb + i / 2, *v = cr + i / 2;
        WrLe32(out, word(Field<10>(u[0]), Field<10>(ly[0]), Field<10>(v[0])));
        WrLe32(out + 4, word(Field<10>(ly[1]), Field<10>(u[1]), Field<10>(ly[2])));
        WrLe32(out + 8, word(Field<10>(v[1]), Field<10>(ly[3]), Field<10>(u[2])));
        WrLe32(out + 12, word(Field<10>(ly[4]), Field<10>(v[2]), Field<10>(ly[5])));
    }
    // From 0 to 5 pixels remain, and out already points past the full groups. A count of 1280
    // leaves 2 after 213 groups.
    const int rest = count - i;
    if (rest < 2)
        return;
    const S *ly = y + i, *u = cb + i / 2, *v = cr + i / 2;
    WrLe32(out, word(Field<10>(u[0]), Field<10>(ly[0]), Field<10>(v[0])));
    // Two pixels own a single chroma pair, so Cb1 is not read and its field stays zero. This path
    // writes 8 bytes and leaves the rest of the 16-byte group untouched.
    if (rest < 4) {
        WrLe32(out + 4, Field<10>(ly[1]));
        return;
    }
    WrLe32(out + 4, word(Field<10>(ly[1]), Field<10>(u[1]), Field<10>(ly[2])));
    // The zero stands where Cb2 would go, as four pixels have just two chroma pairs. The fourth
    // word of the group is not written.
    WrLe32(out + 8, word(Field<10>(v[1]), Field<10>(ly[3]), 0));
}

namespace {

// Whole pairs as big-endian groups of Bits-bit Cb, Y0, Cr, Y1.
template <class S, int Bits>
void PairsBe(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    const S *y = Plane<S>(in0), *cb = Plane<S>(in1), *cr = Plane<S>(in2);
    BeBits bits(out);
    // An odd last pixel has no partner and is dropped: a count of 5 writes two pairs. Each pair is
    // 40 or 48 bits, so no bits are left behind in the bit writer.
    for (int k = 0; 2 * k + 1 < count; ++k) {
        bits.Put(Field<Bits>(cb[k]), Bits);
        bits.Put(Field<Bits>(y[2 * k]), Bits);
        bits.Put(Field<Bits>(cr[k]), Bits);
        bits.Put(Field<Bits>(y[2 * k + 1]), Bits);
    }
}

}  // namespace

template <class S>
void C_P210_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    PairsBe<S, 10>(out, in0, in1, in2, count);
}

template <class S>
void C_P212_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    PairsBe<S, 12>(out, in0, in1, in2, count);
}

template <class S, bool Swap>
void C_UV8B_PK(uint8_t* out, const void* cb, const void* cr, int count)
{
    // Swapping the pointers once lets both orders share the loop. Here count is the number of
    // chroma samples, not of pixels.
    const S *u = Plane<S>(Swap ? cr : cb), *v = Plane<S>(Swap ? cb : cr);
    for (int i = 0; i < count; ++i) {
        out[2 * i] = uint8_t(Field<8>(u[i]));
        out[2 * i + 1] = uint8_t(Field<8>(v[i]));
    }
}

template <class S>
void C_UV16_PK(uint8_t* out, const void* cb, const void* cr, int count)
{
    const S *u = Plane<S>(cb), *v = Plane<S>(cr);
    for (int i = 0; i < count; ++i) {
        // Both source types reach the same scale: the byte 0x80 and the 12-bit word 0x800 each
        // become 0x8000.
        WrLe16(out + 4 * i, uint16_t(Field<16>(u[i])));
        WrLe16(out + 4 * i + 2, uint16_t(Field<16>(v[i])));
    }
}

// The two-plane writers go through the table's entries, so faster forms of those serve them too.
template <class S, bool Swap, bool Full>
void C_NV_PK(uint8_t* outY, uint8_t* outUV, const void* y, const void* cb, const void* cr, int count)
{
    constexpr bool kWords = sizeof(S) == 2;
    if constexpr (kWords)
        gConvert.cnvWideW_8(outY, Plane<uint16_t>(y), count);
    else
        gConvert.cpyBytes(outY, Plane<uint8_t>(y), count);
    // The entry is read from the table on each call, so the table must be filled before any
    // two-plane line is written.
    const PackChromaFunc chroma = Swap ? (kWords ? gConvert.VU8B_PKW : gConvert.VU8B_PKB)
                                       : (kWords ? gConvert.UV8B_PKW : gConvert.UV8B_PKB);
    // Halving rounds down, unlike in the UYVY writers: a count of 5 writes two chroma pairs, 4
    // bytes.
    chroma(outUV, cb, cr, Full ? count : count / 2);
}

template <class S>
void C_P216_PK(uint8_t* outY, uint8_t* outUV, const void* y, const void* cb, const void* cr, int count)
{
    uint16_t* luma = reinterpret_cast<uint16_t*>(outY);
    if constexpr (sizeof(S) == 2) {
        gConvert.cnvWideW_16(luma, Plane<uint16_t>(y), count);
        // Each chroma pair takes 4 bytes and serves two pixels, so for an even count the chroma
        // line is as long as the luma line.
        gConvert.UV16_PKW(outUV, cb, cr, count / 2);
    } else {
        gConvert.cnvWide8_16(luma, Plane<uint8_t>(y), count);
        gConvert.UV16_PKB(outUV, cb, cr, count / 2);
    }
}

template <bool Yuy2>
void C_UYVY_UN(const uint8_t* in, uint8_t* y, uint8_t* cb, uint8_t* cr, int count)
{
    // Byte positions within a four-byte group, fixed at compile time so that one loop reads both
    // orders.
    constexpr int kY0 = Yuy2 ? 0 : 1, kU = Yuy2 ? 1 : 0, kY1 = Yuy2 ? 2 : 3, kV = Yuy2 ? 3 : 2;
    // Both planes are needed: if either is null, neither is written.
    const bool chroma = cb && cr;
    for (int k = 0; 2 * k < count; ++k) {
        const uint8_t* p = in + 4 * k;
        y[2 * k] = p[kY0];
        // An odd count still reads the last group whole but stores one luma sample from it. A
        // count of 5 reads 12 bytes and yields 5 luma and 3 samples per chroma plane.
        if (2 * k + 1 < count)
            y[2 * k + 1] = p[kY1];
        if (chroma) {
            cb[k] = p[kU];
            cr[k] = p[kV];
        }
    }
}

// The empty argument in the uses below makes the variadic part begin with a comma, so ", , false"
// expands to name<uint8_t, false>. Writers without further template arguments leave it out.
#define ORVEL_PACK_INSTANCES(name, ...)                                                                    \
    template void name<uint8_t __VA_ARGS__>(uint8_t*, const void*, const void*, const void*, int);         \
    template void name<uint16_t __VA_ARGS__>(uint8_t*, const void*, const void*, const void*, int);
ORVEL_PACK_INSTANCES(C_UYVY_PK, , false)
ORVEL_PACK_INSTANCES(C_UYVY_PK, , true)
ORVEL_PACK_INSTANCES(C_UYV4_PK)
ORVEL_PACK_INSTANCES(C_V210_PK)
ORVEL_PACK_INSTANCES(C_P210_PK)
ORVEL_PACK_INSTANCES(C_P212_PK)
#undef ORVEL_PACK_INSTANCES
#define ORVEL_CHROMA_INSTANCES(name, ...)                                                         \
    template void name<uint8_t __VA_ARGS__>(uint8_t*, const void*, const void*, int);             \
    template void name<uint16_t __VA_ARGS__>(uint8_t*, const void*, const void*, int);
ORVEL_CHROMA_INSTANCES(C_UV8B_PK, , false)
ORVEL_CHROMA_INSTANCES(C_UV8B_PK, , true)
ORVEL_CHROMA_INSTANCES(C_UV16_PK)
#undef ORVEL_CHROMA_INSTANCES
#define ORVEL_SEMI_INSTANCES(name, ...)                                                                         \
    template void name<uint8_t __VA_ARGS__>(uint8_t*, uint8_t*, const void*, const void*, const void*, int);    \
    template void name<uint16_t __VA_ARGS__>(uint8_t*, uint8_t*, const void*, const void*, const void*, int);
ORVEL_SEMI_INSTANCES(C_NV_PK, , false, false)
ORVEL_SEMI_INSTANCES(C_NV_PK, , true, false)
ORVEL_SEMI_INSTANCES(C_NV_PK, , false, true)
ORVEL_SEMI_INSTANCES(C_NV_PK, , true, true)
ORVEL_SEMI_INSTANCES(C_P216_PK)
#undef ORVEL_SEMI_INSTANCES
template void C_UYVY_UN<false>(const uint8_t*, uint8_t*, uint8_t*, uint8_t*, int);
template void C_UYVY_UN<true>(const uint8_t*, uint8_t*, uint8_t*, uint8_t*, int);
