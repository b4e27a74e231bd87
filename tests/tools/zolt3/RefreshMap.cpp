#include "RefreshMap.h"

#include <algorithm>

namespace zolt3w {

RefreshWindow RefreshWindow::Of(int e, int mbRows)
{
    RefreshWindow w;
    w.columnEnd = (e + mbRows - 1) / mbRows * 16;
    w.rowEnd = (e - 1) % mbRows * 16 + 16;
    w.columnStart = e / mbRows * 16;
    return w;
}

bool RefreshWindow::Passes(int cls, int x, int y) const
{
    if (cls != 0)
        return x + 16 < columnEnd && (x + 16 < columnStart || y + 16 < rowEnd);
    return !(y < rowEnd ? x == columnEnd : x == columnStart);
}

void RefreshState::Init(const Geometry& g)
{
    position = -1;
    count = 0;
    present = false;
    mbRows = g.MbRows();
    map.assign(size_t(g.Macroblocks()), 0);
    window = RefreshWindow();
}

void RefreshState::ApplyP()
{
    present = false;
    position = count = 0;
    std::fill(map.begin(), map.end(), 0);
}

bool RefreshState::ApplyR(int p, int n, bool thirdWordNonZero, int& pictureState)
{
    present = true;
    const int before = position, m = Macroblocks();
    position = p;
    count = n;
    const int e = p == 0 ? m : p;
    if (p >= m || n > m || thirdWordNonZero || n > e)
        return false;
    if (pictureState == kPictureRefreshing && p == 0)
        pictureState = kPictureValid;
    else if (pictureState == kPictureNone && before == 0) {
        if (n == m)
            pictureState = kPictureValid;
        else if (p != 0)
            pictureState = kPictureRefreshing;
    }
    window = RefreshWindow::Of(e, mbRows);
    std::fill(map.begin(), map.end(), 0);
    std::fill(map.begin(), map.begin() + (e - n), 1);
    std::fill(map.begin() + (e - n), map.begin() + e, 3);
    return true;
}

std::vector<uint8_t> RefreshSectionBytes(int p, int n, bool thirdWord, uint16_t third)
{
    std::vector<uint8_t> b = {uint8_t(p), uint8_t(p >> 8), uint8_t(n), uint8_t(n >> 8)};
    if (thirdWord) {
        b.push_back(uint8_t(third));
        b.push_back(uint8_t(third >> 8));
    }
    return b;
}

} // namespace zolt3w
