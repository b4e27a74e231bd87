// The decoder against the test stream writer, written from the format alone by another hand:
// decisions, packed sections, whole slice frames and codec packets must come back as written.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "Video/Zolt32/ArithmCode.h"
#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt32/Sections.h"
#include "Video/Zolt32/ZoltLib3.h"
#include "Zolt3Writer.h"
#include "decoder/Video/Zolt32/ExactBytes.h"

namespace {

using Exact = zolt3test::ExactBytes;

// A million decisions: contexts of every kind of skew, some pushed to full counts, some fresh.
TEST(RoundTrip, MillionRandomDecisions)
{
    std::mt19937 rng(20261217);
    const int kDecisions = 1000000;
    std::vector<int> contexts(kDecisions), bits(kDecisions);
    std::vector<double> bias(1024);
    for (double& b : bias) {
        int kind = int(rng() % 4);
        b = kind == 0 ? 0.5 : kind == 1 ? 0.97 : kind == 2 ? 0.03 : (rng() % 1000) / 1000.0;
    }
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < kDecisions; ++i) {
        // Runs in one context now and then, so counts reach 255 and halve.
        contexts[i] = (i / 3000) % 7 == 0 ? 5 : int(rng() % 1024);
        bits[i] = u(rng) < bias[size_t(contexts[i])] ? 1 : 0;
    }
    zolt3w::ArithEncoder enc;
    for (int i = 0; i < kDecisions; ++i)
        enc.EncodeBit(contexts[i], bits[i]);
    EXPECT_GT(enc.stats().halvings, 0);
    EXPECT_GT(enc.stats().trims, 0);
    int expectRead = enc.ReadCount();
    Exact in(enc.Finish());

    zolt3::ArithmCode dec;
    dec.DecodeInit(in.begin(), int(in.n), 1, in.end());
    for (int i = 0; i < kDecisions; ++i)
        ASSERT_EQ(dec.DecodeBit(contexts[i]), bits[i]) << "decision " << i;
    EXPECT_EQ(dec.ReadPosition(), expectRead);
    EXPECT_EQ(size_t(expectRead), in.n);
}

// Short runs from fresh contexts, where the first bytes and the end of the input matter most.
TEST(RoundTrip, ShortRunsEndInsideTheirInput)
{
    std::mt19937 rng(7);
    for (int run = 0; run < 2000; ++run) {
        int n = int(rng() % 64);
        std::vector<int> ctx(static_cast<size_t>(n)), bit(static_cast<size_t>(n));
        zolt3w::ArithEncoder enc;
        for (int i = 0; i < n; ++i) {
            ctx[size_t(i)] = int(rng() % 16);
            bit[size_t(i)] = int(rng() % 5 == 0);
            enc.EncodeBit(ctx[size_t(i)], bit[size_t(i)]);
        }
        Exact in(enc.Finish());
        zolt3::ArithmCode dec;
        dec.DecodeInit(in.begin(), int(in.n), 1, in.end());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(dec.DecodeBit(ctx[size_t(i)]), bit[size_t(i)]) << "run " << run << " decision " << i;
        EXPECT_EQ(size_t(dec.ReadPosition()), in.n);
    }
}

