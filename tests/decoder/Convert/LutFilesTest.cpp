// The LUT file readers against a table of files: what each loads or refuses, with the exact log
// line; the loaded values of the valid ones (which ffmpeg also loads); titles; paths that are no
// regular file; the kind check the control port answers with.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "Convert/ColorLut1D.h"
#include "Convert/ColorLut3D.h"
#include "Convert/FalseColor.h"
#include "LutKit.h"

using mediatest::CaptureOut;
using lutkit::Rgb;

namespace {

// Runs the three LUT readers and CheckLutFile on small files written to a temporary directory, or
// on memory streams for the title cases. One fixture table drives two tests: the first loads each
// entry with logging on and then off, the second gives the entries marked for it to ffmpeg. The
// remaining tests look at what a successful or failed load leaves in the object, and at paths that
// must be refused without blocking. Log text is part of the contract here, so rewording a reader's
// message means changing the expectations too.
enum Kind { K1D, K3D, KFC };

// The name becomes the file name in the temporary directory. A fixture that fails with an empty
// logged text expects a refusal without an error line.
struct Fixture {
    const char* name;
    Kind kind;
    std::string text;
    bool loads;
    const char* logged;  // the one error line (tag and text), or "" for a silent result
    bool ffmpeg = false;  // ffmpeg reads it as well (our own syntax aside: octal sizes, long lines)
};

// The line must bring its own line ending, which lets one fixture repeat CRLF lines.
std::string Lines(int n, const char* line)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += line;
    return s;
}

Rgb Same(Rgb v) { return v; }

