#include "Convert/LutKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Common/VideoPack.h"
#include "Convert/LutBlocks.h"
#include "Convert/Packers.h"
#include "Metal/MTLKernel.h"

namespace {

constexpr int kRun = 128;  // pixels converted at a time (even, so runs keep chroma pairs whole)

// The six packings the pack kernel writes.
bool PackedByKernel(VideoPack pack)
{
    return pack == VP_R210 || pack == VP_AB30 || pack == VP_AR30 || pack == VP_BGRA || pack == VP_R10L ||
           pack == VP_UYVY;
}

// Bytes that rows of rowBytes need, pitch apart; SIZE_MAX when the pitch cannot hold a row.
size_t Span(int64_t rows, int64_t pitch, int64_t rowBytes)
{
    if (rows <= 0)
        return 0;
    if (pitch < rowBytes || pitch <= 0)
        return SIZE_MAX;
    return size_t((rows - 1) * pitch + rowBytes);
}

bool Fits(const MTLKernelArgs& a, int slot, size_t bytes, size_t align)
{
    return a.data[slot] && bytes != SIZE_MAX && a.length[slot] >= bytes &&
           reinterpret_cast<uintptr_t>(a.data[slot]) % align == 0;
}

// The bindings of one call, checked and decoded.
struct Bound {
    LutSource src;
    LutPack pack;
    LutTable tab;
    uint8_t* plane[3];
    uint8_t* out;
    const float* art;
    const float* cal;
    const float* curve;
    float curveMin;
    int curveN;
    bool curveThree;
    const float* fc;
    float fcScale;  // source code to false-colour index
    PackLineFunc writer;
    int outBits;
    int firstRow, endRow, width;  // pixels of this call
};

constexpr int kBadBinding = MTLCommandBufferErrorInvalidResource;
constexpr int kOutside = MTLCommandBufferErrorPageFault;

// The rows and columns of a call: the grid's, clipped to what the block asks for.
void Extent(const MTLKernelArgs& a, size_t firstGroup, size_t endGroup, int width, int rows, Bound* b)
{
    const size_t tw = a.threadsPerThreadgroup.width, th = a.threadsPerThreadgroup.height;
    b->width = int(std::min<size_t>(a.threadgroups.width * tw, size_t(std::max(width, 0))));
    b->firstRow = int(std::min<size_t>(firstGroup * th, size_t(std::max(rows, 0))));
    b->endRow = int(std::min<size_t>(endGroup * th, size_t(std::max(rows, 0))));
}

int BindOutput(const MTLKernelArgs& a, int rows, int width, Bound* b)
{
    if (!PackedByKernel(b->pack.fourcc))
        return kBadBinding;
    b->outBits = VideoPackBitwide(b->pack.fourcc);
    b->writer = TrioPackFunc(b->pack.fourcc, b->outBits <= 8 ? 8 : 12, SAMPLING_444);
    if (!b->writer || b->outBits > 12)
        return kBadBinding;
    const int lineBytes = VideoPackPixlOffset(b->pack.fourcc, width, true, nullptr);
    if (!Fits(a, LUT_SLOT_OUTPUT, Span(rows, b->pack.pitch, lineBytes), 1))
        return kOutside;
    b->out = a.data[LUT_SLOT_OUTPUT];
    return 0;
}

template <int Flags, int Sampling, bool Pack>
int Bind(const MTLKernelArgs& a, size_t firstGroup, size_t endGroup, Bound* b)
{
    constexpr bool kWide = Flags & LUT_FLAG_WIDE;
    if (!LutReadSource(a.data[LUT_SLOT_SOURCE], a.length[LUT_SLOT_SOURCE], &b->src) ||
        !LutReadPack(a.data[LUT_SLOT_PACK], a.length[LUT_SLOT_PACK], &b->pack))
        return kBadBinding;
    const LutSource& s = b->src;
    Extent(a, firstGroup, endGroup, s.width, s.rows, b);
    if (s.width <= 0 || s.rows <= 0)
        return 0;
    // Every plane whole, for the grid as a whole: all bands refuse alike, so nothing is half written.
    const int sample = kWide ? 2 : 1;
    const int64_t chromaWidth = Sampling == SAMPLING_444 ? s.width : (int64_t(s.width) + 1) / 2;
    const int64_t chromaRows = Sampling == SAMPLING_420 ? (int64_t(s.rows) + 1) / 2 : s.rows;
    const bool pitchesAligned = !kWide || (s.lumaPitch % 2 == 0 && s.chromaPitch % 2 == 0);
    if (!pitchesAligned || !Fits(a, LUT_SLOT_PLANE0, Span(s.rows, s.lumaPitch, int64_t(s.width) * sample), sample) ||
        !Fits(a, LUT_SLOT_PLANE1, Span(chromaRows, s.chromaPitch, chromaWidth * sample), sample) ||
        !Fits(a, LUT_SLOT_PLANE2, Span(chromaRows, s.chromaPitch, chromaWidth * sample), sample))
        return kOutside;
    for (int k = 0; k < 3; ++k)
        b->plane[k] = a.data[k];
    if (Pack) {
        if (int e = BindOutput(a, s.rows, s.width, b))
            return e;
    } else if (b->pack.pitch != 0 || b->pack.fourcc != VP_PLAN) {
        return kBadBinding;
    }
    constexpr int kLuts = LUT_FLAG_ART3D | LUT_FLAG_CAL3D | LUT_FLAG_CAL1D;
    if (Flags & kLuts) {
        if (!LutReadTable(a.data[LUT_SLOT_TABLES], a.length[LUT_SLOT_TABLES], &b->tab))
            return kBadBinding;
    }
    // A 3D scale must keep the lower grid point below the last, so that its upper neighbour exists.
    auto cube = [&a](int slot, int size, float scale, const float** table) {
        if (size < 2 || size > 256 || !(scale >= 0.0f && scale < float(size - 1)))
            return false;
        *table = reinterpret_cast<const float*>(a.data[slot]);
        return Fits(a, slot, size_t(size) * size_t(size) * size_t(size) * 3 * sizeof(float), sizeof(float));
    };
    if ((Flags & LUT_FLAG_ART3D) && !cube(LUT_SLOT_ART3D, b->tab.artSize, b->tab.artScale, &b->art))
        return kBadBinding;
    if ((Flags & LUT_FLAG_CAL3D) && !cube(LUT_SLOT_CAL3D, b->tab.calSize, b->tab.calScale, &b->cal))
        return kBadBinding;
    if (Flags & LUT_FLAG_CAL1D) {
        // Three curves carry their domain minimum after them; one shared curve spans 0..1.
        b->curveThree = b->tab.curveCount > 0;
        const double n = b->curveThree ? double(b->tab.curveCount) : std::floor(double(b->tab.curveScale) + 0.5) + 1.0;
        if (!(n >= 1.0 && n <= 65536.0))
            return kBadBinding;
        b->curveN = int(n);
        const size_t floats = b->curveThree ? 3 * size_t(b->curveN) + 1 : size_t(b->curveN);
        if (!Fits(a, LUT_SLOT_CAL1D, floats * sizeof(float), sizeof(float)))
            return kBadBinding;
        b->curve = reinterpret_cast<const float*>(a.data[LUT_SLOT_CAL1D]);
        b->curveMin = b->curveThree ? b->curve[3 * b->curveN] : 0.0f;
    }
    if (Flags & LUT_FLAG_FALSECOLOR) {
        if (!Fits(a, LUT_SLOT_FALSECOLOR, size_t(kLutFalseColorEntries) * 4 * sizeof(float), sizeof(float)))
            return kBadBinding;
        b->fc = reinterpret_cast<const float*>(a.data[LUT_SLOT_FALSECOLOR]);
        const int bits = std::clamp(int(s.bits), 1, 16);
        b->fcScale = float(kLutFalseColorEntries - 1) / float((1 << bits) - 1);
    }
    return 0;
}

// ---- per pixel ----

// Clamps written as comparisons: a NaN (tables are outside data) takes the lower bound, and the
// compiler keeps them to single instructions instead of calls.
inline float Clamp(float v, float lo, float hi)
{
    v = v > lo ? v : lo;
    return v < hi ? v : hi;
}
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }

