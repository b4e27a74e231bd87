// Sections built by hand for the unit tests: heads, raw and packed sections, and context-coded
// bodies from a list of decisions.
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "ArithEncoder.h"
#include "Video/Zolt51/Sections.h"

namespace zolt5test {

using Bytes = std::vector<uint8_t>;

inline Bytes Head(bool raw, uint32_t length)
{
    Bytes h(3);
    zolt5::WriteSectionHead(h.data(), raw, length);
    return h;
}

// Odd bodies get a zero byte: lengths are even.
inline Bytes Raw(Bytes body)
{
    if (body.size() % 2)
        body.push_back(0);
    Bytes s = Head(true, uint32_t(body.size()));
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

// A packed section of data as the encoder writes it: what the decoder reads, at least 4 bytes.
// The bytes the decoder takes go to read.
inline Bytes Packed(const Bytes& data, int* read = nullptr)
{
    zolt3w::ArithEncoder enc;
    enc.Start(false);
    enc.EncodeByteArray(data.data(), data.size());
    const int taken = enc.ReadCount();
    Bytes body = enc.Finish();
    body.resize(std::max<size_t>(body.size(), 4), 0);
    if (read)
        *read = taken;
    Bytes s = Head(false, uint32_t(data.size()));
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// (context, bit) pairs coded with every context clear, as a raw section.
using Decisions = std::vector<std::pair<int, int>>;
inline Bytes Coded(const Decisions& decisions)
{
    zolt3w::ArithEncoder enc;
    for (const auto& [context, bit] : decisions)
        enc.EncodeBit(context, bit);
    return Raw(enc.Finish());
}

}  // namespace zolt5test
