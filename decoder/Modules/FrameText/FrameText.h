// Status text and filled bars drawn straight into planar frames (8-bit or 16-bit samples), with
// an opacity: text on a grid of rows whose height follows the frame's, in a fixed-width bitmap font.
// Colours are given as R, G, B and land on planes 0, 1, 2 as G, B, R; a YCbCr frame takes a colour
// already converted to it.
#pragma once
#include "Common/ColorCurves.h"
#include "Common/VideoFrame.h"

// Reserved columns and rows.
constexpr int kTextCentre = -1000;
constexpr int kTextRight = -2000;
constexpr int kTextBottom = -4000;  // rows, multi-line texts only

// The grid of a frame for a row count: row height, gap, character advance, columns, the width left
// over (half of it is the left margin).
struct TextGrid {
    int height = 0, gap = 0, advance = 0, columns = 0, rest = 0;
    int Margin() const { return rest / 2; }
};
TextGrid FrameTextGrid(int width, int height, int rows);

// Text on the grid of rows rows; x a column, kTextCentre or kTextRight. Only 4:4:4 frames.
void FramePrintLine(VideoFrame& frame, int x, int row, int rows, const char* text, const ColorRGB& colour,
                    const ColorRGB* background, double opacity);
// Text with its top left corner at pixel (x, y), in the font of the given height.
void FramePrintXY(VideoFrame& frame, int x, int y, int height, const char* text, const ColorRGB& colour,
                  const ColorRGB* background, double opacity);
// Fills the rectangle with corners (x0, y0) and (x1, y1), both included; clipped to the frame.
void FrameDrawBar(VideoFrame& frame, int x0, int y0, int x1, int y1, const ColorRGB& colour, double opacity);