// Tetrahedral interpolation in an N^3 table of R, G, B (red fastest) over 0..1. The tetrahedron
// runs from the lower corner along the axis of the largest fraction, then the middle one, to the
// upper corner; picked without branches, as neighbouring pixels of noisy pictures pick at random.
[[gnu::always_inline]] inline void Tetra(const float* t, int n, float scale, float* rgb)
{
    const float fr = Clamp01(rgb[0]) * scale, fg = Clamp01(rgb[1]) * scale, fb = Clamp01(rgb[2]) * scale;
    const int ir = int(fr), ig = int(fg), ib = int(fb);
    const float dr = fr - float(ir), dg = fg - float(ig), db = fb - float(ib);
    const ptrdiff_t sr = 3, sg = 3 * ptrdiff_t(n), sb = sg * ptrdiff_t(n);
    // The axes of the largest and the smallest fraction: never the same one, ties included.
    const bool rMax = dr >= dg && dr >= db, gMax = !rMax && dg >= db;
    const bool bMin = db <= dg && db <= dr, gMin = !bMin && dg <= dr;
    const ptrdiff_t toMax = rMax ? sr : gMax ? sg : sb;
    const ptrdiff_t toMin = bMin ? sb : gMin ? sg : sr;
    const float hi = rMax ? dr : gMax ? dg : db;
    const float lo = bMin ? db : gMin ? dg : dr;
    const float mid = dr + dg + db - hi - lo;
    const float* c000 = t + ir * sr + ig * sg + ib * sb;
    const float* c111 = c000 + sr + sg + sb;
    const float* c1 = c000 + toMax;
    const float* c2 = c111 - toMin;
    const float w0 = 1.0f - hi, w1 = hi - mid, w2 = mid - lo;
    for (int k = 0; k < 3; ++k)
        rgb[k] = w0 * c000[k] + w1 * c1[k] + w2 * c2[k] + lo * c111[k];
}

