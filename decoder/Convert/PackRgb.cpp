// Writers of 4:4:4 packings (RGB, and YCbCr through the same writers with the planes reordered).
#include "Convert/PackSample.h"
#include "Convert/Packers.h"

using namespace pack;

namespace {

// Per pixel: the R, G, B fields (planes 2, 0, 1) handed to a writer of one pixel.
template <class S, int Bits, class Put>
inline void EachRgb(const void* in0, const void* in1, const void* in2, int count, Put put)
{
    // The planes arrive as G, B, R but put receives R, G, B, so the writers below name their
    // fields by colour and need not know the plane order. All three planes must hold count
    // samples; a count of zero touches nothing.
    const S *g = Plane<S>(in0), *b = Plane<S>(in1), *r = Plane<S>(in2);
    for (int i = 0; i < count; ++i)
        put(i, Field<Bits>(r[i]), Field<Bits>(g[i]), Field<Bits>(b[i]));
}

// Whole groups of Pixels pixels as one bit stream of Bits-bit R, G, B fields; with FinishPair an odd
// count ends in a whole pair whose second pixel repeats the last.
template <class S, int Bits, int Pixels, class Bitstream, bool FinishPair>
void RgbBits(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    const S *g = Plane<S>(in0), *b = Plane<S>(in1), *r = Plane<S>(in2);
    // Integer division drops the incomplete group: with Pixels = 4, a count of 7 gives 4, and the
    // bytes for the last three pixels are left as they were.
    const int whole = count / Pixels * Pixels;
    // Rounding up by one pixel suits groups of two only: a count of 5 gives 6. An even count has
    // no remainder there, so whole already equals count.
    const int end = FinishPair && count % 2 ? count + 1 : whole;
    // The bit writer stores a byte once 8 bits are in and has no flush, so the loop must end on a
    // byte boundary. Whole groups ensure that: 4 pixels of 30 bits are 15 bytes, 2 pixels of 36
    // bits are 9.
    Bitstream bits(out);
    for (int i = 0; i < end; ++i) {
        // Keeps the added pixel from reading past the planes: with a count of 3 the fourth pass
        // reads index 2 again.
        const int at = i < count ? i : count - 1;
        bits.Put(Field<Bits>(r[at]), Bits);
        bits.Put(Field<Bits>(g[at]), Bits);
        bits.Put(Field<Bits>(b[at]), Bits);
    }
}

}  // namespace

template <class S>
void C_RGB8_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    EachRgb<S, 8>(in0, in1, in2, count, [out](int i, uint32_t r, uint32_t g, uint32_t b) {
        // Three bytes per pixel do not fit a 32-bit store, so each byte is written by itself and
        // nothing past 3 * count is touched.
        out[3 * i] = uint8_t(r), out[3 * i + 1] = uint8_t(g), out[3 * i + 2] = uint8_t(b);
    });
}

template <class S>
void C_BGR8_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    EachRgb<S, 8>(in0, in1, in2, count, [out](int i, uint32_t r, uint32_t g, uint32_t b) {
        out[3 * i] = uint8_t(b), out[3 * i + 1] = uint8_t(g), out[3 * i + 2] = uint8_t(r);
    });
}

template <class S>
void C_RGBA_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    EachRgb<S, 8>(in0, in1, in2, count, [out](int i, uint32_t r, uint32_t g, uint32_t b) {
        // The low byte of a little-endian word comes first in memory: R 0x12, G 0x34, B 0x56 make
        // 0xFF563412, stored as 12 34 56 FF.
        WrLe32(out + 4 * i, r | g << 8 | b << 16 | 0xFF000000u);
    });
}

template <class S>
void C_BGRA_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    EachRgb<S, 8>(in0, in1, in2, count, [out](int i, uint32_t r, uint32_t g, uint32_t b) {
        WrLe32(out + 4 * i, b | g << 8 | r << 16 | 0xFF000000u);
    });
}

