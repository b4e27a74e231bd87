// The encoder's noise-reducing prefilter: a lapped DCT-domain Wiener-style filter. Windows of 8x8
// samples every 6 samples (neighbours overlap by 2) are transformed, each AC coefficient is
// weighed by a gain that falls with the window's activity and rises with the coefficient's noise
// weight, and the windows are transformed back and overlap-added. Decoding never filters; the
// library builds the tables at start and installs the kernel with the others.
#pragma once
#include <cstdint>

namespace zolt3 {

// Window weights w[r][c] = v[r] v[c], v = 1, 2, 3, 3, 3, 3, 2, 1: in the interior every sample's
// weights add up to 9.
extern const uint16_t CrossBorder8x8[64];
// Squared noise weights of luma and chroma, row-major coefficient order.
extern const int16_t PerceptualWeight2[64];
extern const int16_t PerceptualWeight_chroma2[64];
// Built by InitFilterCrossBorderStatic: trunc((3 - log10 W) 166.6667 + 200.5) per weight W, and
// the gains x / (x + 1000) in Q14 with x = 10^((i - 200) 0.006).
extern int16_t PerceptualWeight3[64];
extern int16_t PerceptualWeight_chroma3[64];
extern int16_t FilterCrossBorderLDCTChannel_table[1600];
void InitFilterCrossBorderStatic();

// Highest activity index at which a window is transformed.
constexpr int kPrefilterMaxIndex = 899;

// Filters one channel of height x width samples into destination (stride width) with accumulator
// (height x width values) as work space; strength 1 and up, larger filtering harder; chroma selects
// the chroma weights. 0, or -1 without writing anything for strength 0 (whose activity scale
// overflows) and channels under 7 samples either way (their borders leave the channel).
int C_FilterCrossBorderLDCTChannel(int16_t* accumulator, const uint8_t* source, int sourceStride,
                                   uint8_t* destination, int height, int width, int strength, int chroma);

// The parts. The window's first sample, (x - 1, y - 1), is where source and accumulator point for
// an interior window; s is the activity scale 455 / (strength + 1).
void C_FCBLDCT_inner6x6(const uint8_t* source, int stride, int16_t* accumulator, const int16_t* weights3,
                        int accumulatorStride, double s);
// A border window at (x, y) (x - 1..x + 6, y - 1..y + 6) of the whole channel, samples outside taken
// from the nearest inside; kind 0 top row, 1 bottom row, 2 left column, 3 right column, 4 corners and
// the last windows of a row or column.
void C_FCBLDCT_outer6x6(const uint8_t* source, int stride, int16_t* accumulator, const int16_t* weights3, int width,
                        int height, double s, int x, int y, int kind);
// n - 1 samples of one line: clamp(((addend + 2 acc) multiplier) >> 16, 0, 255).
void C_FCBLDCT_Convert(const int16_t* accumulator, uint8_t* destination, int n, int multiplier, int addend);

// What the portable and the vector form share: the activity index of a window (above
// kPrefilterMaxIndex the window keeps its samples), the gathering of border windows, and the order
// of the windows and of the normalisation over a channel, given each form's parts.
int PrefilterIndex(int activity, double s);
// The 64 samples of the window at (x, y), coordinates outside the channel taken from the nearest
// inside; rows and columns receive each sample's row and column in the channel.
void PrefilterGather(const uint8_t* source, int stride, int width, int height, int x, int y, int16_t* samples,
                     int* rows, int* columns);
struct PrefilterParts {
    void (*inner)(const uint8_t*, int, int16_t*, const int16_t*, int, double);
    void (*outer)(const uint8_t*, int, int16_t*, const int16_t*, int, int, double, int, int, int);
    void (*convert)(const int16_t*, uint8_t*, int, int, int);
};
int FilterCrossBorderChannel(const PrefilterParts& parts, int16_t* accumulator, const uint8_t* source,
                             int sourceStride, uint8_t* destination, int height, int width, int strength, int chroma);

}  // namespace zolt3
