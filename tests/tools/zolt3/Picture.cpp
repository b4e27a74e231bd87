/*
 * Makes, copies, crops and compares 8-bit planar pictures, among them a synthetic scene computed
 * from a seed. The scene is built in stages: parameters are drawn from one random stream, backdrop
 * and ground are computed at full resolution as doubles, shapes are blended over them in order,
 * and grain is added last. Clamping and rounding to bytes wait until the planes are reduced to
 * their final size, so intermediate values may leave 0..255. Noise and grain hash the seed and
 * position instead of using the stream.
 */
#include "Picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zolt3w {

// The three members are set before the body runs because PlaneWidth and PlaneHeight derive the
// plane sizes from them.
Picture::Picture(int w, int h, int s, uint8_t fill) : width(w), height(h), sampling(s)
{
    for (int c = 0; c < 3; ++c)
        planes[c].assign(size_t(PlaneWidth(c)) * PlaneHeight(c), fill);
}

Picture Picture::FromPlanes(const uint8_t* const src[3], const int strides[3], int w, int h, int s)
{
    Picture p(w, h, s);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < p.PlaneHeight(c); ++y)
            std::copy_n(src[c] + size_t(y) * strides[c], p.PlaneWidth(c), p.Row(c, y));
    return p;
}

bool Picture::operator==(const Picture& o) const
{
    // Comparing planes alone is not enough: flat 16x8 and 8x16 pictures hold equally long planes
    // with equal bytes.
    return width == o.width && height == o.height && sampling == o.sampling &&
           planes[0] == o.planes[0] && planes[1] == o.planes[1] && planes[2] == o.planes[2];
}

Picture MakeFlatPicture(int width, int height, int sampling, uint8_t y, uint8_t cb, uint8_t cr)
{
    Picture p(width, height, sampling);
    std::fill(p.planes[0].begin(), p.planes[0].end(), y);
    std::fill(p.planes[1].begin(), p.planes[1].end(), cb);
    std::fill(p.planes[2].begin(), p.planes[2].end(), cr);
    return p;
}

