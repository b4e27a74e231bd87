// The LUT slot table, its file dialog and the toggle-button group: sizes held to the table, paths
// kept in the preference file, the chooser's starting place, and the group's exclusive choice.
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <filesystem>

#include "DecPageSupport.h"
#include "pages/LutFileDialog.h"
#include "pages/RadioButtonGroup.h"

namespace {

using namespace pagetest;

// Counts outside the table are pulled to the nearest limit, one to four rows and one to three
// slots, each on its own: 0 rows with 7 slots gives 1 and 3, 9 rows with -2 slots gives 4 and 1.
TEST(LutTable, SizesAreHeldToTheTable)
{
    const struct {
        int rows, slots, wantRows, wantSlots;
    } cases[] = {{0, 7, 1, 3}, {9, -2, 4, 1}, {4, 3, 4, 3}, {1, 3, 1, 3}, {2, 2, 2, 2}};
    for (const auto& c : cases) {
        LUT_man t(c.rows, c.slots);
        EXPECT_EQ(t.rowCount(), c.wantRows) << c.rows;
        EXPECT_EQ(t.slotCount(), c.wantSlots) << c.slots;
    }
}

TEST(LutTable, PathsAreKeptInThePreferenceFileAndFoundBySlot)
{
    OwnPrefFile pref;
    {
        // This table is gone before the file is read again, so what the second table returns must
        // have come through the saved file and not from memory.
        LUT_man t;
        t.set_fname(1, 1, "/luts/a:b.cube");
        t.set_fname(1, 2, "/luts/a:b.cube");
        t.set_fname(3, 0, "/fc/zebra.cube");
        t.set_fname(4, 0, "/outside");  // no such row: nothing stored
    }
    ppref.loadxml(pref.dir.file("pref.xml").c_str(), false);  // what a new run reads
    LUT_man t;
    t.read_prof();
    EXPECT_EQ(t.get_fname(1, 1), "/luts/a:b.cube");
    EXPECT_EQ(t.get_fname(3, 0), "/fc/zebra.cube");
    EXPECT_EQ(t.get_fname(0, 0), "");
    // The raw text is checked as well because the element name carries the zero-based row and
    // slot; a changed name would read back fine here yet lose the paths in files saved earlier.
    const std::string saved = testutil::ReadFile(pref.dir.file("pref.xml"));
    EXPECT_NE(saved.find("<LUT_conf>"), std::string::npos);
    EXPECT_NE(saved.find("<file_3_0>/fc/zebra.cube</file_3_0>"), std::string::npos);
    // The result counts slots from one, since 0 stands for the empty name. The search stays in the
    // given row, so row 0 does not find the path held by row 1, and a row outside the table gives
    // -1 even for an empty name.
    const struct {
        int row;
        const char* name;
        int want;
    } cases[] = {
        {1, "/luts/a:b.cube", 2},  // slots 2 and 3 hold it: the first wins
        {3, "/fc/zebra.cube", 1},  {1, "", 0},  {1, "/other.cube", -1}, {0, "/luts/a:b.cube", -1},
        {-1, "", -1},              {4, "", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.getIdxByFname(c.row, c.name, -1), c.want) << c.row << " " << c.name;
}

TEST(LutTable, TheChooserStartsAtTheFileItsFolderOrTheLastFolder)
{
    testutil::TempDir dir;
    const std::string luts = dir.file("luts/");
    const std::string last = dir.file("last/");
    std::filesystem::create_directories(luts);
    std::filesystem::create_directories(last);
    testutil::WriteFile(luts + "look.cube", "LUT_3D_SIZE 2\n");
    // The rule number tells which step decided: 0 the file exists, 1 its folder exists, 2 the last
    // folder exists, 3 nothing usable, which leaves folder and file empty.
    const struct {
        std::string current, configDir, dir, file;
        int rule;
    } cases[] = {
        {luts + "look.cube", last, luts, "look.cube", 0},
        {luts + "deleted.cube", last, luts, "", 1},  // file gone, folder still there
        {dir.file("gone/x.cube"), last, last, "", 2},
        {"", last, last, "", 2},
        {"", dir.file("nowhere/"), "", "", 3},
    };
    for (const auto& c : cases) {
        const LUT_man::Start s = LUT_man::chooserStart(c.current, c.configDir);
        EXPECT_EQ(s.rule, c.rule) << c.current;
        EXPECT_EQ(s.dir, c.dir) << c.current;
        EXPECT_EQ(s.file, c.file) << c.current;
    }
    OwnPrefFile pref;
    LUT_man t;
    // Storing a choice does two things: the slot gets the whole path, and its folder, slash
    // included, becomes the remembered one in the preferences.
    t.storeChosen(2, 1, luts + "look.cube");
    EXPECT_EQ(t.get_fname(2, 1), luts + "look.cube");
    EXPECT_EQ(ppref.getStrParam(LUT_man::sec_name, "config-dir", ""), luts);
}

class ToggleGroup : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "group");
        // The frame owns the group's box, as a page's sizer owns it.
        frame->SetSizer(group.createGroup(frame, "Look 3D LUT", {"OFF", "LUT #1", "LUT #2", "LUT #3"}, -1));
    }
    void TearDown() override
    {
        // wx defers the deletion of a top-level window, so events are pumped to let it happen
        // before the fixture and its group go away.
        frame->Destroy();
        Pump(20);
    }
    std::vector<bool> Pressed()
    {
        std::vector<bool> out;
        for (wxToggleButton* b : group.buttons)
            out.push_back(b->GetValue());
        return out;
    }
    wxCommandEvent Toggle(int i, bool on)
    {
        // SetValue raises no event in wx, so the helper leaves the button as a click would and
        // builds the matching event by hand for the test to pass to processEvent.
        group.buttons[size_t(i)]->SetValue(on);
        wxCommandEvent e(wxEVT_TOGGLEBUTTON, group.buttons[size_t(i)]->GetId());
        e.SetInt(on ? 1 : 0);
        return e;
    }
    wxFrame* frame = nullptr;
    RadioButtonGroup group;
};

