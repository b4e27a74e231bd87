// The erasure code against an independent reference (tests/tools/fecref/fec_ref.py, which
// multiplies by shift and reduce) and against the test sender's encoder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "Common/LeBytes.h"
#include "FecEncoder.h"
#include "Transport/FecErasure.h"
#include "Transport/FecKernels.h"
#include "support/TestUtil.h"

namespace {

using streamsender::Bytes;

std::string Hex(const Bytes& b)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t v : b) {
        s += d[v >> 4];
        s += d[v & 15];
    }
    return s;
}

Bytes Unhex(const std::string& s)
{
    Bytes b;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        b.push_back(uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
    return b;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            out.push_back(line);
    return out;
}

// Runs the reference with the given input; its output lines.
std::vector<std::string> Reference(const std::string& args, const std::string& input)
{
    testutil::TempDir dir;
    std::string in = dir.file("in.txt");
    testutil::WriteFile(in, input);
    int status = 0;
    std::string out = testutil::RunTool("python3 " ORVEL_FEC_REF " " + args + " < " + in, &status);
    EXPECT_EQ(status, 0) << out;
    return Lines(out);
}

std::vector<Bytes> Group(std::mt19937& rng, int k, size_t maxLength)
{
    std::vector<Bytes> g;
    for (int i = 0; i < k; i++) {
        Bytes p(9 + rng() % (maxLength - 8));
        for (uint8_t& v : p)
            v = uint8_t(rng());
        g.push_back(p);
    }
    return g;
}

TEST(FecErasure, SenderEncoderAgreesWithReference)
{
    std::mt19937 rng(11);
    for (int k : {1, 2, 7, 30, 100}) {
        std::vector<Bytes> g = Group(rng, k, 300);
        std::string input;
        for (const Bytes& p : g)
            input += Hex(p) + "\n";
        std::vector<std::string> ers = Reference("erasure 4660 0 1 2 5 254 255", input);
        const unsigned rs[] = {0, 1, 2, 5, 254, 255};
        ASSERT_EQ(ers.size(), 6u);
        for (size_t i = 0; i < 6; i++)
            EXPECT_EQ(Hex(streamsender::ErasureFecPayload(4660, g, rs[i])), ers[i]) << "k=" << k << " r=" << rs[i];
        std::vector<std::string> x = Reference("xor 4660", input);
        ASSERT_EQ(x.size(), 1u);
        EXPECT_EQ(Hex(streamsender::XorFecPayload(4660, g)), x[0]);
        // the first erasure symbol is the XOR of the data symbols
        Bytes e0 = streamsender::ErasureFecPayload(4660, g, 0);
        Bytes xor0(e0.size() - 6, 0);
        for (const Bytes& p : g) {
            Bytes s;
            streamsender::PutLe16(s, uint16_t(p.size()));
            s.insert(s.end(), p.begin(), p.end());
            for (size_t i = 0; i < s.size(); i++)
                xor0[i] ^= s[i];
        }
        EXPECT_TRUE(std::equal(xor0.begin(), xor0.end(), e0.begin() + 6)) << k;
    }
}

TEST(FecErasure, FieldAgreesWithSenderSide)
{
    for (unsigned a = 0; a < 256; a++)
        for (unsigned b = 0; b < 256; b++)
            ASSERT_EQ(FEC_GfMul(uint8_t(a), uint8_t(b)), streamsender::GfMul(uint8_t(a), uint8_t(b))) << a << "*" << b;
    for (unsigned e = 0; e < 600; e++)
        ASSERT_EQ(FEC_GfExp(e), streamsender::GfPow(2, e)) << e;
}

// The vector kernel gives the portable kernel's bytes for every coefficient, at odd sizes and
// offsets (unaligned starts, tails shorter than a vector).
TEST(FecErasure, VectorKernelMatchesPortable)
{
    if (!__builtin_cpu_supports("ssse3"))
        GTEST_SKIP() << "no SSSE3";
    std::mt19937 rng(3);
    std::vector<uint8_t> src(4200), a(4200), b(4200);
    for (unsigned coef = 0; coef < 256; coef++) {
        for (size_t size : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(31), size_t(1402),
                            size_t(4096)}) {
            size_t offset = rng() % 7;
            for (size_t i = 0; i < src.size(); i++) {
                src[i] = uint8_t(rng());
                a[i] = b[i] = uint8_t(rng());
            }
            FEC_GfMulAdd_C(a.data() + offset, src.data() + offset + 1, uint8_t(coef), size);
            FEC_GfMulAdd_SSSE3(b.data() + offset, src.data() + offset + 1, uint8_t(coef), size);
            ASSERT_EQ(a, b) << "coef " << coef << " size " << size;
        }
    }
}

