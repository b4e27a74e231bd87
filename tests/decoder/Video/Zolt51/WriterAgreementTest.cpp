// The library against the ZOLT5 test writer, written apart from it: decision streams, sections,
// frame headers, whole frames walked section by section, and packetisations rebuilt byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Video/Zolt51/ArithmCode.h"
#include "Video/Zolt51/FrameHeader.h"
#include "Video/Zolt51/Reassembly.h"
#include "Video/Zolt51/Sections.h"
#include "Video/Zolt51/ZoltLib5.h"
#include "Zolt5Writer.h"
#include "decoder/Video/Zolt32/ExactBytes.h"

using zolt3test::ExactBytes;

namespace {

using Bytes = std::vector<uint8_t>;

// A decoder on the coded bytes, which end the buffer: every decision comes back and every byte
// is taken, none past them.
::testing::AssertionResult DecodesBack(const zolt5w::CodedDecisions& c)
{
    // The copy makes the last coded byte the end of the buffer, and the same end goes to the
    // decoder as its limit.
    ExactBytes coded(c.bytes);
    zolt5::ArithmCode ac;
    ac.DecodeInit(coded.begin(), int(c.bytes.size()), 1, coded.end());
    // Each decision is decoded with the context it was coded under, because the adaptive model
    // follows the same path only if contexts and order match. After one wrong bit the rest would
    // mean nothing, so the first mismatch ends the check.
    for (size_t i = 0; i < c.decisions.size(); ++i) {
        if (ac.DecodeBit(c.decisions[i].context) != c.decisions[i].bit)
            return ::testing::AssertionFailure() << "decision " << i << " of " << c.decisions.size();
    }
    // Matching bits are not enough: a decoder that stopped short or counted past the end would
    // still misplace whatever follows, so the position must equal the coded length exactly.
    if (ac.ReadPosition() != int(c.bytes.size()))
        return ::testing::AssertionFailure() << "took " << ac.ReadPosition() << " of " << c.bytes.size() << " bytes";
    return ::testing::AssertionSuccess();
}

TEST(Zolt5WriterAgreement, MillionDecisionsRoundTrip)
{
    for (uint32_t seed : {1u, 2u}) {
        zolt5w::CodedDecisions c;
        zolt5w::EncodeDecisions(zolt5w::MixedSource(1000000, seed), c);
        EXPECT_TRUE(DecodesBack(c)) << "seed " << seed;
    }
}

// The adaptive model codes a fixed source close to its entropy.
TEST(Zolt5WriterAgreement, CodedLengthNearTheIdeal)
{
    constexpr size_t kDecisions = 400000;
    for (double p : {0.5, 0.3, 0.1, 0.03}) {
        zolt5w::CodedDecisions c;
        zolt5w::EncodeDecisions(zolt5w::FixedSource(kDecisions, 77, p, 9), c);
        ASSERT_TRUE(DecodesBack(c)) << p;
        // The ideal is taken from the share of ones really drawn, not from p, so the luck of the
        // sample does not eat into the narrow limits below.
        size_t ones = 0;
        for (const zolt5w::Decision& d : c.decisions)
            ones += size_t(d.bit);
        const double q = double(ones) / kDecisions;
        // Binary entropy per decision times the number of decisions, in bits. For a share of 0.1
        // that is about 0.469 * 400000 = 187600 bits, or 23450 bytes, which leaves the coder some
        // 469 bytes of room under the 2% limit.
        const double ideal = kDecisions * -(q * std::log2(q) + (1 - q) * std::log2(1 - q));
        const double coded = 8.0 * double(c.bytes.size());
        RecordProperty("p" + std::to_string(int(p * 100)), std::to_string(coded / ideal));
        EXPECT_LT(coded, ideal * 1.02) << "p " << p << ": " << coded << " bits for " << ideal;
        // Independent decisions cannot on average be coded below their entropy, so a clearly
        // shorter result would point to a wrong count or a source that is not what the test
        // assumes.
        EXPECT_GT(coded, ideal * 0.999) << "p " << p;
    }
}

// Every section form the writer makes, opened and measured by the readers at the end of its
// frame: what a reader then holds is the writer's content.
TEST(Zolt5WriterAgreement, SectionsOfEveryForm)
{
    std::mt19937 rng(17);
    int checked = 0;
    for (int i = 0; i < 300; ++i) {
        // The first twenty rounds use lengths 0 to 19 in turn, so the empty section and the
        // shortest ones are certain to occur; later lengths are random, up to 3999.
        const size_t n = i < 20 ? size_t(i) : size_t(rng() % 4000);
        Bytes data(n);
        // A larger divisor narrows the byte values: 1 keeps the full 0 to 255, 8 leaves only 0 to
        // 31. The packed form thus meets both flat and skewed data.
        const int skew = 1 + int(rng() % 8);
        for (uint8_t& b : data)
            b = uint8_t(rng() % 256 / skew);
        zolt5w::Section s;
        switch (i % 3) {
        case 0: ASSERT_EQ(zolt5w::RawSection(2, data.data(), n, s), zolt5w::kWriterOk); break;
        case 1: ASSERT_EQ(zolt5w::PackedSection(2, data.data(), n, s), zolt5w::kWriterOk); break;
        default: ASSERT_EQ(zolt5w::ByteArraySection(2, data.data(), n, s), zolt5w::kWriterOk); break;
        }
        Bytes frameBytes;
        zolt5w::AppendSection(s, frameBytes);
        ExactBytes frame(frameBytes);
        uint8_t own[4002];
        zolt5::BitIO io(own, 4002);
        // The return value is the space taken in the frame, while io.size is the length of the
        // opened content. The two are checked separately, since packing makes them differ.
        const int used = zolt5::DS::StreamSection(frame.begin(), frame.end(), io);
        ASSERT_EQ(used, int(s.Occupied())) << i;
        // Measuring a section without opening it must give the same step as opening it, or a walk
        // that skips sections would lose its place.
        ASSERT_EQ(zolt5::DS::SectionSize(frame.begin(), frame.end()), used) << i;
        ASSERT_EQ(io.size, int(s.content.size())) << i;
        for (uint8_t b : s.content)
            ASSERT_EQ(io.GetByte(), b) << i;
        ++checked;
    }
    // A packed section whose unpacking takes three bytes occupies seven.
    for (uint8_t b = 0; b < 255; ++b) {
        // The second byte stays zero while the first runs from 0 to 254. How long the packed form
        // gets depends on the value, and only the results that occupy seven bytes are measured
        // below.
        const Bytes two = {b, 0};
        zolt5w::Section s;
        ASSERT_EQ(zolt5w::PackedSection(1, two.data(), 2, s), zolt5w::kWriterOk);
        Bytes frameBytes;
        zolt5w::AppendSection(s, frameBytes);
        ExactBytes frame(frameBytes);
        if (s.Occupied() == 7) {
            ASSERT_EQ(zolt5::DS::SectionSize(frame.begin(), frame.end()), 7) << int(b);
        }
    }
    EXPECT_EQ(checked, 300);
}

TEST(Zolt5WriterAgreement, FrameHeaders)
{
    std::mt19937 rng(23);
    for (int i = 0; i < 2000; ++i) {
        zolt5w::FrameHeader h;
        const int type = int(rng() % 4);
        if (i % 2) {
            // Both sides are multiples of 16 from 16 to 65536. The two draws may be evaluated in
            // either order, which is harmless because the checks compare with what the header
            // holds.
            ASSERT_EQ(zolt5w::LongHeader(type, 16 * (1 + rng() % 4096), 16 * (1 + rng() % 4096), h), zolt5w::kWriterOk);
            h.attributeBit = rng() & 1;
            h.attribute4 = uint8_t(rng() % 16);
            h.attribute16 = uint16_t(rng());
        } else {
            // Short headers name their dimensions by table index. All 64 indices are drawn,
            // including those whose size is not a multiple of 16, to reach the refusal below.
            h.widthIndex = int(rng() % 64);
            h.heightIndex = int(rng() % 64);
            h.attributeBit = rng() & 1;
            h.type = type;
        }
        Bytes f(h.Bytes());
        // The number written lies between 7 and 510000. The buffer is exactly as long as the
        // header says it is, and the reader's result is later compared with that same length.
        zolt5w::WriteHeader(h, 7 + uint32_t(rng() % 509994), f.data());
        // None of these fields can rightly be -1, so an output the reader leaves untouched fails
        // its comparison.
        int t = -1, w = -1, hh = -1, a = -1;
        const int got = zolt5::CodecReadHeader(f.data(), &t, &w, &hh, &a);
        if (h.Width() % 16 || h.Height() % 16) {
            EXPECT_EQ(got, 0);  // table entries no macroblock grid covers
            continue;
        }
        ASSERT_EQ(got, int(h.Bytes())) << i;
        EXPECT_EQ(t, type);
        EXPECT_EQ(uint32_t(w), h.Width());
        EXPECT_EQ(uint32_t(hh), h.Height());
        EXPECT_EQ(a, h.Attributes());
    }
    // The rounding picks only entries an encoder may choose.
    for (unsigned v = 1; v <= 4096; ++v) {
        for (unsigned r : {zolt5::CodecResolutionCeil(v), zolt5::CodecResolutionFloor(v)}) {
            // A result of zero names no entry and is passed over.
            if (r) {
                // The shift binds tighter than the &, so this tests the single bit of the mask at
                // the entry's index: index 5 looks at bit 5.
                ASSERT_TRUE(zolt5w::kResolutionChoosable >> zolt5w::ResolutionIndex(r) & 1) << v;
            }
        }
    }
}

// Whole random frames walked in the order of their type: each reader opens the writer's section,
// the motion block measures as its five sections, and the walk ends at the frame's end.
TEST(Zolt5WriterAgreement, FramesWalkSectionBySection)
{
    // Static storage keeps the reader's largest buffer off the stack; every section of every seed
    // reuses it.
    static uint8_t own[zolt5::kLargestReader];
    for (uint32_t seed = 0; seed < 200; ++seed) {
        zolt5w::RandomFrameOptions o;
        o.maxSectionBytes = 3000;
        zolt5w::SliceFrame f;
        ASSERT_EQ(zolt5w::MakeRandomFrame(o, seed, f), zolt5w::kWriterOk);
        ExactBytes frame(f.bytes);
        int type = -1;
        const int header = zolt5::CodecReadHeader(frame.begin(), &type, nullptr, nullptr, nullptr);
        if (!header)
            continue;  // dimensions off the macroblock grid
        ASSERT_EQ(type, f.Type());
        const uint8_t* at = frame.begin() + header;
        for (const zolt5w::Section& s : f.sections) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " section " << int(s.id));
            if (s.id == zolt5::kSecMvFirst) {
                size_t block = 0;
                // s is a reference into f.sections, so its distance from data() is its index. With
                // a copy as the loop variable this subtraction would be meaningless.
                for (size_t k = 0; k < zolt5::kMotionSections; ++k)
                    block += f.sections[size_t(&s - f.sections.data()) + k].Occupied();
                EXPECT_EQ(zolt5::MvDataBlockSize(at, frame.end()), int(block));
            }
            zolt5::BitIO io(own, sizeof own);
            ASSERT_EQ(zolt5::DS::StreamSection(at, frame.end(), io), int(s.Occupied()));
            ASSERT_EQ(io.size, int(s.content.size()));
            for (uint8_t b : s.content)
                ASSERT_EQ(io.GetByte(), b);
            zolt5::ArithmCode ac;
            // The arithmetic decoder can start directly only on a raw section and reports its full
            // size; for a packed one the expected answer is 0.
            EXPECT_EQ(zolt5::DS::PredictSection(at, frame.end(), ac), s.raw ? int(s.Occupied()) : 0);
            // The step comes from the writer's size, which the reader has just been shown to agree
            // with, so the next section starts at the right byte.
            at += s.Occupied();
        }
        EXPECT_EQ(at, frame.end()) << seed;
    }
}

