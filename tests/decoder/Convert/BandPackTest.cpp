// Band packing: bands write what one band writes, the picture rows are the packing's writer applied
// to the centred lines, and every row outside the picture is black.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Convert/BandGeometry.h"
#include "Convert/BandPack.h"
#include "Convert/Packers.h"
#include "Convert/ScaleRough.h"
#include "BandKit.h"
#include "PackTool.h"

namespace {

using bandkit::Output;
using bandkit::Planar;

// Packs the picture in `bands` bands, each on a thread of its own.
void PackInBands(Output& out, const Planar& in, int bands) { packtool::PackInto(in.f, bands, &out.f); }

// One output format to pack into. The test hands all four fields to Output together, so the
// sampling, encoding and bits of a row have to be ones its packing can hold.
struct Combo {
    VideoPack pack;
    EColorSampling outSampling;
    EColorEncoding outEncoding;
    int outBits;
};
// Packings of the list with the sampling, encoding and bits of their outputs.
const Combo kCombos[] = {
    {VP_UYVY, SAMPLING_422, ENCODING_YCC, 8},  {VP_V210, SAMPLING_422, ENCODING_YCC, 10},
    {VP_R210, SAMPLING_444, ENCODING_RGB, 10}, {VP_R10L, SAMPLING_444, ENCODING_RGB, 10},
    {VP_R12L, SAMPLING_444, ENCODING_RGB, 12}, {VP_BGRA, SAMPLING_444, ENCODING_RGB, 8},
    {VP_AB30, SAMPLING_444, ENCODING_RGB, 10}, {VP_NV12, SAMPLING_420, ENCODING_YCC, 8},
    {VP_P216, SAMPLING_422, ENCODING_YCC, 16}, {VP_PLAN, SAMPLING_422, ENCODING_YCC, 12},
};
// Sampling and encoding of the input picture; its bit depth is looped over separately by the test.
struct Source {
    EColorSampling s;
    EColorEncoding e;
};
// Crossed with kCombos these give cases with and without a change of encoding: 10 packings x 3
// sources x 2 depths x 4 sizes = 240 pictures, each packed twice.
const Source kSources[] = {{SAMPLING_422, ENCODING_YCC}, {SAMPLING_444, ENCODING_YCC}, {SAMPLING_444, ENCODING_RGB}};

std::string Name(const Combo& c, const Source& s, int bits, int w, int h, int W, int H)
{
    return std::string(TextVideoPack(c.pack)) + " from " + std::to_string(bits) + "-bit " + TextEEncoding(s.e) + " " +
           TextESampling(s.s) + " " + std::to_string(w) + "x" + std::to_string(h) + " into " + std::to_string(W) +
           "x" + std::to_string(H);
}

TEST(BandPack, ManyBandsWriteWhatOneBandWrites)
{
    // Each entry is picture width and height, then output width and height. In order: same size,
    // lines cropped, columns cropped with black rows above and below, and black rows plus black
    // columns. The third puts 72 lines into 108, which leaves 18 black rows on either side.
    const int sizes[][4] = {{192, 108, 192, 108}, {192, 120, 192, 108}, {200, 72, 192, 108}, {130, 100, 192, 108}};
    for (const Combo& c : kCombos)
        for (const Source& s : kSources)
            for (int bits : {8, 12})
                for (const auto& z : sizes) {
                    const Planar in(s.s, s.e, bits, z[0], z[1], 7u);
                    Output one(c.pack, c.outSampling, c.outEncoding, c.outBits, z[2], z[3]);
                    // Both outputs start from the same stale fill, so a byte that neither run
                    // writes compares equal, while one that a single run writes shows up, row
                    // padding included.
                    Output many(c.pack, c.outSampling, c.outEncoding, c.outBits, z[2], z[3]);
                    PackInBands(one, in, 1);
                    PackInBands(many, in, 64);
                    const auto a = one.Bytes(), b = many.Bytes();
                    size_t at = 0;
                    // Indexing b by a's size relies on both outputs being allocated from the same
                    // format and packing.
                    while (at < a.size() && a[at] == b[at])
                        ++at;
                    ASSERT_EQ(at, a.size()) << Name(c, s, bits, z[0], z[1], z[2], z[3]) << " first difference at byte "
                                            << at << " (pitch " << one.f.pitch << ")";
                }
}

// Same sampling and encoding, no conversion: every picture row is the writer on the centred lines
// and the letterbox rows are the writer on black lines.
TEST(BandPack, RowsAreTheWriterOnTheCentredLines)
{
    // 88 lines into 108 leave 10 black rows at each end; 240x130 is cropped on both axes; 150
    // columns leave the right end of each row black.
    const int sizes[][4] = {{192, 108, 192, 108}, {192, 88, 192, 108}, {240, 130, 192, 108}, {150, 108, 192, 108}};
    for (VideoPack pack : {VP_UYVY, VP_V210, VP_P210})
        for (int bits : {8, 12})
            for (const auto& z : sizes) {
                const Planar in(SAMPLING_422, ENCODING_YCC, bits, z[0], z[1], 3u);
                Output out(pack, SAMPLING_422, ENCODING_YCC, 10, z[2], z[3]);
                PackInBands(out, in, 5);
                // The expected placement takes the whole picture as one band although five were
                // asked for, because the cut must not move any row.
                const BandPlace p = PlaceBand(z[0], z[1], z[2], z[3], 0, z[1]);
                const PackLineFunc w = TrioPackFunc(pack, bits, SAMPLING_422);
                ASSERT_NE(w, nullptr);
                const int sb = bits > 8 ? 2 : 1, line = VideoPackLineBytes(pack, z[2]);
                std::vector<uint8_t> want(size_t(line) + 64, 0);
                // Black at the input's depth, since the writer reads input samples: 16 and 128 for
                // bytes, and 16 x 16 = 256 and 128 x 16 = 2048 for 12-bit words.
                std::vector<uint16_t> blackY(size_t(z[2]), uint16_t(bits > 8 ? 256 : 16));
                std::vector<uint16_t> blackC(size_t(z[2]), uint16_t(bits > 8 ? 2048 : 128));
                std::vector<uint8_t> by(size_t(z[2]), 16), bc(size_t(z[2]), 128);
                const void* black[3] = {bits > 8 ? (const void*)blackY.data() : by.data(),
                                        bits > 8 ? (const void*)blackC.data() : bc.data(),
                                        bits > 8 ? (const void*)blackC.data() : bc.data()};
                for (int row = 0; row < z[3]; ++row) {
                    // Clears what the previous row left, so that bits the writer does not set
                    // cannot carry over.
                    std::fill(want.begin(), want.end(), 0);
                    const int y = row - p.top + p.cropRow;
                    if (row < p.top || row >= p.top + p.rows) {
                        w(want.data(), black[0], black[1], black[2], z[2]);
                    } else {
                        // The crop is counted in samples and scaled to bytes by sb. Chroma moves
                        // by half of it, which is exact because cropCol is even: 240 columns into
                        // 192 skip 24 luma and 12 chroma samples, or 48 and 24 bytes for words.
                        w(want.data(), in.f.Y + size_t(y) * size_t(in.f.pitch) + size_t(p.cropCol * sb),
                          in.f.U + size_t(y) * size_t(in.f.pitchC) + size_t(p.cropCol / 2 * sb),
                          in.f.V + size_t(y) * size_t(in.f.pitchC) + size_t(p.cropCol / 2 * sb), p.cols);
                        int reached = 0;
                        // The black on the right is a second run of the writer from byte `at`, the
                        // place of pixel `reached`. Offset and pixel count have to come from the
                        // same call, or the black would start at the wrong pixel or run past the
                        // width.
                        const int at = VideoPackPixlOffset(pack, p.cols, true, &reached);
                        if (reached < z[2])
                            w(want.data() + at, black[0], black[1], black[2], z[2] - reached);
                    }
                    int full = 0;
                    const int bytes = VideoPackPixlOffset(pack, z[2], false, &full);
                    ASSERT_EQ(0, std::memcmp(want.data(), out.f.lineY(row), size_t(bytes)))
                        << TextVideoPack(pack) << " " << bits << "-bit " << z[0] << "x" << z[1] << " row " << row;
                }
            }
}

// Planar output in another sampling: the bands together write the whole-frame resize of the picture
// (each band the output lines made from its own lines), whatever the cut.
TEST(BandPack, PlanarResamplingByBandsIsTheWholeFrameResize)
{
    const int sizes[][4] = {{192, 108, 192, 108}, {192, 120, 192, 108}, {192, 72, 192, 108}, {130, 100, 192, 108}};
    const EColorSampling samplings[] = {SAMPLING_420, SAMPLING_422, SAMPLING_444};
    for (EColorSampling from : samplings)
        for (EColorSampling to : samplings)
            for (int bits : {8, 12})
                for (const auto& z : sizes) {
                    // Equal samplings need no resize, which leaves six ordered pairs.
                    if (from == to)
                        continue;
                    const Planar in(from, ENCODING_YCC, bits, z[0], z[1], 11u);
                    Output bands(VP_PLAN, to, ENCODING_YCC, 12, z[2], z[3]);
                    Output whole(VP_PLAN, to, ENCODING_YCC, 12, z[2], z[3]);
                    PackInBands(bands, in, 64);
                    // The reference is one resize of the uncut picture, so a band that treated its
                    // own edge as the picture's edge would differ from it.
                    ASSERT_EQ(ScaleFrameRough(in.f, whole.f, -1), 0);
                    const std::string a = packtool::Rows(bands.f), b = packtool::Rows(whole.f);
                    // Equality alone would miss a gap common to both outputs, as they share the
                    // stale fill. A run of it cannot be picture data: the word 0xA5A5 is 42405,
                    // far above the 12-bit maximum of 4095.
                    ASSERT_EQ(a.find(std::string(8, char(0xA5))), std::string::npos)
                        << TextESampling(from) << " -> " << TextESampling(to) << " " << bits << "-bit " << z[0] << "x" << z[1];
                    // Compared inside ASSERT_TRUE so that a failure prints the label and not two
                    // whole frames.
                    ASSERT_TRUE(a == b) << TextESampling(from) << " -> " << TextESampling(to) << " " << bits << "-bit "
                                        << z[0] << "x" << z[1] << " into " << z[2] << "x" << z[3];
                }
}

// Planar outputs taller or wider than the picture, or of the other encoding: what the picture does
// not cover is black, never what the frame held before (two different stale fills give one result).
TEST(BandPack, PlanarOutputsLeaveNothingStale)
{
    // Input and output share one sampling, so only the encoding and the depth change between them.
    struct Row {
        EColorSampling s;
        EColorEncoding inE, outE;
    } rows[] = {{SAMPLING_422, ENCODING_YCC, ENCODING_YCC},
                {SAMPLING_420, ENCODING_YCC, ENCODING_YCC},
                {SAMPLING_444, ENCODING_RGB, ENCODING_RGB},
                {SAMPLING_444, ENCODING_YCC, ENCODING_RGB},
                {SAMPLING_444, ENCODING_RGB, ENCODING_YCC}};
    const int sizes[][4] = {{192, 108, 192, 108}, {192, 88, 192, 108}, {150, 108, 192, 108}, {240, 130, 192, 108},
                            {130, 60, 192, 108}};
    for (const Row& r : rows)
        for (int bits : {8, 12})
            for (int outBits : {8, 12, 16})
                for (const auto& z : sizes) {
                    if (r.inE != r.outE && outBits == 16)
                        continue;  // the encoding change writes up to 12 bits
                    const Planar in(r.s, r.inE, bits, z[0], z[1], 5u);
                    // The two fills are bitwise complements, so a byte left unwritten in both
                    // outputs differs between them in all eight bits.
                    Output a(VP_PLAN, r.s, r.outE, outBits, z[2], z[3], 0xA5);
                    Output b(VP_PLAN, r.s, r.outE, outBits, z[2], z[3], 0x5A);
                    PackInBands(a, in, 7);
                    PackInBands(b, in, 7);
                    ASSERT_TRUE(packtool::Rows(a.f) == packtool::Rows(b.f))
                        << TextEEncoding(r.inE) << " " << TextESampling(r.s) << " " << bits << "-bit into " << outBits
                        << "-bit " << TextEEncoding(r.outE) << ", " << z[0] << "x" << z[1];
                }
}

}  // namespace
