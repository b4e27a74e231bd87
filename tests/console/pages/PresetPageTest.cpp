// The presets page against the test service: the service's 40 slots (rows, apply, save into the
// first free slot, overwrite, remove) and the console's preset files (capture into the user file,
// apply, remove), with the system file never written and a failed read keeping what was shown.
#include <wx/msgdlg.h>
#include <wx/panel.h>

#include "DecPageSupport.h"
#include "Paths.h"
#include "Settings.h"
#include "framework/PFMan.h"
#include "framework/PresetField.h"
#include "pages/PresetPanel.h"

namespace {

using namespace pagetest;

// Answers the page's dialogs: the save dialog gets a name and its boxes as the test wants them,
// the confirmation the test's answer; messages are kept.
struct Answers {
    std::string name = "New";
    bool save = true;
    bool untickMetadata = false;
    int confirm = wxID_YES;
    Strings messages;

    DialogAnswer hook{[this](wxDialog* d) {
        if (dynamic_cast<wxMessageDialog*>(d))
            return confirm;
        if (d->GetTitle() == "Message") {
            if (auto* text = Child<wxStaticText>(d))
                messages.push_back(text->GetLabel().utf8_string());
            return int(wxID_OK);
        }
        if (auto* text = Child<wxTextCtrl>(d))
            text->SetValue(wxString::FromUTF8(name));
        for (wxWindow* w : d->GetChildren())
            if (auto* box = dynamic_cast<wxCheckBox*>(w); box && box->GetLabel() == "Metadata" && untickMetadata)
                box->SetValue(false);
        return save ? int(wxID_OK) : int(wxID_CANCEL);
    }};
};

class PresetPage : public PageTest<PresetPanel> {
protected:
    // The names of the rows of a preset box.
    static Strings Names(wxPanel* panel)
    {
        Strings names;
        if (panel)
            for (wxWindow* w : panel->GetChildren())
                if (auto* text = dynamic_cast<wxStaticText*>(w))
                    names.push_back(text->GetLabel().utf8_string());
        return names;
    }
    // The button of a row.
    static wxButton* RowButton(wxPanel* panel, int row, const std::string& label)
    {
        int r = -1;
        for (wxWindow* w : panel->GetChildren()) {
            if (dynamic_cast<wxStaticText*>(w))
                ++r;
            else if (auto* b = dynamic_cast<wxButton*>(w); b && r == row && b->GetLabel() == label)
                return b;
        }
        return nullptr;
    }
    bool ShowUntil(const Strings& rows)
    {
        page->startAllWatch();
        return PumpUntil([&] { return Names(page->userPanel) == rows; });
    }
    // Clicks and waits for the task and the rows read again after it.
    Strings ClickAndSend(wxButton* button, const Strings& rowsAfter)
    {
        const size_t mark = Mark();
        EXPECT_NE(button, nullptr);
        if (!button)
            return {};
        Click(button);
        EXPECT_TRUE(WaitIdle());
        EXPECT_TRUE(PumpUntil([&] { return Names(page->userPanel) == rowsAfter; })) << testing::PrintToString(rowsAfter);
        return SentSince(mark);
    }

