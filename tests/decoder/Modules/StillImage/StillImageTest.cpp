// Still-image files: fixtures made by ImageMagick (convert) are loaded or refused as their kind
// allows, and saved files are read back by ImageMagick (identify, compare) as the oracle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lodepng.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/LeBytes.h"
#include "Modules/StillImage/FileLoad.h"
#include "Modules/StillImage/FileSave.h"
#include "support/TestUtil.h"

namespace {
using testutil::RunTool;
using testutil::TempDir;

bool HaveMagick() { return system("command -v identify >/dev/null 2>&1 && command -v compare >/dev/null 2>&1") == 0; }

#define NEED_MAGICK()                                                             \
    if (!HaveMagick())                                                            \
    GTEST_SKIP() << "ImageMagick (identify, compare) is not installed: skipped"

// Runs a command in the folder; true when it succeeded.
bool Sh(const std::string& dir, const std::string& cmd)
{
    int status = 0;
    RunTool("cd '" + dir + "' && " + cmd + " 2>&1", &status);
    return status == 0;
}

std::string Out(const std::string& dir, const std::string& cmd) { return RunTool("cd '" + dir + "' && " + cmd); }

// A test inside its own folder, so that relative names (without digits from the folder) serve.
class StillImage : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.path().empty());
        ASSERT_TRUE(getcwd(cwd_, sizeof cwd_));
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override
    {
        frame_.Free();
        (void)!chdir(cwd_);
    }
    std::string Path(const char* name) const { return dir_.file(name); }

    TempDir dir_;
    char cwd_[4096] = {};
    VideoFrame frame_;
};

TEST_F(StillImage, ResultsByNameAndAccess)
{
    for (const char* name : {"pic.PNG", "pic.tif", "pic.tiff", "picture", "pic.gif", "a.bmp"})
        testutil::WriteFile(Path(name), "x");
    const struct {
        const char* path;
        int index;
        int result;
    } cases[] = {
        {"pic.PNG", 0, -5},    // extensions compare case-sensitively
        {"pic.tif", 0, -10},   {"pic.tiff", 0, -10}, {"picture", 0, -3}, {"pic.gif", 0, -5},
        {"abc", 0, -2},        // three characters
        {"gone.png", 0, -2},   // not readable
        {"pic.bmp", 3, -4},    // a sequence step without digits in the name
        {"a.bmp", 0, -11},     // a file too short for its headers
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileLoad(c.path, frame_, c.index), c.result) << c.path;
    EXPECT_EQ(FileLoad(nullptr, frame_, 0), -1);
    EXPECT_EQ(FileLoad(std::string(260, 'a').c_str(), frame_, 0), -2);
    EXPECT_EQ(frame_.Y, nullptr);  // nothing was loaded
}

TEST_F(StillImage, PngWithAlphaMatchesImageMagick)
{
    NEED_MAGICK();
    ASSERT_TRUE(Sh(dir_.path(), "convert -size 61x37 gradient:red-blue \\( -size 61x37 gradient:white-black \\) "
                                "-alpha off -compose copy_opacity -composite PNG32:alpha.png"));
    ASSERT_EQ(FileLoad("alpha.png", frame_, 0), 0);
    EXPECT_EQ(frame_.width, 61);
    EXPECT_EQ(frame_.height, 37);
    EXPECT_EQ(frame_.encoding, ENCODING_RGB);
    EXPECT_EQ(frame_.sampling, SAMPLING_444);
    ASSERT_TRUE(frame_.alpha && frame_.A);
    const std::string rgba = Out(dir_.path(), "convert alpha.png -depth 8 rgba:-");
    ASSERT_EQ(rgba.size(), size_t(61 * 37 * 4));
    bool someTransparent = false;
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(rgba.data()) + (y * 61 + x) * 4;
            ASSERT_EQ(frame_.V[y * frame_.pitchC + x], p[0]) << x << "," << y;  // planes G, B, R
            ASSERT_EQ(frame_.Y[y * frame_.pitch + x], p[1]);
            ASSERT_EQ(frame_.U[y * frame_.pitchC + x], p[2]);
            ASSERT_EQ(frame_.A[y * frame_.pitch + x], p[3]);
            someTransparent |= p[3] < 128;
        }
    EXPECT_TRUE(someTransparent);
}

