// 8-bit planar pictures for the test encoder: flat ones, a synthetic natural-looking one, and
// the measures a decoding test compares them with.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "Geometry.h"

namespace zolt3w {

struct Picture {
    int width = 0, height = 0;
    int sampling = kSampling420;
    std::vector<uint8_t> planes[3]; // rows of PlaneWidth(c) samples, no padding

    Picture() = default;
    Picture(int w, int h, int s, uint8_t fill = 128);
    // Copies planes that have their own line strides (a decoder's picture, for instance).
    static Picture FromPlanes(const uint8_t* const planes[3], const int strides[3], int w, int h,
                              int s);

    Geometry geometry() const { return Geometry{width, height, sampling}; }
    int PlaneWidth(int c) const { return geometry().PlaneWidth(c); }
    int PlaneHeight(int c) const { return geometry().PlaneHeight(c); }
    uint8_t* Row(int c, int y) { return planes[c].data() + size_t(y) * PlaneWidth(c); }
    const uint8_t* Row(int c, int y) const { return planes[c].data() + size_t(y) * PlaneWidth(c); }
    uint8_t At(int c, int x, int y) const { return Row(c, y)[x]; }

    bool operator==(const Picture& o) const;
};

Picture MakeFlatPicture(int width, int height, int sampling, uint8_t y, uint8_t cb, uint8_t cr);

// Smooth gradients and shading, hard and soft edged shapes, textured areas and light grain;
// the same seed gives the same picture. Chroma is made at full size and averaged down.
Picture MakeTestPicture(int width, int height, int sampling, uint32_t seed);

// Lines [top, top + height) of a picture (a slice of a taller frame); top and height whole
// chroma lines.
Picture CropRows(const Picture& p, int top, int height);

// The two measures below over the planes of pictures of any sample type (the ZOLT5 writer's are
// 12-bit): PSNR against `peak` over plane c or all (c = -1), 999 for identical planes; largest
// absolute difference.
template <typename Sample>
double PlanesPsnr(const std::vector<Sample> (&a)[3], const std::vector<Sample> (&b)[3], int c, double peak)
{
    double sum = 0;
    size_t count = 0;
    for (int k = 0; k < 3; ++k) {
        if (c >= 0 && k != c)
            continue;
        for (size_t i = 0; i < a[k].size() && i < b[k].size(); ++i) {
            const double d = double(a[k][i]) - double(b[k][i]);
            sum += d * d;
        }
        count += a[k].size();
    }
    if (sum == 0 || count == 0)
        return 999;
    return 10 * std::log10(peak * peak * double(count) / sum);
}

template <typename Sample>
int PlanesMaxAbsDiff(const std::vector<Sample> (&a)[3], const std::vector<Sample> (&b)[3])
{
    int worst = 0;
    for (int k = 0; k < 3; ++k)
        for (size_t i = 0; i < a[k].size() && i < b[k].size(); ++i)
            worst = std::max(worst, std::abs(int(a[k][i]) - int(b[k][i])));
    return worst;
}

// Peak signal-to-noise ratio in dB over one component, or over all samples with c = -1; a
// large finite value (999) for identical planes.
double Psnr(const Picture& a, const Picture& b, int c = -1);
// Largest absolute sample difference over all components.
int MaxAbsDiff(const Picture& a, const Picture& b);

} // namespace zolt3w