namespace {

// splitmix64: the same numbers on every platform, unlike the standard distributions.
struct Rng {
    uint64_t s;
    uint64_t Next()
    {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Unit() { return double(Next() >> 11) / 9007199254740992.0; }
    double Range(double a, double b) { return a + (b - a) * Unit(); }
};

// Grain: a hash of the position, uniform in [-1, 1].
double Grain(uint32_t seed, int x, int y)
{
    Rng r{uint64_t(seed) << 32 ^ uint64_t(uint32_t(x)) << 16 ^ uint64_t(uint32_t(y)) * 0x9E37ull};
    return r.Unit() * 2 - 1;
}

// Lattice noise of one octave: hashed values at multiples of `period`, smoothly interpolated.
double ValueNoise(uint32_t seed, double x, double y, int period)
{
    auto at = [&](int i, int j) {
        // The period is hashed too, so two octaves with the same seed would still get different
        // lattices.
        Rng r{uint64_t(seed) * 0x632BE59BD9B4E019ull ^ uint64_t(uint32_t(i)) << 21 ^
              uint64_t(uint32_t(j)) * 0xD6E8FEB86659FD93ull ^ uint64_t(period)};
        return r.Unit() * 2 - 1;
    };
    double fx = x / period, fy = y / period;
    int i = int(std::floor(fx)), j = int(std::floor(fy));
    double u = fx - i, v = fy - j;
    // Smoothstep weights have zero slope at both ends, so no crease shows along the lattice lines.
    // With period 8 and x = 10, fx is 1.25, i is 1 and u goes from 0.25 to 0.15625.
    u = u * u * (3 - 2 * u);
    v = v * v * (3 - 2 * v);
    return (at(i, j) * (1 - u) + at(i + 1, j) * u) * (1 - v) +
           (at(i, j + 1) * (1 - u) + at(i + 1, j + 1) * u) * v;
}

// Fine to coarse detail, stronger toward the fine end than a photograph has it.
double Fractal(uint32_t seed, double x, double y)
{
    const int periods[] = {32, 16, 8, 4, 2};
    const double weights[] = {1.0, 0.85, 0.7, 0.6, 0.5};
    double v = 0;
    // The weights add up to 3.65 and one octave stays within -1..1, so the result stays within
    // -3.65..3.65.
    for (int k = 0; k < 5; ++k)
        v += weights[k] * ValueNoise(seed + uint32_t(k), x, y, periods[k]);
    return v;
}

struct Shape {
    int kind; // 0 rectangle, 1 ellipse
    double cx, cy, rx, ry, soft;
    double luma, cb, cr;
    double shadeX, shadeY;      // luma change per sample across the shape
    int texture;                // 0 none, 1 grating, 2 stripes, 3 fractal
    double amp, freqX, freqY, cell;
    double tint; // share of the texture in the colour differences
};

// Coverage of a sample by a shape, 0..1, with an edge ramp `soft` samples wide.
double Coverage(const Shape& s, double x, double y)
{
    // Signed distance to the outline, negative inside. For the ellipse it is an estimate: the
    // normalised radius minus 1, scaled by the smaller half-axis.
    double d;
    if (s.kind == 0) {
        d = std::max(std::fabs(x - s.cx) - s.rx, std::fabs(y - s.cy) - s.ry);
    } else {
        double nx = (x - s.cx) / s.rx, ny = (y - s.cy) / s.ry;
        d = (std::sqrt(nx * nx + ny * ny) - 1) * std::min(s.rx, s.ry);
    }
    // The outline gets half coverage and the ramp extends soft / 2 to either side. With soft 0.6
    // and d = 0.15 the result is 0.5 - 0.25 = 0.25.
    return std::clamp(0.5 - d / s.soft, 0.0, 1.0);
}

uint8_t ToSample(double v)
{
    return uint8_t(std::clamp(std::lround(v), 0l, 255l));
}

} // namespace

// A landscape-like scene: a shaded backdrop, a horizon, textured ground below it, and objects
// with shading, hard or soft outlines and surface textures (gratings and stripes mostly along
// the axes, which a transposed or mis-scanned block would not reproduce).
Picture MakeTestPicture(int width, int height, int sampling, uint32_t seed)
{
    // The parameters below share this stream, so adding, removing or reordering a draw changes the
    // later ones and with them the picture a seed gives.
    Rng rng{0x5EED0000ull + seed};
    const double w = width, h = height, size = std::min(w, h);
    const double pi = 3.14159265358979323846;
    // Backdrop: a tilted ramp with broad shading blobs, in luma and both colour differences.
    double ramp[3][3]; // per plane: level, slope x, slope y
    for (int c = 0; c < 3; ++c) {
        ramp[c][0] = c == 0 ? rng.Range(110, 170) : rng.Range(100, 156);
        // Dividing by w and h makes the drift independent of the picture size: a luma slope of 50
        // / w contributes at most 25 at the left or right edge, since x is measured from the
        // centre.
        ramp[c][1] = rng.Range(-1, 1) * (c == 0 ? 50 : 25) / w;
        ramp[c][2] = rng.Range(-1, 1) * (c == 0 ? 70 : 25) / h;
    }
    struct Blob {
        double x, y, r, amp[3];
    };
    std::vector<Blob> blobs(4);
    for (Blob& b : blobs) {
        b.x = rng.Range(0, w);
        b.y = rng.Range(0, h);
        b.r = rng.Range(0.15, 0.5) * size;
        for (int c = 0; c < 3; ++c)
            b.amp[c] = rng.Range(-1, 1) * (c == 0 ? 40 : 20);
    }
    // Ground: below a wavy horizon, a colour of its own with fractal detail and furrows.
    const double horizon = rng.Range(0.4, 0.6) * h, slope = rng.Range(-0.15, 0.15);
    const double wave = rng.Range(2, 10), wavePeriod = rng.Range(0.2, 0.6) * w;
    const double ground[3] = {rng.Range(60, 120), rng.Range(90, 125), rng.Range(110, 150)};
    const double furrow = rng.Range(3, 9);

    // The number of shapes grows with the area: 352x288 gives 14 + 28 = 42.
    std::vector<Shape> shapes(14 + size_t(w * h / 3500));
    for (Shape& s : shapes) {
        s.kind = int(rng.Next() % 2);
        s.cx = rng.Range(0, w);
        s.cy = rng.Range(0, h);
        s.rx = rng.Range(0.03, 0.16) * size;
        s.ry = rng.Range(0.03, 0.16) * size;
        s.soft = rng.Unit() < 0.6 ? 0.6 : rng.Range(1.5, 6); // hard (just anti-aliased) or soft
        s.luma = rng.Range(25, 230);
        s.cb = rng.Range(85, 171);
        s.cr = rng.Range(85, 171);
        s.shadeX = rng.Range(-40, 40) / s.rx / 2;
        s.shadeY = rng.Range(-40, 40) / s.ry / 2;
        s.texture = int(rng.Next() % 6 ? 1 + rng.Next() % 3 : 0);
        s.amp = rng.Range(36, 96);
        s.tint = rng.Range(-0.4, 0.4);
        double period = rng.Range(2.5, 14);
        // The angle stays within 0.35 radians of 0 or of a right angle, so one of the two
        // frequencies clearly dominates; the stripes rely on this to choose their axis.
        double angle = double(rng.Next() % 2) * pi / 2 + rng.Range(-0.35, 0.35);
        s.freqX = std::cos(angle) * 2 * pi / period;
        s.freqY = std::sin(angle) * 2 * pi / period;
        s.cell = double(1 + rng.Next() % 5);
    }

    std::vector<double> full[3];
    for (auto& f : full)
        f.assign(size_t(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            const double edge = horizon + slope * (x - w / 2) + wave * std::sin(2 * pi * x / wavePeriod);
            // A ramp one sample high softens the horizon: half ground where y equals edge, all
            // ground from half a sample below it.
            const double below = std::clamp(y - edge + 0.5, 0.0, 1.0);
            const double detail = Fractal(seed, x, y) * 30 + 14 * std::sin(2 * pi * y / furrow);
            for (int c = 0; c < 3; ++c) {
                double v = ramp[c][0] + ramp[c][1] * (x - w / 2) + ramp[c][2] * (y - h / 2);
                for (const Blob& b : blobs) {
                    double dx = (x - b.x) / b.r, dy = (y - b.y) / b.r;
                    v += b.amp[c] * std::exp(-(dx * dx + dy * dy));
                }
                double g = ground[c] + (c == 0 ? detail : 0.15 * detail);
                full[c][i] = v + below * (g - v);
            }
        }
    // Objects painted over each other in order, each only within its reach.
    for (const Shape& s : shapes) {
        // Must cover all samples where Coverage is above 0, or shapes would be cut off. The ramp
        // ends soft / 2 outside the outline, so allowing for the whole of soft leaves a margin.
        double reach = std::max(s.rx, s.ry) * (1 + s.soft / std::min(s.rx, s.ry)) + 1;
        int x0 = std::max(0, int(s.cx - reach)), x1 = std::min(width - 1, int(s.cx + reach) + 1);
        int y0 = std::max(0, int(s.cy - reach)), y1 = std::min(height - 1, int(s.cy + reach) + 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                double a = Coverage(s, x, y);
                if (a <= 0)
                    continue;
                // Textures depend on picture coordinates, not on the shape's centre. With cell 3,
                // vertical stripes give -0.5 amp for x from 0 to 2 and +0.5 amp from 3 to 5.
                double t = 0;
                if (s.texture == 1)
                    t = s.amp * std::sin(s.freqX * x + s.freqY * y);
                else if (s.texture == 2) // stripes
                    t = (int(std::floor((s.freqX > s.freqY ? x : y) / s.cell)) % 2 ? 0.5 : -0.5) * s.amp;
                else if (s.texture == 3)
                    t = s.amp * 0.5 * Fractal(seed ^ 0xABCDu, x, y);
                const double l = s.luma + s.shadeX * (x - s.cx) + s.shadeY * (y - s.cy) + t;
                const size_t i = size_t(y) * width + x;
                // Moves the sample by the fraction a toward the shape's colour, so partial
                // coverage at an edge keeps some of what was painted before.
                full[0][i] += a * (l - full[0][i]);
                full[1][i] += a * (s.cb + s.tint * t - full[1][i]);
                full[2][i] += a * (s.cr - s.tint * t - full[2][i]);
            }
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            full[0][size_t(y) * width + x] += 1.5 * Grain(seed, x, y);

    Picture p(width, height, sampling);
    for (int c = 0; c < 3; ++c) {
        int pw = p.PlaneWidth(c), ph = p.PlaneHeight(c);
        // The averaging box follows from the plane size: a 176x144 chroma plane of a 352x288
        // picture averages 2x2 samples, a full-size plane takes single ones.
        int sx = width / pw, sy = height / ph;
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                double sum = 0;
                for (int j = 0; j < sy; ++j)
                    for (int i = 0; i < sx; ++i)
                        sum += full[c][size_t(y * sy + j) * width + x * sx + i];
                p.Row(c, y)[x] = ToSample(sum / (sx * sy));
            }
    }
    return p;
}

Picture CropRows(const Picture& p, int top, int height)
{
    Picture out(p.width, height, p.sampling);
    for (int c = 0; c < 3; ++c) {
        // A plane shorter than the picture has one row for two lines, so top = 16 starts at its
        // row 8. The source must have lines up to top + height.
        int scale = p.PlaneHeight(c) == p.height ? 1 : 2;
        for (int y = 0; y < out.PlaneHeight(c); ++y)
            std::copy_n(p.Row(c, top / scale + y), p.PlaneWidth(c), out.Row(c, y));
    }
    return out;
}

double Psnr(const Picture& a, const Picture& b, int c)
{
    // With c = -1 the squared errors of the three planes are pooled, so larger planes weigh more.
    // An error of 1 in every sample gives about 48.1 dB.
    return PlanesPsnr(a.planes, b.planes, c, 255.0);
}

int MaxAbsDiff(const Picture& a, const Picture& b)
{
    return PlanesMaxAbsDiff(a.planes, b.planes);
}

} // namespace zolt3w
