// TEMPORARY until the kernel tables land.
#include "Video/Zolt51/PendingKernels.h"

namespace zolt5 {
namespace {
// Halves round up: 1 and 2 give 2.
inline int Avg(int a, int b) { return (a + b + 1) >> 1; }
// Kind is the value of FetchIndex: 3 copies, 2 averages with the left sample, 1 with the one
// above, 0 with both. Kind 0 rounds twice, so three samples of 0 and a 1 give 1, where a single
// mean would give 0.
template <int W, int H, int Kind>
void Luma(const uint16_t* s, uint16_t* d, int ss, int ds)
{
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const uint16_t* p = s + r * ss + c;
            int v = Kind == 3 ? p[0] : Kind == 2 ? Avg(p[-1], p[0]) : Kind == 1 ? Avg(p[-ss], p[0])
                                                                     : Avg(Avg(p[-1], p[0]), Avg(p[-ss - 1], p[-ss]));
            d[r * ds + c] = uint16_t(v);
        }
}
// The shifted sum makes rounding depend on brightness: 1 + 2 is below 4096 and halves down to 1,
// while 2048 + 2049 = 4097 gains 1 and halves up to 2049.
template <int Kind>
void Chroma(const uint16_t* s, uint16_t* d, int ss, int ds)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const uint16_t* p = s + r * ss + c;
            int v;
            if (Kind == 3) v = p[0];
            else if (Kind == 2) { int t = p[-1] + p[0]; v = (t + (t >> 12)) >> 1; }
            else if (Kind == 1) { int t = p[-ss] + p[0]; v = (t + (t >> 12)) >> 1; }
            else { int t = p[-1] + p[0] + p[-ss - 1] + p[-ss]; v = (t + (t >> 13) + 1) >> 2; }
            d[r * ds + c] = uint16_t(v);
        }
}
// Both inputs are packed with a pitch of N; only the destination has a stride.
template <int N>
void Inter(uint16_t* d, const uint16_t* a, const uint16_t* b, int ds)
{
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            d[r * ds + c] = uint16_t(Avg(a[r * N + c], b[r * N + c]));
}
// Here e is the first sample after the edge, and Lo..Hi are the offsets rewritten across it. The
// samples are copied first so that each result uses unfiltered neighbours: 0 0 | 8 8 becomes 2 and
// 6 beside the edge. The widest use needs 10 of the 16 entries, offsets -5 to 4.
template <int Lines, int Lo, int Hi, bool Vertical>
void Smooth(uint16_t* e, int stride)
{
    for (int l = 0; l < Lines; ++l) {
        const int step = Vertical ? 1 : stride;
        uint16_t* p = e + (Vertical ? l * stride : l);
        int old[16];
        for (int k = Lo - 1; k <= Hi + 1; ++k) old[k - Lo + 1] = p[k * step];
        for (int k = Lo; k <= Hi; ++k)
            p[k * step] = uint16_t(Avg(old[k - Lo + 1], Avg(old[k - Lo], old[k - Lo + 2])));
    }
}
// Only the top left of the four records keeps the level; the others get 0, so a region is marked
// once.
void Export(const MvInfo* src, MvInfo* dst, int stride, int level)
{
    dst[0] = dst[1] = dst[stride] = dst[stride + 1] = *src;
    dst[0].region = uint8_t(level);
    dst[1].region = dst[stride].region = dst[stride + 1].region = 0;
}
}  // namespace
BlockAverageFunc Block8x8Inter = Inter<8>, Block4x4Inter = Inter<4>;
EdgeFilterFunc ApprFilterVerL = Smooth<8, -4, 3, true>, ApprFilterVerC = Smooth<4, -3, 2, true>,
               ApprFilterHorC = Smooth<4, -3, 2, false>;
ExportFunc MvExportBlock16 = Export;
// The order in these three tables must match FetchIndex, with the plain copy last.
FetchFunc CopyBlock8x8[4] = {Luma<8, 8, 0>, Luma<8, 8, 1>, Luma<8, 8, 2>, Luma<8, 8, 3>};
FetchFunc CopyBlock8x4[4] = {Luma<8, 4, 0>, Luma<8, 4, 1>, Luma<8, 4, 2>, Luma<8, 4, 3>};
FetchFunc CopyBlock4x4[4] = {Chroma<0>, Chroma<1>, Chroma<2>, Chroma<3>};
}  // namespace zolt5
