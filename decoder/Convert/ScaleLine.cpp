/*
 * Turns a pair of widths and a bit depth into a choice of kernel, then runs that kernel over one
 * line. Each SetLine here first asks Keeps whether the present configuration still serves, then
 * checks its limits and picks the kernel, and calls Store last, so a refused call leaves the
 * earlier configuration in force. ScaleWidth goes through SetLine before it touches samples.
 * RunKernel joins the kernel to ScaleCompleteLine for the pass that writes dst, while the spline
 * calls its kernel directly because it needs its tables.
 */
#include "Convert/ScaleLine.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

#include "Convert/ScaleScratch.h"

namespace {

// The doubling scaler's intermediate lines stay within this (padding of the widths included).
constexpr int64_t kDoublingLineBytes = 16640;

template <class F>
F ByBits(int bits, F bytes, F words)
{
    return bits < 9 ? bytes : words;
}

int64_t Distance(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

void RunKernel(HScaleFunc kernel, const void* src, int srcWidth, void* dst, int dstWidth, int bits)
{
    ScaleCompleteLine(dst, kernel(dst, dstWidth, src, srcWidth), dstWidth, src, bits);
}

}  // namespace

int ScaleWidthRatio(int w, int num, int den)
{
    // Both widths are 0 until a scaler is configured, so GetSrcWidth and GetDstWidth answer 0 then
    // instead of dividing by zero.
    if (den <= 0)
        return 0;
    // The product is taken in 64 bits and the fraction is dropped: 5 * 2 / 3 gives 3.
    return int(std::clamp<int64_t>(int64_t(w) * num / den, INT_MIN, INT_MAX));
}

void ScaleCompleteLine(void* dst, const void* end, int dstWidth, const void* src, int bits)
{
    const int sb = bits < 9 ? 1 : 2;
    uint8_t* d = static_cast<uint8_t*>(dst);
    // The byte distance becomes a sample count: words ending 20 bytes past dst are 10 samples, so
    // with dstWidth 12 samples 10 and 11 repeat sample 9. The clamp covers an end before dst or
    // beyond the line.
    const int64_t written = std::clamp<int64_t>((static_cast<const uint8_t*>(end) - d) / sb, 0, dstWidth);
    if (written >= dstWidth)
        return;
    const uint8_t* last = written > 0 ? d + (written - 1) * sb : static_cast<const uint8_t*>(src);
    if (sb == 1) {
        std::fill(d + written, d + dstWidth, *last);
    } else {
        uint16_t* w = reinterpret_cast<uint16_t*>(d);
        std::fill(w + written, w + dstWidth, *reinterpret_cast<const uint16_t*>(last));
    }
}

bool CScaleLine::Keeps(int srcWidth, int dstWidth, int bits) const
{
    if (srcWidth <= 0 || dstWidth <= 0 || bits != bits_)
        return false;
    // After 1920 to 1280, a call for 960 to 640 is kept, but 3840 to 2560 configures anew.
    return (srcWidth == src_ && dstWidth == dst_) ||
           (int64_t(srcWidth) * 2 == src_ && int64_t(dstWidth) * 2 == dst_);
}

void CScaleLine::Store(int srcWidth, int dstWidth, int bits)
{
    src_ = srcWidth;
    dst_ = dstWidth;
    bits_ = bits;
}

// ---- CScaleRatioLine ----

int CScaleRatioLine::GetSrcWidth(int w) const { return ScaleWidthRatio(w, src_, dst_); }
int CScaleRatioLine::GetDstWidth(int w) const { return ScaleWidthRatio(w, dst_, src_); }

void CScaleRatioLine::ScaleWidth(const void* src, int s, void* dst, int d)
{
    if (SetLine(s, d, bits_))
        RunKernel(kernel_, src, s, dst, d, bits_);
}

// ---- CScaleSimple ----

bool CScaleSimple::SetLine(int s, int d, int bits)
{
    if (Keeps(s, d, bits))
        return true;
    if (bits < 1 || bits > 16 || s < 1 || d < 1)
        return false;
    kernel_ = s == d ? ByBits(bits, HScaleCopyB, HScaleCopyW) : ByBits(bits, HScaleNearB, HScaleNearW);
    Store(s, d, bits);
    return true;
}

// ---- CScaleLanczos ----

bool CScaleLanczos::SetLine(int s, int d, int bits)
{
    if (Keeps(s, d, bits))
        return true;
    if (bits < 1 || bits > 12 || s < 3 || d < 6)
        return false;
    int n = 0;
    // For 500 to 1920 the widths 1000 and 2000 give n = 2. A source at least as wide as the
    // destination gives 0.
    while ((int64_t(s) << n) < d)
        ++n;
    if (n > 1) {
        // Bytes of the widest intermediate line, rounded up to 16, plus 32 for each intermediate
        // line. 3000 to 12000 words has n = 2 and needs 12000 + 32 bytes, which passes. A single
        // doubling has no intermediate line and skips the test.
        const int64_t last = ((int64_t(s) << (n - 1)) * (bits < 9 ? 1 : 2) + 15) & ~int64_t(15);
        if (last + 32 * (n - 1) > kDoublingLineBytes)
            return false;
    }
    kernel_ = linear ? ByBits(bits, ScaleLinearH2B, ScaleLinearH2W) : ByBits(bits, ScaleLancH2B, ScaleLancH2W);
    n_ = n;
    Store(s, d, bits);
    return true;
}

void CScaleLanczos::ScaleWidth(const void* src, int s, void* dst, int d)
{
    if (!SetLine(s, d, bits_))
        return;
    if (n_ == 0) {
        // Passing d as the source width too makes this a copy of the first d samples: a wider
        // source is cut off, not shrunk.
        RunKernel(ByBits(bits_, HScaleCopyB, HScaleCopyW), src, d, dst, d, bits_);
        return;
    }
    // n - 1 doublings into scratch lines taken in turn, the last one into dst
    const void* line = src;
    int width = s;
    for (int i = 1; i < n_; ++i, width *= 2) {
        // Odd passes write Double0 and even ones Double1, so a pass never writes the line it is
        // reading. Asking for the same use twice in a row could also free the input.
        void* next = ScaleScratch(i % 2 ? ScaleScratchUse::Double0 : ScaleScratchUse::Double1,
                                  size_t(width) * 2 * size_t(SampleBytes()));
        if (!next)
            return;
        kernel_(next, 2 * width, line, i == 1 ? s : 0);
        line = next;
    }
    // Only d samples are asked for, even when the doubled width is larger: 500 to 1920 stops 80
    // samples short of 2000. A caller that wants the whole picture in d must ask for the doubled
    // width and reduce it afterwards.
    RunKernel(kernel_, line, n_ == 1 ? s : 0, dst, d, bits_);
}

// ---- CScaleRestore ----

bool CScaleRestore::SetLine(int s, int d, int bits)
{
    if (Keeps(s, d, bits))
        return true;
    if (bits < 1 || s < 1 || d < 1)
        return false;
    const int64_t a = s, b = d;
    // The tolerances let rounded widths through: 1441 to 1920 differs by 5764 - 5760 = 4 and still
    // counts as 3 to 4. For tiny widths several tests can hold and the first wins, so 2 to 3
    // samples is also taken here (8 against 9).
    if (Distance(4 * a, 3 * b) < 5)
        kernel_ = ByBits(bits, Restore43B, Restore43W);
    else if (Distance(3 * a, 2 * b) < 4)
        kernel_ = ByBits(bits, Restore32B, Restore32W);
    else if (Distance(2 * a, b) < 3)
        kernel_ = ByBits(bits, ScaleLancH2B, ScaleLancH2W);
    else if (Distance(a, b) <= 2)
        kernel_ = ByBits(bits, HScaleCopyB, HScaleCopyW);
    else
        return false;
    Store(s, d, bits);
    return true;
}

// ---- CScale2KHD ----

bool CScale2KHD::SetLine(int s, int d, int bits)
{
    if (Keeps(s, d, bits))
        return true;
    if (bits < 1 || s < 1 || d < 1)
        return false;
    // Only 16:15 is tested; every other ratio gets the second kernel, so the caller has to check
    // the proportion first.
    kernel_ = int64_t(s) * 15 == int64_t(d) * 16 ? ByBits(bits, HScale2KHDB, HScale2KHDW)
                                                 : ByBits(bits, HScale4KHDB, HScale4KHDW);
    Store(s, d, bits);
    return true;
}

// ---- CScaleSpline ----

bool CScaleSpline::SetLine(int s, int d, int bits)
{
    if (Keeps(s, d, bits))
        return true;
    if ((bits != 8 && bits != 12) || s < 1 || d < 1)
        return false;
    // The tables depend on the widths alone, so a change of bits reuses them and only swaps the
    // kernel.
    if (s != src_ || d != dst_ || !tables_) {
        const int stride = (d + 15) & ~15;
        std::unique_ptr<int[]> tables(new (std::nothrow) int[size_t(stride) * 4]);
        if (!tables)
            return false;
        int* index = tables.get();
        uint64_t t = 0;  // j * s, stepped
        for (int j = 0; j < d; ++j, t += uint64_t(s)) {
            // The quotient is the source index and the remainder the fraction f. For 3 to 4
            // samples, j = 2 has t = 6: index 1, f = 0.5 and weights 1092, 1638 and 1365.
            index[j] = int(t / uint64_t(d));
            const double f = double(t % uint64_t(d)) / d;
            index[stride + j] = int(f * 2184);
            index[2 * stride + j] = int(f * f * 6553);
            index[3 * stride + j] = int(f * f * f * 10922);
        }
        tables_ = std::move(tables);
        stride_ = stride;
    }
    spline_ = ByBits(bits, CubicSplineLineB, CubicSplineLineW);
    Store(s, d, bits);
    return true;
}

void CScaleSpline::ScaleWidth(const void* src, int s, void* dst, int d)
{
    if (!SetLine(s, d, bits_))
        return;
    // The half widths that Keeps admits have the same ratio, so they read the first half of the
    // same tables.
    const int* t = tables_.get();
    spline_(src, s, dst, d, t, t + stride_, t + 2 * stride_, t + 3 * stride_);
}
