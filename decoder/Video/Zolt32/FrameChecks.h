// The checks both generations' decompressors make on a frame the host hands over, before any
// set-up: its size word, its header and the largest slice the library takes. Format is the
// generation's: SizeValid, ReadSize, ReadHeader, WithinLimits(w, h), kMaxWidth and
// MaxHeightShown(w) (the height its refusal line names).
#pragma once
#include <cstdint>

#include "Common/VideoFmt.h"
#include "Video/Zolt32/ZoltLog.h"

namespace zolt3 {

template <class Format>
struct FrameChecks {
    // 0 with the frame's dimensions; -10 for a size word out of range, -11 for a header that does
    // not read.
    static int Dimensions(const uint8_t* frame, int* w, int* h)
    {
        if (!Format::SizeValid(Format::ReadSize(frame)))
            return -10;
        if (!Format::ReadHeader(frame, nullptr, w, h, nullptr))
            return -11;
        return 0;
    }

    static bool Supported(const uint8_t* frame)
    {
        int w = 0, h = 0;
        switch (Dimensions(frame, &w, &h)) {
        case -10: ZOLT_LOG_LIMITED(5, "ZOLT", "Bad size of frame %u", Format::ReadSize(frame)); return false;
        case -11: ZOLT_LOG_LIMITED(5, "ZOLT", "Bad ZOLT header"); return false;
        }
        if (!Format::WithinLimits(w, h)) {
            ZOLT_LOG_LIMITED(4, "ZOLT", "Incompatible dimentions %dx%d vs MAX: %dx%d", w, h, Format::kMaxWidth,
                             Format::MaxHeightShown(w));
            return false;
        }
        return true;
    }

    // A slice set up (height not 0) takes frames of its own size and sampling; one not set up yet,
    // any frame within the limits.
    template <class Slice>
    static bool Compatible(const uint8_t* frame, const Slice& slice, EColorSampling wanted)
    {
        int w = 0, h = 0;
        if (Dimensions(frame, &w, &h))
            return false;
        if (slice.height != 0)
            return w == slice.width && h == slice.height && wanted == slice.sampling;
        return Format::WithinLimits(w, h);
    }
};

}  // namespace zolt3
