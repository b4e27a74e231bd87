/*
 * Generates decisions that repeat for a given seed and codes them arithmetically. The sources
 * yield context and bit pairs, which EncodeDecisions turns into bytes kept beside a copy of its
 * input. MixedSource also runs an encoder of its own, just to follow how the contexts adapt.
 */
#include "DecisionStream.h"

#include <random>

#include "Zolt3Shared.h"

namespace zolt5w {

void EncodeDecisions(const std::vector<Decision>& decisions, CodedDecisions& out)
{
    ArithEncoder enc;
    for (const Decision& d : decisions)
        enc.EncodeBit(d.context, d.bit);
    out.decisions = decisions;
    out.bytes = enc.Finish();
}

std::vector<Decision> FixedSource(size_t n, int context, double pOne, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::bernoulli_distribution one(pOne);
    std::vector<Decision> d(n);
    for (Decision& x : d)
        x = {context, one(rng) ? 1 : 0};
    return d;
}

std::vector<Decision> MixedSource(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    ArithEncoder shadow; // the contexts as the decoder will hold them, to find each one's ranks
    // The high byte is weighed against the low byte: 0x0103 gives 0, 0x0301 gives 1.
    auto lessProbable = [&](int c) {
        uint16_t v = shadow.Context(c);
        return (v >> 8) < (v & 255) ? 0 : 1; // a tie makes 1 the less probable symbol
    };
    std::vector<Decision> d;
    d.reserve(n);
    while (d.size() < n) {
        const int kind = int(rng() % 5);
        const size_t stretch = 1000 + rng() % 8000;
        const int base = int(rng() % 1024);
        for (size_t i = 0; i < stretch && d.size() < n; ++i) {
            Decision x{};
            switch (kind) {
            case 0:
                x = {int(rng() % 2048), int(rng() & 1)};
                break;
            case 1: {
                int c = int(rng() % 64);
                // A 1 comes up in 1 + c of 64 draws: rarely for c = 0, without exception for c =
                // 63.
                x = {(base + c) % 1024, int(rng() % 64) < 1 + c};
                break;
            }
            case 2: {
                int c = (base + int(rng() % 4)) % 1024;
                x = {c, lessProbable(c)};
                break;
            }
            case 3: {
                int c = (base + int(rng() % 4)) % 1024;
                x = {c, 1 - lessProbable(c)};
                break;
            }
            default:
                x = {base, rng() % 500 != 0 ? (base & 1) : 1 - (base & 1)};
                break;
            }
            // This must run before the next decision is chosen, because lessProbable reads the
            // state left by the earlier ones; the shadow's bytes are never collected.
            shadow.EncodeBit(x.context, x.bit);
            d.push_back(x);
        }
    }
    return d;
}

} // namespace zolt5w
