/*
 * Turns planar RGB or YCbCr lines into 32-bit output words that each carry one 12-bit luma and one
 * 12-bit chroma sample, with metadata bits mixed into the chroma. A line reader (CGbrLines or
 * CYuvLines) yields pixel pairs, TunnelLine runs them through CTunnelBits while metadata is left,
 * and Store packs them. Tunnel walks the lines with a single CTunnelBits, so the metadata position
 * runs on from one line to the next. The macros wrap this in the public templates and instantiate
 * them for each packing, and the selectors at the end pick a writer from gConvert.
 */
#include "Convert/DolbyTunnel.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Common/LeBytes.h"
#include "Convert/TableConvert.h"

namespace {

// One pixel pair as 12-bit components.
struct YccPair {
    // y1 is 0 when only one pixel was asked for; cr is still filled in then, but TunnelLine does
    // not write it.
    int y0, y1, cb, cr;
};

// Pitches are in bytes, so the step is made on a byte pointer: adding a pitch of 3840 to a
// uint16_t pointer directly would move 7680 bytes.
template <class S>
const S* Advance(const S* p, int bytes)
{
    return reinterpret_cast<const S*>(reinterpret_cast<const uint8_t*>(p) + bytes);
}

// The metadata still to embed: one bit a pixel, most significant first.
class CTunnelBits {
public:
    // A null pointer or a length of zero or less gives length 0, so Active() is false from the
    // start and meta_ is never read.
    CTunnelBits(const uint8_t* meta, int length) : meta_(meta), length_(meta && length > 0 ? length : 0) {}

    bool Active() const { return done_ < length_; }
    // Counts finished bytes only: after 20 embedded bits it is 2, and the 4 bits of the third byte
    // are not reported.
    int Done() const { return done_; }

    // Holds the pixel's samples to the range that survives the link and puts the next bit in
    // chroma bit 0, XORed with the parity of the luma and the other chroma bits.
    [[gnu::always_inline]] void Embed(int& y, int& c)
    {
        // The clamps come before the parity, because they can change the bits it is taken over.
        // They keep the upper eight bits of both samples within 1..254, and setting chroma bit 0
        // afterwards cannot leave 16..4079.
        y = std::clamp(y, 17, 4078);
        c = std::clamp(c, 16, 4079);
        // Reads meta_ unchecked, so the caller must have seen Active() return true for this very
        // pixel.
        const int bit = meta_[done_] >> bit_ & 1;
        // Luma fills bits 0-11 and chroma bits 1-11 land above it, so one popcount covers both.
        // Chroma bit 0 is masked out because it is about to be replaced.
        const int parity = std::popcount(unsigned(y) | unsigned(c & 0xFFE) << 12) & 1;
        // Afterwards the XOR of all 24 luma and chroma bits equals the metadata bit. With y = 1000
        // (six bits set) and c = 2049, the parity is 1: a metadata bit of 1 gives c = 2048, a 0
        // gives 2049.
        c = (c & ~1) | (bit ^ parity);
        if (--bit_ < 0) {
            bit_ = 7;
            ++done_;
        }
    }

private:
    const uint8_t* meta_;
    int length_;
    int done_ = 0;
    int bit_ = 7;
};

// Every packing is one little-endian word a pixel; on a little-endian machine one plain store
// (byte stores are merged badly in the pixel loop).
[[gnu::always_inline]] inline void Put32(uint8_t* o, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little)
        memcpy(o, &v, sizeof v);
    else
        WrLe32(o, v);
}

