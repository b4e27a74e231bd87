// Where a picture (or one horizontal band of it) lands in an output frame of another size: centred,
// cropped when larger, letterboxed with black lines when shorter. The CPU band packers and the LUT
// engine place pictures by this one rule, so a frame looks the same whichever path packs it.
//   - Columns: a wider picture loses (width - output width) / 2 columns at the left, rounded down to
//     an even column, so 4:2:2 chroma starts on its own sample and no line is read past its end; a
//     narrower picture fills its columns and the rest of each row is black.
//   - Rows: a parent more than 8 lines taller loses (P - C) / 2 lines at the top, rounded down to an
//     even line (whole 4:2:0 chroma lines); 1 to 8 lines taller is not moved, its last lines fall
//     off (1088 coded lines into 1080). A shorter parent gets 2 * floor((C - P) / 4) black lines
//     above and the rest below.
#pragma once

struct BandPlace {
    int cropCol = 0;  // picture columns skipped at the left (even)
    int cols = 0;     // picture columns written into each row
    int cropRow = 0;  // parent lines skipped at the top (even); the band starts this far down
    int top = 0;      // black lines above the picture (the first band writes them)
    int bottom = 0;   // black lines below it (the last band writes them)
    int firstRow = 0; // output row of the band's first written line
    int rows = 0;     // band lines written, at least 0
};

// pictureWidth and parentHeight: the whole picture's; origin and height: the band's lines in it.
// Sizes of 0 or less give a place that writes nothing.
BandPlace PlaceBand(int pictureWidth, int parentHeight, int outWidth, int outHeight, int origin, int height);

// Extra parent lines tolerated before a taller picture is cropped.
constexpr int kBandCropSlack = 8;