// What the reassembly makes of a packetisation: the writer's expected frame, byte for byte, or a
// failure when that is empty.
::testing::AssertionResult Rebuilds(const zolt5w::Packetisation& p)
{
    // Packets are put in index order first, as the reassembly is handed them here in sequence.
    const zolt5w::PacketList collected = p.List().InIndexOrder();
    const auto bytes = collected.Pointers();
    const auto lengths = collected.Lengths();
    // Every packet gets an allocation of exactly its own length, so a memory checker can catch a
    // read past its end. This vector owns them; the list of packet pointers only borrows and must
    // not outlive it.
    std::vector<std::unique_ptr<uint8_t[]>> own;
    std::vector<const ZOLT_RTP_PACKET*> packets;
    for (size_t i = 0; i < bytes.size(); ++i) {
        own.emplace_back(new uint8_t[size_t(lengths[i])]);
        std::copy(bytes[i], bytes[i] + lengths[i], own.back().get());
        packets.push_back(reinterpret_cast<const ZOLT_RTP_PACKET*>(own.back().get()));
    }
    const int count = int(packets.size());
    const int size = zolt5::extCall.CodecReassembleSize(count, packets.data(), lengths.data());
    // The size can be zero or negative on failure, and a negative one cast to size_t would be
    // enormous, hence the minimum of one byte. The array starts uninitialised, so zeros found in
    // the slack must have been written by the reassembly.
    std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(std::max(size, 1))]);
    // A size that is not positive already counts as a failure: the frame call is skipped and the
    // result is 0.
    const int got = size > 0 ? zolt5::extCall.CodecReassembleFrame(out.get(), count, packets.data(), lengths.data()) : 0;
    if (p.expected.empty())
        return got == 0 ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "rebuilt " << got << " bytes";
    if (got != int(p.expected.size()))
        return ::testing::AssertionFailure() << "result " << got << ", expected " << p.expected.size();
    for (int i = 0; i < got; ++i) {
        if (out[size_t(i)] != p.expected[size_t(i)])
            return ::testing::AssertionFailure() << "differs at byte " << i << " of " << got;
    }
    // The size call may promise more than the frame call delivers. With a size of 1000 and a
    // result of 990, bytes 990 to 999 must be zero, and a fault at 995 is reported as slack byte
    // 5.
    for (int i = got; i < size; ++i) {
        if (out[size_t(i)] != 0)
            return ::testing::AssertionFailure() << "slack byte " << i - got << " not zeroed";
    }
    return ::testing::AssertionSuccess();
}

