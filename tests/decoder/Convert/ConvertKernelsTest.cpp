// Checker of the converter table's vector forms: the dispatch each capability word gives, and for
// every tier this processor can run (installed from an injected capability word), each vector entry
// against its portable form on random lines of odd lengths in unaligned buffers with guard bytes
// around every output. With ORVEL_KERNEL_BENCH=1 in the environment it also times both forms:
//   ORVEL_KERNEL_BENCH=1 ./test_convert_kernels
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Common/ColorMath.h"
#include "Common/VideoFmt.h"
#include "Convert/Arch/X86/ConvertVector.h"
#include "Convert/ColorConvert.h"
#include "Convert/ConvertPointers.h"
#include "Convert/ScaledUyvy.h"
#include "Services/CpuControl.h"
#include "support/KernelBench.h"

using kernelbench::TimeBoth;

namespace {

// A capability record from the two words of the dispatch: the first 64-bit word, then bits of the
// second (AVX bit 0, AVX2 bit 8, always-set bit 16, AMD bit 24).
CpuCapability Caps(uint64_t first, uint32_t second = 0)
{
    // The record starts zeroed, so a capability that no word names reads as absent. Each flag bit
    // opens a byte of its own once the words are copied over the front of the record on a
    // little-endian machine: bit 8 of the first word sets byte 1, and bit 8 of the second word
    // sets byte 9.
    CpuCapability c{};
    memcpy(&c, &first, 8);
    memcpy(reinterpret_cast<uint8_t*>(&c) + 8, &second, 4);
    return c;
}
// The shifts are byte positions times eight: SSE is byte 0, SSE2 byte 1, SSE3 byte 2, SSSE3 byte
// 3, and SSE4.1 byte 5. No two share a byte, so they can be combined with a plain or.
constexpr uint64_t kSSE = 1ull << 0, kSSE2 = 1ull << 8, kSSE3 = 1ull << 16, kSSSE3 = 1ull << 24,
                   kSSE41 = 1ull << 40;
constexpr uint32_t kAVX2 = 1u << 8, kAMD = 1u << 24;

// Names of the entries that differ from their portable forms.
std::vector<std::string> Switched()
{
    std::vector<std::string> names;
    // This is the reference table every test measures against. It has to stay untouched by
    // ConvertInstallPointers, which changes only gConvert, or a switched entry would compare equal
    // and vanish from the list.
    const ConvertPointers& portable = ConvertPortablePointers();
#define ORVEL_CONVERT_SWITCHED(member, name, p) \
    if (gConvert.member != portable.member)      \
        names.push_back(#name);
    // The table macro expands the comparison once per entry, so a new entry is covered without
    // touching this function. Names come out in table order, which is why callers sort before
    // comparing with an expected list.
    ORVEL_CONVERT_TABLE(ORVEL_CONVERT_SWITCHED)
#undef ORVEL_CONVERT_SWITCHED
    return names;
}

// The order within this list is free, since the cases sort it. UYVY_UNB belongs here although SSE
// alone already switches it: with SSE2 the entry still differs from the portable form and must be
// reported once.
const std::vector<std::string> kSse2Forms = {"CnvWide_W_8", "CpyBytes", "CpyBytesUC", "YUY2_UYVY", "UYVY_YUY2",
                                             "UYVY_UNB",    "UYVY_PKB", "YUY2_UNB",   "YUY2_PKB",  "UYVY_YUV420_2L",
                                             "UYVY_S_YUV422", "UYVY_S_YUV420", "UYVY_YUV420_Quasi",
                                             "YUV420_YUY2_Quasi"};
const std::vector<std::string> kSse41Forms = {
    "FYUV444W_GBR444W", "FYUV444W_GBR444B", "FYUV444B_GBR444W", "FYUV444B_GBR444B", "FYUV422W_GBR444W",
    "FYUV422W_GBR444B", "FYUV422B_GBR444W", "FYUV422B_GBR444B", "FGBR444W_YUV444W", "FGBR444W_YUV444B",
    "FGBR444B_YUV444W", "FGBR444B_YUV444B", "FGBR444W_YUV422W", "FGBR444W_YUV422B", "FGBR444B_YUV422W",
    "FGBR444B_YUV422B", "FRNG_CNV_WW",      "FRNG_CNV_WB",      "FRNG_CNV_BW",      "FRNG_CNV_BB",
    "ScaleLancV2B",     "ScaleFiltV2B",     "ScaleLancH2B",     "ScaleFiltH2B"};

// The list is taken by value, so the constant lists passed in keep their own order while the copy
// is sorted and returned.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> lists)
{
    // Duplicates are kept. The lists joined must therefore share no name, because Switched reports
    // an entry once however many tiers have replaced it, and a doubled name here would make the
    // comparison fail.
    std::vector<std::string> all;
    for (const auto& l : lists)
        all.insert(all.end(), l.begin(), l.end());
    return Sorted(all);
}

// The table each capability word gives: which entries switch, tier by tier, the later tier winning.
TEST(ConvertKernels, DispatchByCapability)
{
    // This holds only if no earlier test in the same process has left vector forms installed. Each
    // test that installs a table therefore ends by installing Caps(0), and a new one has to do the
    // same.
    EXPECT_TRUE(Switched().empty()) << "the table starts portable";
    // These two groups hang on single capability bits: the 12-bit vertical scalers on SSE3, the
    // 12-bit horizontal scalers and the V210 packers on SSSE3. The cases below set each bit alone
    // to show that neither needs the lower tiers.
    const std::vector<std::string> v2w = {"ScaleLancV2W", "ScaleFiltV2W"},
                                   h2w = {"ScaleLancH2W", "ScaleFiltH2W", "V210_PKB", "V210_PKW"};
    struct Case {
        const char* name;
        CpuCapability caps;
        std::vector<std::string> switched;
    };
    // With everything up to SSE4.1 present, 44 entries switch: 14 from SSE2, 2 from SSE3, 4 from
    // SSSE3 and 24 from SSE4.1. The AVX2 cases expect this same list.
    const std::vector<std::string> full = Join({kSse2Forms, v2w, h2w, kSse41Forms});
    // The cases only compare pointers and call no entry, so they may claim instruction sets the
    // running processor lacks. Tests that do call entries have to ask Supported first.
    const Case cases[] = {
        {"none", Caps(0), {}},
        {"sse", Caps(kSSE), {"UYVY_UNB"}},
        {"sse2", Caps(kSSE | kSSE2), Sorted(kSse2Forms)},
        {"sse3 alone", Caps(kSSE3), Sorted(v2w)},
        {"ssse3 alone", Caps(kSSSE3), Sorted(h2w)},
        {"sse3 ssse3 without sse4.1", Caps(kSSE | kSSE2 | kSSE3 | kSSSE3), Join({kSse2Forms, v2w, h2w})},
        {"sse4.1", Caps(kSSE | kSSE2 | kSSE3 | kSSSE3 | kSSE41), full},
        {"avx2", Caps(kSSE | kSSE2 | kSSE3 | kSSSE3 | kSSE41, kAVX2 | 1u << 16), full},
        {"avx2 amd", Caps(kSSE | kSSE2 | kSSE3 | kSSSE3 | kSSE41, kAVX2 | kAMD | 1u << 16), full},
    };
    for (const Case& c : cases) {
        // Each case must stand by itself, whatever the previous one installed. The SSE3-alone case
        // shows this: it follows the SSE2 case and still expects just the two vertical scalers, so
        // leftovers from SSE2 would fail it.
        ConvertInstallPointers(c.caps);
        EXPECT_EQ(Sorted(Switched()), c.switched) << c.name;
    }
    // SSE alone keeps its own unpacker; with SSE2 the later tier's wins. AVX2 gives SSE4.1's very table.
    ConvertInstallPointers(Caps(kSSE));
    // The pointer is copied now because UYVY_UNB reads the current table, and the next install
    // changes what it yields. Switched could not tell the two unpackers apart, since both differ
    // from the portable form.
    const UnpackYuvFunc sseUnpack = UYVY_UNB;
    ConvertInstallPointers(Caps(kSSE | kSSE2));
    EXPECT_NE(UYVY_UNB, sseUnpack);
    ConvertInstallPointers(Caps(kSSE | kSSE2 | kSSE3 | kSSSE3 | kSSE41));
    // A copy of the whole table is needed, as the next install overwrites gConvert in place.
    // Comparing the raw bytes then covers every entry, where comparing lists of names would miss
    // one vector form replaced by another.
    const ConvertPointers sse41 = gConvert;
    ConvertInstallPointers(Caps(kSSE | kSSE2 | kSSE3 | kSSSE3 | kSSE41, kAVX2 | kAMD));
    EXPECT_EQ(memcmp(&sse41, &gConvert, sizeof sse41), 0);
    // Installing again starts from the portable forms; the processor's own run answers 0.
    EXPECT_EQ(ConvertOptimizedPointers(), 0);
    // The call above filled the table for the real processor, so it has to be emptied of vector
    // forms again before the next test runs.
    ConvertInstallPointers(Caps(0));
    EXPECT_TRUE(Switched().empty());
}

TEST(ConvertKernels, EveryEntryHasAForm)
{
    // The real capability is used here, so the check covers the mixture of portable and vector
    // entries that this machine would run with. An entry left null would otherwise show up as a
    // crash at its first call.
    ConvertInstallPointers(CPU_GetCapability());
#define ORVEL_CONVERT_PRESENT(member, name, p) EXPECT_NE(gConvert.member, nullptr) << #name;
    ORVEL_CONVERT_TABLE(ORVEL_CONVERT_PRESENT)
#undef ORVEL_CONVERT_PRESENT
    ConvertInstallPointers(Caps(0));
}

// ---- Comparison of the vector forms with their portable ones ------------------------------------

bool Supported(const CpuCapability& need)
{
    // The records are compared byte by byte, as each flag fills its own byte. Only presence
    // counts: any nonzero byte in the processor's record satisfies a flag, and features it has
    // beyond those asked for are ignored. A request with no flags is met by any processor.
    const CpuCapability have = CPU_GetCapability();
    const uint8_t* n = reinterpret_cast<const uint8_t*>(&need);
    const uint8_t* h = reinterpret_cast<const uint8_t*>(&have);
    for (size_t i = 0; i < sizeof need; ++i)
        if (n[i] && !h[i])
            return false;
    return true;
}

// The tiers as processors have them, each with everything below it.
struct Tier {
    const char* name;
    CpuCapability caps;
};
// The masks grow from row to row, so an entry introduced by one tier is checked again under each
// later one. There is no AVX2 row, since it would run the SSE4.1 table a second time, as
// DispatchByCapability establishes.
const Tier kTiers[] = {
    {"sse", Caps(kSSE)},
    {"sse2", Caps(kSSE | kSSE2)},
    {"sse3", Caps(kSSE | kSSE2 | kSSE3)},
    {"ssse3", Caps(kSSE | kSSE2 | kSSE3 | kSSSE3)},
    {"sse4.1", Caps(kSSE | kSSE2 | kSSE3 | kSSSE3 | kSSE41)},
};

// Runs check(tier name) with the table of every tier this processor can run, then leaves it portable.
template <class F>
void ForEachTier(F&& check)
{
    for (const Tier& t : kTiers) {
        // A tier the processor cannot run is passed over without a failure, because calling its
        // entries would raise an illegal instruction. On an older machine the tests pass having
        // checked fewer tiers.
        if (!Supported(t.caps))
            continue;
        ConvertInstallPointers(t.caps);
        SCOPED_TRACE(t.name);
        check(t.name);
        // A fatal assertion inside check returns only from that callable, not from this loop.
        // Asking here stops the later tiers, and leaving by break rather than return still reaches
        // the install that makes the table portable again.
        if (testing::Test::HasFatalFailure())
            break;
    }
    ConvertInstallPointers(Caps(0));
}

constexpr int kGuard = 32;
constexpr uint8_t kCanary = 0xA5;

// A line of n samples at an odd offset inside a buffer of its own, with canaries on both sides.
template <class T>
struct Line {
    // The line itself starts out filled with canaries too, not just its surroundings. A sample
    // that a vector form skips therefore keeps 0xA5 and differs from what the portable form wrote.
    // Behind the line lie 96 minus offset guard bytes: 10 bytes at offset 16 take a 138-byte
    // buffer, with the line at 48 to 57 and 80 bytes after it.
    Line(size_t n, size_t offset) : bytes(n * sizeof(T) + 2 * kGuard + 64, kCanary), n(n), offset(offset) {}
    T* data() { return reinterpret_cast<T*>(bytes.data() + kGuard + offset); }
    // The samples are copied out, so a result taken before an in-place run is not changed by it. A
    // line of no samples gives an empty vector.
    std::vector<T> Contents() const
    {
        const T* first = reinterpret_cast<const T*>(bytes.data() + kGuard + offset);
        return std::vector<T>(first, first + n);
    }
    // Nothing outside the line was written.
    bool GuardsIntact() const
    {
        // The end is counted in bytes, so the sample count is scaled by the sample size.
        // Everything before the start and from the end onward must still hold the canary,
        // including the bytes that the offset skips.
        const size_t end = kGuard + offset + n * sizeof(T);
        for (size_t i = 0; i < bytes.size(); ++i)
            if ((i < kGuard + offset || i >= end) && bytes[i] != kCanary)
                return false;
        return true;
    }
    std::vector<uint8_t> bytes;
    size_t n, offset;
};

template <class T>
Line<T> RandomLine(std::mt19937& rng, size_t n, int maxValue)
{
    // Byte lines start 1 to 16 bytes past the guard. Word lines start 0 to 30 bytes past it in
    // steps of two, which keeps every 16-bit sample on an even address while the line still falls
    // at varying places within a 16-byte vector.
    Line<T> l(n, rng() % 16 * (sizeof(T) == 1 ? 1 : 2) + (sizeof(T) == 1 ? 1 : 0));
    // The values are drawn as int and narrowed afterwards, because the standard distribution is
    // not defined for byte types. The maximum is inclusive, so 255 or 4095 itself does occur.
    std::uniform_int_distribution<int> v(0, maxValue);
    for (size_t i = 0; i < n; ++i)
        l.data()[i] = T(v(rng));
    return l;
}

// Widths: every small count, odd ones around the vector steps, and whole lines.
std::vector<int> Widths()
{
    std::vector<int> w;
    // Width 0 is included on purpose: an entry must then write nothing, which the guards prove.
    // Running to 80 gives every possible remainder after 16-sample steps at least five times, with
    // zero to five whole steps before it.
    for (int i = 0; i <= 80; ++i)
        w.push_back(i);
    for (int i : {95, 127, 129, 719, 720, 721, 1279, 1920, 1921, 3839})
        w.push_back(i);
    return w;
}

// Outputs of both forms on copies of the same lines must agree (within `tolerance` codes) and stay
// inside their lines. make(rng, width) gives the inputs; run(f, inputs, outputs, width) calls an entry.
template <class Out>
void ExpectSame(const std::vector<Out>& vec, const std::vector<Out>& port, int tolerance, const std::string& what)
{
    // A difference in length would make the loop below read past the shorter vector, so it ends
    // the comparison at once.
    ASSERT_EQ(vec.size(), port.size()) << what;
    for (size_t i = 0; i < vec.size(); ++i)
        if (std::abs(int(vec[i]) - int(port[i])) > tolerance) {
            // Only the first differing sample is reported, which keeps one broken kernel from
            // printing a message per sample. The failure returns from this helper alone, so the
            // caller still goes on to its guard checks.
            FAIL() << what << ": sample " << i << " vector " << int(vec[i]) << " portable " << int(port[i]);
        }
}

// Calls f(In(), Out()) with bytes or 16-bit words on each side.
template <class F>
void BySamples(bool inWords, bool outWords, F&& f)
{
    // The values passed are dummies; the callable looks only at their types through decltype. This
    // turns two runtime flags into compile-time sample types. All four branches are compiled for
    // every callable, so its body must be valid for each pairing, even those its flags never
    // select.
    if (inWords && outWords)
        f(uint16_t(), uint16_t());
    else if (inWords)
        f(uint16_t(), uint8_t());
    else if (outWords)
        f(uint8_t(), uint16_t());
    else
        f(uint8_t(), uint8_t());
}

TEST(ConvertKernels, PackingAndUnpacking)
{
    ForEachTier([](const char* tier) {
        // The seed restarts for each tier, so all tiers meet the same lines, offsets and pitches.
        // A failure in one tier alone then points at its kernels rather than at the data.
        std::mt19937 rng(1);
        const ConvertPointers& P = ConvertPortablePointers();
        for (int w : Widths()) {
            const std::string at = "width " + std::to_string(w);
            // One Cb and Cr pair serves two luma samples, and an odd width rounds up to a whole
            // pair. Width 5 takes 3 samples of each chroma line and 12 packed bytes.
            const int c = (w + 1) / 2;
            auto y = RandomLine<uint8_t>(rng, size_t(w), 255), cb = RandomLine<uint8_t>(rng, size_t(c), 255),
                 cr = RandomLine<uint8_t>(rng, size_t(c), 255);
            for (bool yuy2 : {false, true}) {
                // The vector side is read from the table this tier has just installed. Where the
                // tier does not switch an entry, both pointers are the portable form and the
                // comparison holds trivially.
                const PackLineFunc vf = yuy2 ? YUY2_PKB : UYVY_PKB, pf = yuy2 ? P.YUY2_PKB : P.UYVY_PKB;
                // The packed line has room for whole groups of four bytes, so for an odd width it
                // also covers the luma position that has no source sample. That byte is compared
                // as well: both forms must fill it alike.
                Line<uint8_t> vo(size_t(4 * c), rng() % 16), po(size_t(4 * c), 0);
                vf(vo.data(), y.data(), cb.data(), cr.data(), w);
                pf(po.data(), y.data(), cb.data(), cr.data(), w);
                ExpectSame(vo.Contents(), po.Contents(), 0, at + (yuy2 ? " YUY2_PKB" : " UYVY_PKB"));
                EXPECT_TRUE(vo.GuardsIntact()) << at;
                // And back, with and without the chroma planes.
                const UnpackYuvFunc vu = yuy2 ? YUY2_UNB : UYVY_UNB, pu = yuy2 ? P.YUY2_UNB : P.UYVY_UNB;
                for (bool chroma : {true, false}) {
                    Line<uint8_t> vy(size_t(w), rng() % 16), vcb(size_t(c), 3), vcr(size_t(c), 5);
                    Line<uint8_t> py(size_t(w), 0), pcb(size_t(c), 0), pcr(size_t(c), 0);
                    // Both unpackers read the portable packer's output, so a fault in the vector
                    // packer cannot hide or cause a difference here. When chroma is null, the four
                    // chroma lines keep their canaries and compare equal, and the luma must come
                    // out just the same.
                    vu(po.data(), vy.data(), chroma ? vcb.data() : nullptr, chroma ? vcr.data() : nullptr, w);
                    pu(po.data(), py.data(), chroma ? pcb.data() : nullptr, chroma ? pcr.data() : nullptr, w);
                    ExpectSame(vy.Contents(), py.Contents(), 0, at + " unpacked luma");
                    ExpectSame(vcb.Contents(), pcb.Contents(), 0, at + " unpacked Cb");
                    ExpectSame(vcr.Contents(), pcr.Contents(), 0, at + " unpacked Cr");
                    EXPECT_TRUE(vy.GuardsIntact() && vcb.GuardsIntact() && vcr.GuardsIntact()) << at;
                }
            }
            // The byte-pair swap, also in place.
            auto packed = RandomLine<uint8_t>(rng, size_t(2 * w + 1), 255);
            // The length is in bytes and is always odd, 2w + 1, so one byte has no partner. Both
            // forms must treat it the same way, and swapping twice must bring it back unchanged.
            Line<uint8_t> vs(packed.n, rng() % 16), ps(packed.n, 0);
            UYVY_YUY2(packed.data(), vs.data(), int(packed.n));
            P.uyvyYuy2(packed.data(), ps.data(), int(packed.n));
            ExpectSame(vs.Contents(), ps.Contents(), 0, at + " swap");
            // Source and destination are the same line here, so a kernel must have read a group
            // before it overwrites it. The result is held against the original input rather than
            // against another swapped line.
            YUY2_UYVY(vs.data(), vs.data(), int(packed.n));
            ExpectSame(vs.Contents(), std::vector<uint8_t>(packed.data(), packed.data() + packed.n), 0, at + " swap back");
            EXPECT_TRUE(vs.GuardsIntact()) << at;
            // 12-bit words to bytes, stray high bits included.
            auto words = RandomLine<uint16_t>(rng, size_t(w), 65535);
            // Every third word is redrawn within 12 bits, so ordinary samples and ones with stray
            // high bits sit side by side in the same vector.
            for (int i = 0; i < w; i += 3)
                words.data()[i] = uint16_t(rng() % 4096);
            Line<uint8_t> vn(size_t(w), rng() % 16), pn(size_t(w), 0);
            CnvWide_W_8(vn.data(), words.data(), w);
            P.cnvWideW_8(pn.data(), words.data(), w);
            ExpectSame(vn.Contents(), pn.Contents(), 0, at + " CnvWide_W_8");
            EXPECT_TRUE(vn.GuardsIntact()) << at;
            // Two UYVY lines to 4:2:0 (the second line an odd pitch away).
            const int pitch = 4 * c + 1 + int(rng() % 40);
            // The buffer ends exactly where the second line does. The gap between the two lines is
            // 1 to 40 bytes, so the second usually has another alignment than the first, and the
            // gap holds random bytes that must not turn up in the output.
            auto two = RandomLine<uint8_t>(rng, size_t(pitch + 4 * c), 255);
            // The two luma lines are written back to back, w samples each, while one line of Cb
            // and one of Cr serve both.
            Line<uint8_t> vy(size_t(2 * w), rng() % 16), vcb(size_t(c), 7), vcr(size_t(c), 9);
            Line<uint8_t> py(size_t(2 * w), 0), pcb(size_t(c), 0), pcr(size_t(c), 0);
            UYVY_YUV420_2L(two.data(), w, pitch, vy.data(), vcb.data(), vcr.data());
            P.uyvyYuv420_2L(two.data(), w, pitch, py.data(), pcb.data(), pcr.data());
            ExpectSame(vy.Contents(), py.Contents(), 0, at + " 4:2:0 luma");
            ExpectSame(vcb.Contents(), pcb.Contents(), 0, at + " 4:2:0 Cb");
            ExpectSame(vcr.Contents(), pcr.Contents(), 0, at + " 4:2:0 Cr");
            EXPECT_TRUE(vy.GuardsIntact() && vcb.GuardsIntact() && vcr.GuardsIntact()) << at;
            // V210 from bytes and from words with stray bits above 12: exactly the portable bytes.
            const int rest = w % 6;
            // V210 packs six pixels into 16 bytes. Of a partial group, two or three pixels add 8
            // bytes, four or five add 12, and a single one adds none. Width 21 is three groups and
            // three pixels, 48 + 8 = 56 bytes; width 7 gives 16. A form that always finished its
            // last group would hit the guards.
            const size_t v210 = size_t(16 * (w / 6) + (rest < 2 ? 0 : rest < 4 ? 8 : 12));
            for (bool wide : {false, true}) {
                const int top = wide ? 65535 : 255;
                auto py = RandomLine<uint16_t>(rng, size_t(w), top), pcb = RandomLine<uint16_t>(rng, size_t(c), top),
                     pcr = RandomLine<uint16_t>(rng, size_t(c), top);
                auto by = RandomLine<uint8_t>(rng, size_t(w), 255), bcb = RandomLine<uint8_t>(rng, size_t(c), 255),
                     bcr = RandomLine<uint8_t>(rng, size_t(c), 255);
                // The packers take untyped pointers and know their own sample size, so the lines
                // have to match the entry: words for V210_PKW, bytes for V210_PKB. Both sets are
                // drawn on each pass, whichever is used.
                const void *iy = wide ? static_cast<void*>(py.data()) : by.data(),
                           *icb = wide ? static_cast<void*>(pcb.data()) : bcb.data(),
                           *icr = wide ? static_cast<void*>(pcr.data()) : bcr.data();
                Line<uint8_t> vo(v210, rng() % 16), po(v210, 0);
                (wide ? V210_PKW : V210_PKB)(vo.data(), iy, icb, icr, w);
                (wide ? P.V210_PKW : P.V210_PKB)(po.data(), iy, icb, icr, w);
                ExpectSame(vo.Contents(), po.Contents(), 0, at + (wide ? " V210_PKW" : " V210_PKB"));
                EXPECT_TRUE(vo.GuardsIntact()) << at << (wide ? " V210_PKW" : " V210_PKB");
            }
        }
        // Copies: every count up to 300 between all alignments of source and destination.
        for (int n = 0; n <= 300; n += 1 + n / 40)
            for (const CpyBytesFunc f : {CpyBytes, CpyBytesUC}) {
                // Counts rise one at a time up to 40, then by steps that grow from 2 to 8. Source
                // and destination offsets are drawn independently, so the copies meet many
                // pairings of alignment rather than a fixed list.
                auto src = RandomLine<uint8_t>(rng, size_t(n), 255);
                Line<uint8_t> dst(size_t(n), rng() % 16);
                // A copy returns the address just past its last byte, which lets calls be chained.
                // For a count of zero that is the destination itself.
                EXPECT_EQ(f(dst.data(), src.data(), n), dst.data() + n);
                ExpectSame(dst.Contents(), src.Contents(), 0, "copy of " + std::to_string(n));
                EXPECT_TRUE(dst.GuardsIntact()) << n;
            }

        const int w = 3840;
        auto y = RandomLine<uint8_t>(rng, w, 255), cb = RandomLine<uint8_t>(rng, w / 2, 255),
             cr = RandomLine<uint8_t>(rng, w / 2, 255);
        auto words = RandomLine<uint16_t>(rng, w, 4095);
        std::vector<uint8_t> out(size_t(4 * w) + 64), out2(size_t(4 * w));
        // This moves up to the next multiple of 16: an address ending at 5 advances by 11, and one
        // already aligned by 0, thanks to the outer remainder. At most 15 bytes are skipped, well
        // within the 64 spare ones.
        uint8_t* aligned = out.data() + (16 - reinterpret_cast<uintptr_t>(out.data()) % 16) % 16;
        TimeBoth("UYVY_PKB", tier, P.UYVY_PKB, UYVY_PKB,
                 [&](PackLineFunc f, int) { f(aligned, y.data(), cb.data(), cr.data(), w); });
        TimeBoth("YUY2_PKB", tier, P.YUY2_PKB, YUY2_PKB,
                 [&](PackLineFunc f, int) { f(out.data(), y.data(), cb.data(), cr.data(), w); });
        TimeBoth("UYVY_UNB", tier, P.UYVY_UNB, UYVY_UNB,
                 [&](UnpackYuvFunc f, int) { f(aligned, out2.data(), out2.data() + w, out2.data() + 2 * w, w); });
        TimeBoth("YUY2_UNB", tier, P.YUY2_UNB, YUY2_UNB,
                 [&](UnpackYuvFunc f, int) { f(aligned, out2.data(), out2.data() + w, out2.data() + 2 * w, w); });
        TimeBoth("V210_PKB", tier, P.V210_PKB, V210_PKB,
                 [&](PackLineFunc f, int) { f(out.data(), y.data(), cb.data(), cr.data(), w); });
        auto cw = RandomLine<uint16_t>(rng, w / 2, 4095);
        TimeBoth("V210_PKW", tier, P.V210_PKW, V210_PKW,
                 [&](PackLineFunc f, int) { f(out.data(), words.data(), cw.data(), cw.data(), w); });
        TimeBoth("UYVY_YUY2", tier, P.uyvyYuy2, UYVY_YUY2, [&](SwapPairsFunc f, int) { f(aligned, out2.data(), 2 * w); });
        TimeBoth("CnvWide_W_8", tier, P.cnvWideW_8, CnvWide_W_8, [&](NarrowFunc f, int) { f(out2.data(), words.data(), w); });
        TimeBoth("CpyBytes", tier, P.cpyBytes, CpyBytes, [&](CpyBytesFunc f, int) { f(aligned, out2.data(), 2 * w); });
        TimeBoth("CpyBytesUC", tier, P.cpyBytesUC, CpyBytesUC, [&](CpyBytesFunc f, int) { f(aligned, out2.data(), 2 * w); });
        TimeBoth("UYVY_YUV420_2L", tier, P.uyvyYuv420_2L, UYVY_YUV420_2L, [&](Uyvy2LinesFunc f, int) {
            // Here w / 2 is the picture width and w the pitch in bytes, two bytes a pixel. For
            // 1920 pixels the two luma lines fill the first 3840 bytes of the output, then come
            // 960 bytes of Cb and 960 of Cr.
            f(out.data(), w / 2, w, out2.data(), out2.data() + w, out2.data() + w + w / 4);
        });
    });
}

// The 12-bit vertical kernels' exact formula (averages first) and how far it may stray.
TEST(ConvertKernels, LanczosKernels)
{
    ForEachTier([](const char* tier) {
        std::mt19937 rng(2);
        const ConvertPointers& P = ConvertPortablePointers();
        struct V {
            const char* name;
            VScale4Func vec, port;
            bool words;
        };
        // The array is built inside the callable because it copies pointers from the table. Built
        // outside, it would hold whatever was installed earlier and every tier would test the same
        // functions.
        const V verticals[] = {{"ScaleLancV2B", ScaleLancV2B, P.ScaleLancV2B, false},
                               {"ScaleFiltV2B", ScaleFiltV2B, P.ScaleFiltV2B, false},
                               {"ScaleLancV2W", ScaleLancV2W, P.ScaleLancV2W, true},
                               {"ScaleFiltV2W", ScaleFiltV2W, P.ScaleFiltV2W, true}};
        for (const V& k : verticals)
            for (int w : Widths()) {
                const std::string at = std::string(k.name) + " width " + std::to_string(w);
                // The 8-bit forms equal the portable ones; the 12-bit ones round their two averages.
                const int tolerance = k.words ? 1 : 0;
                auto run = [&](auto sample, auto) {
                    using T = decltype(sample);
                    const int max = k.words ? 4095 : 255;
                    auto a = RandomLine<T>(rng, size_t(w), max), b = RandomLine<T>(rng, size_t(w), max),
                         c = RandomLine<T>(rng, size_t(w), max), d = RandomLine<T>(rng, size_t(w), max);
                    Line<T> vo(size_t(w), rng() % 8 * sizeof(T)), po(size_t(w), 0);
                    k.vec(a.data(), b.data(), c.data(), d.data(), vo.data(), w);
                    k.port(a.data(), b.data(), c.data(), d.data(), po.data(), w);
                    ExpectSame(vo.Contents(), po.Contents(), tolerance, at);
                    EXPECT_TRUE(vo.GuardsIntact()) << at;
                    // In place over line c gives the same line.
                    k.vec(a.data(), b.data(), c.data(), d.data(), c.data(), w);
                    // This run overwrites line c, so it has to come after both others have read
                    // it. It is held against the vector form's own earlier result with no
                    // tolerance, since writing over the source must not change anything.
                    ExpectSame(c.Contents(), vo.Contents(), 0, at + " in place");
                };
                BySamples(k.words, k.words, run);
            }
        struct H {
            const char* name;
            HScaleFunc vec, port;
            bool words;
        };
        const H horizontals[] = {{"ScaleLancH2B", ScaleLancH2B, P.ScaleLancH2B, false},
                                 {"ScaleFiltH2B", ScaleFiltH2B, P.ScaleFiltH2B, false},
                                 {"ScaleLancH2W", ScaleLancH2W, P.ScaleLancH2W, true},
                                 {"ScaleFiltH2W", ScaleFiltH2W, P.ScaleFiltH2W, true}};
        for (const H& k : horizontals)
            for (int n : Widths())
                for (int mode = 0; mode < 3; ++mode) {
                    // Destination width given, source width only, and a source shorter than asked.
                    const int dstWidth = mode == 1 ? 0 : 2 * n, srcWidth = mode == 0 ? 0 : mode == 1 ? n : n / 2 + 1;
                    // This works out how many source samples the entry should read. With n = 20,
                    // modes 0 and 1 read 20, and mode 2 reads the smaller of 20 and 11, which
                    // leaves 22 outputs instead of 40. A destination width of zero counts as not
                    // given, so n = 0 in mode 2 falls back to its single source sample.
                    int used = dstWidth > 0 ? dstWidth / 2 : srcWidth;
                    if (srcWidth > 0)
                        used = std::min(used, srcWidth);
                    const std::string at = std::string(k.name) + " n " + std::to_string(n) + " mode " + std::to_string(mode);
                    auto run = [&](auto sample, auto) {
                        using T = decltype(sample);
                        auto s = RandomLine<T>(rng, size_t(used), k.words ? 4095 : 255);
                        Line<T> vo(size_t(2 * used), rng() % 8 * sizeof(T)), po(size_t(2 * used), 0);
                        void* ve = k.vec(vo.data(), dstWidth, s.data(), srcWidth);
                        void* pe = k.port(po.data(), dstWidth, s.data(), srcWidth);
                        // Both forms return the end of what they wrote. The two lines live in
                        // separate buffers, so the ends are compared as distances from each start.
                        EXPECT_EQ(static_cast<T*>(ve) - vo.data(), static_cast<T*>(pe) - po.data()) << at;
                        ExpectSame(vo.Contents(), po.Contents(), k.words ? 1 : 0, at);
                        EXPECT_TRUE(vo.GuardsIntact()) << at;
                    };
                    BySamples(k.words, k.words, run);
                }
        // Hand-worked samples: b = c = 100, a = d = 0 gives 112 (8-bit) and 113 (12-bit); the kept forms
        // stay between b = 10 and c = 20 where a = d = 255.
        const uint8_t z8[24] = {}, h8[24] = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
                                             100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
        uint8_t o8[24];
        // With 24 samples, index 0 falls in the first 16-byte group and index 23 in the remainder,
        // so both the main step and the end of the line are checked.
        ScaleLancV2B(z8, h8, h8, z8, o8, 24);
        EXPECT_EQ(o8[0], 112);
        EXPECT_EQ(o8[23], 112);
        uint16_t z16[24] = {}, h16[24], o16[24];
        std::fill_n(h16, 24, uint16_t(100));
        ScaleLancV2W(z16, h16, h16, z16, o16, 24);
        // The expected value depends on the tier: below SSE3 the entry is still the portable one
        // and gives 112. Comparing the pointers avoids naming tiers here.
        EXPECT_EQ(o16[0], ScaleLancV2W != P.ScaleLancV2W ? 113 : 112);
        uint8_t b8[24], c8[24], f8[24];
        std::fill_n(b8, 24, uint8_t(10));
        std::fill_n(c8, 24, uint8_t(20));
        std::fill_n(f8, 24, uint8_t(255));
        ScaleFiltV2B(f8, b8, c8, f8, o8, 24);
        // The outer lines are far brighter than the two middle ones. ScaleFilt holds the result at
        // 10, the lower of its two middle samples, while ScaleLanc on the same input goes all the
        // way down to 0.
        EXPECT_EQ(o8[5], 10);
        ScaleLancV2B(f8, b8, c8, f8, o8, 24);
        EXPECT_EQ(o8[5], 0);

        const int w = 1920;
        auto l8 = RandomLine<uint8_t>(rng, 2 * w, 255);
        auto l16 = RandomLine<uint16_t>(rng, 2 * w, 4095);
        std::vector<uint8_t> o(size_t(8 * w));
        for (const V& k : verticals) {
            const void* s = k.words ? static_cast<const void*>(l16.data()) : l8.data();
            TimeBoth(k.name, tier, k.port, k.vec, [&](VScale4Func f, int) { f(s, s, s, s, o.data(), w); });
        }
        for (const H& k : horizontals) {
            const void* s = k.words ? static_cast<const void*>(l16.data()) : l8.data();
            TimeBoth(k.name, tier, k.port, k.vec, [&](HScaleFunc f, int) { f(o.data(), 2 * w, s, w); });
        }
    });
}

// The matrix and range entries: their own blocks, every pixel of any count converted, and results
// within a code of the portable forms (which truncate where these round to the nearest code).
TEST(ConvertKernels, MatricesAndRanges)
{
    ForEachTier([](const char* tier) {
        std::mt19937 rng(3);
        const ConvertPointers& P = ConvertPortablePointers();
        for (int e = 0; e < 16; ++e) {
            // The index carries the layout: entries below kMatGbrYuv444 go to RGB, bit 2 marks
            // half-width chroma, and the low two bits choose the widths in the order 12 to 12, 12
            // to 8, 8 to 12, 8 to 8. Entry 5 thus has half chroma and turns 12-bit samples into
            // 8-bit ones.
            const bool toRgb = e < kMatGbrYuv444, half = (e & 4) != 0;
            const int member = e & 3, inBits = member < kCnvBW ? 12 : 8, outBits = member % 2 ? 8 : 12;
            const ColorCnvFunc vf = gConvert.matrix[e], pf = P.matrix[e];
            const std::string at = std::string(tier) + " matrix " + std::to_string(e);
            const bool vector = vf != pf;
            // Size query, and a build into a buffer one byte short.
            int32_t size = 0;
            // A query passes no source, a count of 4 for the bytes of the integer, and the
            // integer's address as destination. It returns null although it succeeds; the answer
            // is the stored size.
            EXPECT_EQ(vf(nullptr, nullptr, nullptr, 4, &size, nullptr, nullptr, nullptr), nullptr);
            // The block size is fixed only for the vector forms: 32 bytes towards RGB and 52 back.
            // For an entry that is still portable the size is compared with itself, so any value
            // passes.
            EXPECT_EQ(size, !vector ? size : toRgb ? 32 : 52) << at;
            for (int range : {RANGE_NARROW, RANGE_FULL})
                for (int space : {SPACE_REC709, SPACE_REC2020}) {
                    ColorEncodingMatrix m;
                    ASSERT_TRUE(toRgb ? m.MatrixYuvToRgb(inBits, inBits, range, space, outBits, outBits, RANGE_FULL, false)
                                      : m.MatrixRgbToYuv(inBits, inBits, RANGE_FULL, outBits, outBits, range, space, false));
                    std::vector<uint8_t> vb(static_cast<size_t>(size)), pb(64);
                    // A buffer too small by one byte has to be refused with null. A successful
                    // build returns the block's own address, which the next lines rely on to tell
                    // the two apart.
                    EXPECT_EQ(vf(nullptr, nullptr, nullptr, size - 1, vb.data(), nullptr, nullptr, &m), nullptr) << at;
                    ASSERT_EQ(vf(nullptr, nullptr, nullptr, size, vb.data(), nullptr, nullptr, &m), vb.data()) << at;
                    // Each form gets a block it built itself from the same matrix. The blocks must
                    // not be exchanged, as a vector form and its portable one may lay out their
                    // constants differently.
                    ASSERT_EQ(pf(nullptr, nullptr, nullptr, 64, pb.data(), nullptr, nullptr, &m), pb.data()) << at;
                    for (int w : Widths()) {
                        const std::string line = at + " width " + std::to_string(w);
                        // Only the subsampled side of a half-chroma entry has short lines, rounded
                        // up: for width 5, a 4:2:2 source has 3 samples in each chroma line while
                        // its RGB outputs have 5. For the way back the two roles change places.
                        const int inC = toRgb && half ? (w + 1) / 2 : w, outC = !toRgb && half ? (w + 1) / 2 : w;
                        auto run = [&](auto inSample, auto outSample) {
                            using In = decltype(inSample);
                            using Out = decltype(outSample);
                            // Samples cover the whole code range even when the source is narrow,
                            // so codes below black and above white occur too. Both forms must
                            // therefore limit such results alike.
                            const int max = (1 << inBits) - 1;
                            auto a = RandomLine<In>(rng, size_t(w), max), b = RandomLine<In>(rng, size_t(inC), max),
                                 c = RandomLine<In>(rng, size_t(inC), max);
                            // The three outputs start two, zero and four samples past their
                            // guards, so one line's alignment says nothing about the others. For
                            // 16-bit output that is 4, 0 and 8 bytes.
                            Line<Out> v0(size_t(w), 2 * sizeof(Out)), v1(size_t(outC), 0), v2(size_t(outC), 4 * sizeof(Out));
                            Line<Out> p0(size_t(w), 0), p1(size_t(outC), 0), p2(size_t(outC), 0);
                            // A conversion returns null as its normal result, so the return value
                            // does not tell whether pixels were written. Only the block build
                            // answers with a pointer.
                            EXPECT_EQ(vf(a.data(), b.data(), c.data(), w, v0.data(), v1.data(), v2.data(), vb.data()), nullptr);
                            pf(a.data(), b.data(), c.data(), w, p0.data(), p1.data(), p2.data(), pb.data());
                            ExpectSame(v0.Contents(), p0.Contents(), 1, line + " plane 0");
                            ExpectSame(v1.Contents(), p1.Contents(), 1, line + " plane 1");
                            ExpectSame(v2.Contents(), p2.Contents(), 1, line + " plane 2");
                            EXPECT_TRUE(v0.GuardsIntact() && v1.GuardsIntact() && v2.GuardsIntact()) << line;
                            if (!toRgb && half) {
                                // Luma alone when a chroma line is missing.
                                Line<Out> l0(size_t(w), sizeof(Out));
                                // Only the second plane is null; the third is still handed over.
                                // The luma must equal the earlier run of the same entry exactly,
                                // not merely within a code.
                                vf(a.data(), b.data(), c.data(), w, l0.data(), nullptr, v2.data(), vb.data());
                                ExpectSame(l0.Contents(), v0.Contents(), 0, line + " luma alone");
                                EXPECT_TRUE(l0.GuardsIntact()) << line;
                            }
                        };
                        BySamples(inBits > 8, outBits > 8, run);
                    }
                }
        }
        // Narrow 8-bit black and white to full-range RGB, exactly, in a whole group and in a tail.
        {
            ColorEncodingMatrix m;
            ASSERT_TRUE(m.MatrixYuvToRgb(8, 8, RANGE_NARROW, SPACE_REC709, 8, 8, RANGE_FULL, false));
            uint8_t block[64];
            ASSERT_NE(FYUV444B_GBR444B(nullptr, nullptr, nullptr, 64, block, nullptr, nullptr, &m), nullptr);
            // The ninth sample is white at an even index, which is why the check below names index
            // 8 besides the odd ones. Narrow luma 16 maps to 0, and 235 maps to (235 - 16) * 255 /
            // 219 = 255. Chroma at 128 is neutral, so all three outputs must agree.
            uint8_t y[9] = {16, 235, 16, 235, 16, 235, 16, 235, 235}, c[9], g[9], b[9], r[9];
            std::fill_n(c, 9, uint8_t(128));
            FYUV444B_GBR444B(y, c, c, 9, g, b, r, block);
            // (The portable form truncates white to 254 where the float sum falls a hair short.)
            const int white = FYUV444B_GBR444B == P.matrix[int(kMatYuv444Gbr) + kCnvBB] ? g[1] : 255;
            for (int i = 0; i < 9; ++i)
                EXPECT_TRUE(g[i] == (i % 2 || i == 8 ? white : 0) && b[i] == g[i] && r[i] == g[i])
                    << tier << " " << i << ": " << int(g[i]) << " " << int(b[i]) << " " << int(r[i]);
        }
        // Ranges: narrow to full and back at every width pair; 20 of narrow 8-bit is 4.658 in full range,
        // 5 when rounded (the portable form truncates to 4).
        for (int e = 0; e < 4; ++e) {
            const int inBits = e < kCnvBW ? 12 : 8, outBits = e % 2 ? 8 : 12;
            const RangeCnvFunc vf = gConvert.range[e], pf = P.range[e];
            const std::string at = std::string(tier) + " range " + std::to_string(e);
            int32_t size = 0;
            EXPECT_EQ(vf(nullptr, 4, &size, nullptr), nullptr);
            // Unlike the matrix blocks, the range block has one size for both forms, 16 bytes, so
            // fixed arrays serve below.
            EXPECT_EQ(size, 16) << at;
            for (int dir = 0; dir < 2; ++dir) {
                // The first element describes the source and the second the destination. Direction
                // 0 widens narrow to full and direction 1 goes back; the bit depths follow the
                // entry, so a depth change and a range change happen in one step.
                ColorComponentRange pair[2];
                pair[0].SetYRGB(inBits, dir ? RANGE_FULL : RANGE_NARROW, inBits, false);
                pair[1].SetYRGB(outBits, dir ? RANGE_NARROW : RANGE_FULL, outBits, false);
                uint8_t vb[16], pb[16];
                EXPECT_EQ(vf(nullptr, 15, vb, pair), nullptr) << at;
                ASSERT_EQ(vf(nullptr, 16, vb, pair), vb) << at;
                ASSERT_EQ(pf(nullptr, 16, pb, pair), pb) << at;
                for (int w : Widths()) {
                    auto run = [&](auto inSample, auto outSample) {
                        using In = decltype(inSample);
                        using Out = decltype(outSample);
                        // The source is drawn from every code, also in the narrow direction, where
                        // 8-bit codes under 16 and over 235 lie outside the nominal span. The two
                        // forms must still land within a code of each other.
                        auto a = RandomLine<In>(rng, size_t(w), (1 << inBits) - 1);
                        Line<Out> vo(size_t(w), 3 * sizeof(Out)), po(size_t(w), 0);
                        EXPECT_EQ(vf(a.data(), w, vo.data(), vb), nullptr);
                        pf(a.data(), w, po.data(), pb);
                        ExpectSame(vo.Contents(), po.Contents(), 1, at + " width " + std::to_string(w));
                        EXPECT_TRUE(vo.GuardsIntact()) << at << " width " << w;
                    };
                    BySamples(inBits > 8, outBits > 8, run);
                }
                if (e == kCnvBB && dir == 0) {
                    // Thirteen samples do not divide into groups of four or eight, so index 0 is
                    // checked in a whole group and index 12 in the tail. Both must round the same
                    // way.
                    const uint8_t in[13] = {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
                    uint8_t out[13];
                    vf(in, 13, out, vb);
                    EXPECT_EQ(out[0], vf == pf ? 4 : 5) << at;
                    EXPECT_EQ(out[12], vf == pf ? 4 : 5) << at;
                }
            }
        }
        // 12-bit 4:2:2 to 12-bit planar RGB and back, a 1920 line.
        const int w = 1920;
        // The chroma lines are full width although 4:2:2 reads only half of them, because the same
        // three lines serve as the G, B and R input of the reverse conversion.
        auto y = RandomLine<uint16_t>(rng, w, 4095), u = RandomLine<uint16_t>(rng, w, 4095),
             v = RandomLine<uint16_t>(rng, w, 4095);
        std::vector<uint16_t> o(size_t(3 * w));
        ColorEncodingMatrix m, back;
        ASSERT_TRUE(m.MatrixYuvToRgb(12, 12, RANGE_NARROW, SPACE_REC709, 12, 12, RANGE_FULL, false));
        ASSERT_TRUE(back.MatrixRgbToYuv(12, 12, RANGE_FULL, 12, 12, RANGE_NARROW, SPACE_REC709, false));
        uint8_t vb[64], pb[64], vbb[64], pbb[64];
        const int k422 = int(kMatYuv422Gbr) + kCnvWW, kBack = int(kMatGbrYuv422) + kCnvWW;
        gConvert.matrix[k422](nullptr, nullptr, nullptr, 64, vb, nullptr, nullptr, &m);
        P.matrix[k422](nullptr, nullptr, nullptr, 64, pb, nullptr, nullptr, &m);
        gConvert.matrix[kBack](nullptr, nullptr, nullptr, 64, vbb, nullptr, nullptr, &back);
        P.matrix[kBack](nullptr, nullptr, nullptr, 64, pbb, nullptr, nullptr, &back);
        // The timer hands over one form at a time, so the block is chosen by comparing the pointer
        // with the portable entry. If the tier has not switched this entry, both runs use the
        // portable block, which is then the right one.
        TimeBoth("FYUV422W_GBR444W", tier, P.matrix[k422], gConvert.matrix[k422], [&](ColorCnvFunc f, int) {
            f(y.data(), u.data(), v.data(), w, o.data(), o.data() + w, o.data() + 2 * w, f == P.matrix[k422] ? pb : vb);
        });
        TimeBoth("FGBR444W_YUV422W", tier, P.matrix[kBack], gConvert.matrix[kBack], [&](ColorCnvFunc f, int) {
            f(y.data(), u.data(), v.data(), w, o.data(), o.data() + w, o.data() + 2 * w, f == P.matrix[kBack] ? pbb : vbb);
        });
    });
}

// The fixed-ratio down-scalers against the output rule worked out sample by sample (positions and
// weights as the ratio's table gives them, the last sample repeating past the line), the spline
// against the portable spline, and the picture converters against the portable ones.
TEST(ConvertKernels, Downscalers)
{
    // This test calls the SSE2 functions by name, outside the table and ForEachTier, so it needs
    // its own check before the first call.
    if (!Supported(Caps(kSSE | kSSE2)))
        GTEST_SKIP() << "no SSE2";
    struct Fixed {
        const char* name;
        void (*kernel)(uint8_t*, const uint8_t*, int, int);
        int in, out;
        std::vector<int> base;
        std::vector<std::array<int, 3>> w;
    };
    // Each row describes one cycle of a ratio. Output j stands on source sample base[j], and its
    // three weights, in units of 1/32768, multiply the steps into that sample and into the two
    // after it. The result is added to the base sample, so weights need not sum to one.
    const Fixed fixed[] = {
        {"3/4", SSE2_Super_Scale_Down_Line_34, 4, 3, {0, 1, 2}, {{{1870, 4449, -860}}, {{2457, 16384, -2457}}, {{859, 28318, -1871}}}},
        {"2/3", SSE2_Super_Scale_Down_Line_23, 3, 2, {0, 1}, {{{2354, 7168, -1331}}, {{1331, 25600, -2354}}}},
        {"5/8", SSE2_Super_Scale_Down_Line_58, 8, 5, {0, 1, 3, 5, 6},
         {{{2522, 8913, -1605}}, {{491, 30277, -1278}}, {{2457, 16384, -2457}}, {{1277, 2490, -491}}, {{1605, 23855, -2523}}}},
        {"1/2", SSE2_Super_Scale_Down_Line_12, 2, 1, {0}, {{{2457, 16384, -2457}}}},
    };
    std::mt19937 rng(4);
    for (const Fixed& f : fixed)
        for (int cycles : {1, 2, 3, 5, 7, 16, 17, 31, 480}) {
            const int sw = cycles * f.in, dw = cycles * f.out;
            for (int extra : {0, 1}) {  // a destination one short of the source's cycles too
                // With extra set, the last cycle is cut short and the kernel must stop within it.
                // For the 1/2 ratio with one cycle that leaves no output at all, and the guards
                // show that nothing was written.
                const int n = dw - extra;
                auto src = RandomLine<uint8_t>(rng, size_t(sw), 255);
                Line<uint8_t> out(size_t(n), rng() % 16);
                f.kernel(out.data(), src.data(), n, sw);
                const uint8_t* s = src.data();
                // Positions are held inside the line at both ends. The step into sample 0 is
                // therefore zero, as are all steps past the last sample.
                auto at = [&](int j) { return int(s[std::clamp(j, 0, sw - 1)]); };
                auto d = [&](int j) { return at(j) - at(j - 1); };
                for (int k = 0; k < n; ++k) {
                    // The base is the start of the output's cycle plus the position within it. For
                    // 3/4, output 4 is j = 1 of cycle 1, so it stands on source sample 1 * 4 + 1 =
                    // 5.
                    const int j = k % f.out, b = k / f.out * f.in + f.base[size_t(j)];
                    const auto& w = f.w[size_t(j)];
                    const int v = w[0] * d(b) + w[1] * d(b + 1) + w[2] * d(b + 2);
                    // Halves round away from zero on both sides: 16384 gives 1 and -16384 gives
                    // -1, where a plain shift after adding the half would give 0 for the latter.
                    // The sum is then limited to a byte, as overshoot beside a sharp edge can
                    // leave its range.
                    const int want = std::clamp(at(b) + (v >= 0 ? (v + 16384) >> 15 : -((16384 - v) >> 15)), 0, 255);
                    ASSERT_EQ(out.data()[k], want) << f.name << " " << sw << " to " << n << " sample " << k;
                }
                EXPECT_TRUE(out.GuardsIntact()) << f.name << " " << sw;
            }
        }
    // A constant line stays constant; phase 1/2 over differences (0, 8, 0) adds 4 to its base.
    std::vector<uint8_t> flat(1920, 93), o(1440);
    SSE2_Super_Scale_Down_Line_34(o.data(), flat.data(), 1440, 1920);
    // All steps in a flat line are zero, so every output is its base sample unchanged, whatever
    // the weights are.
    EXPECT_EQ(o, std::vector<uint8_t>(1440, 93));
    const uint8_t step[6] = {10, 10, 10, 18, 18, 18};
    uint8_t half[3];
    SSE2_Super_Scale_Down_Line_12(half, step, 3, 6);
    // The middle weight gives 16384 * 8 = 131072; with the rounding half added and shifted by 15
    // that is 4, on top of the base value 10.
    EXPECT_EQ(half[1], 14);  // output 1 stands on sample 2: differences 0, 8, 0

    // The vector spline equals the portable one wherever that one interpolates (up to 720 samples).
    for (int n = 0; n < 300; ++n) {
        // The destination is never longer than the source, since these are down-scalers, and is
        // held to 720, the longest line for which the two splines are compared.
        const int sw = 2 + int(rng() % 2000), dw = 1 + int(rng() % std::min(sw, 720));
        auto src = RandomLine<uint8_t>(rng, size_t(sw), 255);
        Line<uint8_t> v(size_t(dw), rng() % 16), p(size_t(dw), 0);
        Super_Scale_Down_Line_XX_CubicSpline_INTEL(v.data(), src.data(), dw, sw);
        Super_Scale_Down_Line_XX_CubicSpline(p.data(), src.data(), dw, sw);
        ExpectSame(v.Contents(), p.Contents(), 0, "spline " + std::to_string(sw) + " to " + std::to_string(dw));
        EXPECT_TRUE(v.GuardsIntact());
    }

    // Whole pictures against the portable converters: exact where both take the spline, within a code
    // where a fixed ratio's constant weights stand for the spline's truncated ones.
    struct Pic {
        int sw, sh, dw, dh, tolerance;
    };
    // The tolerance follows the horizontal ratio. 1000 to 700 and 1001 to 333 match no fixed
    // kernel and must be exact; the others are 3/4, 2/3, 1/2 or 5/8 and may differ by one. Heights
    // vary separately, including one that doubles from 31 to 62 lines.
    const Pic pics[] = {{1000, 300, 700, 200, 0}, {1001, 97, 333, 97, 0}, {960, 200, 720, 100, 1},
                        {1080, 120, 720, 120, 1}, {1280, 64, 640, 32, 1}, {640, 50, 400, 40, 1},
                        {600, 31, 450, 62, 1}};
    for (const Pic& c : pics)
        for (bool half : {true, false}) {
            const std::string at = std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) +
                                   "x" + std::to_string(c.dh) + (half ? " 4:2:0" : " 4:2:2");
            const int pitch = 2 * c.sw + 32;
            auto src = RandomLine<uint8_t>(rng, size_t(pitch) * size_t(c.sh), 255);
            // Chroma sizes round down here: a 333 by 97 picture in 4:2:0 has planes of 166 by 48.
            // An extra column or row written by a converter would run into the guards.
            const size_t chroma = size_t(c.dw / 2) * size_t(half ? c.dh / 2 : c.dh);
            Line<uint8_t> vy(size_t(c.dw * c.dh), 0), vcb(chroma, 0), vcr(chroma, 0);
            Line<uint8_t> py(size_t(c.dw * c.dh), 0), pcb(chroma, 0), pcr(chroma, 0);
            (half ? SSE2_UYVYToYUV420S : SSE2_UYVYToYUV422S)(src.data(), c.sw, c.sh, pitch, vy.data(), vcb.data(),
                                                             vcr.data(), c.dw, c.dh);
            (half ? C_UYVY_S_YUV420 : C_UYVY_S_YUV422)(src.data(), c.sw, c.sh, pitch, py.data(), pcb.data(),
                                                       pcr.data(), c.dw, c.dh);
            ExpectSame(vy.Contents(), py.Contents(), c.tolerance, at + " luma");
            ExpectSame(vcb.Contents(), pcb.Contents(), c.tolerance, at + " Cb");
            ExpectSame(vcr.Contents(), pcr.Contents(), c.tolerance, at + " Cr");
            EXPECT_TRUE(vy.GuardsIntact() && vcb.GuardsIntact() && vcr.GuardsIntact()) << at;
        }

    // Kernel choice: 1440 to 1080 by 3/4, to 960 by 2/3, 1280 to 800 by 5/8, 720 to 360 by the spline.
    struct Choice {
        // The kernel is not a matter of ratio alone: 1920 to 960 takes the fixed 1/2 kernel, while
        // 720 to 360, the same ratio, takes the spline.
        int sw, dw;
        void (*kernel)(uint8_t*, const uint8_t*, int, int);
    };
    for (const Choice& c : {Choice{1440, 1080, SSE2_Super_Scale_Down_Line_34}, {1440, 960, SSE2_Super_Scale_Down_Line_23},
                            {1280, 800, SSE2_Super_Scale_Down_Line_58}, {1920, 960, SSE2_Super_Scale_Down_Line_12},
                            {720, 360, Super_Scale_Down_Line_XX_CubicSpline_INTEL}}) {
        auto src = RandomLine<uint8_t>(rng, size_t(2 * c.sw), 255);
        std::vector<uint8_t> y(size_t(c.dw)), cb(size_t(c.dw / 2)), cr(size_t(c.dw / 2));
        SSE2_UYVYToYUV422S_Line_XX(src.data(), c.sw, y.data(), cb.data(), cr.data(), c.dw);
        std::vector<uint8_t> luma(size_t(c.sw)), want(size_t(c.dw));
        // In UYVY the luma samples are the odd bytes, so they are picked out here to feed the
        // expected kernel directly. On random input the kernels' differing weights give differing
        // lines, which lets the exact comparison reveal which one the line converter chose.
        for (int i = 0; i < c.sw; ++i)
            luma[size_t(i)] = src.data()[2 * i + 1];
        c.kernel(want.data(), luma.data(), c.dw, c.sw);
        EXPECT_EQ(y, want) << c.sw << " to " << c.dw;
    }

    const int sw = 1920, sh = 64, dw = 1440, dh = 64;
    auto src = RandomLine<uint8_t>(rng, size_t(2 * sw * sh), 255);
    std::vector<uint8_t> y(size_t(dw * dh)), cb(size_t(dw / 2 * dh)), cr(cb.size());
    // The checks above called the functions by name, so the table is still portable here. The
    // timed entry is read from it and needs the SSE2 forms installed first, then removed again
    // below.
    ConvertInstallPointers(Caps(kSSE | kSSE2));
    TimeBoth("UYVY_S_YUV422", "sse2", ConvertPortablePointers().uyvyScaled422, UYVY_S_YUV422, [&](UyvyScaledFunc f, int) {
        f(src.data(), sw, sh, 2 * sw, y.data(), cb.data(), cr.data(), dw, dh);
    });
    ConvertInstallPointers(Caps(0));
}

// The quasi-4:2:0 pictures both ways, whole pictures of odd sizes (also into planes of another size).
TEST(ConvertKernels, QuasiPictures)
{
    ForEachTier([](const char* tier) {
        std::mt19937 rng(5);
        const ConvertPointers& P = ConvertPortablePointers();
        struct Size {
            int w, h, ow, oh;
        };
        // Besides odd widths and heights, three cases give output planes of another size than the
        // source: two lines fewer, a larger picture both ways, and two columns fewer. Both forms
        // must agree on what is cut and on what is left unwritten.
        const Size sizes[] = {{1, 2, 1, 2},     {15, 4, 15, 4},   {16, 2, 16, 2},   {17, 6, 17, 6},  {33, 5, 33, 5},
                              {48, 8, 48, 8},   {50, 4, 50, 4},   {63, 3, 63, 3},   {100, 10, 100, 10},
                              {720, 8, 720, 6}, {64, 6, 96, 10},  {130, 4, 128, 4}, {1921, 4, 1921, 4}};
        for (const Size& z : sizes) {
            const std::string at = std::to_string(z.w) + "x" + std::to_string(z.h) + " into " + std::to_string(z.ow) +
                                   "x" + std::to_string(z.oh);
            // The pitch leaves at least two bytes beyond the pixels, so an odd width still has its
            // last full pair inside the line. A one-pixel line takes 4 bytes, not 2.
            const int pitch = 2 * z.w + 2 + int(rng() % 30);
            auto src = RandomLine<uint8_t>(rng, size_t(pitch * z.h), 255);
            // Width and height are halved separately, each rounding down: 33 by 5 gives chroma
            // planes of 16 by 2. A width of 1 gives empty chroma planes, into which nothing may be
            // written.
            const size_t luma = size_t(z.ow * z.oh), chroma = size_t(z.ow / 2 * (z.oh / 2));
            Line<uint8_t> vy(luma, 1), vcb(chroma, 2), vcr(chroma, 3), py(luma, 0), pcb(chroma, 0), pcr(chroma, 0);
            UYVY_YUV420_Quasi(src.data(), z.w, z.h, pitch, vy.data(), vcb.data(), vcr.data(), z.ow, z.oh);
            P.uyvyYuv420Quasi(src.data(), z.w, z.h, pitch, py.data(), pcb.data(), pcr.data(), z.ow, z.oh);
            ExpectSame(vy.Contents(), py.Contents(), 0, at + " luma");
            ExpectSame(vcb.Contents(), pcb.Contents(), 0, at + " Cb");
            ExpectSame(vcr.Contents(), pcr.Contents(), 0, at + " Cr");
            EXPECT_TRUE(vy.GuardsIntact() && vcb.GuardsIntact() && vcr.GuardsIntact()) << at;
            // And back, from planes with a luma pitch of their own.
            const int lumaPitch = 2 * ((z.w + 1) / 2) + 2 * int(rng() % 8), dstPitch = 4 * ((z.w + 1) / 2) + int(rng() % 9);
            // The luma pitch is even and at least the width rounded up, so the chroma pitch is
            // exactly half of it. For width 17 it is 18 or more, with 9 or more for chroma, and
            // the chroma planes hold half the lines, rounded down.
            auto y = RandomLine<uint8_t>(rng, size_t(lumaPitch * z.h), 255);
            auto c = RandomLine<uint8_t>(rng, size_t(lumaPitch / 2 * (z.h / 2)), 255);
            auto c2 = RandomLine<uint8_t>(rng, size_t(lumaPitch / 2 * (z.h / 2)), 255);
            // The size includes the padding after each line, up to 8 bytes, and the comparison
            // covers it. Both buffers begin with the same canaries, so a form that writes into
            // padding the other leaves alone is caught.
            const size_t out = size_t(dstPitch) * size_t(z.h);
            Line<uint8_t> vo(out, 5), po(out, 0);
            YUV420_YUY2_Quasi(y.data(), c.data(), c2.data(), lumaPitch, 0, vo.data(), z.w, z.h, dstPitch);
            P.yuv420Yuy2Quasi(y.data(), c.data(), c2.data(), lumaPitch, 0, po.data(), z.w, z.h, dstPitch);
            ExpectSame(vo.Contents(), po.Contents(), 0, at + " YUY2");
            EXPECT_TRUE(vo.GuardsIntact()) << at;
        }
        const int w = 1920, h = 1080;
        auto src = RandomLine<uint8_t>(rng, size_t(2 * w * h), 255);
        // The planes written by the first timing are the input of the second, so the order of the
        // two calls matters for what the way back reads.
        std::vector<uint8_t> y(size_t(w * h)), cb(size_t(w * h / 4)), cr(cb.size()), back(size_t(2 * w * h));
        TimeBoth("UYVY_YUV420_Quasi", tier, P.uyvyYuv420Quasi, UYVY_YUV420_Quasi,
                 [&](UyvyQuasiFunc f, int) { f(src.data(), w, h, 2 * w, y.data(), cb.data(), cr.data(), w, h); });
        TimeBoth("YUV420_YUY2_Quasi", tier, P.yuv420Yuy2Quasi, YUV420_YUY2_Quasi,
                 [&](QuasiYuy2Func f, int) { f(y.data(), cb.data(), cr.data(), w, 0, back.data(), w, h, 2 * w); });
    });
}

}  // namespace
