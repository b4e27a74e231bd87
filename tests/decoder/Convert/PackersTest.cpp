// The packers against a model of each packing written from its layout: every packing is a stream of
// fields (components, padding, constants) in big- or little-endian bit order, which the model packs
// itself. Every writer, byte and word, at every width from 1 to 130 and at 1280 and 1920, into
// buffers of exactly the bytes it may write, so that ASan sees any write or read past a line.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "ConvertKit.h"
#include "Convert/ConvertPointers.h"
#include "Convert/Packers.h"

using convkit::Plane;

namespace {

// One field: a component of plane 0..2 at an index, or (plane -1) a constant.
struct Fld {
    // Index into the planes array given to PackBits; any negative value selects the constant
    // instead.
    int plane;
    // Position of the sample in its plane. In a PerPixel pattern it is a placeholder that gets
    // replaced for each pixel.
    int index;
    int bits;
    uint32_t value;
};
using Fields = std::vector<Fld>;

// A component field; its value stays 0 because PackBits reads the sample from the plane.
Fld C(int plane, int index, int bits) { return {plane, index, bits, 0}; }
// A constant field, for padding or opaque alpha.
Fld K(int bits, uint32_t value) { return {-1, 0, bits, value}; }

// Builds the expected line one bit at a time, independent of how the writers group their work.
// Fields follow each other without alignment, so padding has to be listed as a field of its own.
std::vector<uint8_t> PackBits(const Fields& fields, bool bigEndian, const Plane* planes)
{
    std::vector<uint8_t> out;
    uint64_t acc = 0;
    int n = 0;
    for (const Fld& f : fields) {
        // The sample is brought from its source depth to the field's width here; constants are
        // used as given.
        const uint32_t v = f.plane < 0 ? f.value : convkit::Scaled(planes[f.plane].at(f.index), planes[f.plane].words, f.bits);
        for (int bit = 0; bit < f.bits; ++bit) {
            // Big-endian order emits a field's top bit first, little-endian its lowest. Bits above
            // the field's width are never read.
            const uint32_t b = bigEndian ? v >> (f.bits - 1 - bit) & 1 : v >> bit & 1;
            // Big-endian fills a byte from bit 7 down, little-endian from bit 0 up. Two zero bits
            // followed by a 10-bit 1023 give 0x3F, 0xF0 in big-endian order and 0xFC, 0x0F in
            // little-endian.
            acc |= uint64_t(b) << (bigEndian ? 7 - n : n);
            if (++n == 8) {
                out.push_back(uint8_t(acc));
                acc = 0;
                n = 0;
            }
        }
    }
    // Bits left in the accumulator would be missing from the result, so a layout must add up to
    // whole bytes at every count.
    EXPECT_EQ(n, 0) << "fields end inside a byte";
    return out;
}

// A packing of the table: its writers, its bit order and the fields of a line of count pixels.
struct Packing {
    const char* name;
    PackLineFunc ConvertPointers::*byte;
    PackLineFunc ConvertPointers::*word;
    bool chromaHalved;  // 4:2:2 source planes
    bool bigEndian;
    // Returns the fields for a line of count source pixels, including what the writer drops or
    // repeats at the end; their total length also sets the size of the test's output buffer.
    std::function<Fields(int count)> fields;
};

// 4:4:4 layouts: one pixel's fields, repeated for the pixels written.
std::function<Fields(int)> PerPixel(std::vector<Fld> pixel, int group = 1, bool finishPair = false)
{
    // The pattern is captured by value because the returned function is kept in the table long
    // after this call has ended.
    return [pixel, group, finishPair](int count) {
        Fields f;
        // Without finishPair only whole groups are written: 7 pixels in groups of 4 give 4, and 3
        // give none. With it the count is rounded up to even and group is not used: 5 pixels
        // become 6.
        const int end = finishPair ? (count + 1) / 2 * 2 : count / group * group;
        // Each field is copied in the inner loop, so setting its index leaves the pattern intact
        // for the next pixel.
        for (int i = 0; i < end; ++i)
            for (Fld x : pixel) {
                x.index = std::min(i, count - 1);  // a finished pair repeats the last pixel
                f.push_back(x);
            }
        return f;
    };
}

// Two sets of names for the same three plane positions: G or Y first, B or U second, R or V third,
// which is the argument order of the writers.
constexpr int G = 0, B = 1, R = 2, Y = 0, U = 1, V = 2;

// Two pixels share one U and one V. A chromaStep of 1 reads halved planes; 2 reads full-width
// planes and takes the even pixel's chroma, with no averaging.
Fields Uyvy(int count, bool yuy2, int chromaStep)
{
    Fields f;
    // Runs once for each started pair, so an odd count still gets a full group of four bytes.
    for (int k = 0; 2 * k < count; ++k) {
        // An odd line repeats its last luma: with 5 pixels the third pair holds luma 4 twice.
        const int y1 = std::min(2 * k + 1, count - 1);
        const Fld u = C(U, chromaStep * k, 8), v = C(V, chromaStep * k, 8);
        if (yuy2)
            f.insert(f.end(), {C(Y, 2 * k, 8), u, C(Y, y1, 8), v});
        else
            f.insert(f.end(), {u, C(Y, 2 * k, 8), v, C(Y, y1, 8)});
    }
    return f;
}

// Little-endian words of three 10-bit fields and two zero bits.
void V210Word(Fields& f, Fld a, Fld b, Fld c) { f.insert(f.end(), {a, b, c, K(2, 0)}); }

// Six pixels with three chroma pairs fill four words. A shorter rest writes only the words it
// needs, and an odd last pixel is dropped: 5 pixels give three words without luma 4, and 1 pixel
// gives nothing.
Fields V210(int count)
{
    Fields f;
    int i = 0;
    for (; i + 6 <= count; i += 6) {
        const int c = i / 2;
        V210Word(f, C(U, c, 10), C(Y, i, 10), C(V, c, 10));
        V210Word(f, C(Y, i + 1, 10), C(U, c + 1, 10), C(Y, i + 2, 10));
        V210Word(f, C(V, c + 1, 10), C(Y, i + 3, 10), C(U, c + 2, 10));
        V210Word(f, C(Y, i + 4, 10), C(V, c + 2, 10), C(Y, i + 5, 10));
    }
    // Both the first unwritten pixel and its chroma index carry on from the whole groups: with 10
    // pixels, i is 6, c is 3 and rest is 4.
    const int rest = count - i, c = i / 2;
    if (rest >= 2)
        V210Word(f, C(U, c, 10), C(Y, i, 10), C(V, c, 10));
    // The second word carries just the second luma; its other two fields are written as zeros, not
    // left untouched.
    if (rest == 2 || rest == 3)
        V210Word(f, C(Y, i + 1, 10), K(10, 0), K(10, 0));
    // Four pixels end in a third word whose last field is zero: 10 pixels take 16 + 12 = 28 bytes.
    if (rest >= 4) {
        V210Word(f, C(Y, i + 1, 10), C(U, c + 1, 10), C(Y, i + 2, 10));
        V210Word(f, C(V, c + 1, 10), C(Y, i + 3, 10), K(10, 0));
    }
    return f;
}

// Only complete pairs are written, unlike Uyvy: 5 pixels give two pairs. A pair takes 40 bits at
// depth 10 and 48 at depth 12, so the line ends on a whole byte.
Fields PairsBe(int count, int bits)
{
    Fields f;
    for (int k = 0; 2 * k + 1 < count; ++k)
        f.insert(f.end(), {C(U, k, bits), C(Y, 2 * k, bits), C(V, k, bits), C(Y, 2 * k + 1, bits)});
    return f;
}

using P = ConvertPointers;
// Group sizes follow from whole bytes: three 10-bit fields need 4 pixels for 120 bits, or 15
// bytes, and three 12-bit fields need 2 pixels for 72 bits, or 9 bytes. A new row without padding
// needs a matching group, or PackBits reports a partial byte.
const Packing kPackings[] = {
    {"RGB8", &P::RGB8_PKB, &P::RGB8_PKW, false, false, PerPixel({C(R, 0, 8), C(G, 0, 8), C(B, 0, 8)})},
    {"BGR8", &P::BGR8_PKB, &P::BGR8_PKW, false, false, PerPixel({C(B, 0, 8), C(G, 0, 8), C(R, 0, 8)})},
    {"UYV8", &P::UYV8_PKB, &P::UYV8_PKW, false, false, PerPixel({C(U, 0, 8), C(Y, 0, 8), C(V, 0, 8)})},
    {"RGBA", &P::RGBA_PKB, &P::RGBA_PKW, false, false, PerPixel({C(R, 0, 8), C(G, 0, 8), C(B, 0, 8), K(8, 255)})},
    {"BGRA", &P::BGRA_PKB, &P::BGRA_PKW, false, false, PerPixel({C(B, 0, 8), C(G, 0, 8), C(R, 0, 8), K(8, 255)})},
    {"ARGB", &P::ARGB_PKB, &P::ARGB_PKW, false, false, PerPixel({K(8, 255), C(R, 0, 8), C(G, 0, 8), C(B, 0, 8)})},
    // Little-endian words read as a little-endian bit stream start at bit 0.
    {"R10L", &P::R10L_PKB, &P::R10L_PKW, false, false, PerPixel({K(2, 0), C(B, 0, 10), C(G, 0, 10), C(R, 0, 10)})},
    {"R10B", &P::R10B_PKB, &P::R10B_PKW, false, true, PerPixel({C(R, 0, 10), C(G, 0, 10), C(B, 0, 10), K(2, 0)})},
    {"R210", &P::R210_PKB, &P::R210_PKW, false, true, PerPixel({K(2, 0), C(R, 0, 10), C(G, 0, 10), C(B, 0, 10)})},
    {"AR30", &P::AR30_PKB, &P::AR30_PKW, false, false, PerPixel({C(B, 0, 10), C(G, 0, 10), C(R, 0, 10), K(2, 0)})},
    {"AB30", &P::AB30_PKB, &P::AB30_PKW, false, false, PerPixel({C(R, 0, 10), C(G, 0, 10), C(B, 0, 10), K(2, 3)})},
    {"PR10", &P::PR10_PKB, &P::PR10_PKW, false, true, PerPixel({C(R, 0, 10), C(G, 0, 10), C(B, 0, 10)}, 4)},
    {"P410", &P::P410_PKB, &P::P410_PKW, false, true, PerPixel({C(U, 0, 10), C(Y, 0, 10), C(V, 0, 10)}, 4)},
    {"R12L", &P::R12L_PKB, &P::R12L_PKW, false, false, PerPixel({C(R, 0, 12), C(G, 0, 12), C(B, 0, 12)}, 2, true)},
    {"PR12", &P::PR12_PKB, &P::PR12_PKW, false, true, PerPixel({C(R, 0, 12), C(G, 0, 12), C(B, 0, 12)}, 2)},
    {"P412", &P::P412_PKB, &P::P412_PKW, false, true, PerPixel({C(U, 0, 12), C(Y, 0, 12), C(V, 0, 12)}, 2)},
    {"L64A", &P::L64A_PKB, &P::L64A_PKW, false, false,
     PerPixel({K(16, 0xFFFF), C(R, 0, 16), C(G, 0, 16), C(B, 0, 16)})},
    {"A46L", &P::A46L_PKB, &P::A46L_PKW, false, false,
     PerPixel({C(B, 0, 16), C(G, 0, 16), C(R, 0, 16), K(16, 0xFFFF)})},
    {"L48R", &P::L48R_PKB, &P::L48R_PKW, false, false, PerPixel({C(R, 0, 16), C(G, 0, 16), C(B, 0, 16)})},
    {"UYVY", &P::UYVY_PKB, &P::UYVY_PKW, true, false, [](int n) { return Uyvy(n, false, 1); }},
    {"YUY2", &P::YUY2_PKB, &P::YUY2_PKW, true, false, [](int n) { return Uyvy(n, true, 1); }},
    {"UYV4", &P::UYV4_PKB, &P::UYV4_PKW, false, false, [](int n) { return Uyvy(n, false, 2); }},
    {"V210", &P::V210_PKB, &P::V210_PKW, true, false, V210},
    {"P210", &P::P210_PKB, &P::P210_PKW, true, true, [](int n) { return PairsBe(n, 10); }},
    {"P212", &P::P212_PKB, &P::P212_PKW, true, true, [](int n) { return PairsBe(n, 12); }},
};

// The run from 1 to 130 meets every remainder of the 2-, 4- and 6-pixel groups many times over,
// including lines shorter than one group.
std::vector<int> Widths()
{
    std::vector<int> w;
    for (int i = 1; i <= 130; ++i)
        w.push_back(i);
    w.push_back(1280);
    w.push_back(1920);
    return w;
}

TEST(Packers, EveryWriterMatchesItsLayoutAtEveryWidth)
{
    std::mt19937 rng(22);
    for (const Packing& p : kPackings) {
        for (bool words : {false, true}) {
            // The writer is read from gConvert, so the function tested is the one currently
            // installed there.
            const PackLineFunc writer = gConvert.*(words ? p.word : p.byte);
            for (int count : Widths()) {
                // Rounded up, because the writers that finish an odd pair read the chroma sample
                // of the unpaired pixel.
                const int chroma = p.chromaHalved ? (count + 1) / 2 : count;
                // Words past 12 bits too: a field keeps its own bits.
                const int hi = words ? 65535 : 255;
                const Plane planes[3] = {Plane(words, count, rng, 0, hi), Plane(words, chroma, rng, 0, hi),
                                         Plane(words, chroma, rng, 0, hi)};
                // Computed first because its size is that of the writer's buffer. It is empty when
                // no group is complete, such as 3 pixels of PR10, and the writer must then write
                // nothing.
                const std::vector<uint8_t> want = PackBits(p.fields(count), p.bigEndian, planes);
                // Exactly the bytes the writer may touch (ASan checks the edge), filled so that an
                // unwritten byte shows.
                std::vector<uint8_t> got(want.size(), 0xA5);
                writer(got.data(), planes[0].data(), planes[1].data(), planes[2].data(), count);
                ASSERT_EQ(got, want) << p.name << (words ? " word" : " byte") << " source, " << count << " pixels";
            }
        }
    }
}

// Edge values of the Part's list, checked on the fields themselves.
TEST(Packers, SampleWidthsChangeByShiftsOnly)
{
    // Here words selects which form of the sample the writer gets, and sample is given at that
    // depth: up to 255 for bytes, up to 4095 for words.
    struct Case {
        PackLineFunc ConvertPointers::*writer;
        bool words;
        int sample;
        uint32_t want;  // the R10L word of a grey pixel
    };
    // Bytes go to 10 bits by a left shift of 2, so 235 gives 940 and 255 gives 1020 rather than
    // 1023; words lose their two low bits, so 4095 gives 1023 and 3 gives 0.
    const Case cases[] = {
        {&P::R10L_PKB, false, 235, 940u << 22 | 940u << 12 | 940u << 2},
        {&P::R10L_PKW, true, 4095, 1023u << 22 | 1023u << 12 | 1023u << 2},
        {&P::R10L_PKB, false, 255, 1020u << 22 | 1020u << 12 | 1020u << 2},  // no clip to 1019
        {&P::R10L_PKW, true, 3, 0},                                           // no rounding up
    };
    for (const Case& c : cases) {
        const uint16_t w = uint16_t(c.sample);
        const uint8_t b = uint8_t(c.sample);
        // One sample serves as all three planes, which is enough for a single pixel and makes the
        // three fields equal.
        const void* plane = c.words ? static_cast<const void*>(&w) : &b;
        uint8_t out[4];
        (gConvert.*c.writer)(out, plane, plane, plane, 1);
        // The word is assembled byte by byte, so the check does not depend on the machine's byte
        // order.
        EXPECT_EQ(uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24, c.want) << c.sample;
    }
    // 12 to 8 bits truncates in a packer: 4095 -> 255, 4079 -> 254.
    const uint16_t grey[2] = {4079, 4095};
    uint8_t rgb[6];
    RGB8_PKW(rgb, grey, grey, grey, 2);
    EXPECT_EQ(rgb[0], 254);
    EXPECT_EQ(rgb[3], 255);
}

TEST(Packers, V210LineSizes)
{
    // 1920 pixels: 320 groups, 5120 bytes; 1280: 213 groups and two more words for the last 2.
    for (auto [count, bytes] : {std::pair{1920, 5120}, {1280, 213 * 16 + 8}}) {
        std::mt19937 rng(1);
        const Plane y(false, count, rng), u(false, count / 2, rng), v(false, count / 2, rng);
        // Three bytes a pixel is more than v210 needs (5760 against 5120 for 1920 pixels), so a
        // filled byte remains beyond the line's end to be inspected.
        std::vector<uint8_t> out(size_t(count) * 3, 0xA5);
        V210_PKB(out.data(), y.data(), u.data(), v.data(), count);
        // The last byte written can't be mistaken for the fill: the top two bits of a v210 word
        // are zero, so its highest byte is at most 0x3F.
        EXPECT_NE(out[size_t(bytes) - 1], 0xA5) << count;
        EXPECT_EQ(out[size_t(bytes)], 0xA5) << count;
    }
}

TEST(Packers, TwoPlaneWriters)
{
    struct Case {
        const char* name;
        PackSemiFunc ConvertPointers::*writer;
        bool words;
        bool full;  // 4:4:4 chroma
        // V comes before U in the interleaved chroma.
        bool swap;
        bool sixteen;
    };
    const Case cases[] = {
        {"NV12", &P::NV12_PKB, false, false, false, false}, {"NV12", &P::NV12_PKW, true, false, false, false},
        {"NV21", &P::NV21_PKB, false, false, true, false},  {"NV21", &P::NV21_PKW, true, false, true, false},
        {"NV24", &P::NV24_PKB, false, true, false, false},  {"NV24", &P::NV24_PKW, true, true, false, false},
        {"NV42", &P::NV42_PKB, false, true, true, false},   {"NV42", &P::NV42_PKW, true, true, true, false},
        {"P216", &P::P216_PKB, false, false, false, true},  {"P216", &P::P216_PKW, true, false, false, true},
    };
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        for (int count : Widths()) {
            // Halved chroma is written for whole pairs only, although the source plane has a
            // sample for the odd pixel. With a count of 1 there are no pairs, and the chroma
            // buffer is empty.
            const int chroma = c.full ? count : (count + 1) / 2, pairs = c.full ? count : count / 2;
            const Plane y(c.words, count, rng), u(c.words, chroma, rng), v(c.words, chroma, rng);
            const int sb = c.sixteen ? 2 : 1;
            std::vector<uint8_t> outY(size_t(count * sb), 0xA5), outUV(size_t(2 * pairs * sb), 0xA5);
            // 16-bit lines are written as words: give them word-aligned storage.
            std::vector<uint16_t> alignedY(static_cast<size_t>(count));
            uint8_t* lumaOut = c.sixteen ? reinterpret_cast<uint8_t*>(alignedY.data()) : outY.data();
            (gConvert.*c.writer)(lumaOut, outUV.data(), y.data(), u.data(), v.data(), count);
            // The aligned line is copied back so that the checks below read luma from outY at both
            // depths.
            if (c.sixteen)
                memcpy(outY.data(), alignedY.data(), outY.size());
            for (int i = 0; i < count; ++i) {
                // 8-bit luma of a word source is rounded (CnvWide_W_8); 16-bit luma is shifted.
                const int s = y.at(i);
                const uint32_t want = c.sixteen ? convkit::Scaled(s, c.words, 16)
                                      : c.words  ? (s > 4071 ? 255 : (s + 8) >> 4)
                                                 : s;
                // The 16-bit packings store the low byte first.
                const uint32_t got = c.sixteen ? outY[size_t(2 * i)] | outY[size_t(2 * i + 1)] << 8 : outY[size_t(i)];
                ASSERT_EQ(got, want) << c.name << " luma " << i << " of " << count;
            }
            for (int k = 0; k < pairs; ++k) {
                // The chroma writers shift without rounding, so the expected values come from
                // Scaled even where 8-bit luma of a word source is rounded.
                const int first = c.swap ? v.at(k) : u.at(k), second = c.swap ? u.at(k) : v.at(k);
                const int bits = c.sixteen ? 16 : 8;
                // A pair takes four bytes at 16 bits, with the second sample two bytes in, and two
                // bytes at 8 bits.
                const uint32_t got0 = c.sixteen ? outUV[size_t(4 * k)] | outUV[size_t(4 * k + 1)] << 8 : outUV[size_t(2 * k)];
                const uint32_t got1 = c.sixteen ? outUV[size_t(4 * k + 2)] | outUV[size_t(4 * k + 3)] << 8
                                                : outUV[size_t(2 * k + 1)];
                ASSERT_EQ(got0, convkit::Scaled(first, c.words, bits)) << c.name << " chroma " << k;
                ASSERT_EQ(got1, convkit::Scaled(second, c.words, bits)) << c.name << " chroma " << k;
            }
        }
    }
}

