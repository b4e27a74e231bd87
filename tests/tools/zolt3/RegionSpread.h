// How a decoder of either generation spreads a motion region's record over the 8x8 blocks it
// covers: an 8x8 region its own block; larger ones copies over 2x2 blocks, 1, 2x2 or 4x4 of them,
// the first carrying the region's size, the others size 0 and the map entry of their own
// macroblock; copies whose first block lies outside the slice are skipped and every copy is
// clipped to the slice's columns and rows.
#pragma once

namespace zolt3w {

// size: 0 8x8, 1 16x16, 2 32x32, 3 64x64. place(record, column, row, size) writes a block inside
// the slice (and marks it covered); restamp(record&, column, row) gives a later copy the map
// entry of the macroblock at (column, row).
template <typename Record, typename Place, typename Restamp>
void SpreadRegion(const Record& unit, int column, int row, int size, int columns, int rows, Place place,
                  Restamp restamp)
{
    if (size == 0) {
        place(unit, column, row, 0);
        return;
    }
    const int span = size == 1 ? 1 : size == 2 ? 2 : 4; // 2x2 copies across and down
    for (int j = 0; j < span; ++j)
        for (int i = 0; i < span; ++i) {
            const int c = column + 2 * i, r = row + 2 * j;
            if (c >= columns || r >= rows)
                continue;
            Record part = unit;
            if (i != 0 || j != 0)
                restamp(part, c, r);
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    if (c + dx < columns && r + dy < rows)
                        place(part, c + dx, r + dy, i == 0 && j == 0 && dx == 0 && dy == 0 ? size : 0);
        }
}

} // namespace zolt3w