template <ETunnelPack Pack>
[[gnu::always_inline]] inline void Store(uint8_t* o, int y, int c)
{
    // Each output component is eight bits: y = 0x123 and c = 0xABC give r = 0xAB, g = 0x12, b =
    // 0xC3. The low four bits of both samples share b, chroma above luma, so the bit set by Embed
    // ends up in bit 4 of b.
    const uint32_t r = uint32_t(c >> 4) & 0xFF, g = uint32_t(y >> 4) & 0xFF, b = uint32_t((c & 15) << 4 | (y & 15));
    // In the two 10-bit packings each value sits in the upper eight bits of its field, leaving the
    // field's low two bits zero. The example above becomes 0xAB048C30 here and 0xFFAB12C3 as
    // TUNNEL_BGRA.
    if constexpr (Pack == TUNNEL_RGBL10)
        Put32(o, r << 24 | g << 14 | b << 4);
    else if constexpr (Pack == TUNNEL_RGB10)
        Put32(o, r << 2 | g << 12 | b << 22 | 3u << 30);
    else if constexpr (Pack == TUNNEL_BGRA)
        Put32(o, b | g << 8 | r << 16 | 0xFF000000u);
    else
        Put32(o, r | g << 8 | b << 16 | 0xFF000000u);
}

// RGB planes converted by a table row; chroma from the even pixel of the pair. The row is copied
// in: the byte stores of the output may alias anything, and would make every pixel reload it.
template <class S>
class CGbrLines {
public:
    using Pixel = TabRgbToYccPixel<sizeof(S) == 1 ? 8 : 12, 12>;

    // index must be below kTabRows, since the row is read here without a check; the public
    // wrappers test it first. The luma bias depends on the row alone, so it is worked out once
    // rather than for each pixel.
    CGbrLines(const void* g, const void* b, const void* r, int pitch, int pitchC, unsigned index)
        : g_(static_cast<const S*>(g)), b_(static_cast<const S*>(b)), r_(static_cast<const S*>(r)), pitch_(pitch),
          pitchC_(pitchC), bias_(Pixel::LumaBias(TabRgbToYuv[index]))
    {
        std::copy(TabRgbToYuv[index], TabRgbToYuv[index] + 10, row_);
    }
    void Next()
    {
        // The first plane has its own pitch; the other two share pitchC, even though these are RGB
        // planes.
        g_ = Advance(g_, pitch_);
        b_ = Advance(b_, pitchC_);
        r_ = Advance(r_, pitchC_);
    }
    [[gnu::always_inline]] int Luma(int x) const { return Pixel::Luma(row_, bias_, r_[x], g_[x], b_[x]); }
    [[gnu::always_inline]] YccPair Pair(int x, bool second) const
    {
        // Sample x + 1 is read only when the pair has a second pixel, so an odd last pixel does
        // not read past the line.
        return {Luma(x), second ? Luma(x + 1) : 0, Pixel::Cb(row_, r_[x], g_[x], b_[x]),
                Pixel::Cr(row_, r_[x], g_[x], b_[x])};
    }

private:
    const S *g_, *b_, *r_;
    int pitch_, pitchC_;
    int32_t row_[10];
    int64_t bias_;
};

// YCbCr planes; bytes are brought to 12 bits. Halved: one chroma sample a pair.
template <class S, bool Halved>
class CYuvLines {
public:
    CYuvLines(const void* y, const void* cb, const void* cr, int pitch, int pitchC)
        : y_(static_cast<const S*>(y)), cb_(static_cast<const S*>(cb)), cr_(static_cast<const S*>(cr)),
          pitch_(pitch), pitchC_(pitchC)
    {
    }
    void Next()
    {
        // The chroma planes move on with every luma line for both samplings, because halving
        // applies along the line only.
        y_ = Advance(y_, pitch_);
        cb_ = Advance(cb_, pitchC_);
        cr_ = Advance(cr_, pitchC_);
    }
    [[gnu::always_inline]] YccPair Pair(int x, bool second) const
    {
        // x is the even pixel of the pair: at x = 6 halved chroma comes from sample 3, full chroma
        // from sample 6.
        const int c = Halved ? x / 2 : x;
        return {Up(y_[x]), second ? Up(y_[x + 1]) : 0, Up(cb_[c]), Up(cr_[c])};
    }

private:
    // An 8-bit 235 becomes 3760 with its low four bits zero; word samples are taken as 12-bit
    // values already.
    static int Up(S v) { return sizeof(S) == 1 ? v << 4 : v; }
    const S *y_, *cb_, *cr_;
    int pitch_, pitchC_;
};

