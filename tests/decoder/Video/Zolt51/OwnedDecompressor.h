// One ZOLT5 decompressor with its own block, as the codec host holds it.
#pragma once
#include <cstdint>
#include <memory>

#include "Video/Zolt51/Zolt5Decompress.h"
#include "Video/Zolt51/ZoltLib5.h"

namespace zolt5test {

struct OwnedDecompressor {
    OwnedDecompressor()
        : d(static_cast<zolt5::Zolt5Decompress*>(zolt5::extCall.CreateInstance())),
          block(new uint8_t[size_t(d->MemorySize())]), constructed(d->Construct(block.get(), d->MemorySize()))
    {
    }
    std::unique_ptr<zolt5::Zolt5Decompress> d;
    std::unique_ptr<uint8_t[]> block;
    int constructed;  // what Construct gave
};

}  // namespace zolt5test
