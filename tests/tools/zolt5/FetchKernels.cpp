/*
 * Computes half-sample predictions, block averages and edge smoothing on 16-bit samples with plain
 * scalar loops. The fetches and AverageBlocks write their results to a destination block. The
 * three filters work in place, passing one line across the edge at a time to SmoothLine.
 */
#include "FetchKernels.h"

namespace zolt5w {

namespace {

// avg(v[x], avg(v[x - step], v[x + step])) for x = first..last along a line through the edge.
void SmoothLine(uint16_t* at, ptrdiff_t step, int first, int last)
{
    // Ten entries fit the longest call, -4..3, plus one sample read beyond each end. The copy
    // keeps a changed sample from feeding its neighbour: across a step from 0 to 4095, k = -1
    // gives Avg(0, Avg(0, 4095)) = 1024.
    int old[10];
    for (int k = first - 1; k <= last + 1; ++k)
        old[k - first + 1] = at[k * step];
    for (int k = first; k <= last; ++k) {
        const int i = k - first + 1;
        at[k * step] = uint16_t(Avg(old[i], Avg(old[i - 1], old[i + 1])));
    }
}

} // namespace

void FetchLuma(int phase, int height, const uint16_t* src, uint16_t* dst, ptrdiff_t ss, ptrdiff_t ds)
{
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < 8; ++c) {
            const uint16_t* s = src + r * ss + c;
            int v = s[0];
            switch (phase) {
            case kPhaseHalfX: v = Avg(s[-1], s[0]); break;
            case kPhaseHalfY: v = Avg(s[-ss], s[0]); break;
            case kPhaseHalfXY: v = Avg(Avg(s[-1], s[0]), Avg(s[-ss - 1], s[-ss])); break;
            default: break;
            }
            dst[r * ds + c] = uint16_t(v);
        }
}

void FetchChroma(int phase, const uint16_t* src, uint16_t* dst, ptrdiff_t ss, ptrdiff_t ds)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const uint16_t* s = src + r * ss + c;
            int v = s[0], t;
            switch (phase) {
            case kPhaseHalfX: t = s[-1] + s[0]; v = (t + (t >> 12)) >> 1; break;
            case kPhaseHalfY: t = s[-ss] + s[0]; v = (t + (t >> 12)) >> 1; break;
            case kPhaseHalfXY:
                // Sums below 8192 get 1 added before the shift, sums from 8192 to 16383 get 2:
                // 8189 gives 2047 and 8193 gives 2048.
                t = s[-1] + s[0] + s[-ss - 1] + s[-ss];
                v = (t + (t >> 13) + 1) >> 2;
                break;
            default: break;
            }
            dst[r * ds + c] = uint16_t(v);
        }
}

void AverageBlocks(int size, const uint16_t* a, const uint16_t* b, uint16_t* dst, ptrdiff_t ds)
{
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c)
            dst[r * ds + c] = uint16_t(Avg(a[r * size + c], b[r * size + c]));
}

void FilterVerL(uint16_t* edge, ptrdiff_t stride)
{
    for (int r = 0; r < 8; ++r)
        SmoothLine(edge + r * stride, 1, -4, 3);
}

void FilterVerC(uint16_t* edge, ptrdiff_t stride)
{
    for (int r = 0; r < 4; ++r)
        SmoothLine(edge + r * stride, 1, -3, 2);
}

void FilterHorC(uint16_t* edge, ptrdiff_t stride)
{
    // Here stride is the step across the edge and c moves along it, the reverse of the vertical
    // filters.
    for (int c = 0; c < 4; ++c)
        SmoothLine(edge + c, stride, -3, 2);
}

} // namespace zolt5w
