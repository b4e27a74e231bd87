// The comparison packer (orvel-pack, 64 bands) against ffmpeg on the same planar file. Cells without
// chroma resampling are compared: same sampling and encoding exactly, a depth reduction or a 4:4:4
// matrix change within the rounding ffmpeg does otherwise. (ffmpeg filters chroma when it changes
// the sampling, where the band converters repeat or pick samples: those cells are not comparable.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/TestUtil.h"

namespace {

constexpr int kW = 192, kH = 16;

struct Cell {
    const char* input;    // ffmpeg's planar format
    const char* pack;     // ours
    const char* ffmpeg;   // ffmpeg's output arguments
    int tolerance;        // largest sample difference
};
const Cell kCells[] = {
    {"yuv422p", "UYVY", "-pix_fmt uyvy422", 0},      {"yuv422p", "V210", "-c:v v210", 0},
    {"yuv422p12le", "UYVY", "-pix_fmt uyvy422", 1},  {"yuv422p12le", "V210", "-c:v v210", 1},
    {"gbrp", "R210", "-c:v r210", 0},                {"gbrp", "R10L", "-c:v avrp", 0},
    {"gbrp", "BGRA", "-pix_fmt bgra", 0},            {"gbrp12le", "R210", "-c:v r210", 1},
    {"gbrp12le", "BGRA", "-pix_fmt bgra", 1},        {"yuv444p", "BGRA", "-pix_fmt bgra", 2},
    {"yuv444p12le", "BGRA", "-pix_fmt bgra", 2},     {"yuv444p12le", "R210", "-c:v r210", 2},
};

// Random samples inside the narrow range of the format's depth, in ffmpeg's layout.
std::string Planes(const std::string& format)
{
    const bool wide = format.find("12le") != std::string::npos;
    const bool full = format.find("444") != std::string::npos || format.rfind("gbrp", 0) == 0;
    const int chroma = full ? kW : kW / 2, shift = wide ? 4 : 0;
    std::mt19937 rng(26);
    std::string raw;
    for (int plane = 0; plane < 3; ++plane)
        for (int i = 0; i < (plane ? chroma : kW) * kH; ++i) {
            const unsigned v = (16u << shift) + rng() % ((220u << shift) + 1);
            raw.push_back(char(v & 0xFF));
            if (wide)
                raw.push_back(char(v >> 8));
        }
    return raw;
}

// The samples of one row of a packing, in its storage order.
std::vector<int> Samples(const std::string& pack, const std::string& row)
{
    std::vector<int> out;
    const auto* b = reinterpret_cast<const uint8_t*>(row.data());
    if (pack == "UYVY" || pack == "BGRA") {
        out.assign(b, b + row.size());
        return out;
    }
    for (size_t i = 0; i + 4 <= row.size(); i += 4) {
        const uint32_t w = pack == "R210" ? uint32_t(b[i]) << 24 | b[i + 1] << 16 | b[i + 2] << 8 | b[i + 3]
                                          : uint32_t(b[i + 3]) << 24 | b[i + 2] << 16 | b[i + 1] << 8 | b[i];
        for (int s : {0, 10, 20})
            out.push_back(int(w >> s & 1023));
    }
    return out;
}

int RowBytes(const std::string& pack) { return pack == "UYVY" ? 2 * kW : pack == "V210" ? kW / 6 * 16 : 4 * kW; }

TEST(PackTool, BandsPackLikeFfmpeg)
{
    ASSERT_TRUE(testutil::HaveTool("ffmpeg"));
    testutil::TempDir dir;
    for (const Cell& c : kCells) {
        SCOPED_TRACE(std::string(c.input) + " into " + c.pack);
        testutil::WriteFile(dir.file("in.raw"), Planes(c.input));
        const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
        int status = -1;
        std::string log = testutil::RunTool(std::string(ORVEL_PACK) + " -s " + size + " -f " + c.input + " -p " + c.pack +
                                                " -bands 64 -range full '" + dir.file("in.raw") + "' '" +
                                                dir.file("ours.raw") + "' 2>&1",
                                            &status);
        ASSERT_EQ(status, 0) << log;
        log = testutil::RunTool("ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt " + std::string(c.input) +
                                    " -color_range pc -colorspace bt709 -s " + size + " -i '" + dir.file("in.raw") +
                                    "' -sws_flags bitexact+accurate_rnd+full_chroma_int -vf "
                                    "scale=in_range=pc:out_range=pc:in_color_matrix=bt709:out_color_matrix=bt709 "
                                    "-f rawvideo " +
                                    c.ffmpeg + " '" + dir.file("ffmpeg.raw") + "' 2>&1",
                                &status);
        ASSERT_EQ(status, 0) << log;
        const std::string ours = testutil::ReadFile(dir.file("ours.raw")), theirs = testutil::ReadFile(dir.file("ffmpeg.raw"));
        ASSERT_EQ(ours.size() % kH, 0u);
        ASSERT_EQ(theirs.size() % kH, 0u);
        const size_t a = ours.size() / kH, b = theirs.size() / kH, n = size_t(RowBytes(c.pack));
        ASSERT_GE(a, n);
        ASSERT_GE(b, n);
        int worst = 0;
        for (int y = 0; y < kH; ++y) {
            const std::vector<int> x = Samples(c.pack, ours.substr(y * a, n)), z = Samples(c.pack, theirs.substr(y * b, n));
            for (size_t i = 0; i < x.size(); ++i)
                worst = std::max(worst, std::abs(x[i] - z[i]));
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

}  // namespace
