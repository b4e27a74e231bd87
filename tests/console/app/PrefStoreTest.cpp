// The preference store: files round-trip through TinyXML, read back by an independent XML
// reader (xmllint); a damaged file is reported and kept; saves never leave a cut or public file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>

#include "PrefStore.h"
#include "support/InChild.h"
#include "support/TestUtil.h"

namespace {

// Error output is merged into the result, so an unreadable file yields xmllint's message and fails
// the comparison with the reason visible. Both arguments are put in single quotes for the shell,
// so neither may contain one.
std::string XPath(const std::string& file, const std::string& expr)
{
    std::string out = testutil::RunTool("xmllint --xpath '" + expr + "' '" + file + "' 2>&1");
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The bits come back in decimal here: 0600 gives "384". Compare with std::to_string(0600), not
// with the text "600".
std::string Mode(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? std::to_string(st.st_mode & 0777) : "missing";
}


TEST(ConsolePrefStore, RoundTripThroughTheFile)
{
    testutil::TempDir dir;
    const std::string file = dir.file("orvel_pref.xml");
    const testutil::ChildRun child = testutil::InChild([&] {
        umask(0);  // the store's own mode must hold on its own
        PersistentPref pref;
        if (pref.loadxml(file.c_str(), true) != 0)
            return std::string("create failed");
        // Read before any setter runs, so the returned text is the bare new file.
        const std::string created = testutil::ReadFile(file);
        // Two writes of the same value: the later queries expect one element holding 5, so the
        // second write must replace the first and not add to it.
        pref.setBGEncVer(3);
        pref.setBGEncVer(5);
        // The value holds the characters that XML must escape, both kinds of quote and a two-byte
        // UTF-8 letter. It must come back byte for byte through both readers.
        pref.setStrParam("LUT_conf", "file_1_2", "/luts/a&b <c> \"d\" 'e' \xc3\xa4.cube");
        pref.setStrParam("LUT_conf", "config-dir", "");
        pref.setIntParam("p2p_conf", "lifetime", -25);
        // The limit of 5 drops the oldest entry: after A to F the list is B, C, D, E, F. Pushing C
        // again moves it to the end without a duplicate, giving B, D, E, F, C.
        for (const char* id : {"A", "B", "C", "D", "E", "F"})
            pref.pushDRM(id, 5);
        pref.pushDRM("C", 5);
        return created;
    });
    ASSERT_TRUE(child.Exited(0)) << child.err;
    // A new file: declaration without standalone, empty root "conf" for the platform.
    EXPECT_EQ(child.result, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<conf platform=\"macos\" />\n");
    EXPECT_NE(child.err.find("#create new...\n"), std::string::npos) << child.err;
    EXPECT_NE(child.err.find("saved: " + file + "\n"), std::string::npos) << child.err;
    EXPECT_EQ(Mode(file), std::to_string(0600));

    EXPECT_EQ(XPath(file, "count(/conf/bgEncoder/ZOLTVer)"), "1");
    EXPECT_EQ(XPath(file, "string(/conf/bgEncoder/ZOLTVer)"), "5");
    EXPECT_EQ(XPath(file, "string(/conf/LUT_conf/file_1_2)"), "/luts/a&b <c> \"d\" 'e' \xc3\xa4.cube");
    EXPECT_EQ(XPath(file, "string(/conf/p2p_conf/lifetime)"), "-25");
    EXPECT_EQ(XPath(file, "string(/conf/@platform)"), "macos");

    // A second object in the test process reads what the child wrote, so these values can only
    // come from the file.
    PersistentPref again;
    ASSERT_EQ(again.loadxml(file.c_str(), false), 0);
    EXPECT_EQ(again.getBGEncVer(), 5);
    EXPECT_EQ(again.getStrParam("LUT_conf", "file_1_2", "x"), "/luts/a&b <c> \"d\" 'e' \xc3\xa4.cube");
    EXPECT_EQ(again.getStrParam("LUT_conf", "config-dir", "dflt"), "dflt");  // an empty text reads as none
    EXPECT_EQ(again.getIntParam("p2p_conf", "lifetime", 10), -25);
    EXPECT_EQ(again.getDRMs(), (std::vector<std::string>{"B", "D", "E", "F", "C"}));
    EXPECT_EQ(again.path(), file);
}

TEST(ConsolePrefStore, DefaultsAndWhatReadingAdds)
{
    testutil::TempDir dir;
    const std::string file = dir.file("pref.xml");
    PersistentPref pref;
    pref.setVerbose(false);
    ASSERT_EQ(pref.loadxml(file.c_str(), true), 0);
    // Without a stored version the getter gives -1, which callers can tell apart from a real
    // version number.
    EXPECT_EQ(pref.getBGEncVer(), -1);
    EXPECT_EQ(pref.getIntParam("p2p_conf", "lifetime", 10), 10);
    // A null default is allowed and gives an empty string.
    EXPECT_EQ(pref.getStrParam("LUT_conf", "file_0_0", nullptr), "");
    EXPECT_TRUE(pref.getDRMs().empty());
    // The getter added the section in memory only; the next save of anything writes it.
    EXPECT_EQ(XPath(file, "count(/conf/p2p_conf)"), "0");
    // An empty or null entry is ignored and does not cause a save: the section added in memory by
    // the getter is still absent from the file.
    pref.pushDRM("", 5);
    pref.pushDRM(nullptr, 5);
    EXPECT_EQ(XPath(file, "count(/conf/p2p_conf)"), "0");
    // Each save writes the whole document, so setting an unrelated value also brings the p2p_conf
    // section to the file.
    pref.setIntParam("x", "y", 1);
    EXPECT_EQ(XPath(file, "count(/conf/p2p_conf)"), "1");
    // Neither reading the list nor the two ignored entries left a history section behind.
    EXPECT_EQ(XPath(file, "count(/conf/DRMEntryHist)"), "0");
}

TEST(ConsolePrefStore, DamagedFileIsReportedAndKept)
{
    testutil::TempDir dir;
    const std::string file = dir.file("pref.xml");
    // The text stops inside the closing tag of ZOLTVer, as after a write that was cut short, so
    // the parser must report an error.
    const std::string damaged = "<?xml version=\"1.0\"?>\n<conf platform=\"macos\"><bgEncoder><ZOLTVer>5</ZOLT";
    testutil::WriteFile(file, damaged);

    // Loading without permission to create: the load and the setter both give -1, and the file
    // keeps its bytes. The second child below relies on this, as it starts from the same damaged
    // file.
    const testutil::ChildRun plain = testutil::InChild([&] {
        BaseXmlConf conf;
        const int loaded = conf.loadxml(file.c_str(), false);
        // Nothing to save without a root: the damaged file must not be emptied.
        const int set = conf.setIntParam("a", "b", 1);
        return std::to_string(loaded) + " " + std::to_string(set);
    });
    EXPECT_EQ(plain.result, "-1 -1");
    EXPECT_NE(plain.err.find("#ERR: Failed to load: " + file + "\n"), std::string::npos) << plain.err;
    EXPECT_NE(plain.err.find("## NULL Root Element\n"), std::string::npos) << plain.err;
    EXPECT_NE(plain.err.find("#ERR: cannot save: " + file + "\n"), std::string::npos) << plain.err;
    EXPECT_EQ(testutil::ReadFile(file), damaged);

    // With creation allowed, the load moves the damaged file aside and starts a new document, so
    // it succeeds with 0. The version 5 from the damaged text is not taken over, hence -1.
    const testutil::ChildRun created = testutil::InChild([&] {
        PersistentPref pref;
        return std::to_string(pref.loadxml(file.c_str(), true)) + " " + std::to_string(pref.getBGEncVer());
    });
    EXPECT_EQ(created.result, "0 -1");
    EXPECT_NE(created.err.find("#ERR: Failed to load: " + file + "\n"), std::string::npos) << created.err;
    EXPECT_NE(created.err.find("#ERR: damaged file kept as " + file + ".damaged\n"), std::string::npos) << created.err;
    EXPECT_EQ(testutil::ReadFile(file + ".damaged"), damaged);
    EXPECT_EQ(XPath(file, "string(/conf/@platform)"), "macos");
}

TEST(ConsolePrefStore, IllegalNamesAreRefusedAndTheFileStaysReadable)
{
    testutil::TempDir dir;
    const std::string file = dir.file("pref.xml");
    BaseXmlConf conf;
    conf.setVerbose(false);
    ASSERT_EQ(conf.loadxml(file.c_str(), true), 0);
    EXPECT_EQ(XPath(file, "count(/conf)"), "1");
    // BaseXmlConf's new file is standalone.
    EXPECT_NE(testutil::ReadFile(file).find("standalone=\"yes\""), std::string::npos);
    // A good value is stored first, so that the check after the loop can show that the refused
    // names did not harm the file.
    ASSERT_EQ(conf.setStrParam("good", "key", "kept"), 0);

    // A blank, a tab, '<', '>' or '/' makes a name illegal, because it would break the tag when
    // the file is read again. Null is not reported as illegal, so the loop does not pass it to the
    // setters.
    const struct {
        const char* name;
        int illegal;
    } names[] = {{"plain", 0}, {"file_1_2", 0}, {" lead", 1}, {"a b", 1}, {"a\tb", 1}, {"a<b", 1},
                 {"a/b", 1},   {"a>b", 1},      {nullptr, 0}};
    for (const auto& n : names) {
        EXPECT_EQ(conf.check_illegal_tagname(n.name), n.illegal) << (n.name ? n.name : "(null)");
        if (n.illegal) {
            // The bad name is tried once as the section and once as the key, since both become
            // tags.
            EXPECT_EQ(conf.setStrParam(n.name, "key", "v"), -1);
            EXPECT_EQ(conf.setIntParam("good", n.name, 1), -1);
        }
    }
    EXPECT_EQ(XPath(file, "string(/conf/good/key)"), "kept");
    BaseXmlConf again;
    EXPECT_EQ(again.loadxml(file.c_str(), false), 0);
}

TEST(ConsolePrefStore, SaveTargets)
{
    testutil::TempDir dir;
    BaseXmlConf never;
    // No file was loaded and no path is given, so there is nowhere to save.
    EXPECT_EQ(never.saveto(nullptr), -1);
    EXPECT_EQ(never.loadxml(nullptr, true), -1);

    const std::string file = dir.file("a.xml");
    // The root is called "root" here, not "conf": reading and writing values work below whatever
    // root the loaded file has.
    testutil::WriteFile(file, "<root><s><k>7</k></s></root>");
    BaseXmlConf conf;
    conf.setVerbose(false);
    ASSERT_EQ(conf.loadxml(file.c_str(), false), 0);
    EXPECT_EQ(conf.getIntParam("s", "k", 0), 7);
    EXPECT_EQ(conf.setIntParam("s", "k", 8), 0);  // saved to the loaded path
    EXPECT_EQ(XPath(file, "string(/root/s/k)"), "8");

    // A folder that is not there: the save fails, the document is kept for the next save.
    const std::string elsewhere = dir.file("later/b.xml");
    // The failed save still makes this the current path. That is why _save(), which takes no path,
    // writes later/b.xml once the folder exists.
    EXPECT_EQ(conf.saveto(elsewhere.c_str()), -1);
    ASSERT_EQ(mkdir(dir.file("later").c_str(), 0700), 0);
    EXPECT_EQ(conf._save(), 0);
    EXPECT_EQ(XPath(elsewhere, "string(/root/s/k)"), "8");
    // No scratch file is left beside the saved ones.
    EXPECT_EQ(testutil::RunTool("ls -A '" + dir.path() + "' '" + dir.file("later") + "' | grep -c XXXX; true"), "0\n");
}

TEST(ConsolePrefStore, DecimalReading)
{
    // Reading skips leading white space, takes an optional sign and stops at the first character
    // that is not a digit, so "  42abc" gives 42. The sign must touch the digits: "- 5" gives 0.
    // Values beyond int are held at its limits instead of wrapping.
    const struct {
        const char* text;
        int value;
    } cases[] = {{"42", 42},           {"  42abc", 42},         {"-7", -7},  {"+3", 3},        {"x1", 0},
                 {"", 0},              {"\t\n5", 5},            {"- 5", 0},  {"99999999999", INT_MAX},
                 {"-99999999999", INT_MIN}, {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(BaseXmlConf::decimal(c.text), c.value) << (c.text ? c.text : "(null)");
}

TEST(ConsolePrefStore, ElementHelpers)
{
    BaseXmlConf conf;
    // The document is parsed from memory. No file is involved, so the helpers are tested on the
    // tree alone.
    conf.doc().Parse("<conf><a>1</a><b/><a>2</a><c><!--x-->t</c></conf>");
    TiXmlElement* a = conf.getTopE("a", false);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetText(), "1");
    // The search goes by name and passes over the <b/> between the two <a> elements. After the
    // last match it gives null, which ends a caller's loop.
    TiXmlElement* a2 = BaseXmlConf::nextSib(a, "a");
    ASSERT_NE(a2, nullptr);
    EXPECT_STREQ(a2->GetText(), "2");
    EXPECT_EQ(BaseXmlConf::nextSib(a2, "a"), nullptr);
    EXPECT_EQ(conf.getTopE(nullptr, true), nullptr);
    EXPECT_EQ(conf.getEChild(nullptr, "x", true), nullptr);

    TiXmlElement* root = conf.doc().RootElement();
    EXPECT_EQ(BaseXmlConf::getECText(root, "b"), nullptr);  // no text
    EXPECT_EQ(BaseXmlConf::getECText(root, "c"), nullptr);  // first child is a comment
    EXPECT_EQ(BaseXmlConf::getECText(root, "none"), nullptr);

    TiXmlElement* c = conf.getTopE("c", false);
    BaseXmlConf::setText(c, "new");  // replaces the text child behind the comment
    int texts = 0;
    // ToText() is null for a node of another kind, so the comment is not counted. Two texts would
    // mean that the new one was added beside the old one.
    for (TiXmlNode* n = c->FirstChild(); n; n = n->NextSibling())
        texts += n->ToText() ? 1 : 0;
    EXPECT_EQ(texts, 1);
    TiXmlElement* b = conf.getTopE("b", false);
    // Null text still leaves a text child, with an empty value. createElement below differs: there
    // null means no child at all and only "" makes an empty one.
    BaseXmlConf::setText(b, nullptr);
    ASSERT_NE(b->FirstChild(), nullptr);
    EXPECT_STREQ(b->FirstChild()->Value(), "");

    // The element was never linked into a document, so the caller owns it and must delete it. The
    // unique_ptr does that, also when reset() replaces the first element.
    std::unique_ptr<TiXmlElement> made(BaseXmlConf::createElement("e", nullptr));
    EXPECT_EQ(made->FirstChild(), nullptr);
    made.reset(BaseXmlConf::createElement("e", ""));
    ASSERT_NE(made->FirstChild(), nullptr);
    EXPECT_NE(made->FirstChild()->ToText(), nullptr);
}

}  // namespace
