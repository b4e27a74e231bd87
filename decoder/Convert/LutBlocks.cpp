/*
 * Packs the LUT kernels' parameters into fixed-size byte blocks and parses them again. Each
 * builder zeroes its array and writes fields in sequence through Writer; the matching reader
 * checks the length and takes them in the same sequence through Reader. The order of the calls is
 * therefore the layout, and a change on one side needs the same change on the other. Input blocks
 * are nested in source blocks and quantisation blocks in pack blocks, so the inner one is built
 * first.
 */
#include "Convert/LutBlocks.h"

#include <algorithm>
#include <cstring>

#include "Common/LeBytes.h"
#include "Common/Matrix2D.h"

namespace {

// Field writers and readers over a block.
struct Writer {
    // Moves past each field written. The end is not checked here, so a builder's fields must add
    // up to no more than its array.
    uint8_t* p;
    void Int(int32_t v)
    {
        WrLe32(p, uint32_t(v));
        p += 4;
    }
    void Float(double v)
    {
        const float f = float(v);
        uint32_t u;
        memcpy(&u, &f, 4);
        WrLe32(p, u);
        p += 4;
    }
    void Bytes(const uint8_t* src, size_t n)
    {
        memcpy(p, src, n);
        p += n;
    }
};

struct Reader {
    const uint8_t* p;
    int32_t Int()
    {
        const int32_t v = int32_t(RdLe32(p));
        p += 4;
        return v;
    }
    float Float()
    {
        const uint32_t u = RdLe32(p);
        float f;
        memcpy(&f, &u, 4);
        p += 4;
        return f;
    }
};

// At least 8, so that the shifts by b - 8 never go negative.
int Depth(int bits) { return std::clamp(bits, 8, 16); }
double Step(int b) { return double(1 << (b - 8)); }  // 2^(b-8)

}  // namespace

EColorFamily LutFamily(EColorSpace space)
{
    const EColorFamily family = ColorLumaFamily(space);
    // A space without a luma family of its own is treated as Rec.709, in step with the
    // coefficients below.
    return family == FAMILY_NONE ? FAMILY_REC709 : family;
}

void LutFamilyCoefficients(EColorSpace space, double* kb, double* kr)
{
    if (!ColorLumaCoefficients(space, kb, kr))
        ColorLumaCoefficients(SPACE_REC709, kb, kr);
}

LutInputBytes LutInputBlock(EColorEncoding encoding, int bits, EPixelRange range, EColorSpace space)
{
    LutInputBytes out{};
    Writer w{out.data()};
    const int b = Depth(bits);
    const bool narrow = range == RANGE_NARROW;
    if (encoding == ENCODING_RGB) {
        // Narrow 10-bit: offset 16 << 2 = 64 and scale 1 / 876, so code 940 becomes 1.0.
        w.Int(narrow ? 16 << (b - 8) : 0);
        w.Float(narrow ? 1.0 / (219.0 * Step(b)) : 1.0 / double((1 << b) - 1));
        // RGB fills only the first 8 bytes; the rest stay zero.
        return out;
    }
    double kb, kr;
    LutFamilyCoefficients(space, &kb, &kr);
    const double kg = 1.0 - kr - kb;
    const int middle = 1 << (b - 1);
    const double lumaSpan = narrow ? 219.0 * Step(b) : double((1 << b) - 1);
    // Full range spans two codes less than 2^b, to be symmetric about the middle: at 8 bits, codes
    // 1 and 255 lie 127 from 128, and 127 / 254 = 0.5.
    const double chromaSpan = narrow ? 224.0 * Step(b) : double((1 << b) - 2);
    w.Int(middle);
    w.Int(narrow ? 16 << (b - 8) : 0);
    w.Int(middle);
    w.Float(1.0 / lumaSpan);
    w.Float(2.0 * (1.0 - kr) / chromaSpan);                    // Cr to R
    w.Float(2.0 * (1.0 - kb) / chromaSpan);                    // Cb to B
    w.Float(-2.0 * kb * (1.0 - kb) / (kg * chromaSpan));       // Cb to G
    w.Float(-2.0 * kr * (1.0 - kr) / (kg * chromaSpan));       // Cr to G
    return out;
}