TEST_F(StillImage, Bmp24LoadsAndOtherBmpsAreRefused)
{
    NEED_MAGICK();
    // an odd width pads every row to four bytes
    ASSERT_TRUE(Sh(dir_.path(), "convert -size 37x21 plasma:fractal -seed 7 -type truecolor BMP3:true.bmp"));
    ASSERT_EQ(FileLoad("true.bmp", frame_, 0), 0);
    ASSERT_EQ(frame_.width, 37);
    ASSERT_EQ(frame_.height, 21);
    EXPECT_EQ(frame_.space, SPACE_REC709);
    const std::string rgb = Out(dir_.path(), "convert true.bmp -depth 8 rgb:-");
    ASSERT_EQ(rgb.size(), size_t(37 * 21 * 3));
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(rgb.data()) + (y * 37 + x) * 3;
            ASSERT_EQ(frame_.V[y * frame_.pitchC + x], p[0]) << x << "," << y;
            ASSERT_EQ(frame_.Y[y * frame_.pitch + x], p[1]);
            ASSERT_EQ(frame_.U[y * frame_.pitchC + x], p[2]);
        }
    const uint8_t* kept = frame_.Y;
    ASSERT_TRUE(Sh(dir_.path(), "convert -size 16x8 gradient: -type palette -colors 16 BMP3:palette.bmp"));
    std::string whole = testutil::ReadFile(Path("true.bmp"));
    testutil::WriteFile(Path("cut.bmp"), whole.substr(0, whole.size() / 2));
    testutil::WriteFile(Path("tiny.bmp"), whole.substr(0, 53));
    for (const char* refused : {"palette.bmp", "cut.bmp", "tiny.bmp"})
        EXPECT_EQ(FileLoad(refused, frame_, 0), -11) << refused;
    EXPECT_EQ(frame_.Y, kept);  // a refused file leaves the frame's planes alone
}

// Hostile headers: what the loader would have to allocate or read past is refused up front.
TEST_F(StillImage, HostileBmpHeadersAreRefused)
{
    std::vector<uint8_t> b(54 + 64 * 3, 0);
    b[0] = 'B', b[1] = 'M';
    WrLe32(&b[10], 54);
    WrLe32(&b[14], 40);
    const struct {
        int32_t width, height;
        uint16_t bpp;
        uint32_t offset;
        int result;
    } cases[] = {
        {8, 8, 24, 54, 0},           {8, -8, 24, 54, -11},  // rows top-down: not what the converter reads
        {8, 8, 32, 54, -11},         {0, 8, 24, 54, -11},   {100000, 100000, 24, 54, -11},
        {8, 9, 24, 54, -11},         // one row short
        {8, 8, 24, 0xFFFFFFF0u, -11}, {8, 8, 24, 10, -11},
    };
    for (const auto& c : cases) {
        WrLe32(&b[18], uint32_t(c.width));
        WrLe32(&b[22], uint32_t(c.height));
        WrLe16(&b[28], c.bpp);
        WrLe32(&b[10], c.offset);
        VideoFrame f;
        EXPECT_EQ(LoadBmpBytes(b.data(), b.size(), f, "case"), c.result) << c.width << "x" << c.height << " " << c.bpp;
        f.Free();
    }
}

TEST_F(StillImage, HostilePngIsRefusedBeforeDecoding)
{
    unsigned char* png = nullptr;
    size_t size = 0;
    const unsigned char pixel[4] = {1, 2, 3, 4};
    ASSERT_EQ(lodepng_encode32(&png, &size, pixel, 1, 1), 0u);
    std::vector<uint8_t> bytes(png, png + size);
    free(png);
    ASSERT_EQ(LoadPngBytes(bytes.data(), bytes.size(), frame_, "one"), 0);
    // IHDR claims 60000x60000; its CRC is made right, so only the size refuses it
    std::vector<uint8_t> huge = bytes;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 4; ++k)
            huge[16 + 4 * i + k] = uint8_t(60000u >> (24 - 8 * k));
    const uint32_t crc = lodepng_crc32(&huge[12], 17);
    for (int k = 0; k < 4; ++k)
        huge[29 + k] = uint8_t(crc >> (24 - 8 * k));
    EXPECT_EQ(LoadPngBytes(huge.data(), huge.size(), frame_, "huge"), -10);
    EXPECT_EQ(LoadPngBytes(bytes.data(), bytes.size() / 2, frame_, "cut"), -10);
    EXPECT_EQ(frame_.width, 1);  // the last good picture stays
}

// Writes a raw YUV file: header fields, then frames whose samples are their frame number.
void WriteYuv(const std::string& path, uint32_t w, uint32_t h, uint32_t s, uint32_t rate, int frames, size_t headerBytes = 16)
{
    std::string data(16, '\0');
    const uint32_t f[4] = {w, h, s, rate};
    for (int i = 0; i < 4; ++i)
        WrLe32(reinterpret_cast<uint8_t*>(&data[4 * i]), f[i]);
    data.resize(headerBytes);
    const size_t frame = size_t(w) * h + 2 * (s == 0 ? size_t(w) * h / 4 : size_t(w) * h / 2);
    for (int i = 0; i < frames; ++i)
        data.append(frame, char(10 + i));
    testutil::WriteFile(path, data);
}

