// The Dolby Vision tunnel writers: the Part's edge values, the metadata bit budget across calls,
// and every one of the 24 writers read back by the outside reader (pixels to 12-bit luma and
// chroma, parity, packets and their CRC) over padded input and output lines.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Common/VideoPack.h"
#include "Convert/ConvertPointers.h"
#include "Convert/DolbyTunnel.h"
#include "Dolby/DolbyPacket.h"
#include "decoder/Dolby/DolbyOracle.h"

namespace {

using Bytes = std::vector<uint8_t>;
using dvoracle::Packing;

uint32_t Word(const Bytes& out, size_t pixel)
{
    const uint8_t* p = out.data() + 4 * pixel;
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// One line of 12-bit YCbCr 4:4:4 words through YUV444W_RGBL10_DOLBY.
struct Line {
    std::vector<uint16_t> y, cb, cr;
    Bytes out;
    explicit Line(int n) : y(size_t(n)), cb(size_t(n)), cr(size_t(n)), out(4 * size_t(n)) {}
    int Write(const uint8_t* meta, int metaLen, int lines = 1)
    {
        const int n = int(y.size());
        return YUV444W_RGBL10_DOLBY(y.data(), cb.data(), cr.data(), n, lines, 2 * n, 2 * n, out.data(), n, lines,
                                    4 * n, meta, metaLen);
    }
    dvoracle::Ycc Pixel(int x) const { return dvoracle::TunnelPixel(out.data() + 4 * x, dvoracle::RGBL10); }
};

TEST(DolbyTunnel, EdgeValues)
{
    Line l(2);
    l.y = {0x123, 4095};
    l.cb = {0x456, 0};
    l.cr = {0x0AB, 0x777};  // 4:4:4 takes the pair's chroma from its even pixel
    EXPECT_EQ(l.Write(nullptr, 0), 0);
    EXPECT_EQ(Word(l.out, 0), 0x45u << 24 | 0x12u << 14 | 0x63u << 4);
    EXPECT_EQ(Word(l.out, 1) >> 14 & 0xFF, 255u);      // G8 of Y 4095
    EXPECT_EQ(Word(l.out, 1) >> 4 & 0x0F, 15u);        // its low bits in B8
    EXPECT_EQ(l.Pixel(1).c, 0x0AB);                    // the odd pixel carries Cr

    // With metadata left: Y 4095 is held to 4078 (G8 254), Y 0 to 17, chroma 0 to 16 before its
    // bit 0 takes the data bit.
    l.y = {0, 4095};
    l.cb = {0, 0};
    l.cr = {4095, 0};
    const uint8_t meta[1] = {0xC0};
    l.Write(meta, 1);
    EXPECT_EQ(l.Pixel(0).y, 17);
    EXPECT_EQ(l.Pixel(0).c >> 1, 16 >> 1);
    EXPECT_EQ(l.Pixel(1).y, 4078);
    EXPECT_EQ(Word(l.out, 1) >> 14 & 0xFF, 254u);
    EXPECT_EQ(l.Pixel(1).c >> 1, 4079 >> 1);
    EXPECT_EQ(dvoracle::TunnelBit(l.Pixel(0)), 1);
    EXPECT_EQ(dvoracle::TunnelBit(l.Pixel(1)), 1);
}

// 1920 pixels carry 240 bytes a line: a call over one line with 300 bytes embeds 240, the next
// line takes the other 60 and leaves the rest of its pixels as they are.
TEST(DolbyTunnel, BytesPerLineAcrossCalls)
{
    Line l(1920);
    std::fill(l.y.begin(), l.y.end(), 0);  // held to 17 only where a bit goes
    Bytes meta(300);
    for (size_t i = 0; i < meta.size(); ++i)
        meta[i] = uint8_t(i * 37 + 1);
    ASSERT_EQ(l.Write(meta.data(), 300), 240);
    EXPECT_EQ(dvoracle::TunnelBytes(l.out.data(), 1920, 1, 0, dvoracle::RGBL10, 240), Bytes(meta.begin(), meta.begin() + 240));
    ASSERT_EQ(l.Write(meta.data() + 240, 60), 60);
    EXPECT_EQ(dvoracle::TunnelBytes(l.out.data(), 480, 1, 0, dvoracle::RGBL10, 60), Bytes(meta.begin() + 240, meta.end()));
    EXPECT_EQ(l.Pixel(479).y, 17);
    EXPECT_EQ(l.Pixel(480).y, 0);
    EXPECT_EQ(l.Pixel(1919).y, 0);
}

// A call that ends inside a byte does not count it, and the next call starts again at bit 7.
TEST(DolbyTunnel, PartialByteRestarts)
{
    Line l(4);
    const uint8_t meta[1] = {0xA5};  // 1010 0101
    EXPECT_EQ(l.Write(meta, 1), 0);
    std::string bits;
    for (int x = 0; x < 4; ++x)
        bits += char('0' + dvoracle::TunnelBit(l.Pixel(x)));
    EXPECT_EQ(bits, "1010");
    Line next(8);
    EXPECT_EQ(next.Write(meta, 1), 1);
    EXPECT_EQ(dvoracle::TunnelBytes(next.out.data(), 8, 1, 0, dvoracle::RGBL10, 1), Bytes{0xA5});
}

TEST(DolbyTunnel, OddChromaOf444IsNotUsed)
{
    std::mt19937 rng(1);
    Line a(64), b(64);
    for (int x = 0; x < 64; ++x) {
        a.y[size_t(x)] = b.y[size_t(x)] = uint16_t(rng() & 0xFFF);
        a.cb[size_t(x)] = uint16_t(rng() & 0xFFF), a.cr[size_t(x)] = uint16_t(rng() & 0xFFF);
        b.cb[size_t(x)] = a.cb[size_t(x & ~1)], b.cr[size_t(x)] = a.cr[size_t(x & ~1)];
    }
    const uint8_t meta[3] = {1, 2, 3};
    a.Write(meta, 3);
    b.Write(meta, 3);
    EXPECT_EQ(a.out, b.out);
}

TEST(DolbyTunnel, NothingToDo)
{
    Line l(8);
    const Bytes before = l.out = Bytes(l.out.size(), 0x77);
    const uint8_t meta[4] = {};
    const int n = 8;
    EXPECT_EQ(YUV444W_RGBL10_DOLBY(l.y.data(), l.cb.data(), l.cr.data(), n, 0, 2 * n, 2 * n, l.out.data(), n, 1, 4 * n,
                                   meta, 4),
              0);
    EXPECT_EQ(YUV444W_RGBL10_DOLBY(l.y.data(), l.cb.data(), l.cr.data(), n, 1, 2 * n, 2 * n, l.out.data(), n, -1,
                                   4 * n, meta, 4),
              0);
    EXPECT_EQ(GBR444W_RGBL10_DOLBY(l.y.data(), l.cb.data(), l.cr.data(), n, 1, 2 * n, 2 * n, l.out.data(), n, 1, 4 * n,
                                   13, meta, 4),
              0);
    EXPECT_EQ(l.out, before);
    EXPECT_EQ(l.Write(meta, -3), 0);  // pictures only
    EXPECT_NE(l.out, before);
}

// The writer for each output packing and picture, from the table; word writers come before their
// byte twins.
TEST(DolbyTunnel, Selection)
{
    const struct {
        VideoPack pack;
        int gbr, yuv;  // first entry of the packing in each group
    } cases[] = {{VP_R10L, 0, 0}, {VP_BGRA, 2, 4}, {VP_RGBA, 4, 8}, {VP_AB30, 6, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(SelectTunnelGbr(c.pack, SAMPLING_444, false), gConvert.tunnelGbr[c.gbr]);
        EXPECT_EQ(SelectTunnelGbr(c.pack, SAMPLING_444, true), gConvert.tunnelGbr[c.gbr + 1]);
        EXPECT_EQ(SelectTunnelGbr(c.pack, SAMPLING_422, false), nullptr);
        EXPECT_EQ(SelectTunnelYuv(c.pack, SAMPLING_444, false), gConvert.tunnelYuv[c.yuv]);
        EXPECT_EQ(SelectTunnelYuv(c.pack, SAMPLING_444, true), gConvert.tunnelYuv[c.yuv + 1]);
        EXPECT_EQ(SelectTunnelYuv(c.pack, SAMPLING_422, false), gConvert.tunnelYuv[c.yuv + 2]);
        EXPECT_EQ(SelectTunnelYuv(c.pack, SAMPLING_422, true), gConvert.tunnelYuv[c.yuv + 3]);
        EXPECT_EQ(SelectTunnelYuv(c.pack, SAMPLING_420, false), nullptr);
    }
    EXPECT_EQ(GBR444B_BGRA_DOLBY, gConvert.tunnelGbr[3]);
    EXPECT_EQ(YUV422B_RGB10_DOLBY, gConvert.tunnelYuv[15]);
    for (VideoPack other : {VP_R12L, VP_ARGB, VP_V210, VP_R10B})
        EXPECT_EQ(SelectTunnelYuv(other, SAMPLING_422, false), nullptr);
}

struct WriterCase {
    VideoPack pack;
    Packing packing;
    bool rgb, bytes;
    EColorSampling sampling;
};

std::string Name(const WriterCase& c)
{
    return std::string(TextVideoPack(c.pack)) + (c.rgb ? " GBR" : c.sampling == SAMPLING_422 ? " YUV422" : " YUV444") +
           (c.bytes ? "B" : "W");
}

// A picture with padded planes, written by one writer into padded output lines with a
// multi-packet metadata stream (three copies of each packet, as the output path sends it).
class DolbyTunnelWriters : public testing::TestWithParam<WriterCase> {};

TEST_P(DolbyTunnelWriters, ReadBackByTheOutsideReader)
{
    const WriterCase c = GetParam();
    const int width = 1922, rows = 10, padIn = 96, padOut = 40;
    const int chromaWidth = c.sampling == SAMPLING_422 ? (width + 1) / 2 : width;
    const int sample = c.bytes ? 1 : 2;
    const int pitch = width * sample + padIn, pitchC = chromaWidth * sample + padIn, outPitch = 4 * width + padOut;
    std::mt19937 rng(unsigned(c.pack) ^ (c.rgb ? 1 : 0) ^ (c.bytes ? 2 : 0) ^ c.sampling);
    Bytes planes[3];
    for (int p = 0; p < 3; ++p) {
        planes[p].resize(size_t(p ? pitchC : pitch) * rows);
        for (size_t i = 0; i < planes[p].size(); i += size_t(sample)) {
            const unsigned v = rng() & (c.bytes ? 0xFF : 0xFFF);
            planes[p][i] = uint8_t(v);
            if (!c.bytes)
                planes[p][i + 1] = uint8_t(v >> 8);
        }
    }
    // The expected 12-bit luma and chroma of every pixel, before any holding: straight from the
    // planes, or through the table converter to 4:2:2 for RGB (row 10: narrow RGB, Rec.2020).
    std::vector<int> wantY(size_t(width) * rows), wantC(size_t(width) * rows);
    for (int r = 0; r < rows; ++r) {
        auto at = [&](int p, int i) {
            const uint8_t* s = planes[p].data() + size_t(r) * size_t(p ? pitchC : pitch) + size_t(i * sample);
            return c.bytes ? int(s[0]) << 4 : s[0] | s[1] << 8;
        };
        std::vector<uint16_t> y(static_cast<size_t>(width)), cb(y), cr(y);
        if (c.rgb) {
            const void* g = planes[0].data() + size_t(r) * size_t(pitch);
            const void* b = planes[1].data() + size_t(r) * size_t(pitchC);
            const void* rr = planes[2].data() + size_t(r) * size_t(pitchC);
            (c.bytes ? GBR444_YUV422W : GBR444W_YUV422W)(g, b, rr, width, y.data(), cb.data(), cr.data(), 10);
        }
        for (int x = 0; x < width; ++x) {
            const int k = x & ~1, chroma = c.sampling == SAMPLING_422 ? x / 2 : k;
            const size_t i = size_t(r) * width + size_t(x);
            wantY[i] = c.rgb ? y[size_t(x)] : at(0, x);
            wantC[i] = c.rgb ? (x & 1 ? cr : cb)[size_t(x / 2)] : at(x & 1 ? 2 : 1, chroma);
        }
    }

    Bytes block(600);
    for (auto& v : block)
        v = uint8_t(rng());
    Bytes packets(36096);
    const size_t metaLen = DolbyPacketizeData(block, packets.data(), packets.size(), 3);
    ASSERT_EQ(metaLen, 5u * 3 * 128);

    Bytes out(size_t(outPitch) * rows, 0x3C);
    int embedded;
    if (c.rgb)
        embedded = SelectTunnelGbr(c.pack, c.sampling, c.bytes)(planes[0].data(), planes[1].data(), planes[2].data(),
                                                                 width, rows, pitch, pitchC, out.data(), width, rows,
                                                                 outPitch, 10, packets.data(), int(metaLen));
    else
        embedded = SelectTunnelYuv(c.pack, c.sampling, c.bytes)(planes[0].data(), planes[1].data(), planes[2].data(),
                                                                 width, rows, pitch, pitchC, out.data(), width, rows,
                                                                 outPitch, packets.data(), int(metaLen));
    ASSERT_EQ(embedded, int(metaLen));

    const Bytes got = dvoracle::TunnelBytes(out.data(), width, rows, outPitch, c.packing, metaLen);
    ASSERT_EQ(got.size(), metaLen);
    const dvoracle::Unpacked u = dvoracle::Unpacketize(got.data(), got.size(), 3);
    EXPECT_EQ(u.error, "");
    EXPECT_EQ(u.block, block);

    const size_t carriers = metaLen * 8;
    int wrong = 0;
    for (int r = 0; r < rows; ++r) {
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(r) * width + size_t(x);
            const uint8_t* px = out.data() + size_t(r) * size_t(outPitch) + 4 * size_t(x);
            const dvoracle::Ycc p = dvoracle::TunnelPixel(px, c.packing);
            int y = wantY[i], ch = wantC[i];
            if (i < carriers)
                y = std::clamp(y, 17, 4078), ch = std::clamp(ch, 16, 4079) | 1;
            wrong += p.y != y || (p.c | (i < carriers ? 1 : 0)) != ch;
            if (c.packing == dvoracle::RGB10)
                wrong += (px[3] & 0xC0) != 0xC0;
            if (c.packing == dvoracle::BGRA || c.packing == dvoracle::RGBX)
                wrong += px[3] != 255;
        }
        // The padding after each output line is left as it was.
        const uint8_t* pad = out.data() + size_t(r) * size_t(outPitch) + 4 * size_t(width);
        EXPECT_TRUE(std::all_of(pad, pad + padOut, [](uint8_t v) { return v == 0x3C; })) << r;
    }
    EXPECT_EQ(wrong, 0) << Name(c);
}

std::vector<WriterCase> AllWriters()
{
    const std::pair<VideoPack, Packing> packs[] = {
        {VP_R10L, dvoracle::RGBL10}, {VP_BGRA, dvoracle::BGRA}, {VP_RGBA, dvoracle::RGBX}, {VP_AB30, dvoracle::RGB10}};
    std::vector<WriterCase> all;
    for (const auto& [pack, packing] : packs)
        for (bool bytes : {false, true}) {
            all.push_back({pack, packing, true, bytes, SAMPLING_444});
            all.push_back({pack, packing, false, bytes, SAMPLING_444});
            all.push_back({pack, packing, false, bytes, SAMPLING_422});
        }
    return all;
}

INSTANTIATE_TEST_SUITE_P(All, DolbyTunnelWriters, testing::ValuesIn(AllWriters()),
                         [](const testing::TestParamInfo<WriterCase>& info) {
                             std::string n = Name(info.param);
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

}  // namespace