std::vector<Fixture> Fixtures()
{
    // This text already contains its LUT_3D_SIZE line and eight data lines, so whatever a fixture
    // puts in front of it is read before the size is known, and whatever follows comes after
    // complete data.
    const std::string ident2 = lutkit::Cube3D(2, Same);
    const std::string pad(243, ' ');  // "TITLE" and this fill the first 248 characters
    // Sizes follow C number prefixes: 010 is 8 and needs 8 * 8 * 8 = 512 lines, 0x10 is 16.
    // Accepted sizes end at 256 for 3D and 65536 for 1D. Too few data lines fail silently, while
    // one too many is an error whose read count stays at the expected number, 17576 for 17577
    // lines. In indented.cube the line with leading blanks is not counted as data, or its nine
    // lines would be one too many. The domain is also checked when its line follows the data, as
    // flatlate.cube shows.
    return {
        // 3D
        {"ident.cube", K3D, "# comment\nTITLE \"Ident\"\n" + ident2, true, "", true},
        {"crlf.cube", K3D, "LUT_3D_SIZE 2\r\n\r\n" + Lines(8, "0.5 0.5 0.5\r\n"), true, "", true},
        {"octal.cube", K3D, "LUT_3D_SIZE 010\n" + Lines(512, "0 0 0\n"), true, ""},
        {"indented.cube", K3D, "LUT_3D_SIZE 2\n  1 1 1\n" + Lines(8, "0 0 0\n"), true, ""},
        {"domain3.cube", K3D, "DOMAIN_MIN 0 0.1 0\nDOMAIN_MAX 1 2 1\n" + ident2, true, "", true},
        {"big.cube", K3D, "LUT_3D_SIZE 257\n0 0 0\n", false, "LUT3: Err param check"},
        {"one.cube", K3D, "LUT_3D_SIZE 1\n0 0 0\n", false, "LUT3: Err param check"},
        {"max.cube", K3D, "LUT_3D_SIZE 256\n0 0 0\n", false, ""},  // size accepted, data short
        {"short.cube", K3D, "LUT_3D_SIZE 26\n" + Lines(26 * 26 * 26 - 1, "0 0 0\n"), false, ""},
        {"long.cube", K3D, "LUT_3D_SIZE 26\n" + Lines(26 * 26 * 26 + 1, "0 0 0\n"), false,
         "LUT3: Err Data size Dim=26 await=17576 read=17576"},
        {"with1d.cube", K3D, "LUT_1D_SIZE 2\n" + ident2, false, "LUT3: Err 1D Lut"},
        {"baddim.cube", K3D, "LUT_3D_SIZE abc\n", false, "LUT3: Err read Dim"},
        {"resize.cube", K3D, ident2 + "LUT_3D_SIZE 3\n", false, "LUT3: Err read Dim"},
        {"nosize.cube", K3D, "0 0 0\n", false, "LUT3: Err param check"},
        {"min2.cube", K3D, "DOMAIN_MIN 0 0\n" + ident2, false, "LUT3: Err read Min"},
        {"maxbad.cube", K3D, "DOMAIN_MAX x\n" + ident2, false, "LUT3: Err read Max"},
        {"reversed.cube", K3D, "DOMAIN_MIN 0 0.5 0\nDOMAIN_MAX 1 0.4 1\n" + ident2, false, "LUT3: Err param check"},
        {"shortline.cube", K3D, "LUT_3D_SIZE 2\n0 0 0\n0 0\n", false, "LUT3: Err read Data #1"},
        {"empty.cube", K3D, "TITLE x\n# nothing\n", false, ""},
        // The rest of a line past 248 characters is a line of its own: here a data line.
        {"longline.cube", K3D, "LUT_3D_SIZE 2\nTITLE" + pad + "0 0 0\n" + Lines(7, "0 0 0\n"), true, ""},
        // 1D
        {"curve.cube", K1D, "TITLE 'Curve'\nLUT_1D_SIZE 4\nDOMAIN_MIN 0.1 0.2 0.3\nDOMAIN_MAX 2\n" +
                                Lines(4, "0.25 0.5 0.75\n"), true, ""},
        {"hex.cube", K1D, "LUT_1D_SIZE 0x10\nLUT_1D_INPUT_RANGE 0 2\n" + Lines(16, "0 0 0\n"), true, ""},
        {"cap.cube", K1D, "LUT_1D_SIZE 65536\n" + Lines(65536, "0 0 0\n"), true, "", true},
        {"curve3.cube", K1D, "TITLE \"Three\"\nLUT_1D_SIZE 4\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n" +
                                 Lines(4, "0.25 0.5 0.75\n"), true, "", true},
        {"over.cube", K1D, "LUT_1D_SIZE 65537\n0 0 0\n", false, "LUT1: Err param check"},
        {"flat.cube", K1D, "LUT_1D_SIZE 2\nDOMAIN_MIN 0.5\nDOMAIN_MAX 0.5\n0 0 0\n1 1 1\n", false,
         "LUT1: Err param check"},
        {"flatlate.cube", K1D, "LUT_1D_SIZE 2\n0 0 0\n1 1 1\nDOMAIN_MAX 0\n", false, "LUT1: Err param check"},
        {"with3d.cube", K1D, "LUT_1D_SIZE 2\n0 0 0\n1 1 1\nLUT_3D_SIZE 2\n", false, "LUT1: Err read Dim"},
        {"range.cube", K1D, "LUT_1D_INPUT_RANGE 0\nLUT_1D_SIZE 2\n0 0 0\n1 1 1\n", false, "LUT1: Err read Range"},
        {"min.cube", K1D, "DOMAIN_MIN x\nLUT_1D_SIZE 2\n0 0 0\n1 1 1\n", false, "LUT1: Err read Min"},
        {"size.cube", K1D, "LUT_1D_SIZE -\n", false, "LUT1: Err 1D Lut"},
        {"extra.cube", K1D, "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n1 1 1\n", false, "LUT1: Err Data size Dim=2 await=2 read=2"},
        {"few.cube", K1D, "LUT_1D_SIZE 3\n0 0 0\n1 1 1\n", false, ""},
        // false colour
        {"bands.fc", KFC, "TITLE \"Zones\"\nALPHA 0.5\n0.0 0.1 1 0 0\n  0.2 0.3 0 1 0 0.5 green\n", true, ""},
        {"growth.fc", KFC, Lines(70, "0 1 1 1 1\n"), true, ""},
        {"four.fc", KFC, "0.0 0.1 1 0\n", false, "FCOL: Err read Data #0, only 4 values"},
        {"comma.fc", KFC, "0 0.1 1 0 0\n,x\n", false, "FCOL: Err read Data #1, only 0 values"},
        {"alpha.fc", KFC, "ALPHA half\n0 0.1 1 0 0\n", false, "FCOL: Err FC ALPHA"},
        {"none.fc", KFC, "TITLE only\n# no bands\n", false, ""},
    };
}

