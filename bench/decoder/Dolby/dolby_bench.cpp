// The metadata work of one Dolby Vision frame, as the first band does it: a content-mapping record
// read out of a packed R10L line, the status, the display-management block and its packets (three
// copies); and the block from a record already received whole.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "Common/VideoFrame.h"
#include "Common/VideoFmt.h"
#include "Dolby/DolbyBlock.h"
#include "Dolby/DolbyEmbed.h"
#include "Dolby/DolbyInfo.h"
#include "Dolby/DolbyPacket.h"

namespace {

// A version-2 record with three trims.
std::vector<uint8_t> Record()
{
    std::vector<uint8_t> r(108 + 3 * 40, 0);
    const uint8_t head[] = {2, 0x4C, 0x1B, 0xD0};
    memcpy(r.data(), head, 4);
    r[8] = uint8_t(r.size());
    r[22] = 48;
    const float values[] = {0.005f, 1000};
    memcpy(&r[68], values, sizeof values);
    const float level1[] = {0.01f, 0.1f, 0.75f};
    memcpy(&r[96], level1, sizeof level1);
    for (int t = 0; t < 3; ++t)
        r[108 + 40 * size_t(t)] = uint8_t(t ? 27 : 1);
    return r;
}

void BM_BlockAndPackets(benchmark::State& state)
{
    const std::vector<uint8_t> rec = Record();
    std::vector<uint8_t> block;
    static uint8_t packets[36096];
    for (auto _ : state) {
        block.clear();
        VideoFmt fmt;
        DolbyInfoUpdateCMU(rec.data(), rec.size());
        DolbyCreateDynamicData(block, rec.data(), rec.size(), fmt, ENCODING_YCC, false);
        benchmark::DoNotOptimize(DolbyPacketizeData(block, packets, sizeof packets, 3));
    }
}

void BM_FromPackedLine(benchmark::State& state)
{
    const int width = 3840;
    std::vector<uint8_t> line(size_t(width) * 4, 0x55);
    VideoPacked frame;
    VideoFmt fmt;
    fmt.width = width, fmt.height = 1, fmt.bits = 10;
    frame.SetPacked(fmt, VP_R10L, line.data(), 0, width * 4, nullptr, 0);
    const std::vector<uint8_t> rec = Record();
    DolbyAddPackedData(&frame, rec.data(), rec.size());
    std::vector<uint8_t> scratch(4096), block;
    static uint8_t packets[36096];
    for (auto _ : state) {
        int version = 0;
        const size_t size = DolbyGetPacketDataSizeRaw(line.data(), line.size(), 10, &version);
        const size_t got = DolbyExtractBytes(scratch.data(), std::min(size, scratch.size()), line.data(),
                                             line.size(), 10);
        block.clear();
        VideoFmt out;
        DolbyInfoUpdateCMU(scratch.data(), got);
        DolbyCreateDynamicData(block, scratch.data(), got, out, ENCODING_YCC, false);
        benchmark::DoNotOptimize(DolbyPacketizeData(block, packets, sizeof packets, 3));
    }
}

}  // namespace

BENCHMARK(BM_BlockAndPackets);
BENCHMARK(BM_FromPackedLine);
BENCHMARK_MAIN();