template <class S>
void C_ARGB_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    EachRgb<S, 8>(in0, in1, in2, count, [out](int i, uint32_t r, uint32_t g, uint32_t b) {
        // Alpha sits in the low byte here so that it is stored first. The fields are unsigned, so
        // shifting B up to bit 31 is well defined.
        WrLe32(out + 4 * i, 0xFF | r << 8 | g << 16 | b << 24);
    });
}

template <class S>
void C_R10L_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    EachRgb<S, 10>(in0, in1, in2, count, [out](int i, uint32_t r, uint32_t g, uint32_t b) {
        // The two lowest bits stay zero. An 8-bit 255 becomes the field 1020, not 1023, because
        // widening only shifts.
        WrLe32(out + 4 * i, r << 22 | g << 12 | b << 2);
    });
}

template <class S>
void C_R10B_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    EachRgb<S, 10>(in0, in1, in2, count, [out](int i, uint32_t r, uint32_t g, uint32_t b) {
        // This must stay the same expression as in C_R10L_PK; the two packings differ in the byte
        // order of the store alone.
        WrBe32(out + 4 * i, r << 22 | g << 12 | b << 2);
    });
}

template <class S>
void C_R210_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    EachRgb<S, 10>(in0, in1, in2, count, [out](int i, uint32_t r, uint32_t g, uint32_t b) {
        // The fields sit two bits lower than in R10B, leaving the top two bits zero: R = 1 with G
        // and B zero is stored as 00 10 00 00.
        WrBe32(out + 4 * i, r << 20 | g << 10 | b);
    });
}

template <class S>
void C_AR30_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    EachRgb<S, 10>(in0, in1, in2, count, [out](int i, uint32_t r, uint32_t g, uint32_t b) {
        WrLe32(out + 4 * i, r << 20 | g << 10 | b);
    });
}

template <class S>
void C_AB30_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    EachRgb<S, 10>(in0, in1, in2, count, [out](int i, uint32_t r, uint32_t g, uint32_t b) {
        // The top two bits are set, whereas AR30 leaves them zero. The constant has to be
        // unsigned, as 3 << 30 does not fit a signed int.
        WrLe32(out + 4 * i, 3u << 30 | b << 20 | g << 10 | r);
    });
}

template <class S>
void C_PR10_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    // Four is the smallest number of 30-bit pixels that fills whole bytes. A count of 6 writes 15
    // bytes and leaves out the last two pixels.
    RgbBits<S, 10, 4, BeBits, false>(out, in0, in1, in2, count);
}

template <class S>
void C_P410_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    // Callers pass Y, Cb, Cr as for any other writer. The exchange puts Cb where PR10 expects R,
    // which it writes first.
    C_PR10_PK<S>(out, in0, in2, in1, count);
}

template <class S>
void C_R12L_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    // An odd count writes one pixel more than it was given, so the line needs room for it: a count
    // of 3 fills 18 bytes.
    RgbBits<S, 12, 2, LeBits, true>(out, in0, in1, in2, count);
}

template <class S>
void C_PR12_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    // Unlike R12L, an odd last pixel is dropped: a count of 3 writes 9 bytes.
    RgbBits<S, 12, 2, BeBits, false>(out, in0, in1, in2, count);
}

template <class S>
void C_P412_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    C_PR12_PK<S>(out, in0, in2, in1, count);
}

template <class S>
void C_L64A_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    EachRgb<S, 16>(in0, in1, in2, count, [out](int i, uint32_t r, uint32_t g, uint32_t b) {
        // Alpha is full scale while the colours are only shifted up, so the largest 12-bit sample
        // 0xFFF becomes 0xFFF0 and the byte 0xFF becomes 0xFF00.
        WrLe16(out + 8 * i, 0xFFFF), WrLe16(out + 8 * i + 2, uint16_t(r));
        WrLe16(out + 8 * i + 4, uint16_t(g)), WrLe16(out + 8 * i + 6, uint16_t(b));
    });
}

