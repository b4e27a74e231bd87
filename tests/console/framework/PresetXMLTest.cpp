// Preset files: reading what a file holds (and skips), writing and reading back, building a
// preset from categories, the commands a preset sends, and the two files kept apart.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/FieldTable.h"
#include "framework/PFMan.h"
#include "framework/PresetXML.h"
#include "support/TestUtil.h"

namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// The order and repeats of the items are kept, so comparing two of these lists checks the sequence
// as well as the content.
std::vector<std::string> Elements(const PresetXML& p)
{
    std::vector<std::string> out;
    for (const PresetXMLField& v : p.items)
        out.push_back(v.element);
    return out;
}

// The first match wins, and null means the preset has no such item. The pointer leads into
// p.items, so it holds only as long as that preset and its list stay unchanged.
const PresetXMLField* Value(const PresetXML& p, const std::string& element)
{
    for (const PresetXMLField& v : p.items)
        if (v.element == element)
            return &v;
    return nullptr;
}

class ConsolePresets : public ::testing::Test {
protected:
    // The registry object goes away at once. What stays is the work of its constructor on the
    // global field table, which the presets look their fields up in.
    void SetUp() override { PFMan registry; }
    // GoogleTest builds a new fixture for each test, so files of the same name in two tests do not
    // meet.
    TempDir dir;
};

TEST_F(ConsolePresets, ReadingKeepsNamedPresetsAndSkipsTheRest)
{
    const std::string path = dir.file("userpresets.xml");
    // The first preset has no Name and does not count, which leaves one loaded. The second holds
    // an element for each reading rule checked below.
    WriteFile(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<Presets platform="linux">
  <Other>ignored</Other>
  <Preset><FEC>3</FEC></Preset>
  <Preset>
    <Name>Field</Name>
    <VideoBits>10</VideoBits>
    <FEC>unknown</FEC>
    <AudioCodec>--</AudioCodec>
    <KeyFrame>12abc</KeyFrame>
    <FrameRate>9</FrameRate>
    <rlmx-on>1</rlmx-on>
    <rlmx-cwnd>99999</rlmx-cwnd>
    <Meta_Slug>Evening news</Meta_Slug>
    <NotInTheTable>1</NotInTheTable>
  </Preset>
</Presets>
)");
    PresetXMLMan man;
    testing::internal::CaptureStdout();
    ASSERT_EQ(man.load_file(path.c_str()), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("non-preset elm: Other\n"), std::string::npos);
    EXPECT_NE(out.find("#presets loaded: 1\n"), std::string::npos);
    ASSERT_EQ(man.size(), 1);
    const PresetXML& p = man[0];
    EXPECT_EQ(p.name, "Field");
    // Every table row but the two skipped ones, in table order.
    EXPECT_EQ(p.items.size(), size_t(kPresetElements - 2));
    // The texts "unknown" and "--" leave the element out altogether. That differs from an element
    // the file lacks: Resolution is not in the file and still gets an item with its default.
    EXPECT_EQ(Value(p, "FEC"), nullptr);
    EXPECT_EQ(Value(p, "AudioCodec"), nullptr);
    const struct {
        const char* element;
        int value;
    } numbers[] = {
        {"BitDepth", 10},       // from VideoBits
        {"KeyFrame", 12},       // the number at the start
        {"FrameRate", 0},       // not in the list: the default
        {"rlmx-on", 1},         // stored under another name than its key
        {"rlmx-cwnd", 200},     // beyond the limits: the default
        {"Resolution", 0},      // missing: the default
    };
    for (const auto& n : numbers) {
        const PresetXMLField* v = Value(p, n.element);
        // This must stop the test, because the next line reads through the pointer.
        ASSERT_NE(v, nullptr) << n.element;
        EXPECT_EQ(v->int_value, n.value) << n.element;
    }
    // Addresses are compared: the item refers to the global field object itself, not to a copy of
    // it.
    EXPECT_EQ(Value(p, "rlmx-on")->field, &pf_rlmx_manual);
    EXPECT_EQ(Value(p, "Meta_Slug")->text_value, "Evening news");
    // A text field missing from the file gives an empty item, not a missing one.
    EXPECT_EQ(Value(p, "Meta_Reporter")->text_value, "");
    // Applying sends no FEC and no audio codec; the bit depth as read.
    const std::vector<std::string> cmds = p.setCmds();
    // Only the prefix is searched for, so a command with any value at all would be found.
    for (const std::string& c : cmds) {
        EXPECT_EQ(c.find("set::fec::"), std::string::npos);
        EXPECT_EQ(c.find("set::audiocodec::"), std::string::npos);
    }
    // The element and the command go by different names: the 10 read from VideoBits is kept as
    // BitDepth and sent as video-bits.
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "set::video-bits::10"), cmds.end());
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "set::Meta_Slug::Evening news"), cmds.end());
}