// Linear interpolation in a curve of n entries at pos (entries).
inline float Interp(const float* e, int n, float pos)
{
    if (n < 2)
        return e[0];
    pos = Clamp(pos, 0.0f, float(n - 1));
    const int i = std::min(int(pos), n - 2);
    return e[i] + (e[i + 1] - e[i]) * (pos - float(i));
}

template <int Flags>
[[gnu::always_inline]] inline void ApplyLuts(const Bound& b, float* rgb, int fcIndex)
{
    if (Flags & LUT_FLAG_ART3D)
        Tetra(b.art, b.tab.artSize, b.tab.artScale, rgb);
    if (Flags & LUT_FLAG_CAL1D) {
        for (int k = 0; k < 3; ++k)
            rgb[k] = Interp(b.curve + (b.curveThree ? size_t(k) * size_t(b.curveN) : 0), b.curveN,
                            (rgb[k] - b.curveMin) * b.tab.curveScale);
    }
    if (Flags & LUT_FLAG_CAL3D)
        Tetra(b.cal, b.tab.calSize, b.tab.calScale, rgb);
    if (Flags & LUT_FLAG_FALSECOLOR) {
        const float* e = b.fc + 4 * size_t(fcIndex);
        for (int k = 0; k < 3; ++k)
            rgb[k] = e[k] + rgb[k] * e[3];
    }
}

// A run of pixels in stages, each a loop of its own: light, LUTs, codes.
struct Run {
    float r[kRun], g[kRun], b[kRun];
    int fc[kRun];  // false-colour index of the source luma
};

// Samples of pixels x0..x0+n-1 of row y to normalised R, G, B (and the false-colour index).
template <class S, int Sampling>
void Load(const Bound& b, int y, int x0, int n, bool falseColor, Run& run)
{
    const LutSource& s = b.src;
    const int cy = Sampling == SAMPLING_420 ? y >> 1 : y;
    const S* p0 = reinterpret_cast<const S*>(b.plane[0] + int64_t(y) * s.lumaPitch) + x0;
    const S* p1 = reinterpret_cast<const S*>(b.plane[1] + int64_t(cy) * s.chromaPitch);
    const S* p2 = reinterpret_cast<const S*>(b.plane[2] + int64_t(cy) * s.chromaPitch);
    auto chroma = [x0](int i) { return Sampling == SAMPLING_444 ? x0 + i : (x0 + i) >> 1; };
    if (s.ycc) {
        const float lumaOffset = float(s.lumaOffset), cbMiddle = float(s.cbMiddle), crMiddle = float(s.crMiddle);
        for (int i = 0; i < n; ++i) {
            const float yy = (float(p0[i]) - lumaOffset) * s.lumaScale;
            const float cb = float(p1[chroma(i)]) - cbMiddle, cr = float(p2[chroma(i)]) - crMiddle;
            run.r[i] = yy + s.crToR * cr;
            run.g[i] = yy + s.cbToG * cb + s.crToG * cr;
            run.b[i] = yy + s.cbToB * cb;
        }
        if (falseColor)
            for (int i = 0; i < n; ++i)
                run.fc[i] = std::clamp(int(float(p0[i]) * b.fcScale + 0.5f), 0, kLutFalseColorEntries - 1);
        return;
    }
    const float offset = float(s.rgbOffset);
    for (int i = 0; i < n; ++i) {
        run.r[i] = (float(p2[chroma(i)]) - offset) * s.rgbScale;
        run.g[i] = (float(p0[i]) - offset) * s.rgbScale;
        run.b[i] = (float(p1[chroma(i)]) - offset) * s.rgbScale;
    }
    if (falseColor)
        for (int i = 0; i < n; ++i) {
            const float luma = 0.2126f * float(p2[chroma(i)]) + 0.7152f * float(p0[i]) + 0.0722f * float(p1[chroma(i)]);
            run.fc[i] = std::clamp(int(luma * b.fcScale + 0.5f), 0, kLutFalseColorEntries - 1);
        }
}

