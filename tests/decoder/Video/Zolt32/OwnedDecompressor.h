// One decompressor with its own block, as the codec host holds it.
#pragma once
#include <cstdint>
#include <memory>

#include "Video/Zolt32/Zolt3Decompress.h"
#include "Video/Zolt32/ZoltLib3.h"

namespace zolt3test {

struct OwnedDecompressor {
    OwnedDecompressor()
        : d(static_cast<zolt3::Zolt3Decompress*>(zolt3::extCall.CreateInstance())),
          block(new uint8_t[size_t(d->MemorySize())]), constructed(d->Construct(block.get(), d->MemorySize()))
    {
    }
    std::unique_ptr<zolt3::Zolt3Decompress> d;
    std::unique_ptr<uint8_t[]> block;
    int constructed;  // what Construct gave
};

}  // namespace zolt3test
