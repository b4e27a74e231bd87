// Playback against the real clock needs decoding at the stream's rate, which a sanitizer build
// does not reach (it runs many times slower): such tests skip there.
#pragma once
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NEED_REAL_TIME() GTEST_SKIP() << "real-time playback needs an optimised build"
#else
#define NEED_REAL_TIME()
#endif