TEST(Zolt5WriterAgreement, ThousandRandomPacketisationsRebuild)
{
    int grouped = 0, failing = 0;
    for (uint32_t seed = 0; seed < 1000; ++seed) {
        zolt5w::RandomFrameOptions fo;
        // With seeds below 1000 the section limit grows from 1 to 1000 bytes.
        fo.maxSectionBytes = 1 + seed % 3000;
        zolt5w::SliceFrame f;
        ASSERT_EQ(zolt5w::MakeRandomFrame(fo, seed, f), zolt5w::kWriterOk);
        zolt5w::PacketOptions o;
        // Packet limits spread over 40 to 1439 bytes: seed 0 gives 40, seed 1 gives 77, and seed
        // 38 wraps round to 46. Small packets cut sections into many pieces, large ones can hold
        // several.
        o.maxPacketBytes = 40 + int(seed * 37 % 1400);
        zolt5w::Packetisation p;
        ASSERT_EQ(zolt5w::RandomPacketise(f, seed, o, p), zolt5w::kWriterOk) << seed;
        ASSERT_TRUE(Rebuilds(p)) << "seed " << seed << ", " << p.packets.size() << " packets";
        grouped += f.header.longForm;
        failing += p.expected.empty();
    }
    // Guards the test itself: if the random frames hardly ever took the long form, the grouped
    // path would pass without being exercised.
    EXPECT_GT(grouped, 100);
    RecordProperty("grouped", grouped);
    RecordProperty("failing", failing);
}

