/*
 * Follows the refresh state a decoder would hold from frame to frame, where ApplyR depends on the
 * end stored by the call before it.
 */
#include "RecycleMap.h"

#include <algorithm>

namespace zolt5w {

void RecycleState::Init(const Geometry& g)
{
    mbRows = g.height / 16;
    mbColumns = g.width / 16;
    map.assign(size_t(Macroblocks()), 0);
    end = -1;
    count = 0;
    dirty = kDirty;
}

void RecycleState::ApplyP()
{
    end = 0;
    count = 0;
    std::fill(map.begin(), map.end(), uint8_t(0));
}

bool RecycleState::ApplyR(int e, int f)
{
    const int all = Macroblocks();
    if (e < 0 || f < 0 || e >= all || f > all || f > (e == 0 ? all : e))
        return false;
    // Saved before the overwrite: a dirty picture leaves that state only if the previous end was
    // 0, not Init's -1.
    const int previousEnd = end;
    end = e;
    count = f;
    if (dirty == kRefreshing && e == 0)
        dirty = kClean;
    else if (dirty == kDirty && previousEnd == 0 && (e != 0 || f == all))
        dirty = f == all ? kClean : kRefreshing;
    // With 12 macroblocks, e = 5 and f = 3 mark 0-1 as 1, 2-4 as 3 and leave 5-11 at 0.
    const int last = e == 0 ? all : e;
    std::fill(map.begin(), map.end(), uint8_t(0));
    std::fill(map.begin(), map.begin() + (last - f), uint8_t(1));
    std::fill(map.begin() + (last - f), map.begin() + last, uint8_t(3));
    return true;
}

std::vector<uint8_t> RecycleSectionBytes(int e, int f, bool thirdWord)
{
    std::vector<uint8_t> b(thirdWord ? 6 : 4, 0);
    b[0] = uint8_t(e);
    b[1] = uint8_t(e >> 8);
    b[2] = uint8_t(f);
    b[3] = uint8_t(f >> 8);
    return b;
}

} // namespace zolt5w