// Packs random samples and unpacks them again: the 4:2:2 packings must return every byte sample
// unchanged, the four-channel one the upper 8 bits of each 12-bit sample.
TEST(Packers, UnpackersAndAlphaWriters)
{
    std::mt19937 rng(8);
    for (int count : {1, 2, 7, 64}) {
        const Plane y(false, count, rng), u(false, (count + 1) / 2, rng), v(false, (count + 1) / 2, rng);
        for (bool yuy2 : {false, true}) {
            // Whole pairs, rounded up: 7 pixels take 16 bytes, which is also how far the unpacker
            // may read.
            std::vector<uint8_t> packed(size_t((count + 1) / 2 * 4));
            (yuy2 ? YUY2_PKB : UYVY_PKB)(packed.data(), y.data(), u.data(), v.data(), count);
            // The chroma outputs are as long as the source planes, so an odd line's last chroma
            // sample has to survive the round trip too.
            std::vector<uint8_t> y2(static_cast<size_t>(count)), u2(u.b.size()), v2(v.b.size());
            (yuy2 ? YUY2_UNB : UYVY_UNB)(packed.data(), y2.data(), u2.data(), v2.data(), count);
            EXPECT_EQ(y2, y.b);
            EXPECT_EQ(u2, u.b);
            EXPECT_EQ(v2, v.b);
            // Null chroma outputs ask the unpacker for luma alone; it must skip those planes and
            // still step over their bytes.
            std::vector<uint8_t> lumaOnly(static_cast<size_t>(count));
            (yuy2 ? YUY2_UNB : UYVY_UNB)(packed.data(), lumaOnly.data(), nullptr, nullptr, count);
            EXPECT_EQ(lumaOnly, y.b);
        }
        // Each channel has its own random samples, so exchanged channels show up in the
        // comparison.
        const Plane g(true, count, rng), b(true, count, rng), r(true, count, rng), a(true, count, rng);
        std::vector<uint8_t> rgba(size_t(4 * count));
        ARGBA8_PKW(rgba.data(), g.data(), b.data(), r.data(), a.data(), count);
        std::vector<uint8_t> g8(static_cast<size_t>(count)), b8(static_cast<size_t>(count)), r8(static_cast<size_t>(count)), a8(static_cast<size_t>(count));
        ARGBA8_UNB(rgba.data(), g8.data(), b8.data(), r8.data(), a8.data(), count);
        for (int i = 0; i < count; ++i) {
            // The low four bits are cut off, not rounded: 4079 must come back as 254, where the
            // rounding luma path would give 255.
            EXPECT_EQ(r8[size_t(i)], r.at(i) >> 4);
            EXPECT_EQ(g8[size_t(i)], g.at(i) >> 4);
            EXPECT_EQ(b8[size_t(i)], b.at(i) >> 4);
            EXPECT_EQ(a8[size_t(i)], a.at(i) >> 4);
        }
    }
}