TEST_F(ConsolePresets, FailedReadsKeepThePresets)
{
    PresetXMLMan man;
    man.put_pfcat(-1, "kept", 0x8);
    const std::string damaged = dir.file("damaged.xml");
    // The text ends inside two open elements, so it cannot be parsed as a whole document, although
    // a name was already read.
    WriteFile(damaged, "<Presets><Preset><Name>x</Name>");
    testing::internal::CaptureStdout();
    EXPECT_EQ(man.load_file(damaged.c_str()), -1);
    EXPECT_EQ(man.load_file(dir.file("missing.xml").c_str()), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Failed to load: " + dir.file("missing.xml")), std::string::npos);
    EXPECT_EQ(man.size(), 1);
    // A failed read still moves path to the file asked for, so path does not tell where the
    // presets in the list came from.
    EXPECT_EQ(man.path, dir.file("missing.xml"));
    EXPECT_EQ(ReadFile(damaged), "<Presets><Preset><Name>x</Name>");
}

TEST_F(ConsolePresets, SavedFileReadsBackTheSame)
{
    PresetXMLMan man;
    // The name holds characters that XML must escape. The mask has to reach every table row and
    // none twice, since the size check further down compares this preset with the whole table.
    man.put_pfcat(-1, "All & <more>", 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x8000);
    PresetXML second("Second");
    second.add_field("Meta_Slug", "Meta_Slug", "Title: \"quoted\"");
    second.add_field("KeyFrame", "KeyFrame", "25");
    testing::internal::CaptureStdout();
    // A key that names no field is reported on standard output, with the key in the message.
    second.add_field("NoSuchKey", "X", "1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "#ERR: the PF:NoSuchKey NOT FOUND!\n");
    man.appendPreset(second);
    const std::string path = dir.file("presets.xml");
    // The umask decides the mode of a new file: 0666 without the bits of 022 is 0644. It belongs
    // to the whole process, so it is fixed just for this save and put back at once.
    const mode_t old = umask(022);
    man.saveto(path.c_str());
    umask(old);

    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);  // readable and writable by everybody the umask lets
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", 0), 0u) << text;
    EXPECT_NE(text.find("<Presets platform=\"linux\">"), std::string::npos);
    // A second parser confirms that the file is well formed, but only where the tool is installed.
    if (testutil::HaveTool("xmllint")) {
        int status = 0;
        testutil::RunTool("xmllint --noout '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << text;
    }

    PresetXMLMan back;
    testing::internal::CaptureStdout();
    ASSERT_EQ(back.load_file(path.c_str()), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].name, "All & <more>");
    EXPECT_EQ(back[1].name, "Second");
    // The first preset held a value for every table row (its fields' defaults, in category
    // order): it reads back the same values, in table order.
    std::vector<std::string> table;
    for (const PresetElementName& row : _cname_xmltag_pair)
        table.push_back(row.element);
    EXPECT_EQ(Elements(back[0]), table);
    ASSERT_EQ(man[0].items.size(), table.size());
    // The two presets hold the same values in different orders, so the commands are sorted before
    // they are compared.
    std::vector<std::string> saved = man[0].setCmds(), read = back[0].setCmds();
    std::sort(saved.begin(), saved.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, saved);
    EXPECT_EQ(Value(back[1], "Meta_Slug")->text_value, "Title: \"quoted\"");
    EXPECT_EQ(Value(back[1], "KeyFrame")->int_value, 25);

    // Saving without a path writes where the last read was.
    back.remove(0);
    back.saveto(nullptr);
    // A new manager reads the file again, so the checks see what was written and not what "back"
    // still holds in memory.
    PresetXMLMan again;
    testing::internal::CaptureStdout();
    again.load_file(path.c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].name, "Second");
}

TEST_F(ConsolePresets, ResolutionCapturedSavedReadAndAppliedIsTheSameSize)
{
    // The service reports "1/2" as 0: captured into control form (3), kept so in the file.
    pf_reso.ivalue = pf_reso.parseGetInt("0", 0);
    PresetXMLMan man;
    man.put_pfcat(-1, "half", 0x1);
    // The preset has captured its 3 by now. The field is global and shared with the other tests,
    // so it goes back to its default, and the 3 in the file can only come from the preset.
    pf_reso.ivalue = 0;
    const std::string path = dir.file("reso.xml");
    man.saveto(path.c_str());
    EXPECT_NE(ReadFile(path).find("<Resolution>3</Resolution>"), std::string::npos);
    PresetXMLMan back;
    testing::internal::CaptureStdout();
    ASSERT_EQ(back.load_file(path.c_str()), 0);
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> cmds = back[0].setCmds();
    const auto reso = std::find(cmds.begin(), cmds.end(), "set::resolution::0");
    // The two lines below read one and two places further on. If the command is not found, the
    // distance is 0 and the test stops here.
    ASSERT_GE(std::distance(reso, cmds.end()), 3) << "no resolution command";
    EXPECT_EQ(*(reso + 1), "msleep:50");
    EXPECT_EQ(*(reso + 2), "set::downconvert::0");
}