LutSourceBytes LutSourceBlock(int width, int rows, int bits, int lumaPitch, int chromaPitch, bool ycc,
                              const LutInputBytes& input)
{
    LutSourceBytes out{};
    Writer w{out.data()};
    w.Int(width);
    w.Int(rows);
    w.Int(bits);
    w.Int(lumaPitch);
    w.Int(chromaPitch);
    w.Int(ycc ? 1 : 0);  // one byte, padded to four
    w.Bytes(input.data(), input.size());
    return out;
}

LutQuantBytes LutQuantBlock(EColorEncoding encoding, int bits, EPixelRange range, EColorSpace space)
{
    LutQuantBytes out{};
    Writer w{out.data()};
    const int b = Depth(bits);
    const bool narrow = range == RANGE_NARROW;
    const double s = Step(b), top = double((1 << b) - 1), middle = double(1 << (b - 1));
    double scale[3], offset[3];
    if (encoding == ENCODING_RGB) {
        // +0.5 in both ranges: the kernels truncate, so that the offset makes them round.
        for (int k = 0; k < 3; ++k) {
            // Narrow 8-bit white: 1.0 x 219 + 16.5 = 235.5, truncated to 235.
            scale[k] = narrow ? 219.0 * s : top;
            offset[k] = narrow ? 16.0 * s + 0.5 : 0.5;
        }
    } else {  // Cr, Y, Cb
        // Full-range chroma of 0.5 gives 127.5 + 128.5 = 256 at 8 bits; the maximum below brings
        // it back to 255.
        scale[0] = scale[2] = narrow ? 224.0 * s : top;
        scale[1] = narrow ? 219.0 * s : top;
        offset[0] = offset[2] = middle + 0.5;
        offset[1] = narrow ? 16.0 * s + 0.5 : 0.5;
    }
    // Narrow output may leave the nominal range but not reach the codes at either end: 1 to 254 at
    // 8 bits, 4 to 1019 at 10 bits.
    const int32_t low = narrow ? int32_t(s) : 0;
    const int32_t high = narrow ? int32_t(255.0 * s) - 1 : int32_t(top);
    for (double v : scale)
        w.Float(v);
    for (double v : offset)
        w.Float(v);
    for (int k = 0; k < 3; ++k)
        w.Int(low);
    for (int k = 0; k < 3; ++k)
        w.Int(high);
    // The matrix bytes stay zero, which is how LutReadPack recognises RGB output.
    if (encoding == ENCODING_RGB)
        return out;  // no matrix
    double kb, kr;
    LutFamilyCoefficients(space, &kb, &kr);
    const double kg = 1.0 - kr - kb;
    // Cr, Y, Cb to R, G, B; its inverse takes full-range R, G, B to Cr, Y, Cb.
    const float toRgb[9] = {float(2.0 * (1.0 - kr)),
                            1.0f,
                            0.0f,
                            float(-2.0 * kr * (1.0 - kr) / kg),
                            1.0f,
                            float(-2.0 * kb * (1.0 - kb) / kg),
                            0.0f,
                            1.0f,
                            float(2.0 * (1.0 - kb))};
    Matrix2D m;
    m.Set(3, 3, toRgb);
    // Row r of the inverse yields the component that scale[r] and offset[r] apply to, so the Cr,
    // Y, Cb order must stay the same in all three.
    const Matrix2D inv = m.Inv();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            w.Float(inv.At(r, c));
    return out;
}

LutPackBytes LutPackBlock(int pitch, VideoPack fourcc, const LutQuantBytes& quant)
{
    LutPackBytes out{};
    Writer w{out.data()};
    w.Int(pitch);
    w.Int(int32_t(fourcc));
    w.Bytes(quant.data(), quant.size());
    return out;
}