// Sections that were not sent come back as empty heads; an incomplete motion block loses its
// section 20.
TEST(Zolt5WriterAgreement, LostSectionsAndTheSection20Rule)
{
    struct Case {
        int type;
        std::vector<uint8_t> omit;
    } cases[] = {
        {zolt5w::kFrameI, {4, 5}},
        {zolt5w::kFrameI, {1}},
        {zolt5w::kFrameI, {58, 7, 8}},
        {zolt5w::kFrameP, {18}},      // section 20 goes too
        {zolt5w::kFrameP, {16, 17}},
        {zolt5w::kFrameP, {20}},
        {zolt5w::kFrameR, {62, 19}},
        {zolt5w::kFrameR, {2, 3, 4, 5}},
    };
    int rebuilt = 0;
    for (const Case& c : cases) {
        for (uint32_t seed = 0; seed < 20; ++seed) {
            zolt5w::RandomFrameOptions fo;
            fo.type = c.type;
            fo.longForm = 0;
            zolt5w::SliceFrame f;
            ASSERT_EQ(zolt5w::MakeRandomFrame(fo, seed, f), zolt5w::kWriterOk);
            // Each loss is tried with patchSize on and off, and the writer's expected frame
            // decides which outcome is right.
            for (bool patch : {true, false}) {
                zolt5w::PacketOptions o;
                o.omit = c.omit;
                o.patchSize = patch;
                o.maxPacketBytes = 300;
                zolt5w::Packetisation p;
                ASSERT_EQ(zolt5w::Packetise(f, o, p), zolt5w::kWriterOk);
                ASSERT_TRUE(Rebuilds(p)) << "type " << c.type << " seed " << seed << " patched " << patch;
                rebuilt += !p.expected.empty();
            }
        }
    }
    // The table gives 8 * 20 * 2 = 320 packetisations. Since an empty expectation is met by a mere
    // failure, over 100 of them must really yield a frame.
    EXPECT_GT(rebuilt, 100);
}

