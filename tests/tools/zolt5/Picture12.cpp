/*
 * Makes and measures the 12-bit planar pictures used by the encoder's tests. Two generators draw
 * pictures from a seed, one cuts lines out of a picture, another joins slices again, and the
 * measures hand whole planes to the ZOLT3 helpers. The constructor sizes each plane to exactly its
 * width times its height, and the row copies, the stacking and the equality test all depend on
 * that absence of padding.
 */
#include "Picture12.h"

#include "Picture.h" // the ZOLT3 writer's measures

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace zolt5w {

Picture::Picture(int w, int h, int s, uint16_t fill) : width(w), height(h), sampling(s)
{
    // PlaneWidth and PlaneHeight read width, height and sampling, so the initialiser list has to
    // set those before this loop runs.
    for (int c = 0; c < 3; ++c)
        planes[c].assign(size_t(PlaneWidth(c)) * size_t(PlaneHeight(c)), fill);
}

Picture Picture::FromPlanes(const uint16_t* const src[3], const ptrdiff_t strides[3], int w, int h,
                            int s)
{
    Picture p(w, h, s, 0);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < p.PlaneHeight(c); ++y)
            std::copy_n(src[c] + y * strides[c], p.PlaneWidth(c), p.Row(c, y));
    return p;
}

bool Picture::operator==(const Picture& o) const
{
    return width == o.width && height == o.height && sampling == o.sampling &&
           planes[0] == o.planes[0] && planes[1] == o.planes[1] && planes[2] == o.planes[2];
}

namespace {

// Rounds to a 12-bit sample, then clears the low 12 - bits bits by truncation, so the result
// cannot pass 4095: at 10 bits, 1203 becomes 1200.
uint16_t ToDepth(double v, int bits)
{
    const int shift = 12 - bits;
    long s = std::lround(std::clamp(v, 0.0, double(kMaxSample)));
    return uint16_t((s >> shift) << shift);
}

} // namespace

Picture MakeTestPicture(int width, int height, int sampling, uint32_t seed, int bits)
{
    Picture p(width, height, sampling, 0);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    struct Shape {
        double cx, cy, r, level, soft;
    };
    Shape shapes[6];
    // Braces evaluate their draws left to right, so a seed fixes every shape. One more or one
    // fewer draw here shifts all later numbers and changes the picture.
    for (Shape& s : shapes)
        s = {u(rng) * width, u(rng) * height, 4 + u(rng) * std::max(width, height) / 4.0,
             u(rng) * 3000 - 1500, u(rng) < 0.5 ? 0.0 : 3 + 6 * u(rng)};
    const double fx = 0.05 + 0.3 * u(rng), fy = 0.05 + 0.3 * u(rng);
    std::normal_distribution<double> grain(0.0, 6.0);
    for (int c = 0; c < 3; ++c) {
        // Sample centres are mapped to luma coordinates so that shapes line up across planes: in
        // 4:2:0 chroma sample 0 lies at 1.0.
        const double sx = double(width) / p.PlaneWidth(c), sy = double(height) / p.PlaneHeight(c);
        const double base = c == 0 ? 1200 : 2048, tilt = c == 0 ? 1800 : (c == 1 ? 500 : -600);
        for (int y = 0; y < p.PlaneHeight(c); ++y) {
            uint16_t* row = p.Row(c, y);
            for (int x = 0; x < p.PlaneWidth(c); ++x) {
                const double X = (x + 0.5) * sx, Y = (y + 0.5) * sy;
                double v = base + tilt * (X / width) * (1 - 0.5 * Y / height);
                for (const Shape& s : shapes) {
                    double d = std::hypot(X - s.cx, Y - s.cy) - s.r;
                    // Zero softness is a hard step and must not reach the division; otherwise a
                    // logistic edge passes 0.5 on the outline.
                    double in = s.soft == 0 ? (d < 0 ? 1.0 : 0.0) : 1 / (1 + std::exp(d / s.soft));
                    v += (c == 0 ? 1.0 : 0.3 * (c == 1 ? 1 : -1)) * s.level * in;
                }
                if (X > width / 2.0 && Y > height / 3.0) // a textured corner
                    v += 300 * std::sin(X * fx) * std::cos(Y * fy);
                v += grain(rng);
                row[x] = ToDepth(v, bits);
            }
        }
    }
    return p;
}

Picture MakeBlockFlatPicture(int width, int height, int sampling, uint32_t seed)
{
    Picture p(width, height, sampling, 0);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> level(0, kMaxSample);
    for (int c = 0; c < 3; ++c)
        for (int by = 0; by < p.PlaneHeight(c) / 8; ++by)
            for (int bx = 0; bx < p.PlaneWidth(c) / 8; ++bx) {
                const uint16_t v = uint16_t(level(rng));
                for (int r = 0; r < 8; ++r)
                    std::fill_n(p.Row(c, 8 * by + r) + 8 * bx, 8, v);
            }
    return p;
}

Picture CropRows(const Picture& p, int top, int height)
{
    Picture out(p.width, height, p.sampling, 0);
    for (int c = 0; c < 3; ++c) {
        const int first = c == 0 || p.sampling != kSampling420 ? top : top / 2;
        for (int y = 0; y < out.PlaneHeight(c); ++y)
            std::copy_n(p.Row(c, first + y), out.PlaneWidth(c), out.Row(c, y));
    }
    return out;
}

// Planes are row-major without padding, so appending them whole stacks the lines. Every slice must
// share the first one's width and sampling; an empty list gives a 0 x 0 picture.
Picture StackRows(const std::vector<const Picture*>& slices)
{
    int height = 0;
    for (const Picture* s : slices)
        height += s->height;
    Picture out(slices.empty() ? 0 : slices[0]->width, height,
                slices.empty() ? kSampling420 : slices[0]->sampling, 0);
    for (int c = 0; c < 3; ++c) {
        size_t at = 0;
        for (const Picture* s : slices) {
            std::copy(s->planes[c].begin(), s->planes[c].end(), out.planes[c].begin() + ptrdiff_t(at));
            at += s->planes[c].size();
        }
    }
    return out;
}

double Psnr(const Picture& a, const Picture& b, int c)
{
    return zolt3w::PlanesPsnr(a.planes, b.planes, c, double(kMaxSample));
}

int MaxAbsDiff(const Picture& a, const Picture& b)
{
    return zolt3w::PlanesMaxAbsDiff(a.planes, b.planes);
}

} // namespace zolt5w