template <int Flags>
void Luts(const Bound& b, int n, Run& run)
{
    for (int i = 0; i < n; ++i) {
        float rgb[3] = {run.r[i], run.g[i], run.b[i]};
        ApplyLuts<Flags>(b, rgb, (Flags & LUT_FLAG_FALSECOLOR) ? run.fc[i] : 0);
        run.r[i] = rgb[0], run.g[i] = rgb[1], run.b[i] = rgb[2];
    }
}

// R, G, B to quantised components c0, c1, c2 (R, G, B or Cr, Y, Cb).
void Quantise(const LutPack& p, int n, const Run& run, int32_t (*q)[kRun])
{
    const float* c[3] = {run.r, run.g, run.b};
    float mixed[3][kRun];
    if (p.ycc) {
        const float* m = p.matrix;
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < n; ++i)
                mixed[k][i] = m[3 * k] * run.r[i] + m[3 * k + 1] * run.g[i] + m[3 * k + 2] * run.b[i];
            c[k] = mixed[k];
        }
    }
    for (int k = 0; k < 3; ++k) {
        const float scale = p.scale[k], offset = p.offset[k], lo = float(p.low[k]), hi = float(p.high[k]);
        for (int i = 0; i < n; ++i)
            q[k][i] = int32_t(Clamp(c[k][i] * scale + offset, lo, hi));
    }
}

// One run of a row to quantised components for pixels x0..x0+n-1.
template <int Flags, int Sampling>
void ConvertRun(const Bound& b, int y, int x0, int n, int32_t (*q)[kRun])
{
    using S = std::conditional_t<(Flags & LUT_FLAG_WIDE) != 0, uint16_t, uint8_t>;
    Run run;
    Load<S, Sampling>(b, y, x0, n, (Flags & LUT_FLAG_FALSECOLOR) != 0, run);
    Luts<Flags & ~LUT_FLAG_WIDE>(b, n, run);
    Quantise(b.pack, n, run, q);
}

// Components to the planes they belong in: plane 0 takes G or Y (c1), plane 1 B or Cb (c2),
// plane 2 R or Cr (c0).
constexpr int kPlaneOf[3] = {1, 2, 0};

// Quantised components into an output packing through its 4:4:4 line writer.
void WriteRun(const Bound& b, int y, int x0, int n, int32_t (*q)[kRun])
{
    uint8_t* line = b.out + int64_t(y) * b.pack.pitch + VideoPackPixlOffset(b.pack.fourcc, x0, false, nullptr);
    if (b.outBits <= 8) {
        uint8_t planes[3][kRun];
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < n; ++i)
                planes[k][i] = uint8_t(q[kPlaneOf[k]][i]);
        b.writer(line, planes[0], planes[1], planes[2], n);
    } else {
        const int shift = 12 - b.outBits;  // the writers take 12-bit words
        uint16_t planes[3][kRun];
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < n; ++i)
                planes[k][i] = uint16_t(q[kPlaneOf[k]][i] << shift);
        b.writer(line, planes[0], planes[1], planes[2], n);
    }
}

// Quantised components back into the frame's planes; chroma only from the even pixel of a pair
// (and, for 4:2:0, the even row).
template <int Flags, int Sampling>
void StoreRun(const Bound& b, int y, int x0, int n, int32_t (*q)[kRun])
{
    using S = std::conditional_t<(Flags & LUT_FLAG_WIDE) != 0, uint16_t, uint8_t>;
    const LutSource& s = b.src;
    S* p0 = reinterpret_cast<S*>(b.plane[0] + int64_t(y) * s.lumaPitch);
    for (int i = 0; i < n; ++i)
        p0[x0 + i] = S(q[1][i]);
    if (Sampling == SAMPLING_420 && (y & 1))
        return;
    const int cy = Sampling == SAMPLING_420 ? y >> 1 : y;
    S* p1 = reinterpret_cast<S*>(b.plane[1] + int64_t(cy) * s.chromaPitch);
    S* p2 = reinterpret_cast<S*>(b.plane[2] + int64_t(cy) * s.chromaPitch);
    if (Sampling == SAMPLING_444) {
        for (int i = 0; i < n; ++i)
            p1[x0 + i] = S(q[2][i]), p2[x0 + i] = S(q[0][i]);
        return;
    }
    for (int i = 0; i < n; i += 2)  // x0 is even
        p1[(x0 + i) >> 1] = S(q[2][i]), p2[(x0 + i) >> 1] = S(q[0][i]);
}