LutTableBytes LutTableBlock(int artSize, int calSize, int curveCount, bool threeCurves, float domainMin,
                            float domainMax)
{
    LutTableBytes out{};
    Writer w{out.data()};
    // The divisor keeps the scale just under size - 1. With 33 points an input of 1.0 lands near
    // 31.99997, so the lower grid point is 31 and its upper neighbour 32 still exists.
    auto cube = [&w](int size) {
        w.Int(size > 0 ? size : 0);
        w.Float(size > 0 ? double(size - 1) / 1.000001 : 0.0);
    };
    cube(artSize);
    cube(calSize);
    if (curveCount <= 0) {
        // The kernels would take a zero count and scale for a shared curve of one entry; it is the
        // CAL1D flag that tells them whether to use a curve at all.
        w.Int(0);
        w.Float(0.0);
    } else if (threeCurves) {
        w.Int(curveCount);
        // Entries per unit of domain: 1024 entries over -1..1 give 1023 / 2 = 511.5. The domain
        // must not be empty.
        w.Float(double(curveCount - 1) / (double(domainMax) - double(domainMin)));
    } else {
        // A zero count marks the shared curve, so its length travels in the scale: 1024 entries
        // are sent as 1023.0, and the kernel rounds that and adds one.
        w.Int(0);
        w.Float(double(curveCount - 1));
    }
    return out;
}

LutBlankBytes LutBlankBlock(int width, int rows)
{
    LutBlankBytes out{};
    Writer w{out.data()};
    w.Int(width);
    w.Int(rows);
    return out;
}

bool LutReadSource(const uint8_t* p, size_t length, LutSource* out)
{
    // A longer block is accepted and its tail ignored. On failure *out is left as it was.
    if (!p || length < std::tuple_size<LutSourceBytes>::value)
        return false;
    Reader r{p};
    LutSource& s = *out;
    s.width = r.Int();
    s.rows = r.Int();
    s.bits = r.Int();
    s.lumaPitch = r.Int();
    s.chromaPitch = r.Int();
    // Only the low byte counts, as the other three are padding.
    s.ycc = (r.Int() & 0xFF) != 0;
    // The nested input block has two layouts and no mark of its own, so this flag must agree with
    // the encoding given to LutInputBlock. The fields of the layout not in use are zeroed.
    if (s.ycc) {
        s.rgbOffset = 0;
        s.rgbScale = 0.0f;
        s.crMiddle = r.Int();
        s.lumaOffset = r.Int();
        s.cbMiddle = r.Int();
        s.lumaScale = r.Float();
        s.crToR = r.Float();
        s.cbToB = r.Float();
        s.cbToG = r.Float();
        s.crToG = r.Float();
    } else {
        s.rgbOffset = r.Int();
        s.rgbScale = r.Float();
        s.crMiddle = s.lumaOffset = s.cbMiddle = 0;
        s.lumaScale = s.crToR = s.cbToB = s.cbToG = s.crToG = 0.0f;
    }
    return true;
}

bool LutReadPack(const uint8_t* p, size_t length, LutPack* out)
{
    if (!p || length < std::tuple_size<LutPackBytes>::value)
        return false;
    Reader r{p};
    LutPack& k = *out;
    k.pitch = r.Int();
    k.fourcc = VideoPack(r.Int());
    for (float& v : k.scale)
        v = r.Float();
    for (float& v : k.offset)
        v = r.Float();
    for (int32_t& v : k.low)
        v = r.Int();
    for (int32_t& v : k.high)
        v = r.Int();
    // The block holds no flag for the matrix: one nonzero coefficient is enough to make the output
    // YCbCr.
    k.ycc = false;
    for (float& v : k.matrix) {
        v = r.Float();
        k.ycc = k.ycc || v != 0.0f;
    }
    return true;
}

bool LutReadTable(const uint8_t* p, size_t length, LutTable* out)
{
    if (!p || length < std::tuple_size<LutTableBytes>::value)
        return false;
    Reader r{p};
    out->artSize = r.Int();
    out->artScale = r.Float();
    out->calSize = r.Int();
    out->calScale = r.Float();
    out->curveCount = r.Int();
    out->curveScale = r.Float();
    return true;
}

bool LutReadBlank(const uint8_t* p, size_t length, LutBlank* out)
{
    if (!p || length < std::tuple_size<LutBlankBytes>::value)
        return false;
    Reader r{p};
    out->width = r.Int();
    out->rows = r.Int();
    return true;
}