    testutil::TempDir dir;
    Setting<std::string> userFile{_PRESET_FNAME, dir.file("userpresets.xml")};
    Setting<std::string> sysFile{_SYS_PRESET_FNAME, dir.file("systempresets.xml")};
    Setting<bool> fileMode{_USE_PRESET_FILE, false};
    Setting<bool> disableSys{DISABLE_SYS_PRESETS, false};
    Setting<bool> expandSys{EXPAND_SYS_PRESETS, true};
    Setting<bool> showSysButton{SHOW_EXPAND_SYS_PRESETS_BTN, false};
};

TEST_F(PresetPage, ServiceSlotsApplySaveOverwriteAndRemove)
{
    Answers answers;
    Open("presetname::0=Studio\npresetname::3=Field\npresetname::7=Night\n");
    ASSERT_TRUE(ShowUntil({"Studio", "Field", "Night"}));
    const struct {
        int row;
        const char* button;
        std::string name;
        bool untickMetadata;
        int confirm;
        Strings rowsAfter, sent;
    } steps[] = {
        {1, "Apply", "", false, wxID_YES, {"Studio", "Field", "Night"}, {"set::action::1513", "restart"}},
        // Into the first free slot; the name cannot break the command.
        {-1, "Add New", "Promo: A&B", false, wxID_YES, {"Studio", "Promo_ A_B", "Field", "Night"},
         {"set::PresetShortName::Promo_ A_B", "set::PresetPresent::11", "set::preset_save::1", "restart"}},
        {0, "Overwrite", "", true, wxID_YES, {"Studio", "Promo_ A_B", "Field", "Night"},
         {"set::PresetShortName::Studio", "set::PresetPresent::3", "set::preset_save::0", "restart"}},
        {3, "Remove", "", false, wxID_YES, {"Studio", "Promo_ A_B", "Field"},
         {"set::PresetShortName::Night", "set::PresetPresent::0", "set::preset_save::7", "restart"}},
        {2, "Remove", "", false, wxID_NO, {"Studio", "Promo_ A_B", "Field"}, {}},
        // A nameless preset would vanish when the names are read again: not saved.
        {-1, "Add New", " \t ", false, wxID_YES, {"Studio", "Promo_ A_B", "Field"}, {}},
    };
    for (const auto& s : steps) {
        answers.name = s.name;
        answers.untickMetadata = s.untickMetadata;
        answers.confirm = s.confirm;
        wxButton* b = s.row < 0 ? page->addButton : RowButton(page->userPanel, s.row, s.button);
        EXPECT_EQ(ClickAndSend(b, s.rowsAfter), s.sent) << s.button << " " << s.row;
    }
    EXPECT_EQ(service->svc.Value("preset_applied"), "3");
    ASSERT_TRUE(PumpUntil([&] { return !answers.messages.empty(); }));
    EXPECT_EQ(answers.messages, Strings{"no preset name given"});
    answers.messages.clear();

    // Cancel saves nothing.
    answers.save = false;
    const size_t mark = Mark();
    Click(page->addButton);
    ASSERT_TRUE(PumpUntil([&] { return !answers.messages.empty(); }));
    EXPECT_EQ(answers.messages, Strings{"no category selected"});
    EXPECT_TRUE(SentSince(mark).empty());
}

TEST_F(PresetPage, AllSlotsNamedLeavesNoRoom)
{
    Answers answers;
    std::string seed;
    Strings names;
    for (int n = 0; n < PresetPanel::ENC_MAX_PRESETS; ++n) {
        seed += "presetname::" + std::to_string(n) + "=P" + std::to_string(n) + "\n";
        names.push_back("P" + std::to_string(n));
    }
    Open(seed);
    ASSERT_TRUE(ShowUntil(names));
    const size_t mark = Mark();
    Click(page->addButton);
    ASSERT_TRUE(PumpUntil([&] { return !answers.messages.empty(); }));
    EXPECT_EQ(answers.messages, Strings{"Preset data Full: no more room to save new preset"});
    EXPECT_TRUE(SentSince(mark).empty());
}

// A preset's commands as they reach the service (pauses are not sent), then "restart".
Strings Applied(const PresetXML& preset)
{
    Strings sent;
    for (const std::string& cmd : preset.setCmds())
        if (cmd.rfind("msleep:", 0) != 0)
            sent.push_back(cmd);
    sent.push_back("restart");
    return sent;
}

// The service's value of a field's key, as the seed line that sets it.
std::string SeedOf(const char* key, const char* value)
{
    return PFMan::get_pf_by_name(key)->tag + "=" + value + "\n";
}

TEST_F(PresetPage, PresetFilesKeepUserAndSystemApart)
{
    Setting<bool> files(_USE_PRESET_FILE, true);
    const std::string system = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Presets platform=\"linux\">"
                               "<Preset><Name>Broadcast</Name><TargetBitrate>20000</TargetBitrate><FEC>1</FEC></Preset>"
                               "<Preset><Name>Proxy</Name><TargetBitrate>3000</TargetBitrate></Preset></Presets>\n";
    testutil::WriteFile(_SYS_PRESET_FNAME, system);
    Answers answers;
    Open(SeedOf("TargetBitrate", "15000") + SeedOf("Meta_Slug", "Evening news") + SeedOf("FEC", "2"));
    EXPECT_EQ(Names(page->sysPanel), (Strings{"Broadcast", "Proxy"}));
    ASSERT_TRUE(ShowUntil({}));  // no user file yet

    // Add New: the chosen categories' values captured from the service into the user file.
    answers.name = "Evening";
    EXPECT_TRUE(ClickAndSend(page->addButton, {"Evening"}).empty());
    PresetXMLMan saved;
    ASSERT_EQ(saved.load_file(_PRESET_FNAME.c_str()), 0);
    ASSERT_EQ(saved.size(), 1);
    // Read back in the table's order: every row but the texts the service answered "unknown"
    // (rows outside the chosen categories come back empty or at their defaults).
    const Strings unknown = {"VBR", "Meta_Location", "Meta_Reporter", "Meta_Producer"};
    Strings keys, want;
    for (const PresetXMLField& v : saved[0].items)
        keys.push_back(v.field->key);
    for (const PresetElementName& row : _cname_xmltag_pair)
        if (std::find(unknown.begin(), unknown.end(), row.key) == unknown.end())
            want.push_back(row.key);
    EXPECT_EQ(keys, want);
    std::map<std::string, std::string> values;
    for (const PresetXMLField& v : saved[0].items)
        values[v.field->key] = v.field->is_inttype() ? std::to_string(v.int_value) : v.text_value;
    EXPECT_EQ(values["TargetBitrate"], "15000");
    EXPECT_EQ(values["Meta_Slug"], "Evening news");
    EXPECT_EQ(values["FEC"], "2");

    // Apply sends what the file holds, then "restart"; the system rows apply theirs.
    EXPECT_EQ(ClickAndSend(RowButton(page->userPanel, 0, "Apply"), {"Evening"}), Applied(saved[0]));
    PresetXMLMan sys;
    ASSERT_EQ(sys.load_file(_SYS_PRESET_FNAME.c_str()), 0);
    EXPECT_EQ(ClickAndSend(RowButton(page->sysPanel, 1, "Apply"), {"Evening"}), Applied(sys[1]));

    // A user file that cannot be read: the rows stay, the next save writes both presets.
    testutil::WriteFile(_PRESET_FNAME, "<Presets><Preset>");
    ASSERT_TRUE(ShowUntil({"Evening"}));
    answers.name = "Late";
    ClickAndSend(page->addButton, {"Evening", "Late"});
    ASSERT_EQ(saved.load_file(_PRESET_FNAME.c_str()), 0);
    EXPECT_EQ(saved.size(), 2);

    // Remove: gone from the user file.
    ClickAndSend(RowButton(page->userPanel, 0, "Remove"), {"Late"});
    ASSERT_EQ(saved.load_file(_PRESET_FNAME.c_str()), 0);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].name, "Late");
    EXPECT_EQ(testutil::ReadFile(_SYS_PRESET_FNAME), system);  // never written
}

TEST_F(PresetPage, SystemBoxFollowsItsSettings)
{
    const struct {
        bool disable, showButton, expand;
        bool checkBox, box, shown;
    } cases[] = {
        {true, true, true, false, false, false},
        {false, true, false, true, true, false},
        {false, true, true, true, true, true},
        {false, false, false, false, true, true},
    };
    for (const auto& c : cases) {
        Setting<bool> d(DISABLE_SYS_PRESETS, c.disable);
        Setting<bool> b(SHOW_EXPAND_SYS_PRESETS_BTN, c.showButton);
        Setting<bool> e(EXPAND_SYS_PRESETS, c.expand);
        Open("");
        EXPECT_EQ(page->showSysCheck != nullptr, c.checkBox);
        EXPECT_EQ(page->sysBox != nullptr, c.box);
        if (page->sysBox) {
            EXPECT_EQ(page->sysPanel->IsShownOnScreen(), c.shown);
        }
        if (page->showSysCheck) {
            EXPECT_EQ(page->showSysCheck->GetValue(), c.expand);
            Tick(page->showSysCheck, !c.expand);
            EXPECT_EQ(page->sysPanel->IsShownOnScreen(), !c.shown);
        }
        Close();
    }
}

}  // namespace
