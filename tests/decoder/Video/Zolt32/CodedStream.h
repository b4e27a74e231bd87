// What a test encoder wrote, with room after it as a frame has, and a decoder started on it.
#pragma once
#include <vector>

#include "ArithEncoder.h"
#include "Video/Zolt32/ArithmCode.h"

namespace zolt3test {

struct Coded {
    explicit Coded(zolt3w::ArithEncoder& enc) : bytes(enc.Finish())
    {
        bytes.resize(bytes.size() + 8, 0);
        ac.DecodeInit(bytes.data(), int(bytes.size()), 1, bytes.data() + bytes.size());
    }
    std::vector<uint8_t> bytes;
    zolt3::ArithmCode ac;
};

}  // namespace zolt3test