template <int Flags, int Sampling, bool Pack>
int LutKernel(const MTLKernelArgs& a, size_t firstGroup, size_t endGroup)
{
    Bound b;
    if (int e = Bind<Flags, Sampling, Pack>(a, firstGroup, endGroup, &b))
        return e;
    int32_t q[2][3][kRun];
    // In place, the rows that share a chroma row are read before either is written.
    constexpr int kRows = !Pack && Sampling == SAMPLING_420 ? 2 : 1;
    for (int y = b.firstRow; y < b.endRow; y += kRows) {
        const int rows = std::min(kRows, b.endRow - y);
        for (int x0 = 0; x0 < b.width; x0 += kRun) {
            const int n = std::min(kRun, b.width - x0);
            for (int r = 0; r < rows; ++r)
                ConvertRun<Flags, Sampling>(b, y + r, x0, n, q[r]);
            for (int r = 0; r < rows; ++r) {
                if (Pack)
                    WriteRun(b, y + r, x0, n, q[r]);
                else
                    StoreRun<Flags, Sampling>(b, y + r, x0, n, q[r]);
            }
        }
    }
    return 0;
}

int BlankKernel(const MTLKernelArgs& a, size_t firstGroup, size_t endGroup)
{
    LutBlank blank;
    Bound b;
    if (!LutReadBlank(a.data[LUT_SLOT_SOURCE], a.length[LUT_SLOT_SOURCE], &blank) ||
        !LutReadPack(a.data[LUT_SLOT_PACK], a.length[LUT_SLOT_PACK], &b.pack))
        return kBadBinding;
    Extent(a, firstGroup, endGroup, blank.width, blank.rows, &b);
    if (blank.width <= 0 || blank.rows <= 0)
        return 0;
    if (int e = BindOutput(a, blank.rows, blank.width, &b))
        return e;
    // Black is what quantises zero light: the RGB or luma offset and the chroma middle.
    int32_t q[3][kRun];
    for (int k = 0; k < 3; ++k) {
        std::fill_n(q[k], kRun, int32_t(Clamp(b.pack.offset[k], float(b.pack.low[k]), float(b.pack.high[k]))));
    }
    for (int y = b.firstRow; y < b.endRow; ++y)
        for (int x0 = 0; x0 < b.width; x0 += kRun)
            WriteRun(b, y, x0, std::min(kRun, b.width - x0), q);
    return 0;
}

// ---- specialisation by the function constants ----

template <bool Pack, size_t... I>
constexpr std::array<MTLKernelFunction, sizeof...(I)> Kernels(std::index_sequence<I...>)
{
    return {&LutKernel<int(I / 3), int(I % 3), Pack>...};
}

const auto kPackKernels = Kernels<true>(std::make_index_sequence<kLutPipelines>());
const auto kInplaceKernels = Kernels<false>(std::make_index_sequence<kLutPipelines>());

// The pipeline index of the constants; -1 when one is missing or out of range.
int Index(const MTLFunctionConstantValues& v)
{
    int flags = 0;
    for (size_t i = 0; i < 5; ++i) {
        bool on;
        if (!v.GetBool(i, &on))
            return -1;
        flags |= on ? 1 << i : 0;
    }
    uint32_t sampling;
    if (!v.GetUInt(5, &sampling) || sampling > 2)
        return -1;
    return 3 * flags + int(sampling);
}

MTLKernelFunction SpecializePack(const MTLFunctionConstantValues& v)
{
    const int i = Index(v);
    return i < 0 ? nullptr : kPackKernels[size_t(i)];
}

MTLKernelFunction SpecializeInplace(const MTLFunctionConstantValues& v)
{
    const int i = Index(v);
    return i < 0 ? nullptr : kInplaceKernels[size_t(i)];
}

MTLKernelFunction SpecializeBlank(const MTLFunctionConstantValues&) { return BlankKernel; }

}  // namespace

void LutKernelsRegister()
{
    static const bool registered = [] {
        MTLLibraryAddKernel(kLutKernelPack, SpecializePack);
        MTLLibraryAddKernel(kLutKernelInplace, SpecializeInplace);
        MTLLibraryAddKernel(kLutKernelBlank, SpecializeBlank);
        return true;
    }();
    (void)registered;
}