// A grouped frame of 600 packets in three groups, and the network faults a collector can hand
// over: a packet missing or cut.
TEST(Zolt5WriterAgreement, GroupedPacketsAndFaults)
{
    zolt5w::RandomFrameOptions fo;
    fo.longForm = 1;
    fo.maxSectionBytes = 3000;
    zolt5w::SliceFrame f;
    ASSERT_EQ(zolt5w::MakeRandomFrame(fo, 5, f), zolt5w::kWriterOk);
    zolt5w::Packetisation p;
    zolt5w::PacketOptions o;
    ASSERT_EQ(zolt5w::PacketiseInto(f, 600, o, p), zolt5w::kWriterOk);
    ASSERT_EQ(p.packets.size(), 600u);
    EXPECT_TRUE(Rebuilds(p));
    // 517 does not fit in eight bits, so a packet number read from a single byte would fail here.
    EXPECT_EQ(zolt5w::PacketNumber(p.packets[517]), 517);

    // Each fault is applied to a fresh copy of the good packetisation, so the two cannot mask each
    // other. Clearing the expected frame makes Rebuilds demand a result of 0.
    zolt5w::Packetisation lost = p;
    lost.packets.erase(lost.packets.begin() + 300);
    lost.expected.clear();
    EXPECT_TRUE(Rebuilds(lost));
    zolt5w::Packetisation cut = p;
    // The last packet loses its final byte while the count stays at 600, so only the lengths can
    // give the damage away.
    cut.packets[599].bytes.pop_back();
    cut.expected.clear();
    EXPECT_TRUE(Rebuilds(cut));
}

}  // namespace