// A packed section occupies exactly the bytes the encoder wrote and decodes to its data, whatever
// follows it in the frame (or when nothing does).
TEST(RoundTrip, PackedSectionsMeasureWhatTheEncoderWrote)
{
    std::mt19937 rng(3);
    int packedSeen = 0;
    for (int trial = 0; trial < 400; ++trial) {
        size_t n = 2 + 2 * (rng() % (trial < 200 ? 40 : 3000));
        std::vector<uint8_t> data(n);
        int spread = 1 + int(rng() % 255);
        for (auto& b : data)
            b = uint8_t(rng() % 5 == 0 ? rng() : rng() % uint32_t(spread));
        zolt3w::Section s;
        ASSERT_EQ(zolt3w::PackedSection(58, data.data(), n, s), 0);
        std::vector<uint8_t> bytes;
        zolt3w::AppendSection(s, bytes);
        size_t tail = trial % 3 == 0 ? 0 : rng() % 16;
        for (size_t i = 0; i < tail; ++i)
            bytes.push_back(uint8_t(rng()));
        Exact frame(bytes);

        std::vector<uint8_t> own(13826);
        zolt3::BitIO io(own.data(), int(own.size()));
        int used = zolt3::DS::StreamSection(frame.begin(), frame.end(), io);
        ASSERT_EQ(size_t(used), s.Occupied()) << "trial " << trial << " n " << n;
        EXPECT_EQ(zolt3::DS::SectionSize(frame.begin(), frame.end()), used);
        EXPECT_EQ(std::vector<uint8_t>(own.begin(), own.begin() + long(n)), data);
        ++packedSeen;
    }
    EXPECT_EQ(packedSeen, 400);
}

// Whole frames of every type: the section walk finds the writer's sections and lengths, ending
// exactly at size + 4.
TEST(RoundTrip, SectionWalkOverWriterFrames)
{
    for (int type = 0; type < 4; ++type) {
        for (uint32_t seed = 1; seed <= 25; ++seed) {
            zolt3w::SliceFrame frame;
            ASSERT_EQ(zolt3w::MakeRandomFrame(type, 1920, 576, seed, 50 + seed * 200, frame), 0);
            Exact f(frame.bytes);
            int t = -1, w = 0, h = 0;
            ASSERT_EQ(zolt3::CodecReadHeader(f.begin(), &t, &w, &h, nullptr), 7);
            EXPECT_EQ(t, type);
            EXPECT_EQ(w, 1920);
            EXPECT_EQ(h, 576);
            int n = 0;
            const uint8_t* order = zolt3::FrameSequence(type, &n);
            ASSERT_EQ(size_t(n - 1), frame.sections.size());
            const uint8_t* at = f.begin() + 7;
            for (int i = 1; i < n; ++i) {
                const zolt3w::Section& s = frame.sections[size_t(i - 1)];
                EXPECT_EQ(s.id, order[i]);
                int used = zolt3::DS::SectionSize(at, f.end());
                ASSERT_EQ(size_t(used), s.Occupied()) << "type " << type << " seed " << seed << " id " << int(s.id);
                at += used;
            }
            EXPECT_EQ(at, f.end());
        }
    }
}

std::vector<const ZOLT_RTP_PACKET*> Ptrs(const zolt3w::PacketList& list)
{
    std::vector<const ZOLT_RTP_PACKET*> out;
    for (const uint8_t* p : list.Pointers())
        out.push_back(reinterpret_cast<const ZOLT_RTP_PACKET*>(p));
    return out;
}

// Rebuilds from the list as a collector hands it over; the result and the rebuilt bytes.
int Rebuild(const zolt3w::PacketList& list, std::vector<uint8_t>& out)
{
    auto ptrs = Ptrs(list);
    auto lens = list.Lengths();
    int count = int(ptrs.size());
    int size = zolt3::extCall.CodecReassembleSize(count, ptrs.data(), lens.data());
    out.assign(size_t(std::max(size, 4)), 0xEE);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[out.size()]);
    std::copy(out.begin(), out.end(), exact.get());
    int got = zolt3::extCall.CodecReassembleFrame(exact.get(), count, ptrs.data(), lens.data());
    out.assign(exact.get(), exact.get() + out.size());
    return got;
}

