// The coloured diagnostic lines: exact bytes, the reset before the line ends, debug printing,
// and lines of several threads that never mix inside one call.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ColorPrint.h"
#include "support/InChild.h"

namespace {

// String literals, so the compiler joins them with their neighbours: RED "a" END "\n\n" is one
// constant, and GRE can open the scanf format of the thread test.
#define RED "\x1b[1;31m"
#define YEL "\x1b[1;33m"
#define GRE "\x1b[1;32m"
#define BLU "\x1b[1;34m"
#define END "\x1b[0m"

// Passes the colour number straight to _vfprintc, so that a case can use a number without a
// colour, such as 7.
void Typed(FILE* f, int type, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    _vfprintc(f, type, fmt, ap);
    va_end(ap);
}

void BlueList(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vprintc_blu(fmt, ap);
    va_end(ap);
}

// Runs print with a memory stream and returns what was written.
template <class F>
std::string Captured(F print)
{
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    print(f);
    // The stream must be closed before buf and len are read: only a flush or a close brings them
    // up to date. The buffer comes from malloc and is freed here after the copy.
    fclose(f);
    std::string out(buf, len);
    free(buf);
    return out;
}

TEST(ConsoleColorPrint, BytesOfOneLine)
{
    const std::string longText(300, 'x');
    const struct {
        const char* what;
        bool colours;
        // A function rather than a finished string, because the loop has to set the colour switch
        // before the line is printed.
        std::string (*print)();
        std::string bytes;
    } cases[] = {
        {"two line ends after the reset", true, [] { return Captured([](FILE* f) { fprintc_red(f, "a\n\n"); }); },
         RED "a" END "\n\n"},
        {"no line end", true, [] { return Captured([](FILE* f) { fprintc_gre(f, "x%d", 5); }); }, GRE "x5" END},
        {"colours off", false, [] { return Captured([](FILE* f) { fprintc_gre(f, "x%d\n", 5); }); }, "x5\n"},
        {"only a line end", true, [] { return Captured([](FILE* f) { fprintc_yel(f, "\n"); }); }, YEL END "\n"},
        {"empty format", true, [] { return Captured([](FILE* f) { fprintc_blu(f, "%s", ""); }); }, BLU END},
        {"inner line ends stay coloured", true, [] { return Captured([](FILE* f) { fprintc_red(f, "a\nb\n"); }); },
         RED "a\nb" END "\n"},
        {"arguments hold line ends", true, [] { return Captured([](FILE* f) { fprintc_blu(f, "%s", "v\n"); }); },
         BLU "v\n" END},
        {"a type without colour", true, [] { return Captured([](FILE* f) { Typed(f, 7, "plain%c\n", '!'); }); },
         "plain!\n"},
    };
    for (const auto& c : cases) {
        _COLORP_ENABLE(c.colours);
        EXPECT_EQ(_COLORP_STATUS(), c.colours ? 1 : 0);
        EXPECT_EQ(c.print(), c.bytes) << c.what;
    }
    // The switch outlives the loop, so the long lines below must not depend on the last row's
    // setting.
    _COLORP_ENABLE(1);
    EXPECT_EQ(Captured([&](FILE* f) { fprintc_yel(f, "%s\n", longText.c_str()); }), YEL + longText + END "\n");
    // A format longer than the short buffer is cut on the heap.
    const std::string longFormat = longText + "%d\n\n";
    EXPECT_EQ(Captured([&](FILE* f) { fprintc_gre(f, longFormat.c_str(), 1); }), GRE + longText + "1" END "\n\n");
}

TEST(ConsoleColorPrint, StandardOutputAndDebugFamily)
{
    // Run in a child, because these calls print to standard output, and the changes to _DEBUG_P_
    // stay out of the other tests.
    const testutil::ChildRun child = testutil::InChild([] {
        printc_red("r%s\n", "1");
        BlueList("b%d", 2);
        _DEBUG_P_ = 0;
        printd_red("hidden\n");
        printd("hidden\n");
        _DEBUG_P_ = 2;
        printd_red("shown%d\n", 1);
        printd_yel("y\n");
        printd("plain\n");
        return std::string();
    });
    EXPECT_EQ(child.out, RED "r1" END "\n" BLU "b2" END RED "shown1" END "\n" YEL "y" END "\nplain\n");
}

TEST(ConsoleColorPrint, ThreadsNeverMixTheirParts)
{
    constexpr int kThreads = 4, kLines = 400;
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([f, t] {
            for (int i = 0; i < kLines; ++i)
                fprintc_gre(f, "thread %d line %d\n", t, i);
        });
    // Every writer must be done before the stream is closed and its buffer read.
    for (std::thread& th : threads)
        th.join();
    fclose(f);
    const std::string out(buf, len);
    free(buf);
    int lines = 0;
    for (size_t p = 0; p < out.size();) {
        const size_t eol = out.find('\n', p);
        ASSERT_NE(eol, std::string::npos);
        const std::string line = out.substr(p, eol - p);
        int t, i;
        char tail[8] = {};
        ASSERT_EQ(sscanf(line.c_str(), GRE "thread %d line %d%7s", &t, &i, tail), 3) << line;
        EXPECT_STREQ(tail, END) << line;
        ++lines;
        p = eol + 1;
    }
    // 4 threads with 400 lines each: 1600 whole lines.
    EXPECT_EQ(lines, kThreads * kLines);
}

}  // namespace
