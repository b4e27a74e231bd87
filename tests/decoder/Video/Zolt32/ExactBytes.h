// Bytes in a heap block of exactly their size, so the sanitizers see any read past them.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zolt3test {

struct ExactBytes {
    explicit ExactBytes(const std::vector<uint8_t>& v) : n(v.size()), p(new uint8_t[v.empty() ? 1 : v.size()])
    {
        std::copy(v.begin(), v.end(), p.get());
    }
    const uint8_t* begin() const { return p.get(); }
    const uint8_t* end() const { return p.get() + n; }
    size_t n;
    std::unique_ptr<uint8_t[]> p;
};

}  // namespace zolt3test