TEST_F(StillImage, YuvHeaderFieldsAndFrameIndex)
{
    const struct {
        uint32_t w, h, s, rate;
        size_t header;
        int result;
    } cases[] = {
        {320, 240, 0, 2500, 16, 0}, {2048, 1080, 0, 25, 16, 1}, {2048, 1200, 1, 25, 16, 2}, {320, 240, 2, 25, 16, 1},
        {320, 240, 0, 7000, 16, 1}, {320, 240, 0, 25, 8, 2},    {319, 240, 1, 25, 16, 1},    {320, 100, 5, 9999, 16, 3},
    };
    for (const auto& c : cases) {
        WriteYuv(Path("clip.yuv"), c.w, c.h, c.s, c.rate, 1, c.header);
        EXPECT_EQ(FileLoad("clip.yuv", frame_, 0), c.result) << c.w << "x" << c.h << " s" << c.s << " r" << c.rate;
    }
    // 1920x1080 4:2:2: frame 2 starts at 16 + 2 * (1920 * 1080 * 2)
    WriteYuv(Path("hd.yuv"), 1920, 1080, 1, 5994, 3);
    ASSERT_EQ(FileLoad("hd.yuv", frame_, 2), 0);
    EXPECT_EQ(frame_.sampling, SAMPLING_422);
    EXPECT_EQ(frame_.encoding, ENCODING_YCC);
    EXPECT_EQ(frame_.rate, 59940);
    EXPECT_EQ(frame_.Y[0], 12);
    EXPECT_EQ(frame_.V[int64_t(1079) * frame_.pitchC + 959], 12);
    EXPECT_EQ(FileLoad("hd.yuv", frame_, 3), -1);  // past the end
    EXPECT_EQ(FileLoad("hd.yuv", frame_, -1), -1);
    WriteYuv(Path("slow.yuv"), 320, 240, 0, 30, 1);
    ASSERT_EQ(FileLoad("slow.yuv", frame_, 0), 0);
    EXPECT_EQ(frame_.rate, 30000);
}

TEST_F(StillImage, NumberedSequences)
{
    NEED_MAGICK();
    ASSERT_TRUE(Sh(dir_.path(), "convert -size 12x4 xc:red img0012.png && convert -size 2x3 xc:red img2.png"));
    ASSERT_EQ(FileLoad("img0009.png", frame_, 3), 0);  // img0012.png
    EXPECT_EQ(frame_.width, 12);
    ASSERT_EQ(FileLoad("img9.png", frame_, 3), 0);  // one digit: the last digit of 12
    EXPECT_EQ(frame_.width, 2);
    EXPECT_EQ(FileLoad("img0010.png", frame_, 1), -2);  // img0011.png is not there
}

// Special files are never opened as pictures (a FIFO would block the loader for good).
TEST_F(StillImage, OnlyRegularFilesAreRead)
{
    ASSERT_EQ(mkfifo(Path("pipe.bmp").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(Path("dir.png").c_str(), 0700), 0);
    EXPECT_EQ(FileLoad("pipe.bmp", frame_, 0), -10);
    EXPECT_EQ(FileLoad("dir.png", frame_, 0), -10);
    EXPECT_NE(FileLoad("/dev/zero.yuv", frame_, 0), 0);
}

// A picture with smooth colour ramps, 8 or 12 bits, in either encoding.
VideoFrame Ramp(int w, int h, EColorEncoding enc, EColorSampling s, int bits)
{
    VideoFmt f;
    f.width = w, f.height = h, f.sampling = s, f.bits = bits, f.encoding = enc, f.space = SPACE_REC709;
    f.range = enc == ENCODING_YCC ? RANGE_NARROW : RANGE_FULL;
    VideoFrame frame(f);
    EXPECT_TRUE(frame.Realloc(true));
    const int shift = bits > 8 ? 4 : 0;
    const int cw = s == SAMPLING_444 ? w : w / 2, ch = s == SAMPLING_420 ? h / 2 : h;
    auto put = [&](uint8_t* plane, int pitch, int x, int y, int v) {
        if (bits > 8)
            reinterpret_cast<uint16_t*>(plane + int64_t(y) * pitch)[x] = uint16_t(v << shift);
        else
            plane[int64_t(y) * pitch + x] = uint8_t(v);
    };
    const bool ycc = enc == ENCODING_YCC;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put(frame.Y, frame.pitch, x, y, ycc ? 16 + 219 * x / w : 255 * x / w);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            put(frame.U, frame.pitchC, x, y, ycc ? 64 + 128 * y / ch : 255 * y / ch);
            put(frame.V, frame.pitchC, x, y, ycc ? 192 - 128 * x / cw : 255 - 255 * x / cw);
        }
    return frame;
}