// Frames of every type through the writer's packetiser in 1 to 255 packets rebuild byte for byte.
// The P and R frames are large enough for every count; the smaller I frame misses a few high ones.
TEST(RoundTrip, PacketisedFramesRebuild)
{
    for (int type = 0; type < 3; ++type) {
        zolt3w::SliceFrame frame;
        ASSERT_EQ(zolt3w::MakeRandomFrame(type, 1920, 576, 100 + uint32_t(type), 20000, frame), 0);
        int rebuilt = 0;
        for (int count = 1; count <= 255; ++count) {
            std::vector<zolt3w::CodecPacket> packets;
            if (zolt3w::PacketiseInto(frame, count, zolt3w::PacketOptions(), packets) != 0) {
                EXPECT_EQ(type, zolt3w::kFrameI) << "no " << count << " packets for type " << type;
                continue;
            }
            std::vector<uint8_t> out;
            int got = Rebuild(zolt3w::PacketList(packets), out);
            ASSERT_EQ(got, int(frame.bytes.size())) << "type " << type << " in " << count << " packets";
            ASSERT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + got), frame.bytes);
            EXPECT_EQ(std::vector<uint8_t>(out.begin() + got, out.end()), std::vector<uint8_t>(kZoltFrameSlack, 0));
            ++rebuilt;
        }
        EXPECT_GE(rebuilt, type == zolt3w::kFrameI ? 200 : 255);
    }

    // A skip frame is its header alone.
    zolt3w::SliceFrame skip;
    ASSERT_EQ(zolt3w::MakeRandomFrame(3, 64, 64, 1, 100, skip), 0);
    std::vector<zolt3w::CodecPacket> one;
    ASSERT_EQ(zolt3w::Packetise(skip, zolt3w::PacketOptions(), one), 0);
    std::vector<uint8_t> out;
    EXPECT_EQ(Rebuild(zolt3w::PacketList(one), out), 7);
}

// Network faults on a P frame in 12 packets, as the collector would hand the packets over.
TEST(RoundTrip, PacketLossTable)
{
    zolt3w::SliceFrame frame;
    ASSERT_EQ(zolt3w::MakeRandomFrame(zolt3w::kFrameP, 1280, 576, 42, 3000, frame), 0);
    std::vector<zolt3w::CodecPacket> packets;
    ASSERT_EQ(zolt3w::PacketiseInto(frame, 12, zolt3w::PacketOptions(), packets), 0);
    struct Case {
        const char* name;
        void (*fault)(zolt3w::PacketList&);
        bool dedupe;
        bool rebuilds;
    } cases[] = {
        {"none", [](zolt3w::PacketList&) {}, true, true},
        {"first lost", [](zolt3w::PacketList& l) { l.DropIndex(0); }, true, false},
        {"middle lost", [](zolt3w::PacketList& l) { l.DropIndex(6); }, true, false},
        {"last lost", [](zolt3w::PacketList& l) { l.DropIndex(11); }, true, false},
        {"two lost", [](zolt3w::PacketList& l) { l.DropIndex(3); l.DropIndex(4); }, true, false},
        {"duplicate in its slot", [](zolt3w::PacketList& l) { l.Duplicate(5); }, true, true},
        {"duplicate as an extra packet", [](zolt3w::PacketList& l) { l.Duplicate(5); }, false, false},
        {"arrives out of order", [](zolt3w::PacketList& l) { l.Move(2, 9); }, true, true},
        {"cut short", [](zolt3w::PacketList& l) { l.Truncate(7, 100); }, true, false},
        {"header only", [](zolt3w::PacketList& l) { l.Truncate(7, 16); }, true, false},
    };
    for (const Case& c : cases) {
        zolt3w::PacketList list(packets);
        c.fault(list);
        std::vector<uint8_t> out;
        int got = Rebuild(list.InIndexOrder(c.dedupe), out);
        if (c.rebuilds) {
            ASSERT_EQ(got, int(frame.bytes.size())) << c.name;
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + got), frame.bytes) << c.name;
        } else {
            EXPECT_EQ(got, 0) << c.name;
            if (out.size() >= 4) {
                EXPECT_EQ(zolt3::CodecReadSize(out.data()), 0u) << c.name;
            }
        }
    }
}

}  // namespace
