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
    const bool third = io.size >= 6;
    const int e = p ? p : M;
    if (p >= M || n > M || (third && io.GetBits(16) != 0) || n > e)
        return 0;

    const int before = s->refreshPos;
    s->refreshPos = p;
    s->refreshCount = n;
    if (s->dirtyState == kPictureRebuilding && p == 0)
        s->dirtyState = kPictureValid;
    else if (s->dirtyState == kPictureNone && before == 0)
        s->dirtyState = n == M ? kPictureValid : p ? kPictureRebuilding : kPictureNone;

    s->refreshWindow.columnEnd = (e + Hm - 1) / Hm * 16;
    s->refreshWindow.rowEnd = (e - 1) % Hm * 16 + 16;
    s->refreshWindow.columnStart = e / Hm * 16;
    std::memset(s->refreshMap, kRefreshNot, size_t(M));
    std::memset(s->refreshMap, kRefreshEarlier, size_t(e - n));
    std::memset(s->refreshMap + e - n, kRefreshNow, size_t(n));
    return used;
}

}  // namespace zolt3
