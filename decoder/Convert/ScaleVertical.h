// What the vertical schemes of the plane scalers share: which destination lines a band of source
// lines owns, and the doubler that makes the lines between the lines of a doubled plane.
#pragma once
#include <cstdint>

// The 16.16 source position step of one destination line.
inline int64_t ScaleInverse(int srcHeight, int dstHeight) { return (int64_t(srcHeight) << 16) / dstHeight; }

// The first destination line whose source line, (o * inverse + bias) >> 16, is srcLine or later
// (dstHeight when none is). A band of source lines owns the destination lines that come from its
// lines, so bands side by side write every destination line once, as one band would.
int ScaleFirstDstLine(int srcLine, int64_t inverse, int64_t bias, int dstHeight);

// A plane doubled in height: even line 2j holds source line j scaled horizontally; odd line n is
// filtered from the 2, 4 or 6 even lines around it (n - taps + 1 ... n + taps - 1), a line above
// the top or below the bottom taken as the first or last even line; the last line repeats the one
// above it. Kernels from the pointer table, bytes for bits < 9.
class CLineDoubler {
public:
    CLineDoubler(uint8_t* plane, int stride, int height, int width, int bits, int taps);

    uint8_t* Line(int n) const { return plane_ + int64_t(n) * stride_; }
    // Odd line n when every even line it needs lies in [lo, hi]; false, and nothing written, if not.
    bool Odd(int n, int lo, int hi) const;

    // Band of source lines [firstLine, firstLine + lines): row(j, out) scales band line j into out,
    // for j from -before to lines + after - 1 (the neighbours read, which the caller keeps inside
    // the source). Every odd line of the band whose even lines are then present is made, each as
    // soon as they are.
    template <class Row>
    void Band(int firstLine, int lines, int before, int after, Row row) const
    {
        const int b = 2 * firstLine;
        const int lastOdd = b + 2 * lines - 1 < height_ ? b + 2 * lines - 1 : height_ - 1;
        for (int k = before; k >= 1; --k)
            row(-k, Line(b - 2 * k));
        const int lo = b - 2 * before;
        int next = b + 1, hi = b - 2;
        for (int j = 0; j < lines + after; ++j) {
            row(j, Line(b + 2 * j));
            hi = b + 2 * j;
            for (; next <= lastOdd && next + taps_ - 1 <= hi; next += 2)
                Odd(next, lo, hi);
        }
        for (; next <= lastOdd; next += 2)
            Odd(next, lo, hi);
    }

private:
    uint8_t* plane_;
    int64_t stride_;
    int height_, width_, bits_, taps_;
};
