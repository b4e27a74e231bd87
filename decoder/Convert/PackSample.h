// Sample scaling and bit-stream writers shared by the packers (Packers.h says the rules).
#pragma once
#include <cstdint>

#include "Common/BeBytes.h"
#include "Common/LeBytes.h"

namespace pack {

// A source sample as a field of Bits bits.
template <int Bits, class S>
inline uint32_t Field(S v)
{
    constexpr int kFrom = sizeof(S) == 1 ? 8 : 12;
    constexpr uint32_t kMask = (uint32_t(1) << Bits) - 1;
    if constexpr (Bits >= kFrom)
        return (uint32_t(v) << (Bits - kFrom)) & kMask;
    else
        return (uint32_t(v) >> (kFrom - Bits)) & kMask;
}

template <class S>
inline const S* Plane(const void* p)
{
    return static_cast<const S*>(p);
}

// Fields one after another from the most significant bit of the first byte on.
class BeBits {
public:
    explicit BeBits(uint8_t* out) : out_(out) {}
    void Put(uint32_t v, int bits)
    {
        acc_ = acc_ << bits | v;
        for (n_ += bits; n_ >= 8; n_ -= 8)
            *out_++ = uint8_t(acc_ >> (n_ - 8));
    }

private:
    uint8_t* out_;
    uint64_t acc_ = 0;
    int n_ = 0;
};

// Fields one after another from the least significant bit of the first byte on.
class LeBits {
public:
    explicit LeBits(uint8_t* out) : out_(out) {}
    void Put(uint32_t v, int bits)
    {
        acc_ |= uint64_t(v) << n_;
        for (n_ += bits; n_ >= 8; n_ -= 8, acc_ >>= 8)
            *out_++ = uint8_t(acc_);
    }

private:
    uint8_t* out_;
    uint64_t acc_ = 0;
    int n_ = 0;
};

}  // namespace pack
