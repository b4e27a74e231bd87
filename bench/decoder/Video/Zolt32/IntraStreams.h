// I-frame streams of the ZOLT3 benchmarks: a natural-looking test picture cut into slices of 272
// lines (1088 coded lines at 1080p, 2176 at 2160p), every slice coded by the test encoder either at
// the finest quantiser with which it fits the format or at one quantiser for the whole picture.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Zolt3Writer.h"

namespace zolt3bench {

constexpr int kSliceLines = 272;

struct IntraStream {
    int width = 0, height = 0, sampling = 0, coded = 0;
    int quantiser = -1;      // -1: each slice its finest
    zolt3w::Picture source;  // the coded lines
    std::vector<std::vector<uint8_t>> slices;
    size_t bytes = 0;
    double psnr = 0;

    // Bits per coded pixel.
    double Bpp() const { return 8.0 * double(bytes) / (double(width) * coded); }
};

// False when a slice does not fit the format at the quantiser.
inline bool MakeIntraStream(int width, int height, int sampling, int quantiser, IntraStream& s)
{
    s = IntraStream();
    s.width = width;
    s.height = height;
    s.sampling = sampling;
    s.quantiser = quantiser;
    s.coded = (height + kSliceLines - 1) / kSliceLines * kSliceLines;
    s.source = zolt3w::MakeTestPicture(width, s.coded, sampling, 1);
    double mse = 0;
    for (int top = 0; top < s.coded; top += kSliceLines) {
        const zolt3w::Picture part = zolt3w::CropRows(s.source, top, kSliceLines);
        zolt3w::IFrameOptions o;
        o.quantiser = quantiser < 0 ? 1 : quantiser;
        o.dct = zolt3w::kDctAdaptive;
        o.fitToFormat = quantiser < 0;
        zolt3w::EncodedIFrame f;
        if (zolt3w::MakeIFrame(part, o, f) != 0)
            return false;
        mse += 255.0 * 255.0 / std::pow(10.0, zolt3w::Psnr(f.decoded, part) / 10);
        s.bytes += f.frame.bytes.size();
        s.slices.push_back(f.frame.bytes);
    }
    s.psnr = 10 * std::log10(255.0 * 255.0 / (mse / double(s.slices.size())));
    return true;
}

// The stream at the one quantiser whose bits per pixel come nearest target (they fall as the
// quantiser rises; a quantiser at which the picture does not fit counts as too many bits).
inline IntraStream MakeIntraStreamNear(int width, int height, int sampling, double target)
{
    IntraStream best;
    double bestMiss = 1e9;
    int lo = 0, hi = 15;
    while (lo <= hi) {
        const int q = (lo + hi) / 2;
        IntraStream s;
        const double bpp = MakeIntraStream(width, height, sampling, q, s) ? s.Bpp() : 1e9;
        if (bpp < 1e9 && std::fabs(bpp - target) < bestMiss) {
            bestMiss = std::fabs(bpp - target);
            best = std::move(s);
        }
        if (bpp > target)
            lo = q + 1;
        else
            hi = q - 1;
    }
    return best;
}

}  // namespace zolt3bench
