// Where pictures and their bands land in outputs of other sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Convert/BandGeometry.h"

namespace {

struct Fit {
    int w, h, W, H;                                   // picture, output
    int cropCol, cols, cropRow, top, bottom, rows;    // whole picture as one band
};

// Pictures of the list into each output size.
const Fit kFits[] = {
    {1920, 1080, 1920, 1080, 0, 1920, 0, 0, 0, 1080},     // same size
    {1920, 1088, 1920, 1080, 0, 1920, 0, 0, 0, 1080},     // 8 lines taller: not moved, last 8 fall off
    {1920, 1090, 1920, 1080, 0, 1920, 4, 0, 0, 1080},     // 10 lines taller: cropped 4 (even)
    {1920, 1091, 1920, 1080, 0, 1920, 4, 0, 0, 1080},     // 5.5 rounds down to an even 4
    {1920, 1080, 3840, 2160, 0, 1920, 0, 540, 540, 1080}, // letterbox, rest of each row black
    {1920, 720, 1920, 1080, 0, 1920, 0, 180, 180, 720},
    {1920, 719, 1920, 1080, 0, 1920, 0, 180, 181, 719},
    {1280, 720, 1920, 1080, 0, 1280, 0, 180, 180, 720},
    {1920, 1080, 1280, 720, 320, 1280, 180, 0, 0, 720},   // cropped both ways
    {1930, 1080, 1280, 720, 324, 1280, 180, 0, 0, 720},   // 325 rounds down to an even 324
    {1930, 1080, 1920, 1080, 4, 1920, 0, 0, 0, 1080},     // 5 rounds down: 4 + 1920 within 1930
    {1922, 1080, 1920, 1080, 0, 1920, 0, 0, 0, 1080},     // 1 rounds down to 0, never past the end
    {1088, 1088, 1920, 1080, 0, 1088, 0, 0, 0, 1080},
    {3840, 2160, 1920, 1080, 960, 1920, 540, 0, 0, 1080},
    {1920, 1088, 3840, 2160, 0, 1920, 0, 536, 536, 1088},
    {720, 576, 1920, 1080, 0, 720, 0, 252, 252, 576},
    {1920, 1080, 720, 486, 600, 720, 296, 0, 0, 486},
};

std::string Name(const Fit& f)
{
    return std::to_string(f.w) + "x" + std::to_string(f.h) + " into " + std::to_string(f.W) + "x" +
           std::to_string(f.H);
}

TEST(BandGeometry, PicturesCropOrLetterboxAboutTheCentre)
{
    for (const Fit& f : kFits) {
        const BandPlace p = PlaceBand(f.w, f.h, f.W, f.H, 0, f.h);
        EXPECT_EQ(p.cropCol, f.cropCol) << Name(f);
        EXPECT_EQ(p.cols, f.cols) << Name(f);
        EXPECT_EQ(p.cropRow, f.cropRow) << Name(f);
        EXPECT_EQ(p.top, f.top) << Name(f);
        EXPECT_EQ(p.bottom, f.bottom) << Name(f);
        EXPECT_EQ(p.firstRow, f.top) << Name(f);
        EXPECT_EQ(p.rows, f.rows) << Name(f);
        EXPECT_EQ(p.top + p.rows + p.bottom, f.H) << Name(f) << ": every output row written once";
        EXPECT_LE(p.cropCol + p.cols, f.w) << Name(f) << ": no column past the line end";
        EXPECT_EQ(p.cropCol % 2, 0) << Name(f);
    }
}

// Bands of 8-line multiples (up to 64 of them) write disjoint rows that together are the whole
// picture's rows, and never read a line the parent lacks.
TEST(BandGeometry, BandsCoverTheRowsOfOneBandOnce)
{
    for (const Fit& f : kFits)
        for (int bands : {2, 7, 64}) {
            const int step = std::max(8, (f.h / bands) & ~7);
            std::vector<int> written(size_t(f.H), 0);
            for (int d = 0; d < f.h; d += step) {
                const int h = std::min(step, f.h - d);
                const BandPlace p = PlaceBand(f.w, f.h, f.W, f.H, d, h);
                EXPECT_EQ(p.firstRow, d + p.top) << Name(f);
                ASSERT_LE(d + p.cropRow + p.rows, std::max(f.h, d + p.cropRow)) << Name(f) << " band at " << d;
                for (int r = 0; r < p.rows; ++r)
                    ++written[size_t(p.firstRow + r)];
            }
            const BandPlace whole = PlaceBand(f.w, f.h, f.W, f.H, 0, f.h);
            for (int y = 0; y < f.H; ++y) {
                const bool picture = y >= whole.top && y < whole.top + whole.rows;
                ASSERT_EQ(written[size_t(y)], picture ? 1 : 0) << Name(f) << " " << bands << " bands, row " << y;
            }
        }
}

TEST(BandGeometry, EmptySizesWriteNothing)
{
    const int cases[][6] = {{0, 1080, 1920, 1080, 0, 8}, {1920, 0, 1920, 1080, 0, 8}, {1920, 1080, 0, 1080, 0, 8},
                            {1920, 1080, 1920, 0, 0, 8},  {1920, 1080, 1920, 1080, 0, 0}, {1920, 1080, 1920, 1080, -8, 8},
                            {1920, 1080, 1920, 1080, 1080, 8}};
    for (const auto& c : cases) {
        const BandPlace p = PlaceBand(c[0], c[1], c[2], c[3], c[4], c[5]);
        EXPECT_EQ(p.rows, 0) << c[0] << "x" << c[1] << " band " << c[4] << "+" << c[5];
    }
}

}  // namespace
