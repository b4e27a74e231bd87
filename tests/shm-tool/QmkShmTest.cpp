// The qmkshm program against real shared-memory areas: its listing byte for byte, removal, and
// what it does with other arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ShmSandbox.h"
#include "support/TestUtil.h"

namespace {

using testutil::AreaExists;
using testutil::ToolNames;

struct ToolResult {
    std::string out, err;
    int status = -1;
};

ToolResult RunQmkshm(const std::vector<std::string>& args)
{
    testutil::TempDir dir;
    std::string cmd = "'" ORVEL_QMKSHM "'";
    for (const std::string& a : args)
        cmd += " '" + a + "'";
    cmd += " 2>'" + dir.file("err") + "'";
    ToolResult r;
    int raw = -1;
    r.out = testutil::RunTool(cmd, &raw);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = testutil::ReadFile(dir.file("err"));
    return r;
}

// The whole "-l" output: found areas give the size line written out in the test, every other
// name its "not found" line.
std::string Listing(const std::map<std::string, std::string>& found)
{
    std::string out;
    for (const std::string& name : ToolNames()) {
        auto f = found.find(name);
        out += "Name: " + name + "\nVLTN: GetMapped " + name +
               (f == found.end() ? "VLTN: Mapped file " + name + " not found\n" : f->second);
    }
    return out;
}

// Names next to the tool's own that it must neither list nor remove.
const std::vector<std::string> kBystanders = {"/voltane_pic_32", "/voltane_pcm_00", "/voltane_cmd_1", "/voltane_pic_"};

class Qmkshm : public testutil::ShmAreaTest {};

TEST_F(Qmkshm, ListsNothingWhenNoAreaExistsAndCreatesNone)
{
    for (const std::string& b : kBystanders)
        Make(b, 4096);
    ToolResult r = RunQmkshm({"-l"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, Listing({}));
    EXPECT_EQ(r.out.find("Name: /voltane_pic_0\n"), 0u);
    for (const std::string& name : ToolNames())
        EXPECT_FALSE(AreaExists(name)) << name;
}

TEST_F(Qmkshm, ListsSizesInTheirColumns)
{
    struct Area {
        const char* name;
        uint64_t size;
        const char* line;
    };
    const Area areas[] = {
        {"/voltane_pic_0", 1048576, "File /voltane_pic_0 size:   1048576l [    1024 KB]\n"},
        {"/voltane_pic_31", 0, "File /voltane_pic_31 size:         0l [       0 KB]\n"},
        {"/voltane_pcm_7", 1023, "File /voltane_pcm_7 size:      1023l [       0 KB]\n"},
        {"/voltane_pcm_31", 123456789, "File /voltane_pcm_31 size: 123456789l [  120563 KB]\n"},
        // Wider than the columns and beyond 32 bits: the whole size, not what is left of it.
        {"/voltane_cmd", 4296015872, "File /voltane_cmd size: 4296015872l [ 4195328 KB]\n"},
    };
    std::map<std::string, std::string> found;
    for (const Area& a : areas) {
        Make(a.name, a.size);
        found[a.name] = a.line;
    }
    for (const std::string& b : kBystanders)
        Make(b, 4096);

    ToolResult r = RunQmkshm({"-l"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, Listing(found));  // the command area, listed twice, is found both times
    for (const Area& a : areas)
        EXPECT_TRUE(Untouched(a.name, a.size)) << a.name;
}

TEST_F(Qmkshm, RemovesEveryAreaItNamesAndNothingElse)
{
    std::vector<std::string> all = ToolNames();
    all.pop_back();
    const struct {
        const char* what;
        std::vector<std::string> present;
    } cases[] = {
        {"none", {}},
        {"one", {"/voltane_pcm_12"}},
        {"all", all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : c.present)
            Make(name, 8192);
        for (const std::string& b : kBystanders)
            Make(b, 4096);

        std::string expected;
        bool cmdRemoved = false;
        for (const std::string& name : ToolNames()) {
            bool there = std::find(c.present.begin(), c.present.end(), name) != c.present.end();
            if (name == "/voltane_cmd")  // its second round finds it gone
                there = there && !std::exchange(cmdRemoved, true);
            expected += "Unlinking : " + name + ", code=" + (there ? "0" : "-1") + "\n";
        }
        ToolResult r = RunQmkshm({"-d"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, expected);
        for (const std::string& name : ToolNames())
            EXPECT_FALSE(AreaExists(name)) << name;
        for (const std::string& b : kBystanders) {
            EXPECT_TRUE(Untouched(b, 4096)) << b;
            shm_unlink(b.c_str());
        }
    }
}

// Only the first argument counts; anything but "-l" or "-d" does nothing, and the status is 0.
TEST_F(Qmkshm, OtherArguments)
{
    Make("/voltane_pic_0", 1048576);
    const std::string listing = Listing({{"/voltane_pic_0", "File /voltane_pic_0 size:   1048576l [    1024 KB]\n"}});
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{}, "Uage:\n\t-l lists\n\t-d delete\n"},
        {{"-x"}, ""},
        {{""}, ""},
        {{"-L"}, ""},
        {{"-D"}, ""},
        {{"-ld"}, ""},
        {{"-l "}, ""},
        {{"l"}, ""},
        {{"-x", "-d"}, ""},
        {{"-l", "-d"}, listing},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        ToolResult r = RunQmkshm(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(Untouched("/voltane_pic_0", 1048576));
    }
}

}  // namespace