double Psnr(const std::string& dir, const std::string& a, const std::string& b)
{
    const std::string out = Out(dir, "compare -metric PSNR " + a + " " + b + " null: 2>&1");
    return out.rfind("inf", 0) == 0 ? 1000.0 : atof(out.c_str());
}

TEST_F(StillImage, SavedFilesReadBackByImageMagick)
{
    NEED_MAGICK();
    VideoFrame rgb = Ramp(320, 180, ENCODING_RGB, SAMPLING_444, 8);
    ASSERT_EQ(FileSave("rgb.png", rgb, 0), 0);
    // the oracle: the same samples handed to ImageMagick as raw RGB
    std::string raw;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            raw += {char(rgb.V[y * rgb.pitchC + x]), char(rgb.Y[y * rgb.pitch + x]), char(rgb.U[y * rgb.pitchC + x])};
    testutil::WriteFile(Path("ref.rgb"), raw);
    ASSERT_TRUE(Sh(dir_.path(), "convert -size 320x180 -depth 8 rgb:ref.rgb ref.png"));
    EXPECT_EQ(Out(dir_.path(), "identify -format '%m %wx%h' rgb.png"), "PNG 320x180");
    EXPECT_GE(Psnr(dir_.path(), "rgb.png", "ref.png"), 1000.0);
    ASSERT_EQ(FileSave("rgb.jpg", rgb, 0), 0);
    EXPECT_GT(Psnr(dir_.path(), "rgb.jpg", "ref.png"), 26.0);
    rgb.Free();

    // 10-bit 4:2:2 YCbCr: JPEG by the rough scaler to 8 bits, 4:2:2, quality 20; PNG as 8-bit RGB
    VideoFrame ycc = Ramp(320, 180, ENCODING_YCC, SAMPLING_422, 12);
    ASSERT_EQ(FileSave("ycc.jpg", ycc, 0), 0);
    EXPECT_EQ(Out(dir_.path(), "identify -format '%m %wx%h %Q %[jpeg:sampling-factor]' ycc.jpg"),
              "JPEG 320x180 20 2x1,1x1,1x1");
    ASSERT_EQ(FileSave("ycc.png", ycc, 0), 0);
    EXPECT_EQ(Out(dir_.path(), "identify -format '%m %wx%h %z' ycc.png"), "PNG 320x180 8");
    // both come from the same picture: they agree within the JPEG's loss
    EXPECT_GT(Psnr(dir_.path(), "ycc.jpg", "ycc.png"), 24.0);
    ycc.Free();
}

TEST_F(StillImage, SaveResultsAndFileSafety)
{
    VideoFrame rgb = Ramp(64, 32, ENCODING_RGB, SAMPLING_444, 8);
    EXPECT_EQ(FileSave(nullptr, rgb, 0), -1);
    EXPECT_EQ(FileSave("a.j", rgb, 0), -2);  // three characters
    EXPECT_EQ(FileSave("noextension", rgb, 0), -3);
    EXPECT_EQ(FileSave("pic.gif", rgb, 0), -5);
    EXPECT_EQ(FileSave("new.png", rgb, 1), -2);  // checkAccess: the file must be there to be written

    // written 0644 whatever the umask, and a longer old file is cut to the new length
    testutil::WriteFile(Path("old.jpeg"), std::string(1 << 20, 'x'));
    const mode_t mask = umask(0);
    ASSERT_EQ(FileSave("old.jpeg", rgb, 1), 0);
    ASSERT_EQ(FileSave("fresh.png", rgb, 0), 0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(Path("fresh.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat(Path("old.jpeg").c_str(), &st), 0);
    EXPECT_LT(st.st_size, 1 << 20);
    const std::string jpeg = testutil::ReadFile(Path("old.jpeg"));
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xff\xd9");  // ends with the JPEG's own end marker

    // a symbolic link is not followed: its target stays as it was
    testutil::WriteFile(Path("target.txt"), "keep");
    ASSERT_EQ(symlink(Path("target.txt").c_str(), Path("link.png").c_str()), 0);
    EXPECT_LT(FileSave("link.png", rgb, 0), 0);
    EXPECT_EQ(testutil::ReadFile(Path("target.txt")), "keep");
    rgb.Free();
}
}  // namespace
