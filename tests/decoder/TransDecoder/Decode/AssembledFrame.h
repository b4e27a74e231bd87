// An assembled frame made from slice frames, as the receive stack hands one to the codec host.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "TransDecoder/Receive/RecvFrame.h"
#include "Video/Interface/ZoltLib.h"

namespace hosttest {

// Each slice frame is followed by the zeroed slack a rebuilt slice frame carries; an empty one is
// a missing slice.
inline void Assemble(VideoAssembled& a, const std::vector<std::vector<uint8_t>>& slices, EColorSampling sampling,
                     int32_t stamp = 1000)
{
    a.Reset();
    a.sliceCount = uint16_t(slices.size());
    a.sampling = sampling;
    a.stamp = stamp;
    for (size_t i = 0; i < slices.size() && i < size_t(VideoAssembled::kMaxSlices); ++i) {
        if (slices[i].empty())
            continue;
        a.ReallocSlice(int(i), slices[i].size() + kZoltFrameSlack);
        memcpy(a.slice[i], slices[i].data(), slices[i].size());
        memset(a.slice[i] + slices[i].size(), 0, kZoltFrameSlack);
        a.sliceSize[i] = uint32_t(slices[i].size());
        a.slicesDone++;
    }
}

}  // namespace hosttest
