/*
 * Opens the recycle section through a small bit reader and hands its 16-bit words to the first
 * generation's window logic, which works on the slice's stored window, dirty state and macroblock
 * map. Frames other than R reset the window and the map instead.
 */
#include "Video/Zolt51/RefreshMap.h"

#include <cstring>

#include "Video/Zolt32/RefreshMap.h"
#include "Video/Zolt51/FrameHeader.h"
#include "Video/Zolt51/Sections.h"

namespace zolt5 {

namespace {
constexpr int kRecycleReaderBytes = 16;
}

int RecycleDataExtract(const uint8_t* section, const uint8_t* end, CSlice* s)
{
    const int M = (s->width / 16) * (s->height / 16);
    if (s->frameType != kFrameR) {
        s->refreshEnd = s->refreshCount = 0;
        std::memset(s->mbMap, 0, size_t(M));
        return 0;
    }
    // The buffer size is also the limit StreamSection puts on the declared length, raw sections
    // included.
    uint8_t buffer[kRecycleReaderBytes] = {};
    BitIO io(buffer, kRecycleReaderBytes);
    const int used = DS::StreamSection(section, end, io);
    if (!used)
        return 0;
    const int e = int(io.GetBits(16)), f = int(io.GetBits(16));
    // Two more bytes in the section (a partly read one counts as read) must be zero.
    const uint32_t third = io.size >= 6 ? io.GetBits(16) : 0;
    return zolt3::ApplyRefreshSection(e, f, third, M, s->refreshEnd, s->refreshCount, s->dirtyState, s->mbMap) ? used
                                                                                                             : 0;
}

}  // namespace zolt5
