#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/CmdLine.h"
#include "support/CmdArgs.h"

namespace {

using Args = testutil::CmdArgs;

TEST(CmdLine, WhatIsAnOption)
{
    struct Case {
        std::initializer_list<const char*> argv;
        const char* name;
        bool has;
    } cases[] = {
        {{"-xml", "/tmp/d.xml"}, "xml", true},
        {{"-xml", "/tmp/d.xml"}, "tmp/d.xml", false},  // an absolute path is a value
        {{"/p", "1800"}, "p", true},                   // "/" with a known name
        {{"/PAL"}, "PAL", true},
        {{"/pal"}, "pal", false},                      // names compare case-sensitively
        {{"-pal"}, "PAL", false},
        {{"-pal"}, "pal", true},                       // "-" makes any name an option
        {{"/log3"}, "log3", true},
        {{"-", "/"}, "", false},
        {{"x", "-"}, "-", false},
        {{"/1080", "-720"}, "1080", true},
        {{"/1080", "-720"}, "720", true},
    };
    for (const Case& c : cases) {
        Args a(c.argv);
        EXPECT_EQ(a.cmd.HasArg(c.name), c.has) << a.First() << " / " << c.name;
    }
    const char* only[] = {"-xml"};
    CCmdLine first;
    first.SetLine(1, only);  // argv[0] is never an option
    EXPECT_FALSE(first.HasArg("xml"));
}

TEST(CmdLine, ValuesOfAnOption)
{
    struct Case {
        std::initializer_list<const char*> argv;
        const char* name;
        int count;
        const char* first;
        const char* second;
    } cases[] = {
        {{"-xml", "/tmp/d.xml", "-reg", "S"}, "xml", 1, "/tmp/d.xml", "<none>"},
        {{"-test", "30", "5", "-log3"}, "test", 2, "30", "5"},
        {{"-p", "-5"}, "p", 1, "-5", "<none>"},              // a minus sign and a digit is a value
        {{"-p", "/1080"}, "p", 1, "/1080", "<none>"},
        {{"-p", "-zzz"}, "p", 0, "<none>", "<none>"},        // any other "-" ends the values
        {{"-p", "/unknown", "x"}, "p", 2, "/unknown", "x"},  // unknown "/" names are values
        {{"-p", "-p", "5"}, "p", 0, "5", "<none>"},          // the first occurrence with that many values
        {{"-mip", "239.1.1.1", "-mip", "a", "b"}, "mip", 1, "239.1.1.1", "b"},
        {{}, "p", 0, "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        Args a(c.argv);
        std::string what = a.First() + " " + c.name;
        EXPECT_EQ(a.cmd.ParNum(c.name), c.count) << what;
        EXPECT_STREQ(a.cmd.GetStr(c.name, "<none>"), c.first) << what;
        EXPECT_STREQ(a.cmd.GetStr(c.name, "<none>", 2), c.second) << what;
    }
    Args a({"-logfile", "/var/log/a-long-name.txt"});
    char small[8];
    EXPECT_EQ(a.cmd.GetStr("logfile", "x", small), small);
    EXPECT_STREQ(small, "/var/lo");
    EXPECT_STREQ(a.cmd.GetStr("none", "dflt", small), "dflt");
}

TEST(CmdLine, Numbers)
{
    struct Case {
        const char* value;
        int expect;
    } cases[] = {{"0x10", 16}, {"010", 8}, {"-5", -5}, {"12abc", 12}, {"abc", 99}, {"", 99}};
    for (const Case& c : cases) {
        Args a({"-n", c.value});
        EXPECT_EQ(a.cmd.GetInt("n", 99), c.expect) << c.value;
    }
    Args two({"-test", "30", "5"});
    EXPECT_EQ(two.cmd.GetInt("test", 0, 2), 5);
    EXPECT_EQ(two.cmd.GetInt("test", 15, 3), 15);
    EXPECT_EQ(two.cmd.GetInt("absent", 7), 7);
}

TEST(CmdLine, GluedNumbers)
{
    struct Case {
        std::initializer_list<const char*> argv;
        bool has;
        int level;
    } cases[] = {
        {{"-log3"}, true, 3},
        {{"/log2"}, true, 2},
        {{"-logfile", "x", "-log3"}, true, 1},  // the first option that begins with "log" decides
        {{"-log3", "-logfile"}, true, 3},
        {{"-xml", "/log3"}, true, 3},            // "/log3" is a known option even after "-xml"
        {{"-x"}, false, 1},
    };
    for (const Case& c : cases) {
        Args a(c.argv);
        EXPECT_EQ(a.cmd.HasEmb("log"), c.has) << a.First();
        EXPECT_EQ(a.cmd.GetEmb("log", 1), c.level) << a.First();
    }
    Args a({"-log3"});
    EXPECT_FALSE(a.cmd.HasEmb(""));
}

// An argument that is no option of the decoder and no value of one: a typo to be named.
TEST(CmdLine, UnknownArguments)
{
    struct Case {
        std::initializer_list<const char*> argv;
        std::vector<std::string> unknown;
    } cases[] = {
        {{"--help"}, {"--help"}},
        {{"-p", "1770", "-pp", "5"}, {"-pp"}},           // the value of an unknown option is not named again
        {{"stray", "-ip"}, {"stray"}},                    // before any option: a value of nothing
        {{"-log3", "-logfile", "x.txt", "/p", "5", "-PAL"}, {}},
        {{"-xml", "/tmp/d.xml", "-p", "-5"}, {}},          // an absolute path and "-5" are values
        {{"/tmp/d.xml"}, {"/tmp/d.xml"}},
        {{"-", "-5"}, {"-", "-5"}},
        {{"-pal", "-Help"}, {"-pal", "-Help"}},           // names compare case-sensitively
        {{}, {}},
    };
    for (const Case& c : cases) {
        Args a(c.argv);
        std::vector<std::string> got;
        for (const char* u : a.cmd.Unknown())
            got.push_back(u);
        EXPECT_EQ(got, c.unknown) << a.First();
    }
}

}  // namespace