TEST_F(ConsolePresets, BuildingFromCategoriesAndEditingTheList)
{
    PresetXMLMan man;
    man.put_pfcat(0, "nothing yet", 0x1);  // no preset to replace
    EXPECT_EQ(man.size(), 0);
    // 0x12 is two categories in one number, 0x10 and 0x2, so the mask is 0x1b. The items follow
    // the bits upwards, not the order written here.
    man.put_pfcat(-1, "mask", 0x1 | 0x12 | 0x8);
    ASSERT_EQ(man.size(), 1);
    // The first 19 names are the whole "codec" category, bit 0x1. Fields without an element name
    // do not appear.
    std::vector<std::string> want = {"Resolution", "ColorSpace", "NativeColorSpace", "KeyFrame", "BitDepth",
                                     "FrameRate", "PreferQuality", "PreferQualityI", "PreferQualityP",
                                     "Deinterlace", "MinmaxFilter", "SoftFilter", "ODCT", "RecycleIntra",
                                     "DynamicStatus", "DynamicRes", "AudioCodec", "AudioChannels", "SampleRate",
                                     "TargetBitrate", "VBR", "FEC", "Meta_Network1", "Meta_Slug", "Meta_Location",
                                     "Meta_Reporter", "Meta_Producer", "rlmx-use", "rlmx-on", "rlmx-cwnd",
                                     "rlmx-cwndmin", "rlmx-cwndmax", "rlmx-ackto", "rlmx-sndto", "rlmx-rttm",
                                     "rlmx-jitter2p", "rlmx-maxbrt"};
    EXPECT_EQ(Elements(man[0]), want);
    EXPECT_EQ(Value(man[0], "TargetBitrate")->text_value, "4000");
    EXPECT_EQ(Value(man[0], "rlmx-ackto")->int_value, 720);

    man.put_pfcat(-1, "second", 0x4);
    man.put_pfcat(7, nullptr, 0x40);  // beyond the end: the last preset, keeping its name
    // Two presets, not three, show that index 7 replaced an entry. Only the elements of 0x40 are
    // left in it.
    ASSERT_EQ(man.size(), 2);
    EXPECT_EQ(man[1].name, "second");
    EXPECT_EQ(Elements(man[1]), (std::vector<std::string>{"AudioCodec", "AudioChannels", "SampleRate"}));
    man.put_pfcat(-1, "none", 0x400);  // no field of "status" is stored, the preset is empty
    EXPECT_EQ(man.size(), 3);
    EXPECT_TRUE(man[2].items.empty());

    // Indexing is held to the ends of the list: -5 gives the first preset and size + 3 the last.
    // remove() does not do this and answers -1 outside the range.
    EXPECT_EQ(&man[-5], &man[0]);
    EXPECT_EQ(&man[man.size() + 3], &man[2]);
    EXPECT_EQ(man.remove(man.size()), -1);
    EXPECT_EQ(man.remove(-1), -1);
    EXPECT_EQ(man.remove(0), 0);
    // The later presets move down by one, so an index kept from before a removal names another
    // preset.
    EXPECT_EQ(man[0].name, "second");
}

TEST_F(ConsolePresets, UserAndSystemFilesKeepTheirOwnPresets)
{
    const std::string userPath = dir.file("userpresets.xml");
    const std::string sysPath = dir.file("systempresets.xml");
    // Each manager gets its path here, and load() and saveto(nullptr) then work on that path.
    PresetXMLMan system(sysPath), user(userPath);
    system.put_pfcat(-1, "factory", 0x8);
    system.saveto(nullptr);
    WriteFile(userPath, "not xml at all");

    testing::internal::CaptureStdout();
    EXPECT_EQ(system.load(), 0);
    EXPECT_EQ(user.load(), -1);  // the user file is damaged
    testing::internal::GetCapturedStdout();
    // Saving the user's list (after a failed read) writes only the user's presets there.
    user.put_pfcat(-1, "mine", 0x4);
    user.saveto(nullptr);
    PresetXMLMan check;
    testing::internal::CaptureStdout();
    ASSERT_EQ(check.load_file(userPath.c_str()), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(check.size(), 1);
    EXPECT_EQ(check[0].name, "mine");
    // The list held "factory" before load() read the same preset from the file. One entry, not
    // two, shows that reading replaces the list.
    EXPECT_EQ(system.size(), 1);
    EXPECT_EQ(system[0].name, "factory");
}

}  // namespace
