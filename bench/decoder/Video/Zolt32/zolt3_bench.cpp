// ZOLT3 bitstream layer: arithmetic decoding (every coefficient and motion decision goes through
// it) and the rebuilding of a slice frame from its packets.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "Video/Zolt32/ArithmCode.h"
#include "Video/Zolt32/Sections.h"
#include "Video/Zolt32/ZoltLib3.h"

namespace {

// The generator is seeded, so each run decodes the same bytes and timings stay comparable.
std::vector<uint8_t> Noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

// Decisions in a few hundred contexts, as the coefficient decoding makes them.
void BM_DecodeBit(benchmark::State& state)
{
    std::vector<uint8_t> in = Noise(1 << 20, 1);
    for (auto _ : state) {
        zolt3::ArithmCode ac;
        // Set-up sits inside the timed loop, but it is spread over a million decisions.
        ac.DecodeInit(in.data(), int(in.size()), 1, in.data() + in.size());
        int sum = 0;
        for (int i = 0; i < 1000000; ++i)
            sum += ac.DecodeBit((i * 7) & 511);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_DecodeBit);

// Unpacking a packed section of a full-size quantiser map.
void BM_DecodeByteArray(benchmark::State& state)
{
    std::vector<uint8_t> in = Noise(1 << 16, 2);
    std::vector<uint8_t> out(4610);
    for (auto _ : state) {
        zolt3::ArithmCode ac;
        ac.DecodeInit(in.data(), zolt3::kPackedInputLimit, 0, in.data() + in.size());
        // A new writer for each pass starts again at the front of the same output buffer.
        zolt3::BitIO io(out.data(), int(out.size()));
        benchmark::DoNotOptimize(ac.DecodeByteArray(io, int(out.size())));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(out.size()));
}
BENCHMARK(BM_DecodeByteArray);

// A 223000-byte I frame in 122 packets, one sub-block of up to 1880 bytes each.
void BM_Reassemble122(benchmark::State& state)
{
    const int sections[] = {1, 4, 5, 58, 7, 8, 9};
    const int bytes[] = {100, 4600, 20000, 3400, 65000, 65000, 65000};
    std::vector<uint8_t> data = Noise(1880, 3);
    // The frame size counts 3 bytes plus 2 for each section besides its data: 3 + 7 * 2 + 223100 =
    // 223117.
    uint32_t size = 3;
    for (int b : bytes)
        size += 2 + uint32_t(b);
    std::vector<std::vector<uint8_t>> packets;
    for (int s = 0; s < 7; ++s) {
        for (int done = 0; done < bytes[s];) {
            // A packet never spans two sections, so the split gives 1 + 3 + 11 + 2 + 3 * 35 = 122
            // packets.
            int take = std::min(bytes[s] - done, 1880);
            std::vector<uint8_t> pk(16 + 8 + size_t(take));
            memcpy(&pk[4], &size, 4);
            pk[12] = uint8_t(packets.size());
            // Section number from bit 0, its length from bit 16, half that length from bit 33,
            // this packet's share from bit 48. A length must stay below 65536, or its half would
            // run into the share; 65000 gives 32500, which fits in 15 bits.
            uint64_t head = uint64_t(sections[s]) | uint64_t(bytes[s]) << 16 | uint64_t(bytes[s] / 2) << 33 |
                            uint64_t(take) << 48;
            memcpy(&pk[16], &head, 8);
            memcpy(&pk[24], data.data(), size_t(take));
            packets.push_back(std::move(pk));
            done += take;
        }
    }
    int count = int(packets.size());
    std::vector<const ZOLT_RTP_PACKET*> ptrs;
    std::vector<int> lengths;
    for (auto& pk : packets) {
        // The packet count is known only once every section is split, hence this second pass. It
        // is stored in one byte, so at most 255 packets work here.
        pk[11] = uint8_t(count);
        ptrs.push_back(reinterpret_cast<const ZOLT_RTP_PACKET*>(pk.data()));
        lengths.push_back(int(pk.size()));
    }
    std::vector<uint8_t> out(size_t(zolt3::extCall.CodecReassembleSize(count, ptrs.data(), lengths.data())));
    for (auto _ : state)
        benchmark::DoNotOptimize(zolt3::extCall.CodecReassembleFrame(out.data(), count, ptrs.data(), lengths.data()));
    // One more rebuild outside the timing checks the result: the returned length is the frame size
    // plus 4, here 223121.
    if (zolt3::extCall.CodecReassembleFrame(out.data(), count, ptrs.data(), lengths.data()) != int(size + 4))
        state.SkipWithError("frame did not rebuild");
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_Reassemble122);

}  // namespace

BENCHMARK_MAIN();