// The choice rests on packing, depth and sampling together. A combination without a writer must
// yield null, which is the selectors' way of refusing it.
TEST(Packers, Selectors)
{
    struct Case {
        VideoPack pack;
        int bits;
        EColorSampling sampling;
        PackLineFunc ConvertPointers::*want;  // null: no writer
    };
    // Depth 8 selects the byte writer; 9, 10 and 12 select the word writer. UYVY has a writer for
    // each of 4:4:4 and 4:2:2 but none for 4:2:0, and a two-plane packing such as NV12 is refused
    // here.
    const Case trio[] = {
        {VP_UYVY, 8, SAMPLING_444, &P::UYV4_PKB}, {VP_UYVY, 8, SAMPLING_422, &P::UYVY_PKB},
        {VP_UYVY, 8, SAMPLING_420, nullptr},     {VP_R12B, 12, SAMPLING_444, &P::PR12_PKW},
        {VP_V210, 10, SAMPLING_422, &P::V210_PKW}, {VP_V210, 8, SAMPLING_444, nullptr},
        {VP_R210, 8, SAMPLING_444, &P::R210_PKB}, {VP_R210, 8, SAMPLING_422, nullptr},
        {VP_NV12, 8, SAMPLING_444, nullptr},     {VP_P412, 9, SAMPLING_444, &P::P412_PKW},
    };
    for (const Case& c : trio)
        EXPECT_EQ(TrioPackFunc(c.pack, c.bits, c.sampling), c.want ? gConvert.*c.want : nullptr)
            << TextVideoPack(c.pack) << " " << c.bits << " " << TextESampling(c.sampling);
    EXPECT_EQ(SemiPackFunc(VP_NV12, 12, SAMPLING_444), nullptr);
    EXPECT_EQ(SemiPackFunc(VP_NV24, 8, SAMPLING_422), nullptr);
    EXPECT_EQ(SemiPackFunc(VP_NV24, 8, SAMPLING_444), NV24_PKB);
    // The 4:2:2 packings share the line writers of the 4:2:0 ones: a chroma line looks the same in
    // both, and only the number of such lines differs.
    EXPECT_EQ(SemiPackFunc(VP_NV61, 12, SAMPLING_422), NV21_PKW);
    EXPECT_EQ(SemiPackFunc(VP_NV16, 8, SAMPLING_420), NV12_PKB);
    EXPECT_EQ(SemiPackFunc(VP_P216, 8, SAMPLING_422), P216_PKB);
    // A single-plane packing has no two-plane writer, the counterpart of NV12 in the table above.
    EXPECT_EQ(SemiPackFunc(VP_UYVY, 8, SAMPLING_422), nullptr);
}

}  // namespace