// One line; Embed: while metadata is left, each pixel carries a bit.
template <ETunnelPack Pack, bool Embed, class Lines>
[[gnu::always_inline]] inline void TunnelLine(const Lines& src, int count, uint8_t* out, CTunnelBits& bits)
{
    int x = 0;
    for (; x + 1 < count; x += 2) {
        YccPair p = src.Pair(x, true);
        // Active() is asked again for each pixel, since the metadata may end inside a pair: with 5
        // pixels a line, one byte ends on pixel 2 of the second line, and pixel 3 must stay
        // untouched.
        if (Embed && bits.Active())
            bits.Embed(p.y0, p.cb);
        if (Embed && bits.Active())
            bits.Embed(p.y1, p.cr);
        Store<Pack>(out + 4 * x, p.y0, p.cb);
        Store<Pack>(out + 4 * x + 4, p.y1, p.cr);
    }
    if (x < count) {  // an odd last pixel stands alone, with Cb
        YccPair p = src.Pair(x, false);
        if (Embed && bits.Active())
            bits.Embed(p.y0, p.cb);
        Store<Pack>(out + 4 * x, p.y0, p.cb);
    }
}

template <ETunnelPack Pack, class Lines>
int Tunnel(Lines src, int width, int lines, uint8_t* out, int outWidth, int lines2, int outPitch, const uint8_t* meta,
           int metaLen)
{
    // The smaller of picture and output sets the area, so neither side is overrun; output beyond
    // it is left as it was.
    const int count = std::min(width, outWidth), rows = std::min(lines, lines2);
    if (rows <= 0 || count <= 0 || !out)
        return 0;
    // Lives for the whole call and is passed by reference, which is what carries a half-sent byte
    // over to the next line.
    CTunnelBits bits(meta, metaLen);
    for (int row = 0; row < rows; ++row, src.Next(), out += outPitch) {
        // Once the metadata has run out, the remaining lines use the form without the per-pixel
        // tests. A line on which it runs out is finished by the embedding form.
        if (bits.Active())
            TunnelLine<Pack, true>(src, count, out, bits);
        else
            TunnelLine<Pack, false>(src, count, out, bits);
    }
    return bits.Done();
}

}  // namespace

// The index and the planes are checked before CGbrLines is built, because its constructor already
// reads the table row.
#define ORVEL_TUNNEL_GBR(Name, S)                                                                                  \
    template <ETunnelPack Pack>                                                                                    \
    int Name(const void* in0, const void* in1, const void* in2, int width, int lines, int pitch, int pitchC,       \
             uint8_t* out, int outWidth, int lines2, int outPitch, unsigned index, const uint8_t* meta,            \
             int metaLen)                                                                                          \
    {                                                                                                              \
        if (index >= kTabRows || !in0 || !in1 || !in2)                                                             \
            return 0;                                                                                              \
        return Tunnel<Pack>(CGbrLines<S>(in0, in1, in2, pitch, pitchC, index), width, lines, out, outWidth,       \
                            lines2, outPitch, meta, metaLen);                                                      \
    }
ORVEL_TUNNEL_GBR(C_GBR_TUNNEL10b, uint16_t)
ORVEL_TUNNEL_GBR(C_GBR_TUNNEL8b, uint8_t)
#undef ORVEL_TUNNEL_GBR

#define ORVEL_TUNNEL_YUV(Name, S, Halved)                                                                          \
    template <ETunnelPack Pack>                                                                                    \
    int Name(const void* in0, const void* in1, const void* in2, int width, int lines, int pitch, int pitchC,       \
             uint8_t* out, int outWidth, int lines2, int outPitch, const uint8_t* meta, int metaLen)               \
    {                                                                                                              \
        if (!in0 || !in1 || !in2)                                                                                  \
            return 0;                                                                                              \
        return Tunnel<Pack>(CYuvLines<S, Halved>(in0, in1, in2, pitch, pitchC), width, lines, out, outWidth,       \
                            lines2, outPitch, meta, metaLen);                                                      \
    }
