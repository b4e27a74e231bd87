// Coded decision streams together with the decisions a decoder must give back: for round trips
// of the context decoder and for the context-coded sections of frames.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zolt5w {

struct Decision {
    int context; // as the decoder is asked; it takes the index modulo 1024
    int bit;
};

struct CodedDecisions {
    std::vector<Decision> decisions;
    // The coder's output. A decoder started on it with all 1024 contexts clear gives back the
    // decisions in order and has then taken exactly bytes.size() bytes (its two start bytes
    // included), whatever bytes follow.
    std::vector<uint8_t> bytes;
};

void EncodeDecisions(const std::vector<Decision>& decisions, CodedDecisions& out);

// n decisions in one context, each 1 with probability pOne.
std::vector<Decision> FixedSource(size_t n, int context, double pOne, uint32_t seed);

// n decisions in stretches of a few thousand, each stretch one of: uniform bits over all
// contexts (with indices past 1023 that wrap), a fixed skew per context, always the less
// probable symbol of a few contexts (its low end climbs until the range needs trimming), always
// the more probable one, and long runs in one context (counts pass 255 and halve).
std::vector<Decision> MixedSource(size_t n, uint32_t seed);

} // namespace zolt5w