// Pushes the symbols a receiver has (data present, then the first FEC symbols needed in order of
// r) and returns how many data symbols the decoder rebuilt; each rebuilt one must be the original.
int Restore(const std::vector<Bytes>& g, const std::vector<Bytes>& fec, const std::vector<int>& lostData,
            const std::vector<int>& lostFec)
{
    const int k = int(g.size());
    FEC_ERS_Clear();
    for (int i = 0; i < k; i++)
        if (std::find(lostData.begin(), lostData.end(), i) == lostData.end())
            FEC_ERS_PushData(g[size_t(i)].data(), int(g[size_t(i)].size()), i);
    for (int r = 0; r < int(fec.size()) && FEC_ERS_Count() < k; r++)
        if (std::find(lostFec.begin(), lostFec.end(), r) == lostFec.end())
            FEC_ERS_PushFEC(fec[size_t(r)].data(), int(fec[size_t(r)].size()));
    int rebuilt = FEC_ERS_DoRestore(k);
    if (rebuilt) {
        uint8_t out[kFecSlot];
        for (int i = 0; i < k; i++) {
            int n = FEC_ERS_GetRestored(out, i);
            EXPECT_EQ(Bytes(out, out + n), g[size_t(i)]) << "data " << i;
        }
    }
    return rebuilt;
}

std::vector<int> List(const std::string& text)
{
    std::vector<int> v;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            v.push_back(std::stoi(item));
    return v;
}

// Every loss pattern of up to f symbols for small groups: repaired exactly when the reference
// finds the symbols used sufficient.
TEST(FecErasure, EveryLossPatternOfSmallGroups)
{
    FEC_OptimizedPointers();  // the decoder as it runs: with the fastest kernel
    FEC_ERS_Clear();
    std::mt19937 rng(5);
    for (int k : {1, 2, 3, 5, 8}) {
        for (int f : {1, 2, 3, 4}) {
            std::vector<Bytes> g = Group(rng, k, 200);
            std::vector<Bytes> fec;
            for (int r = 0; r < f; r++)
                fec.push_back(streamsender::ErasureFecPayload(100, g, unsigned(r)));
            int patterns = 0;
            for (const std::string& line : Reference("patterns " + std::to_string(k) + " " + std::to_string(f), "")) {
                // "D=i,j F=r,s solvable|singular"
                std::istringstream in(line);
                std::string d, fe, verdict;
                in >> d >> fe >> verdict;
                std::vector<int> lostData = List(d.substr(2)), lostFec = List(fe.substr(2));
                int rebuilt = Restore(g, fec, lostData, lostFec);
                EXPECT_EQ(rebuilt, verdict == "solvable" ? int(lostData.size()) : 0) << "k=" << k << " " << line;
                patterns++;
            }
            EXPECT_GT(patterns, 0);
        }
    }
}

TEST(FecErasure, SingularPatternFailsCleanlyAndReferenceAgrees)
{
    std::mt19937 rng(9);
    const int k = 22;
    std::vector<Bytes> g = Group(rng, k, 120);
    std::vector<Bytes> fec;
    for (int r = 0; r < 4; r++)
        fec.push_back(streamsender::ErasureFecPayload(0, g, unsigned(r)));
    // data 0, 10, 21 lost with FEC symbol 2: symbols 0, 1, 3 remain
    EXPECT_EQ(Restore(g, fec, {0, 10, 21}, {2}), 0);
    std::string input;
    const size_t size = RdLe16(fec[0].data() + 4);
    for (int i = 0; i < k; i++) {
        if (i == 0 || i == 10 || i == 21)
            continue;
        Bytes s;
        streamsender::PutLe16(s, uint16_t(g[size_t(i)].size()));
        s.insert(s.end(), g[size_t(i)].begin(), g[size_t(i)].end());
        s.resize(size, 0);
        input += std::to_string(i) + " " + Hex(s) + "\n";
    }
    for (int r : {0, 1, 3})
        input += std::to_string(k + r) + " " + Hex(Bytes(fec[size_t(r)].begin() + 6, fec[size_t(r)].end())) + "\n";
    EXPECT_EQ(Reference("solve 22 " + std::to_string(size), input), std::vector<std::string>{"SINGULAR"});
    // with symbol 2 instead of 3 the same losses are solvable, and both solvers give the data
    EXPECT_EQ(Restore(g, fec, {0, 10, 21}, {3}), 3);
    std::string solvable = input.substr(0, input.rfind(std::to_string(k + 3) + " ")) + std::to_string(k + 2) + " " +
                           Hex(Bytes(fec[2].begin() + 6, fec[2].end())) + "\n";
    std::vector<std::string> ref = Reference("solve 22 " + std::to_string(size), solvable);
    ASSERT_EQ(ref.size(), size_t(k));
    Bytes s0 = Unhex(ref[0]);
    EXPECT_EQ(Bytes(s0.begin() + 2, s0.begin() + 2 + RdLe16(s0.data())), g[0]);
}

struct StoredLength {
    uint16_t length;
    int got;
};

// A rebuilt length field of 0 or above 4094 gives no packet.
TEST(FecErasure, RestoredLengthOutOfRange)
{
    const StoredLength cases[] = {{0, 0}, {9, 9}, {4094, 4094}, {4095, 0}, {60000, 0}};
    for (const StoredLength& c : cases) {
        uint8_t packet[kFecSlot] = {};
        FEC_ERS_Clear();
        FEC_ERS_PushData(packet, c.length, 0);
        Bytes fec = {0, 0, 1, 0};
        streamsender::PutLe16(fec, 8);
        fec.resize(14, 0);
        FEC_ERS_PushFEC(fec.data(), int(fec.size()));
        FEC_ERS_DoRestore(1);  // nothing missing: the data symbol is copied out as it was
        uint8_t out[kFecSlot];
        EXPECT_EQ(FEC_ERS_GetRestored(out, 0), c.got) << c.length;
    }
}

}  // namespace
