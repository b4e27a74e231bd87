/*
 * Tests the XML engine from text to tree and back: escaping, loading from memory or file, export
 * and saving, access by path, and the builder for request text. Many tests load a text, export it,
 * load the export again and expect the same text, so the reader and the writer have to change
 * together. Files are made in temporary folders, and the expected strings fix the exact bytes,
 * including CRLF line ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <random>
#include <string>

#include "Common/Xml.h"
#include "Common/XmlString.h"
#include "support/TestUtil.h"

namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

std::string Load(XML& doc, const std::string& text)
{
    doc.Load(text.c_str(), XML_LOAD_MEMORY);
    return doc.Export();
}

std::string Value(const XML& doc, const char* path, const char* attribute)
{
    // Values longer than 255 characters would come back cut, so this helper suits short values
    // only. A negative result means that the path or attribute was not found, which keeps a
    // missing value apart from an empty one.
    char buf[256];
    return doc.XMLGetValue(path, attribute, buf, sizeof buf) < 0 ? "<missing>" : buf;
}

// ---- escaping ----

TEST(XmlEscape, TableOfForms)
{
    struct Case {
        const char* plain;
        const char* escaped;
    } cases[] = {
        {"a\"b'c<d>e&f", "a&quot;b&apos;c&lt;d&gt;e&amp;f"},
        {"&#65; stays", "&#65; stays"},  // character references pass through
        {"R&D", "R&amp;D"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlEscape(c.plain), c.escaped) << c.plain;
        // With a null target nothing is written and the length needed is returned, without the
        // terminating zero: R&D needs 7. A caller can measure first and then encode into a buffer
        // one byte larger.
        EXPECT_EQ(XML::XMLEncode(c.plain, nullptr), int(strlen(c.escaped)));
        char buf[64] = {};
        EXPECT_EQ(XML::XMLEncode(c.plain, buf), int(strlen(c.escaped)));
        EXPECT_STREQ(buf, c.escaped);
    }
}

TEST(XmlEscape, UnescapeTable)
{
    struct Case {
        const char* escaped;
        const char* plain;
    } cases[] = {
        {"&amp;&quot;&apos;&gt;&lt;", "&\"'><"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#65x", "A"},                    // the character after the digits goes with them
        {"&#66", "B"},                     // a reference at the very end
        {"&#xe9;", "\xC3\xA9"},            // UTF-8 of U+00E9
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#0;&#xD800;&#99999999999999;", "???"},  // no character stands for these
        {"&foo;", "foo;"},                  // any other '&' is dropped
        {"&#;&#x;&", "#;#x;"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlUnescape(c.escaped), c.plain) << c.escaped;
        char buf[64];
        memset(buf, 0, sizeof buf);
        // The two calls return different things. With a buffer the result is the decoded length;
        // with null it is the source length, an upper bound and not the exact size. The first row
        // gives 5 with a buffer and 25 without.
        EXPECT_EQ(XML::XMLDecode(c.escaped, buf), int(strlen(c.plain)));
        EXPECT_STREQ(buf, c.plain);
        EXPECT_EQ(XML::XMLDecode(c.escaped, nullptr), int(strlen(c.escaped)));
    }
}

// Decoding never writes more than the source length (the bound callers size their buffers by),
// and escaping is undone by unescaping.
TEST(XmlEscape, DecodeNeverGrows)
{
    // The fixed seed repeats the same 20000 strings in each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    // Made up of the letters and signs of entities and character references, so that random
    // strings often contain whole or broken ones.
    const char alphabet[] = "&#xX0123456789abcdefABCDEF;qlgtampuos";
    for (int i = 0; i < 20000; ++i) {
        std::string s;
        int n = int(rng() % 24);
        // The minus one keeps the terminating zero of the array out of the strings.
        for (int k = 0; k < n; ++k)
            s += alphabet[rng() % (sizeof alphabet - 1)];
        ASSERT_LE(XmlUnescape(s.c_str()).size(), s.size()) << s;
        // Such text does not survive the round trip: "&#65;" is left as it is by escaping and then
        // becomes "A" when unescaped.
        if (s.find("&#") == std::string::npos) {  // references pass escaping on purpose
            ASSERT_EQ(XmlUnescape(XmlEscape(s.c_str()).c_str()), s) << s;
        }
    }
}

// ---- loading ----

// A folder or a pipe in the file's place is not read (a pipe without a writer would never answer).
TEST(XmlLoad, MissingTinyOrNonRegularFileIsAnEmptyCleanDocument)
{
    TempDir dir;
    // Well formed, yet too short for the file reader, which treats it like a missing file.
    WriteFile(dir.file("tiny.xml"), "<?xml ?><r a=\"1\"/>");  // 18 bytes
    ASSERT_EQ(mkdir(dir.file("folder.xml").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe.xml").c_str(), 0600), 0);
    for (const std::string& path :
         {dir.file("none.xml"), dir.file("tiny.xml"), dir.file("folder.xml"), dir.file("pipe.xml")}) {
        XML doc(path.c_str(), XML_LOAD_FILE);
        EXPECT_EQ(doc.ParseStatus(), 0) << path;
        EXPECT_TRUE(doc.IsFresh());
        EXPECT_TRUE(doc.IntegrityTest());
        EXPECT_EQ(doc.Export(), std::string(XML::kDeclaration) + "\r\n<root/>\r\n");
        // The path is remembered even though nothing was read from it.
        EXPECT_STREQ(doc.GetSourcePath(), path.c_str());
    }
}

TEST(XmlLoad, ErrorFlags)
{
    struct Case {
        const char* text;
        // The flag alone does not tell whether the tree is usable. With flag 1 the root can be the
        // parsed element, as for the text without a declaration, or the default element named
        // root. With flag 2 the elements completed before the error are kept.
        int flag;
        const char* root;
    } cases[] = {
        {"<?xml?><a x=\"1\"/>", 0, "a"},
        {"<a x=\"1\"/>", 1, "a"},                              // no declaration end
        {"<?xml?>no element", 1, "root"},
        {"<?xml?><a>", 1, "root"},                             // nothing could be parsed
        {"<?xml?><ok>1</ok><open><b/>", 2, "ok"},             // unclosed: keeps what came before
        {"<?xml?><a></a><b>x</b><c/>", 0, "b"},               // the last non-empty top-level element
        {"<?xml?><c/><d/>", 0, "c"},                           // or else the first empty one
        {"<?xml?><!DOCTYPE x><r/>", 1, "root"},                // a document type does not parse
        {"<?xml?><!-->x<?><r/><![CDATA[x]]><![CDATA[", 0, "r"},  // malformed items outside the root
    };
    for (const Case& c : cases) {
        XML doc(c.text, XML_LOAD_MEMORY);
        EXPECT_EQ(doc.ParseStatus(), c.flag) << c.text;
        EXPECT_EQ(doc.GetRootElement()->Name(), c.root) << c.text;
    }
    // When the text brings no declaration, the default one is filled in with the UTF-8 byte order
    // mark in front, so the exported text starts with those three bytes.
    XML noDecl("<a/>", XML_LOAD_MEMORY);
    EXPECT_EQ(noDecl.GetHeader().declaration, std::string("\xEF\xBB\xBF") + XML::kDeclaration);
}

TEST(XmlLoad, FileTextEndsAtFirstZeroByte)
{
    TempDir dir;
    std::string text = "<?xml version=\"1.0\"?><r a=\"1\"/>";
    // Saving pads files with zero bytes, so whatever follows the first one must not reach the
    // parser. Here it would be an unclosed element.
    WriteFile(dir.file("z.xml"), text + std::string(3, '\0') + "<junk>");
    XML doc(dir.file("z.xml").c_str(), XML_LOAD_FILE);
    EXPECT_EQ(doc.ParseStatus(), 0);
    EXPECT_EQ(Value(doc, "", "a"), "1");
    EXPECT_EQ(doc.GetRootElement()->GetContentsNum(), 0);
}

TEST(XmlLoad, CommentEndsAtFirstGreaterThan)
{
    XML doc("<?xml?><r><!-- a > b --><c/></r>", XML_LOAD_MEMORY);
    XMLelement* r = doc.GetRootElement();
    ASSERT_EQ(r->GetCommentsNum(), 1);
    // The comment is cut at the first '>', and the two characters before it go as if they were the
    // closing dashes: " a " leaves a single blank. The rest of the intended comment turns into
    // content of r.
    EXPECT_EQ(r->GetComment(0)->Text(), " ");
    ASSERT_EQ(r->GetContentsNum(), 1);
    EXPECT_EQ(r->GetContent(0)->Text(), "b -->");
    EXPECT_EQ(r->GetChildrenNum(), 1);
}

// Text that may come from a peer: refused or cut cleanly, never read out of bounds.
TEST(XmlLoad, HostileInputs)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    std::string deepClosed = deep;
    for (int i = 0; i < 100000; ++i)
        deepClosed += "</a>";
    std::string bigValue(2 << 20, 'v');
    // Text pieces with dropped markup between them join into one content, however many there are.
    std::string pieces;
    // Each piece is 5 bytes long. The 64 bytes held back leave room for the declaration and the r
    // tags, 14 bytes, so the whole text stays below kMaxText and is accepted. The row with
    // kMaxText letters x exceeds the limit by those 14 bytes and is refused.
    const size_t pieceCount = (XML::kMaxText - 64) / 5;
    for (size_t i = 0; i < pieceCount; ++i)
        pieces += "ab<?>";
    struct Case {
        std::string text;
        int flag;
    } cases[] = {
        {"<?xml?>" + deep, 1},
        {"<?xml?>" + deepClosed, 2},
        {"<?xml?><r v=\"" + bigValue + "\"/>", 0},
        {"<?xml?><r v=\"&#99999999999999999999;&#x&#\"/>", 0},
        {"<?xml?><r><!-->x<?></r>", 1},
        {"<?xml?><r></r><", 0},
        {"<?xml?><r a=\"1/>", 0},
        {"<?xml?><r>" + std::string(XML::kMaxText, 'x') + "</r>", 1},
        {"<?xml?><r>x<>/</></r>", 0},                       // a tag without a name is dropped
        {"<?xml?><r><D A\" B=\"1\" C=\"2/></r>", 0},       // so is an attribute name with a quote
        {"<?xml?><r>" + pieces + "</r>", 0},
    };
    for (const Case& c : cases) {
        XML doc(c.text.c_str(), XML_LOAD_MEMORY);
        EXPECT_EQ(doc.ParseStatus(), c.flag) << c.text.substr(0, 40);
        // Even refused text must leave a root element, because the export and path calls work from
        // it.
        ASSERT_NE(doc.GetRootElement(), nullptr);
        const std::string kept = doc.Export();
        XML again(kept.c_str(), XML_LOAD_MEMORY);  // what was kept is written and read back unchanged
        EXPECT_EQ(again.Export(), kept) << c.text.substr(0, 40);
    }
    XML doc(("<?xml?>" + deepClosed).c_str(), XML_LOAD_MEMORY);
    int depth = 0;
    // Walks down the first children and counts the levels below the root. The 100000 nested
    // elements are cut at the depth limit, which also bounds any recursion over the tree.
    for (XMLelement* e = doc.GetRootElement(); e->GetChildrenNum(); e = e->GetChild(0))
        ++depth;
    EXPECT_LT(depth, XML::kMaxDepth);
    XML big(("<?xml?><r v=\"" + bigValue + "\"/>").c_str(), XML_LOAD_MEMORY);
    EXPECT_EQ(big.XMLGetValue("", "v", nullptr, 0), int(bigValue.size()));
    XML joined(("<?xml?><r>" + pieces + "</r>").c_str(), XML_LOAD_MEMORY);
    ASSERT_EQ(joined.GetRootElement()->GetContentsNum(), 1);
    // Two letters of each piece remain, and the dropped markup between them must not split the
    // content.
    EXPECT_EQ(joined.GetRootElement()->GetContent(0)->Text().size(), 2 * pieceCount);
}

// ---- writing ----

TEST(XmlWrite, LayoutOfEveryItemKind)
{
    XML doc;
    // The source uses plain line feeds and two-blank indents on purpose: the export replaces them
    // with CRLF and one blank per level. The processing instruction comes back as a comment, and
    // the blanks around the text are trimmed.
    std::string out = Load(doc,
                           "<?xml version=\"1.0\"?>\n<!--top-->\n<root a=\"1\">\n  <!--first-->\n"
                           "  <e x=\"&lt;\"/>\n  text\n  <?pi data?>\n  <one k=\"v\">hello</one>\n"
                           "  <![CDATA[raw <stuff>]]>\n</root>\n<!--tail-->\n");
    EXPECT_EQ(doc.ParseStatus(), 0);
    EXPECT_EQ(out,
              "<?xml version=\"1.0\"?>\r\n<!--top-->\r\n<root a=\"1\">\r\n <!--first-->\r\n <e x=\"&lt;\"/>\r\n"
              " <!--pi data-->\r\ntext <one k=\"v\">hello</one>\r\n <![CDATA[raw <stuff>]]>\r\n</root>\r\n"
              "<!--tail-->\r\n");
    XML again;
    // The changes above happen once only; exporting the exported text again must alter nothing.
    EXPECT_EQ(Load(again, out), out);
}

TEST(XmlWrite, IndentFormats)
{
    XML doc("<?xml?><r><c a=\"1\" b=\"2\">t<d/></c></r>", XML_LOAD_MEMORY);
    // All zeros give one tab per level and put each attribute on a line of its own, one level
    // deeper than its tag. The content of c moves to a separate line as well.
    doc.SetExportFormatting({0, 0, 0});
    EXPECT_EQ(doc.Export(), "<?xml?>\r\n<r>\r\n\t<c\r\n\t\ta=\"1\"\r\n\t\tb=\"2\">\r\n\t\tt\r\n\t\t<d/>\r\n\t</c>\r\n</r>\r\n");
    doc.SetExportFormatting({40, 0, 1});  // more than 15 counts as 15
    std::string out = doc.Export();
    EXPECT_NE(out.find("\r\n" + std::string(15, ' ') + "<c a=\"1\" b=\"2\">"), std::string::npos) << out;
}

// An escaped element name opens and closes the element the same way, and reads back.
TEST(XmlWrite, EscapedNamesRoundTrip)
{
    XML doc;
    // The backslash separates path steps, so this creates R&D and, inside it, a"b. Names and
    // values are passed in plain form both here and when reading back; the escaped form exists
    // only in the written text.
    doc.XMLSetValue("R&D\\a\"b", "k'ey", "v<1>&2");
    doc.GetRootElement()->GetChild(0)->AddContent("x", 1, 1);
    std::string out = doc.Export();
    EXPECT_NE(out.find("<R&amp;D>"), std::string::npos) << out;
    EXPECT_NE(out.find("</R&amp;D>"), std::string::npos) << out;
    XML again(out.c_str(), XML_LOAD_MEMORY);
    EXPECT_EQ(again.ParseStatus(), 0);
    EXPECT_EQ(Value(again, "R&D\\a\"b", "k'ey"), "v<1>&2");
    EXPECT_EQ(again.Export(), out);
}

struct PadCase {
    const char* name;
    size_t oldSize;  // 0: no file yet
};

// The file never shrinks below what the reader accepts: blanks where a longer document stood (up to
// the reader's limit, so that the file always loads again), zero bytes as growth reserve.
TEST(XmlWrite, PaddedFileLayout)
{
    XML doc("<?xml?><r><s k=\"value\"/></r>", XML_LOAD_MEMORY);
    doc.GetHeader().declaration = XML::kDeclaration;
    const std::string body = doc.Export();
    const size_t L = body.size();
    const PadCase cases[] = {{"new", 0},           {"small", 30}, {"between", L + 100}, {"larger", L + 5000},
                             {"beyond the reader", XML::kMaxText + 5000}};
    for (const PadCase& c : cases) {
        TempDir dir;
        std::string path = dir.file("p.xml");
        if (c.oldSize)
            WriteFile(path, std::string(c.oldSize, 'o'));
        ASSERT_EQ(doc.Save(path.c_str()), 1) << c.name;
        std::string file = ReadFile(path);
        // What the old file held beyond the reader's limit is given up, so the saved file can
        // still be loaded.
        const size_t kept = std::min(c.oldSize, XML::kMaxText);
        // At least 2048 bytes follow the document. An old size of L + 100 gives a file of L + 2048
        // with 100 blanks and 1948 zero bytes; an old size of L + 5000 stays and is filled with
        // 5000 blanks.
        size_t expectSize = std::max(kept, L + 2048);
        ASSERT_EQ(file.size(), expectSize) << c.name;
        EXPECT_EQ(file.substr(0, L), body) << c.name;
        size_t blanks = kept > L ? kept - L : 0;
        EXPECT_TRUE(file.substr(L, blanks) == std::string(blanks, ' ')) << c.name;
        EXPECT_TRUE(file.substr(L + blanks) == std::string(expectSize - L - blanks, '\0')) << c.name;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // Owner-only access is expected for a new file as well as for one that was already there.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;

        XML back(path.c_str(), XML_LOAD_FILE);  // padded either way, it loads unchanged
        EXPECT_EQ(back.ParseStatus(), 0) << c.name;
        EXPECT_EQ(back.Export(), body) << c.name;
        // Without an argument the document goes back to the path it was loaded from.
        ASSERT_EQ(back.Save(), 1);
        std::string again = ReadFile(path);  // load-save-load gives the same document and size
        // The padding itself is not compared here, since its kind may change. By the rule above, a
        // file created with 2048 zero bytes has an old size of L + 2048 the second time, which
        // makes those bytes blanks.
        EXPECT_EQ(again.size(), file.size()) << c.name;
        EXPECT_EQ(again.substr(0, L), body) << c.name;
    }
}

TEST(XmlWrite, SaveFailsWithoutPathOrFolder)
{
    XML doc("<?xml?><r/>", XML_LOAD_MEMORY);
    EXPECT_EQ(doc.Save(), 0);  // text from memory has no source path
    char small[8];
    // The text has 15 characters and needs 16 bytes with its terminator. A buffer that is too
    // small receives an empty string, not the beginning of the document.
    EXPECT_EQ(doc.SaveToMemory(small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    char big[256];
    EXPECT_EQ(doc.SaveToMemory(big, sizeof big), 1);
    EXPECT_STREQ(big, "<?xml?>\r\n<r/>\r\n");
    EXPECT_EQ(doc.Save("/nonexistent-folder/x.xml"), 0);
}

TEST(XmlWrite, XmllintAcceptsOutput)
{
    if (!testutil::HaveTool("xmllint"))
        GTEST_SKIP() << "xmllint missing";
    TempDir dir;
    XML doc;
    doc.XMLSetValue("DA_4Z_OROZUZA", "Name", "a\"b'c<d>&e");
    doc.XMLSetValue("DA_4Z_OROZUZA", "Empty", "");
    doc.XMLSetValue("other\\deep", "x", "1");
    doc.GetRootElement()->AddComment(" note ", 1);
    doc.GetRootElement()->AddCData("raw <x> & y", 2);
    std::string path = dir.file("d.xml");
    ASSERT_EQ(doc.Save(path.c_str()), 1);
    std::string file = ReadFile(path);
    // A zero byte is not allowed in XML, so the growth reserve has to be cut off before xmllint
    // sees the file.
    WriteFile(dir.file("stripped.xml"), file.substr(0, file.find('\0')));
    int status = -1;
    // Error output is merged into the result so that a failure message shows what xmllint
    // complained about.
    std::string out = testutil::RunTool("xmllint --noout '" + dir.file("stripped.xml") + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out << file;
}

// ---- tree and path access ----

TEST(XmlTree, PathGetSetAndRemove)
{
    XML doc;
    EXPECT_EQ(doc.XMLGetValue("a\\b", "k", nullptr, 0), -1);
    doc.XMLSetValue("a\\b", "k", "value");
    doc.XMLSetValue("a\\b", "k2", "x");
    EXPECT_EQ(Value(doc, "a\\b", "k"), "value");
    EXPECT_EQ(Value(doc, "\\a\\\\b", "k"), "value");  // empty steps are skipped

    char four[4];
    EXPECT_EQ(doc.XMLGetValue("a\\b", "k", four, sizeof four), 5);  // whole length, bounded copy
    EXPECT_STREQ(four, "val");

    doc.XMLSetValue("a\\b", "k", "new");
    EXPECT_EQ(doc.GetRootElement()->GetChild(0)->GetChild(0)->GetVariableNum(), 2);  // replaced in place
    // The null arguments choose the operation: a null value removes the attribute, while a null
    // attribute name, further down, removes the whole element.
    doc.XMLSetValue("a\\b", "k", nullptr);
    EXPECT_EQ(Value(doc, "a\\b", "k"), "<missing>");
    doc.XMLSetValue("a\\missing", "k", nullptr);  // removing from a missing path creates nothing
    EXPECT_EQ(doc.FindPath("a\\missing"), nullptr);

    const std::string before = doc.Export();
    doc.XMLSetValue("a\\zz", nullptr, nullptr);  // missing path: no change
    EXPECT_EQ(doc.Export(), before);
    doc.XMLSetValue("a\\b", nullptr, nullptr);  // existing path: the element goes with its subtree
    EXPECT_EQ(doc.FindPath("a\\b"), nullptr);
    EXPECT_NE(doc.FindPath("a"), nullptr);
}

TEST(XmlTree, IntegrityAndRootHandOver)
{
    XML doc("<?xml?><r ok=\"\"><c/></r>", XML_LOAD_MEMORY);
    EXPECT_TRUE(doc.IntegrityTest());  // empty values are values
    // A variable without a name is what breaks integrity, in contrast to the empty value above,
    // and the check has to find it below the root.
    doc.GetRootElement()->GetChild(0)->AddVariable("", "x");
    EXPECT_FALSE(doc.IntegrityTest());

    // Ownership passes to the caller, who must delete the element. The document gets a new default
    // root at once and stays usable.
    XMLelement* old = doc.RemoveRootElementAndKeep();
    EXPECT_EQ(old->Name(), "r");
    EXPECT_EQ(doc.GetRootElement()->Name(), "root");
    EXPECT_TRUE(doc.IntegrityTest());
    delete old;

    // Unlike the hand-over, clearing leaves a document that fails the integrity check. Lookups on
    // it still answer -1, as for a missing value.
    doc.Clear();
    EXPECT_FALSE(doc.IntegrityTest());
    EXPECT_EQ(doc.XMLGetValue("", "ok", nullptr, 0), -1);
}

TEST(XmlTree, MemoryUsageCountsListSlots)
{
    XML doc("<?xml?><ab k=\"vv\"><!--c--><x/></ab>", XML_LOAD_MEMORY);
    // ab: 152 + 2 (name) + (1 + 2 + 24) + (1 + 24) + 4 * (20 + 20 + 10 + 0 + 0); x: 152 + 1
    EXPECT_EQ(doc.GetRootElement()->MemoryUsage(), size_t(152 + 2 + 27 + 25 + 200 + 153));
}

TEST(XmlFiles, FreeFunctionsOnFile)
{
    TempDir dir;
    std::string path = dir.file("f.xml");
    // The file does not exist yet: setting a string starts from an empty document and creates it.
    EXPECT_EQ(XMLSetString("S", "k", "v&1", path.c_str()), 1);
    char buf[32];
    EXPECT_EQ(XMLGetString("S", "k", "dflt", buf, sizeof buf, path.c_str()), 3);
    EXPECT_STREQ(buf, "v&1");
    // The default is copied into the buffer and its length returned, so the result alone does not
    // tell a stored value from the default. XMLIsExist answers that question.
    EXPECT_EQ(XMLGetString("S", "none", "dflt", buf, sizeof buf, path.c_str()), 4);
    EXPECT_STREQ(buf, "dflt");
    EXPECT_TRUE(XMLIsExist("S", "k", path.c_str()));
    EXPECT_FALSE(XMLIsExist("S", "none", path.c_str()));
    EXPECT_EQ(XMLSetString("S", "k", "v", "/nonexistent-folder/f.xml"), 0);
}

// ---- request builder ----

TEST(XmlString, BuildsRequestText)
{
    CXMLString s;
    // The builder inserts attribute values as given, so the caller has to escape them first, as
    // done here. Attributes can be added one by one between OpenEmpty and CloseEmpty, and a second
    // Finalize adds no second closing tag.
    s.EmptyWithAttribute("login", "data", getNoDecodedValue("a\"<&>").c_str())
        .OpenEmpty("metadata")
        .AddAttribute("rep", "r")
        .AddAttribute("net1", "")
        .CloseEmpty()
        .Finalize()
        .Finalize();
    EXPECT_EQ(s.str(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><body><login data=\"a&quot;&lt;&amp;&gt;\" />"
              "<metadata rep=\"r\" net1=\"\" /></body>");
    XML doc(s.c_str(), XML_LOAD_MEMORY);
    EXPECT_EQ(doc.ParseStatus(), 0);
    // The body element is the root and is not part of the path, which starts with its child.
    EXPECT_EQ(Value(doc, "login", "data"), "a\"<&>");
    // Init drops the text built so far, so one object can serve several requests in turn.
    s.Init().Finalize();
    EXPECT_EQ(s.str(), "<?xml version=\"1.0\" encoding=\"utf-8\"?><body></body>");
}

}  // namespace
