// The packers byte for byte against ffmpeg, for every packing ffmpeg writes exactly: the test gives
// ffmpeg the same picture as raw planes (at the packing's depth, scaled by the packers' shifts) and
// compares each line. ffmpeg clips 10-bit v210 samples to 4..1019, so those pictures stay inside.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "ConvertKit.h"
#include "Convert/ConvertPointers.h"
#include "Convert/Packers.h"

using convkit::Plane;

namespace {

// A row ties two writer slots to the ffmpeg command that produces the same packing. The slots are
// member pointers, applied to gConvert only at the call, so the test runs whatever function the
// slot holds at that moment.
struct Oracle {
    const char* name;
    PackLineFunc ConvertPointers::*byte;
    PackLineFunc ConvertPointers::*word;
    const char* inFormat;  // ffmpeg's planar input
    int inBits;            // its sample depth
    bool halved;           // 4:2:2 input
    // Either a bare pixel format name or a full argument list; OutArgs tells them apart by the
    // presence of a space.
    const char* outArgs;
    std::function<int(int)> lineBytes;  // what our writer writes of a line
    bool oddWidths;
    int lowByte, highByte;  // source range (bytes; words scale it by 16)
};

// Must end in "-pix_fmt " with its trailing space, because callers append the format name
// directly.
const char* const kExact = "-sws_flags bitexact+accurate_rnd+full_chroma_int -f rawvideo -pix_fmt ";

// Six pixels make 16 bytes; a rest of 4 or 5 adds 12, of 2 or 3 adds 8, and a single pixel adds
// nothing. For 1282 pixels: 213 groups give 3408 bytes, the remaining 4 pixels add 12, so 3420.
int V210Bytes(int n) { return n / 6 * 16 + (n % 6 >= 4 ? 12 : n % 6 >= 2 ? 8 : 0); }

using P = ConvertPointers;
// RGB rows feed ffmpeg gbr formats because the writers take their planes in the order G, B, R. The
// v210 row's range 1..254 becomes 16..4079 for words; in 10 bits that is 4..1016 from bytes and
// 4..1019 from words, so ffmpeg's clipping changes nothing.
const Oracle kOracles[] = {
    {"v210", &P::V210_PKB, &P::V210_PKW, "yuv422p10le", 10, true, "-c:v v210 -f rawvideo", V210Bytes, false, 1, 254},
    {"r210", &P::R210_PKB, &P::R210_PKW, "gbrp10le", 10, false, "-c:v r210 -f rawvideo", [](int n) { return 4 * n; },
     true, 0, 255},
    {"r10k", &P::R10B_PKB, &P::R10B_PKW, "gbrp10le", 10, false, "-c:v r10k -f rawvideo", [](int n) { return 4 * n; },
     true, 0, 255},
    {"avrp", &P::R10L_PKB, &P::R10L_PKW, "gbrp10le", 10, false, "-c:v avrp -f rawvideo", [](int n) { return 4 * n; },
     true, 0, 255},
    {"uyvy422", &P::UYVY_PKB, &P::UYVY_PKW, "yuv422p", 8, true, "uyvy422", [](int n) { return (n + 1) / 2 * 4; },
     true, 0, 255},
    {"yuyv422", &P::YUY2_PKB, &P::YUY2_PKW, "yuv422p", 8, true, "yuyv422", [](int n) { return (n + 1) / 2 * 4; },
     true, 0, 255},
    {"rgb24", &P::RGB8_PKB, &P::RGB8_PKW, "gbrp", 8, false, "rgb24", [](int n) { return 3 * n; }, true, 0, 255},
    {"bgr24", &P::BGR8_PKB, &P::BGR8_PKW, "gbrp", 8, false, "bgr24", [](int n) { return 3 * n; }, true, 0, 255},
    {"rgba", &P::RGBA_PKB, &P::RGBA_PKW, "gbrp", 8, false, "rgba", [](int n) { return 4 * n; }, true, 0, 255},
    {"bgra", &P::BGRA_PKB, &P::BGRA_PKW, "gbrp", 8, false, "bgra", [](int n) { return 4 * n; }, true, 0, 255},
    {"argb", &P::ARGB_PKB, &P::ARGB_PKW, "gbrp", 8, false, "argb", [](int n) { return 4 * n; }, true, 0, 255},
    {"rgb48le", &P::L48R_PKB, &P::L48R_PKW, "gbrp16le", 16, false, "rgb48le", [](int n) { return 6 * n; }, true, 0,
     255},
    {"bgra64le", &P::A46L_PKB, &P::A46L_PKW, "gbrap16le", 16, false, "bgra64le", [](int n) { return 8 * n; }, true,
     0, 255},
};

// Holds the random samples once, so that ffmpeg (through Raw) and the writers (through at) read
// the same picture.
struct Picture {
    int width, height;
    bool words;
    std::vector<Plane> planes;  // per line: Y or G, Cb or B, Cr or R

