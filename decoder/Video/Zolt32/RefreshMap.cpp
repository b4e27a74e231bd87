#include "Video/Zolt32/RefreshMap.h"

#include <cstring>

#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt32/Sections.h"

namespace zolt3 {

namespace {
constexpr int kRefreshSectionBytes = 16;
}

int RecycleDataExtract(const uint8_t* section, const uint8_t* end, CSlice* s)
{
    const int Hm = s->height / 16;
    const int M = (s->width / 16) * Hm;
    if (s->frameType != kFrameR) {
        s->refreshPresent = 0;
        s->refreshPos = s->refreshCount = 0;
        std::memset(s->refreshMap, kRefreshNot, size_t(M));
        return 0;
    }
    s->refreshPresent = 1;
    uint8_t buffer[kRefreshSectionBytes] = {};
    BitIO io(buffer, kRefreshSectionBytes);
    const int used = DS::StreamSection(section, end, io);
    if (!used)
        return 0;
    const int p = int(io.GetBits(16)), n = int(io.GetBits(16));
    // A stored section counts its own bytes; a packed one (or an empty one) the whole buffer.
    const uint32_t third = io.size >= 6 ? io.GetBits(16) : 0;
    if (!ApplyRefreshSection(p, n, third, M, s->refreshPos, s->refreshCount, s->dirtyState, s->refreshMap))
        return 0;
    const int e = p ? p : M;
    s->refreshWindow.columnEnd = (e + Hm - 1) / Hm * 16;
    s->refreshWindow.rowEnd = (e - 1) % Hm * 16 + 16;
    s->refreshWindow.columnStart = e / Hm * 16;
    return used;
}

bool ApplyRefreshSection(int p, int n, uint32_t third, int M, int32_t& position, int32_t& count, int32_t& dirtyState,
                         uint8_t* map)
{
    const int e = p ? p : M;
    if (p >= M || n > M || third != 0 || n > e)
        return false;
    const int before = position;
    position = p;
    count = n;
    if (dirtyState == kPictureRebuilding && p == 0)
        dirtyState = kPictureValid;
    else if (dirtyState == kPictureNone && before == 0)
        dirtyState = n == M ? kPictureValid : p ? kPictureRebuilding : kPictureNone;
    std::memset(map, kRefreshNot, size_t(M));
    std::memset(map, kRefreshEarlier, size_t(e - n));
    std::memset(map + e - n, kRefreshNow, size_t(n));
    return true;
}

}  // namespace zolt3