ORVEL_TUNNEL_YUV(C_YUV444_TUNNEL10b, uint16_t, false)
ORVEL_TUNNEL_YUV(C_YUV422_TUNNEL10b, uint16_t, true)
ORVEL_TUNNEL_YUV(C_YUV444_TUNNEL8b, uint8_t, false)
ORVEL_TUNNEL_YUV(C_YUV422_TUNNEL8b, uint8_t, true)
#undef ORVEL_TUNNEL_YUV

#define ORVEL_TUNNEL_INSTANCES(Pack)                                                                               \
    template int C_GBR_TUNNEL10b<Pack>(const void*, const void*, const void*, int, int, int, int, uint8_t*, int,   \
                                       int, int, unsigned, const uint8_t*, int);                                   \
    template int C_GBR_TUNNEL8b<Pack>(const void*, const void*, const void*, int, int, int, int, uint8_t*, int,    \
                                      int, int, unsigned, const uint8_t*, int);                                    \
    template int C_YUV444_TUNNEL10b<Pack>(const void*, const void*, const void*, int, int, int, int, uint8_t*,     \
                                          int, int, int, const uint8_t*, int);                                     \
    template int C_YUV422_TUNNEL10b<Pack>(const void*, const void*, const void*, int, int, int, int, uint8_t*,     \
                                          int, int, int, const uint8_t*, int);                                     \
    template int C_YUV444_TUNNEL8b<Pack>(const void*, const void*, const void*, int, int, int, int, uint8_t*, int, \
                                         int, int, const uint8_t*, int);                                           \
    template int C_YUV422_TUNNEL8b<Pack>(const void*, const void*, const void*, int, int, int, int, uint8_t*, int, \
                                         int, int, const uint8_t*, int);
ORVEL_TUNNEL_INSTANCES(TUNNEL_RGBL10)
ORVEL_TUNNEL_INSTANCES(TUNNEL_BGRA)
ORVEL_TUNNEL_INSTANCES(TUNNEL_RGBX)
ORVEL_TUNNEL_INSTANCES(TUNNEL_RGB10)
#undef ORVEL_TUNNEL_INSTANCES

namespace {

// Returns the ETunnelPack value, which the selectors multiply by a group step to index the pointer
// table, so the enum's numbers must agree with the table's layout.
int TunnelPackOf(VideoPack pack)
{
    switch (pack) {
    case VP_R10L:
        return TUNNEL_RGBL10;
    case VP_BGRA:
        return TUNNEL_BGRA;
    case VP_RGBA:
        return TUNNEL_RGBX;
    case VP_AB30:
        return TUNNEL_RGB10;
    default:
        return -1;
    }
}

}  // namespace

DolbyTunnelGbrFunc SelectTunnelGbr(VideoPack pack, EColorSampling sampling, bool bytes)
{
    const int p = TunnelPackOf(pack);
    if (p < 0 || sampling != SAMPLING_444)
        return nullptr;
    // Each packing owns kTunnelGbrStep consecutive entries, with the byte-input writer
    // kTunnelBytes after the word-input one.
    return gConvert.tunnelGbr[p * kTunnelGbrStep + (bytes ? kTunnelBytes : 0)];
}

DolbyTunnelYuvFunc SelectTunnelYuv(VideoPack pack, EColorSampling sampling, bool bytes)
{
    const int p = TunnelPackOf(pack);
    if (p < 0 || sampling == SAMPLING_420)
        return nullptr;
    // The same scheme with one more choice: the 4:2:2 offset and the byte offset add up within the
    // packing's group.
    return gConvert.tunnelYuv[p * kTunnelYuvStep + (sampling == SAMPLING_422 ? kTunnelYuv422 : 0) +
                              (bytes ? kTunnelBytes : 0)];
}