    Picture(int w, int h, bool wide, int chroma, std::mt19937& rng, int lo, int hi) : width(w), height(h), words(wide)
    {
        // Words carry 12-bit samples: a byte range 0..255 becomes 0..4095, the added 15 filling
        // the low four bits at the top end.
        const int scale = wide ? 16 : 1;
        for (int line = 0; line < h; ++line) {
            // The three planes of a line are appended together in this order; at() depends on it
            // for its index.
            planes.emplace_back(wide, w, rng, lo * scale, hi * scale + (wide ? 15 : 0));
            planes.emplace_back(wide, chroma, rng, lo * scale, hi * scale + (wide ? 15 : 0));
            planes.emplace_back(wide, chroma, rng, lo * scale, hi * scale + (wide ? 15 : 0));
        }
    }
    const Plane& at(int line, int plane) const { return planes[size_t(3 * line + plane)]; }

    // ffmpeg's planar layout: each plane whole, then the next; 16-bit samples little-endian.
    std::string Raw(int bits, bool alpha) const
    {
        std::string out;
        // Planes are stored line by line but ffmpeg wants them whole, so the plane loop has to be
        // the outer one.
        for (int plane = 0; plane < 3; ++plane)
            for (int line = 0; line < height; ++line)
                convkit::AppendLe(out, at(line, plane), bits);
        // One 16-bit sample of 0xFFFF per pixel, a fully opaque fourth plane for gbrap16le. The
        // writers get no alpha plane, so ffmpeg's input has to supply the constant they write.
        if (alpha)
            out.append(size_t(2 * width * height), char(0xFF));
        return out;
    }
};

// Raw video has no header, so ffmpeg must be told the pixel format and size ahead of the data.
std::string Args(const Oracle& o, int width, int height)
{
    return std::string("-f rawvideo -pix_fmt ") + o.inFormat + " -s " + convkit::Size(width, height);
}

std::string OutArgs(const Oracle& o)
{
    const std::string out = o.outArgs;
    return out.find(' ') == std::string::npos ? kExact + out : out;
}

TEST(PackersFfmpeg, ByteForByte)
{
    // A missing ffmpeg fails the test rather than skipping it.
    ASSERT_TRUE(testutil::HaveTool("ffmpeg"));
    std::mt19937 rng(2022);
    const int height = 3;
    for (const Oracle& o : kOracles) {
        // After the last group of six pixels, v210 has 0, 2 and 4 pixels left at 1920, 1280 and
        // 1282; 1281 exercises the unfinished pair of the 4:2:2 packings.
        for (int width : {1920, 1280, 1282, 1281}) {
            if (width % 2 && !o.oddWidths)
                continue;  // ffmpeg's v210 needs even widths; the layout test covers the odd ones
            for (bool words : {false, true}) {
                // Halved chroma rounds up: 1281 pixels need 641 samples, the last belonging to the
                // unpaired pixel.
                const Picture pic(width, height, words, o.halved ? (width + 1) / 2 : width, rng, o.lowByte, o.highByte);
                const std::string ref =
                    convkit::Ffmpeg(pic.Raw(o.inBits, std::string(o.inFormat) == "gbrap16le"), Args(o, width, height),
                                    OutArgs(o));
                ASSERT_FALSE(ref.empty());
                ASSERT_EQ(ref.size() % height, 0u);
                // The stride comes from ffmpeg's output size, since its lines may be padded beyond
                // what the writer produces; only the first bytes of each line are compared.
                const size_t stride = ref.size() / height;
                const int bytes = o.lineBytes(width);
                ASSERT_GE(stride, size_t(bytes)) << o.name;
                for (int line = 0; line < height; ++line) {
                    std::string ours(size_t(bytes), '\0');
                    (gConvert.*(words ? o.word : o.byte))(reinterpret_cast<uint8_t*>(ours.data()), pic.at(line, 0).data(),
                                                         pic.at(line, 1).data(), pic.at(line, 2).data(), width);
                    // ffmpeg does not finish an odd width's last pair the same way on every path
                    // (the next line's first luma, or zeros): the layout test covers that group.
                    const size_t compared = width % 2 && o.halved ? size_t(width / 2 * 4) : size_t(bytes);
                    // For 1281 pixels in uyvy422 the writer fills 2564 bytes, of which the 2560 of
                    // the 640 whole pairs are compared.
                    ours.resize(compared);
                    const std::string theirs = ref.substr(line * stride, compared);
                    ASSERT_EQ(convkit::FirstDifference(ours, theirs), -1) << o.name << (words ? " word" : " byte") << " source, width " << width
                                            << ", line " << line;
                }
            }
        }
    }
}

// Two-plane packings: ffmpeg's luma plane, then its interleaved chroma plane.
TEST(PackersFfmpeg, TwoPlaneByteForByte)
{
    ASSERT_TRUE(testutil::HaveTool("ffmpeg"));
    // Like Oracle, but for writers with separate luma and chroma outputs; name doubles as ffmpeg's
    // output format.
    struct Semi {
        const char* name;
        PackSemiFunc ConvertPointers::*byte;
        PackSemiFunc ConvertPointers::*word;
        const char* inFormat;
        int bits;
        EColorSampling sampling;
    };
    const Semi cases[] = {
        {"nv12", &P::NV12_PKB, &P::NV12_PKW, "yuv420p", 8, SAMPLING_420},
        {"nv21", &P::NV21_PKB, &P::NV21_PKW, "yuv420p", 8, SAMPLING_420},
        {"nv24", &P::NV24_PKB, &P::NV24_PKW, "yuv444p", 8, SAMPLING_444},
        {"nv42", &P::NV42_PKB, &P::NV42_PKW, "yuv444p", 8, SAMPLING_444},
        {"p216le", &P::P216_PKB, &P::P216_PKW, "yuv422p16le", 16, SAMPLING_422},
    };
    std::mt19937 rng(16);
    for (const Semi& c : cases) {
        for (int width : {1920, 1280, 1281}) {
            // Luma of a word source through CnvWide_W_8 rounds: ffmpeg gets the rounded samples.
            for (bool words : {false, true}) {
                // The height must be even, so that 4:2:0 gets a whole number of chroma lines, here
                // two.
                const int height = 4, sb = c.bits / 8;
                const int cw = c.sampling == SAMPLING_444 ? width : (width + 1) / 2;
                const int ch = c.sampling == SAMPLING_420 ? height / 2 : height;
                std::vector<Plane> y, u, v;
                for (int line = 0; line < height; ++line)
                    y.emplace_back(words, width, rng);
                for (int line = 0; line < ch; ++line) {
                    u.emplace_back(words, cw, rng);
                    v.emplace_back(words, cw, rng);
                }
                std::string raw;
                for (const Plane& p : y) {
                    // Matches the writer's luma rounding before ffmpeg sees the samples: 23 gives
                    // 1, 24 gives 2. The cap is needed from 4088 up, where adding 8 reaches 4096
                    // and the shift would give 256.
                    if (words && c.bits == 8)
                        for (int i = 0; i < width; ++i)
                            raw.push_back(char(p.at(i) > 4071 ? 255 : (p.at(i) + 8) >> 4));
                    else
                        convkit::AppendLe(raw, p, c.bits);
                }
                // Chroma takes no rounding step even for word sources, unlike the luma above.
                for (const auto* planes : {&u, &v})
                    for (const Plane& p : *planes)
                        convkit::AppendLe(raw, p, c.bits);
                const std::string ref = convkit::Ffmpeg(raw, std::string("-f rawvideo -pix_fmt ") + c.inFormat + " -s " +
                                                                 convkit::Size(width, height),
                                                        kExact + std::string(c.name));
                ASSERT_FALSE(ref.empty());
                // ffmpeg's chroma line keeps the rounded-up pair count: at width 1281, nv12 has
                // 641 pairs, or 1282 bytes.
                const size_t lumaBytes = size_t(width * sb), chromaStride = size_t(2 * cw * sb);
                ASSERT_EQ(ref.size(), lumaBytes * height + chromaStride * ch) << c.name;
                // Our chroma lines hold count / 2 pairs for halved chroma: an odd width's last
                // sample has no room in our frames' chroma lines.
                const size_t pairBytes = size_t(2 * sb * (c.sampling == SAMPLING_444 ? width : width / 2));
                for (int line = 0; line < height; ++line) {
                    const int cl = c.sampling == SAMPLING_420 ? line / 2 : line;
                    std::vector<uint16_t> outY(static_cast<size_t>(width));  // word-aligned
                    std::string outUV(pairBytes, '\0');
                    (gConvert.*(words ? c.word : c.byte))(reinterpret_cast<uint8_t*>(outY.data()),
                                                         reinterpret_cast<uint8_t*>(outUV.data()), y[size_t(line)].data(),
                                                         u[size_t(cl)].data(), v[size_t(cl)].data(), width);
                    ASSERT_EQ(convkit::FirstDifference(std::string(reinterpret_cast<const char*>(outY.data()), lumaBytes),
                                                       ref.substr(line * lumaBytes, lumaBytes)),
                              -1)
                        << c.name << " luma, width " << width << ", line " << line;
                    // The chroma plane starts after all the luma lines. The step between lines is
                    // ffmpeg's stride, while the compared length is what our writer fills.
                    ASSERT_EQ(convkit::FirstDifference(outUV, ref.substr(lumaBytes * height + cl * chromaStride, pairBytes)), -1)
                        << c.name << " chroma, width " << width << ", line " << line;
                }
            }
        }
    }
}

}  // namespace