template <class S>
void C_A46L_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    EachRgb<S, 16>(in0, in1, in2, count, [out](int i, uint32_t r, uint32_t g, uint32_t b) {
        WrLe16(out + 8 * i, uint16_t(b)), WrLe16(out + 8 * i + 2, uint16_t(g));
        WrLe16(out + 8 * i + 4, uint16_t(r)), WrLe16(out + 8 * i + 6, 0xFFFF);
    });
}

template <class S>
void C_L48R_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count)
{
    EachRgb<S, 16>(in0, in1, in2, count, [out](int i, uint32_t r, uint32_t g, uint32_t b) {
        WrLe16(out + 6 * i, uint16_t(r)), WrLe16(out + 6 * i + 2, uint16_t(g)), WrLe16(out + 6 * i + 4, uint16_t(b));
    });
}

template <class S>
void C_ARGBA8_PK(uint8_t* out, const void* g, const void* b, const void* r, const void* a, int count)
{
    // The alpha plane has the same sample type as the colours and may be null, which the writer
    // tests for each pixel and replaces with 255.
    const S* alpha = Plane<S>(a);
    EachRgb<S, 8>(g, b, r, count, [out, alpha](int i, uint32_t rr, uint32_t gg, uint32_t bb) {
        WrLe32(out + 4 * i, rr | gg << 8 | bb << 16 | (alpha ? Field<8>(alpha[i]) : 0xFFu) << 24);
    });
}

// Undoes the uint8_t form of C_ARGBA8_PK exactly, since bytes pass through that one unshifted. The
// colour planes are written without a test and must not be null.
void C_ARGBA8_UN(const uint8_t* in, uint8_t* g, uint8_t* b, uint8_t* r, uint8_t* a, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = in + 4 * i;
        r[i] = p[0], g[i] = p[1], b[i] = p[2];
        if (a)
            a[i] = p[3];
    }
}

// The template bodies live in this source file, so other files can link only to the forms
// instantiated here. A new writer needs its own line in the list.
#define ORVEL_PACK_INSTANCES(name)                                                               \
    template void name<uint8_t>(uint8_t*, const void*, const void*, const void*, int);           \
    template void name<uint16_t>(uint8_t*, const void*, const void*, const void*, int);
ORVEL_PACK_INSTANCES(C_RGB8_PK)
ORVEL_PACK_INSTANCES(C_BGR8_PK)
ORVEL_PACK_INSTANCES(C_RGBA_PK)
ORVEL_PACK_INSTANCES(C_BGRA_PK)
ORVEL_PACK_INSTANCES(C_ARGB_PK)
ORVEL_PACK_INSTANCES(C_R10L_PK)
ORVEL_PACK_INSTANCES(C_R10B_PK)
ORVEL_PACK_INSTANCES(C_R210_PK)
ORVEL_PACK_INSTANCES(C_AR30_PK)
ORVEL_PACK_INSTANCES(C_AB30_PK)
ORVEL_PACK_INSTANCES(C_PR10_PK)
ORVEL_PACK_INSTANCES(C_P410_PK)
ORVEL_PACK_INSTANCES(C_R12L_PK)
ORVEL_PACK_INSTANCES(C_PR12_PK)
ORVEL_PACK_INSTANCES(C_P412_PK)
ORVEL_PACK_INSTANCES(C_L64A_PK)
ORVEL_PACK_INSTANCES(C_A46L_PK)
ORVEL_PACK_INSTANCES(C_L48R_PK)
#undef ORVEL_PACK_INSTANCES
template void C_ARGBA8_PK<uint8_t>(uint8_t*, const void*, const void*, const void*, const void*, int);
template void C_ARGBA8_PK<uint16_t>(uint8_t*, const void*, const void*, const void*, const void*, int);