TEST_F(ToggleGroup, OneButtonIsPressedAndAReleaseSelectsTheFirst)
{
    EXPECT_EQ(group.count(), 4);
    EXPECT_EQ(group.getIdx(), -1);  // none pressed at first
    EXPECT_EQ(group.buttons[0]->GetMinSize().GetWidth(), RadioButtonGroup::kButtonWidth);
    group.pushButton(2);
    EXPECT_EQ(Pressed(), (std::vector<bool>{false, false, true, false}));
    for (int outside : {-1, 4}) {
        group.pushButton(outside);
        EXPECT_EQ(Pressed(), (std::vector<bool>{false, false, true, false})) << outside;
    }
    wxCommandEvent press = Toggle(3, true);
    EXPECT_EQ(group.processEvent(press), 3);
    EXPECT_EQ(Pressed(), (std::vector<bool>{false, false, false, true}));
    // A toggle button goes up when clicked again, which would leave none pressed; the group falls
    // back to button 0, here OFF.
    wxCommandEvent release = Toggle(3, false);  // the pressed button clicked again
    EXPECT_EQ(group.processEvent(release), 0);
    EXPECT_EQ(Pressed(), (std::vector<bool>{true, false, false, false}));
    wxCommandEvent stranger(wxEVT_TOGGLEBUTTON, wxNewId());
    EXPECT_EQ(group.processEvent(stranger), -1);
    EXPECT_EQ(group.getIdx(), 0);
}

TEST(LutDialog, ShowsOneRowPerKindAndOnePathPerSlot)
{
    OwnPrefFile pref;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "dialog");
    const struct {
        int rows, slots;
    } cases[] = {{1, 3}, {4, 3}, {2, 1}};
    for (const auto& c : cases) {
        LUT_man t(c.rows, c.slots);
        t.set_fname(0, 0, "/luts/first.cube");
        int boxes = 0, paths = 0, configs = 0, done = 0;
        std::string firstPath;
        bool pathsDisabled = true;
        // ShowModal blocks, so the inspection is set up beforehand and runs while the dialog is
        // open; the id it returns becomes the dialog's result.
        DialogAnswer answer([&](wxDialog* d) {
            std::vector<wxWindow*> all(d->GetChildren().begin(), d->GetChildren().end());
            // The list grows while it is walked, which reaches nested controls at every depth;
            // indexes are used because push_back may move the storage and break iterators.
            for (size_t i = 0; i < all.size(); ++i) {
                for (wxWindow* w : all[i]->GetChildren())
                    all.push_back(w);
                if (dynamic_cast<wxStaticBox*>(all[i]))
                    ++boxes;
                if (auto* text = dynamic_cast<wxTextCtrl*>(all[i])) {
                    if (firstPath.empty())
                        firstPath = text->GetValue().utf8_string();
                    ++paths;
                    pathsDisabled = pathsDisabled && !text->IsEnabled();
                }
                if (auto* b = dynamic_cast<wxButton*>(all[i])) {
                    configs += b->GetLabel() == "Config";
                    done += b->GetLabel() == "Done" && b->GetId() == wxID_OK;
                }
            }
            return wxID_OK;
        });
        LUTFileDialog dialog(&t, frame, wxID_ANY, "Choose File");
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(answer.titles, Strings{"Choose File"});
        EXPECT_EQ(boxes, c.rows) << c.rows;
        // Each slot has one path control and one Config button, so 4 rows of 3 slots give 12 of
        // both but 4 boxes.
        EXPECT_EQ(paths, c.rows * c.slots) << c.rows;
        EXPECT_EQ(configs, c.rows * c.slots) << c.rows;
        EXPECT_EQ(done, 1);
        EXPECT_EQ(firstPath, "/luts/first.cube");
        EXPECT_TRUE(pathsDisabled);
    }
    frame->Destroy();
    Pump(20);
}

}  // namespace
