// Every test program of the codec library starts from its one-time initialisation (kernel
// pointers, scan order, clip and quantisation tables), as the codec host runs it before decoding.
#pragma once
#include <gtest/gtest.h>

#include "Video/Zolt32/ZoltLib3.h"

namespace zolt3test {

class LibraryInit : public testing::Environment {
public:
    void SetUp() override { zolt3::CodecLibInit(0); }
};

inline testing::Environment* const libraryInit = testing::AddGlobalTestEnvironment(new LibraryInit);

}  // namespace zolt3test
