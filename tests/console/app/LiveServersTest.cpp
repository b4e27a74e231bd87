// The relay-server list: the built-in table and the file that can replace it.
#include <gtest/gtest.h>

#include "LiveServers.h"
#include "support/InChild.h"
#include "support/TestUtil.h"

namespace {

// Fills an LSMan and reads it back by index, by size and as the name array from wxas, which runs
// in the same order as the indexes. The list starts from loadDefault's ten rows; load then reads
// an XML file whose decoder elements take the place of those rows, or leaves them alone when it
// finds none. The cases that call load do so inside a child run, which hands the list back as text
// so that it can be compared together with the printed output.
TEST(ConsoleLiveServers, BuiltInTable)
{
    LSMan list;
    ASSERT_EQ(list.loadDefault(), 10);
    const struct {
        const char* region;
        const char* sessID;
    } rows[] = {{"USA(San Jose)", "P"}, {"USA(Oregon)", "A"}, {"USA(N.Virginia)", "B"}, {"Australia", "C"},
                {"Germany", "E"},       {"Ireland", "F"},     {"India", "J"},           {"Japan", "G"},
                {"South America", "H"}, {"Singapore", "I"}};
    const wxArrayString names = list.wxas();
    ASSERT_EQ(names.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const LiveServer* s = list.ls(i);
        ASSERT_NE(s, nullptr);
        // A match at position 0 means name3 starts with the region and ", "; the next check needs
        // at least one more character after that.
        EXPECT_EQ(s->name3.rfind(std::string(rows[i].region) + ", ", 0), 0u) << s->name3;
        EXPECT_GT(s->name3.size(), strlen(rows[i].region) + 2);
        EXPECT_EQ(s->sessID, rows[i].sessID);
        EXPECT_FALSE(s->hostname.empty());
        EXPECT_EQ(s->port, 1770);
        EXPECT_EQ(s->ttl, 175);
        EXPECT_EQ(s->packetSize, 1392);
        EXPECT_EQ(s->stuff, 1);
        EXPECT_EQ(names[size_t(i)].utf8_string(), s->name3);
        unsigned a, b, c, d;
        EXPECT_EQ(sscanf(s->ip.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d), 4) << s->ip;
    }
    EXPECT_EQ(list.get(10), nullptr);
    EXPECT_EQ(list.ls(-1), nullptr);
    EXPECT_EQ(list.loadDefault(), 10);  // again: the same ten, not twenty
    EXPECT_EQ(list.size(), 10);
}

TEST(ConsoleLiveServers, FileReplacesTheList)
{
    testutil::TempDir dir;
    const std::string file = dir.file("liveServers.xml");
    // A missing attribute keeps its default, as ttl 175 and port 1770 show, but one that is
    // present is parsed as a leading integer: " 9" gives 9, "-1200x" gives -1200, "abc" and ""
    // give 0. The b and e after \xbc are escaped because a hex escape would take them as further
    // digits.
    testutil::WriteFile(file,
                        "<?xml version=\"1.0\"?>\n<servers>\n"
                        "  <note>skipped</note>\n"
                        "  <decoder hostname=\"h1\" sessID=\"X\" ip=\"192.0.2.1\" port=\"2000\"><name3>One</name3></decoder>\n"
                        "  <other/>\n"
                        "  <decoder ttl=\" 9\" packetSize=\"-1200x\" stuff=\"\" port=\"abc\"/>\n"
                        "  <decoder hostname=\"h3\" ip=\"192.0.2.3\"><name3>Dr\xc3\xbc\x62\x65n</name3></decoder>\n"
                        "</servers>\n");
    const testutil::ChildRun child = testutil::InChild([&] {
        LSMan list;
        list.loadDefault();
        list.load(file.c_str());
        std::string r;
        for (int i = 0; i < list.size(); ++i) {
            const LiveServer& s = *list.get(i);
            r += s.hostname + "|" + s.name3 + "|" + s.sessID + "|" + s.ip + "|" + std::to_string(s.port) + "|" +
                 std::to_string(s.ttl) + "|" + std::to_string(s.packetSize) + "|" + std::to_string(s.stuff) + "\n";
        }
        // Index 2 is the third decoder, whose non-ASCII name must survive the trip through
        // wxString.
        return r + list.wxas()[2].utf8_string();
    });
    EXPECT_EQ(child.result,
              "h1|One|X|192.0.2.1|2000|175|1392|1\n"
              "||||0|9|-1200|0\n"
              "h3|Dr\xc3\xbc\x62\x65n||192.0.2.3|1770|175|1392|1\n"
              "Dr\xc3\xbc\x62\x65n");
    EXPECT_NE(child.out.find("add LiveServer: (h1,One,X,192.0.2.1)\n"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("add LiveServer: (,,,)\n"), std::string::npos) << child.out;
}

TEST(ConsoleLiveServers, FileWithoutServersKeepsTheList)
{
    testutil::TempDir dir;
    const struct {
        const char* what;
        const char* content;  // null: no file
        const char* err;      // expected on standard error
    } cases[] = {
        {"no decoder element", "<servers><server ip=\"1.2.3.4\"/></servers>", "--loaded--"},
        {"missing file", nullptr, "no root? 0:0 Failed to open file"},
        {"malformed file", "<servers><decoder ip=\"1\"", "#ERR: Failed to load: "},
        {"empty file", "", "#ERR: Failed to load: "},
    };
    for (const auto& c : cases) {
        const std::string file = dir.file("ls.xml");
        // Each case reuses the same path, so without this the missing-file case would read the
        // previous case's file.
        unlink(file.c_str());
        if (c.content)
            testutil::WriteFile(file, c.content);
        const testutil::ChildRun child = testutil::InChild([&] {
            LSMan list;
            list.loadDefault();
            list.load(file.c_str());
            // Ten entries with "P" first is the built-in table, unchanged.
            return std::to_string(list.size()) + " " + list.get(0)->sessID;
        });
        EXPECT_EQ(child.result, "10 P") << c.what;
        // The whole output is compared, so a single "add LiveServer" line would fail the case.
        EXPECT_EQ(child.out, "## No decoder presents?\n\x1b[1;31m## No decoder presents?\x1b[0m\n") << c.what;
        EXPECT_NE(child.err.find(c.err), std::string::npos) << c.what << "\n" << child.err;
    }
}

}  // namespace