// Loads into a temporary object with logging on and keeps only the result. The path is a
// std::string, so a null path cannot be passed through here.
bool Load(Kind kind, const std::string& path)
{
    switch (kind) {
    case K1D: {
        ColorLut1D3 lut;
        return lut.LoadFromFile(path.c_str(), true);
    }
    case K3D: {
        ColorLut3D lut;
        return lut.LoadFromFile(path.c_str(), true);
    }
    default: {
        FalseColor fc;
        return fc.LoadFromFile(path.c_str(), true);
    }
    }
}

// The error lines (level 5, marked "*") of a log.
std::string Errors(const std::string& log)
{
    std::string out;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        // A last line without a newline runs to the end of the log. The step past end then puts at
        // beyond the size and finishes the loop.
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(at, end - at);
        // Everything up to the first ": " is the log's own prefix and is dropped, leaving text
        // such as "LUT3: Err read Dim". Lines with other marks are ignored.
        if (!line.empty() && line[0] == '*')
            out += line.substr(line.find(": ") + 2) + "\n";  // "TAG: text"
        at = end + 1;
    }
    return out;
}

TEST(LutFiles, EachFixtureLoadsOrFailsWithItsMessage)
{
    testutil::TempDir dir;
    for (const Fixture& f : Fixtures()) {
        const std::string path = dir.file(f.name);
        testutil::WriteFile(path, f.text);
        bool loaded = false;
        // Only error lines are kept, so other messages from a successful load do not disturb the
        // comparison.
        const std::string errors = Errors(CaptureOut([&] { loaded = Load(f.kind, path); }));
        EXPECT_EQ(loaded, f.loads) << f.name;
        // Errors ends each line with a newline, hence the one added here. Comparing the whole
        // string also fails the fixture when a second error line appears.
        EXPECT_EQ(errors, *f.logged ? std::string(f.logged) + "\n" : std::string()) << f.name;
        // Records whether the load without logging gave the expected result. It is checked
        // together with the captured text after the capture has ended.
        bool quiet = true;
        // Here the whole output must be empty, not just the error lines. Each case uses a new
        // object, so nothing from the first load can affect the result.
        const std::string silent = CaptureOut([&] {
            switch (f.kind) {  // without log nothing is written, whatever the result
            case K1D: {
                ColorLut1D3 l;
                quiet = l.LoadFromFile(path.c_str(), false) == f.loads;
                break;
            }
            case K3D: {
                ColorLut3D l;
                quiet = l.LoadFromFile(path.c_str(), false) == f.loads;
                break;
            }
            default: {
                FalseColor l;
                quiet = l.LoadFromFile(path.c_str(), false) == f.loads;
            }
            }
        });
        EXPECT_TRUE(quiet && silent.empty()) << f.name << ": " << silent;
    }
}

TEST(LutFiles, ValidFixturesAlsoLoadInFfmpeg)
{
    ASSERT_TRUE(testutil::HaveTool("ffmpeg"));
    testutil::TempDir dir;
    // Three planes of one 16-bit sample make 6 bytes.
    const std::string pixel(6, '\0');  // one gbrp16le pixel
    for (const Fixture& f : Fixtures()) {
        if (!f.ffmpeg)
            continue;
        const std::string path = dir.file(f.name);
        testutil::WriteFile(path, f.text);
        // The output format defaults to that of the input, so a file that ffmpeg accepts gives 6
        // bytes back and a refused one gives none. No false-colour fixture is marked for ffmpeg,
        // so everything but K3D is a 1D file.
        const std::string out = lutkit::Ffmpeg(pixel, "gbrp16le", 1, 1,
                                               std::string(f.kind == K3D ? "lut3d" : "lut1d") + "=file=" + path);
        EXPECT_EQ(out.size(), pixel.size()) << f.name;
    }
}

