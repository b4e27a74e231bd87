// Helpers shared by the media type tests.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "Common/VideoFmt.h"

namespace mediatest {

// What the code under test printed to standard output (the log goes there).
template <class F>
std::string CaptureOut(F&& fn)
{
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

inline VideoFmt MakeFmt(int w, int h, EColorSampling s = SAMPLING_422, int bits = 8, bool alpha = false)
{
    VideoFmt f;
    f.width = w;
    f.height = h;
    f.sampling = s;
    f.bits = bits;
    f.alpha = alpha;
    f.rate = 25000;
    f.range = RANGE_NARROW;
    return f;
}

}  // namespace mediatest
