// ZOLT5 bitstream layer: unpacking packed sections into their readers, and rebuilding slice frames
// from their codec packets (sub-blocks and grouped numbering), against a plain copy of the same
// bytes. Streams come from the test writer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Video/Zolt51/Sections.h"
#include "Video/Zolt51/ZoltLib5.h"
#include "Zolt5Writer.h"

namespace {

std::vector<uint8_t> Skewed(size_t n, unsigned seed, int spread)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng() % unsigned(spread));
    return v;
}

// The largest section a reader takes, packed, with a few values per byte as the base part has.
void BM_UnpackSection(benchmark::State& state)
{
    const std::vector<uint8_t> data = Skewed(zolt5::kLargestReader, 1, int(state.range(0)));
    zolt5w::Section s;
    if (zolt5w::PackedSection(2, data.data(), data.size(), s) != zolt5w::kWriterOk) {
        state.SkipWithError("not packed");
        return;
    }
    std::vector<uint8_t> frame;
    zolt5w::AppendSection(s, frame);
    static uint8_t own[zolt5::kLargestReader];
    for (auto _ : state) {
        zolt5::BitIO io(own, zolt5::kLargestReader);
        benchmark::DoNotOptimize(zolt5::DS::StreamSection(frame.data(), frame.data() + frame.size(), io));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
    state.counters["coded_bytes"] = double(s.body.size());
}
BENCHMARK(BM_UnpackSection)->Arg(4)->Arg(64);

struct Packets {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<const ZOLT_RTP_PACKET*> ptrs;
    std::vector<int> lengths;
    size_t frameBytes = 0;
};

// A frame of sections of about sectionBytes each in packets of 1400 bytes.
Packets MakePackets(bool longForm, size_t sectionBytes)
{
    zolt5w::FrameHeader h;
    if (longForm)
        zolt5w::LongHeader(zolt5w::kFrameI, 3840, 144, h);
    else
        zolt5w::HeaderFor(zolt5w::kFrameI, 1920, 144, h);
    zolt5w::SliceFrameBuilder b;
    b.Start(h);
    unsigned seed = 5;
    for (int id = b.NextId(); id >= 0; id = b.NextId())
        b.AddRaw(uint8_t(id), Skewed(sectionBytes, seed++, 256));
    zolt5w::SliceFrame f;
    zolt5w::Packetisation p;
    zolt5w::PacketOptions o;
    o.maxPacketBytes = 1400;
    Packets out;
    if (b.Build(f) != zolt5w::kWriterOk || zolt5w::Packetise(f, o, p) != zolt5w::kWriterOk)
        return out;
    out.frameBytes = f.bytes.size();
    for (const auto& pk : p.packets)
        out.bytes.push_back(pk.bytes);
    for (const auto& pk : out.bytes) {
        out.ptrs.push_back(reinterpret_cast<const ZOLT_RTP_PACKET*>(pk.data()));
        out.lengths.push_back(int(pk.size()));
    }
    return out;
}

// Sub-blocks of seven sections (an I frame, about 320 KB in 235 packets) and a grouped frame of
// about 490 KB in 356 packets.
void BM_Reassemble(benchmark::State& state)
{
    const bool longForm = state.range(0) != 0;
    const Packets p = MakePackets(longForm, longForm ? 70000 : 45000);
    const int count = int(p.ptrs.size());
    const int size = zolt5::extCall.CodecReassembleSize(count, p.ptrs.data(), p.lengths.data());
    std::vector<uint8_t> out(size_t(size > 0 ? size : 1));
    for (auto _ : state) {
        if (zolt5::extCall.CodecReassembleFrame(out.data(), count, p.ptrs.data(), p.lengths.data()) != int(p.frameBytes)) {
            state.SkipWithError("not rebuilt");
            return;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(p.frameBytes));
    state.counters["packets"] = count;
}
BENCHMARK(BM_Reassemble)->Arg(0)->Arg(1);

// The floor: copying the same payloads one after the other.
void BM_CopyPayloads(benchmark::State& state)
{
    const bool longForm = state.range(0) != 0;
    const Packets p = MakePackets(longForm, longForm ? 70000 : 45000);
    std::vector<uint8_t> out(p.frameBytes + 65536);
    for (auto _ : state) {
        size_t at = 0;
        for (size_t i = 0; i < p.bytes.size(); ++i) {
            std::memcpy(out.data() + at, p.bytes[i].data() + 16, p.bytes[i].size() - 16);
            at += p.bytes[i].size() - 16;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(p.frameBytes));
}
BENCHMARK(BM_CopyPayloads)->Arg(0)->Arg(1);

}  // namespace
BENCHMARK_MAIN();