TEST(LutFiles, LoadedValues)
{
    testutil::TempDir dir;
    std::vector<std::string> paths;
    // The returned pointer belongs to the newest string in paths and may dangle once another one
    // is added. Each caller therefore uses it within the same expression and does not keep it.
    auto write = [&](const char* name, const std::string& text) {
        testutil::WriteFile(dir.file(name), text);
        paths.push_back(dir.file(name));
        return paths.back().c_str();
    };
    ColorLut3D cube;
    ASSERT_TRUE(cube.LoadFromFile(write("a.cube", "TITLE \"Ident\"\nDOMAIN_MAX 1 2 1\n" +
                                                      lutkit::Cube3D(3, [](Rgb v) { return Rgb{v[0], v[1] / 2, 1}; })),
                                  false));
    EXPECT_EQ(cube.size, 3);
    EXPECT_STREQ(cube.title, "Ident");
    // The domain is stored beside the table and does not scale it: the entries checked below are
    // the numbers from the file.
    EXPECT_EQ(cube.domainMax[1], 2.0f);
    // Entry (r, g, b) at (b * 3 + g) * 3 + r: red fastest.
    const float* e = cube.table + 3 * ((2 * 3 + 1) * 3 + 2);
    // The entry is r = 2, g = 1, b = 2, number (2 * 3 + 1) * 3 + 2 = 23, so its floats start at
    // 69. Its input is (1, 0.5, 1), and halving green gives (1, 0.25, 1).
    EXPECT_EQ(e[0], 1.0f);
    EXPECT_EQ(e[1], 0.25f);
    EXPECT_EQ(e[2], 1.0f);

    ColorLut1D3 curves;
    ASSERT_TRUE(curves.LoadFromFile(write("c.cube", "LUT_1D_SIZE 3\nDOMAIN_MIN 0.1 0.2 0.3\n0 1 2\n3 4 5\n6 7 8\n"),
                                    false));
    EXPECT_EQ(curves.count, 3);
    EXPECT_EQ(curves.bits, 32);
    EXPECT_EQ(curves.domainMin, 0.1f);  // the first value of the line
    // The file has no DOMAIN_MAX line, so the default remains.
    EXPECT_EQ(curves.domainMax, 1.0f);
    // Each column of the file becomes one curve: curve 0 holds 0, 3, 6 and curve 2 holds 2, 5, 8.
    EXPECT_EQ(static_cast<float*>(curves.curve[0].data)[2], 6.0f);
    EXPECT_EQ(static_cast<float*>(curves.curve[2].data)[1], 5.0f);
    EXPECT_STREQ(curves.title, "c.cube");  // from the path, its slash trimmed

    FalseColor fc;
    ASSERT_TRUE(fc.LoadFromFile(write("z.fc", "0.0 0.1 1 0 0\nALPHA 0.5\n0.2 0.3 0 1 0 0.5 green\n"), false));
    // This has to stop the test on failure, because the records are indexed right after it.
    ASSERT_EQ(fc.count, 2);
    EXPECT_EQ(fc.records[0].alpha, 0.5f);   // 1.0 times ALPHA, which came after it
    // The band's own 0.5 times ALPHA 0.5. ALPHA applies to bands before and after its line, so its
    // position in the file does not matter.
    EXPECT_EQ(fc.records[1].alpha, 0.25f);
    EXPECT_EQ(fc.records[1].g, 1.0f);
    EXPECT_EQ(fc.records[1].high, 0.3f);

    // A failed load leaves the object empty, whatever it held.
    EXPECT_FALSE(cube.LoadFromFile(write("b.cube", "LUT_3D_SIZE 2\n0 0 0\n"), false));
    EXPECT_EQ(cube.table, nullptr);
    EXPECT_EQ(cube.size, 0);
    // The earlier load had set this to 2. A failed load puts back the default domain of 1, not
    // zero.
    EXPECT_EQ(cube.domainMax[1], 1.0f);
    EXPECT_STREQ(cube.title, "");
}

TEST(LutFiles, TitlesFromThePathOrTheFile)
{
    // Without a TITLE line the title is the part of the path after the last slash or backslash, or
    // the whole path if it has neither. A TITLE line takes precedence even when empty. Quotes and
    // the blanks around them go, while blanks inside them stay.
    struct Case {
        const char* path;
        const char* text;
        const char* title;
    } const cases[] = {
        {"/luts/show/Night Look.cube", "", "Night Look.cube"},
        {"C:\\luts\\Day.cube", "", "Day.cube"},
        {"plain", "", "plain"},
        {"/x/a.cube", "TITLE   \"Quoted  Title\"  \n", "Quoted  Title"},
        {"/x/a.cube", "TITLE\n", ""},  // a TITLE line with nothing after it names no title
    };
    for (const Case& c : cases) {
        const std::string text = std::string(c.text) + lutkit::Cube3D(2, Same);
        // Reading from memory means the path only supplies a title and need not exist, which
        // allows the Windows form. The stream reads the string's own buffer, so text must outlive
        // it. The cast is needed for fmemopen's parameter type, and mode "r" does not write.
        FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        ColorLut3D lut;
        EXPECT_TRUE(lut.LoadFromStream(f, c.path, false)) << c.path;
        // The caller opened the stream and closes it, so LoadFromStream must leave it open.
        fclose(f);
        EXPECT_STREQ(lut.title, c.title) << c.path;
    }
}

TEST(LutFiles, PathsThatAreNoRegularFileAreRefused)
{
    testutil::TempDir dir;
    const std::string fifo = dir.file("pipe.cube");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: opening it plainly would wait forever
    // Besides the missing file these are a directory, a device that delivers bytes without end and
    // the pipe. Reading either of the last two could keep the test from finishing, so the reader
    // has to refuse them by file type.
    for (const std::string& path : {dir.file("missing.cube"), dir.path(), std::string("/dev/zero"), fifo}) {
        const std::string log = CaptureOut([&] { EXPECT_FALSE(Load(K3D, path)) << path; });
        // The same message, with the path in it, is expected for all four.
        EXPECT_NE(log.find("LUT3: File " + path + " not opened"), std::string::npos) << log;
    }
    // The cast gives both list elements the type const char*, without which the list's type could
    // not be deduced.
    for (const char* none : {static_cast<const char*>(nullptr), ""}) {
        const std::string log = CaptureOut([&] {
            // A std::string cannot be built from null, so the 1D reader gets an empty path in both
            // rounds. Only the false-colour reader below receives the null pointer itself.
            EXPECT_FALSE(Load(K1D, none ? none : std::string()));
            FalseColor fc;
            EXPECT_FALSE(fc.LoadFromFile(none, true));
        });
        // No path at all fails silently, unlike a path that cannot be opened.
        EXPECT_EQ(log, "");
    }
}

TEST(LutFiles, TheKindCheckTriesOneDThenThreeDThenFalseColour)
{
    testutil::TempDir dir;
    // The text is a std::string because the last case contains a zero byte, where a plain C string
    // would end. That case is built with an explicit length for the same reason.
    struct Case {
        const char* name;
        std::string text;
        const char* answer;
    } const cases[] = {
        {"a.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n", "1D3"},
        {"b.cube", lutkit::Cube3D(2, Same), "3D"},
        {"c.fc", "0 0.5 1 0 0\n", "FC"},
        {"d.txt", std::string("\x01\x02\xff\x00junk\n", 10) + "LUT\n", "ERR"},
    };
    for (const Case& c : cases) {
        testutil::WriteFile(dir.file(c.name), c.text);
        // The answer is compared after the call and the capture have ended, so CheckLutFile must
        // return a pointer that stays valid. If it returned null, the comparison would fail
        // without a crash.
        const char* answer = nullptr;
        const std::string log = CaptureOut([&] { answer = CheckLutFile(dir.file(c.name).c_str()); });
        EXPECT_STREQ(answer, c.answer) << c.name << ": " << log;
    }
    // A file that does not exist gets the same answer as one that no reader accepts.
    CaptureOut([&] { EXPECT_STREQ(CheckLutFile(dir.file("none").c_str()), "ERR"); });
    // The checks log: a 3D file read as 1D first says why it is not one.
    const std::string log = CaptureOut([&] { CheckLutFile(dir.file("b.cube").c_str()); });
    // b.cube was written by the loop above. Its LUT_3D_SIZE line makes the 1D reader fail with
    // this message before the 3D reader gets its turn, so the line appears in the log although the
    // final answer is "3D".
    EXPECT_NE(log.find("LUT1: Err read Dim"), std::string::npos) << log;
}

}  // namespace
