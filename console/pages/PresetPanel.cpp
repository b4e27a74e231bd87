/*
 * Builds two preset lists and turns their button clicks into encoder commands or edits of the user
 * preset file. _USE_PRESET_FILE picks the path: with it, a watch pass leads to makeDD, which
 * reloads the file; without it, a watch asks for the slot names and onFetchPrtEvent fills
 * slotList. Both end in buildUserRows, which records button ids so that a handler can find its
 * row. The row number then indexes files.user or slotList, so rows and list must keep the same
 * order. Captures change files.user on a task thread, and busy() and makeDD hold back handlers and
 * reloads meanwhile.
 */
#include "PresetPanel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/gbsizer.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>

#include "ColorPrint.h"
#include "Paths.h"
#include "Settings.h"
#include "TextUtils.h"
#include "framework/EncCmd.h"
#include "framework/PresetField.h"

namespace {

constexpr int kButtonWidth = 80;
constexpr int kCaptureReplySize = 300;
constexpr int kNameWidth = 160;

// One check box of the save dialog: the bit it adds to the flags and its caption.
struct SaveCategory {
    int flag;
    const char* label;
};
// The order is that of the check boxes; showSaveDialog relies on four entries and on index 2 being
// the input category.
const SaveCategory kSaveCategories[] = {
    {0x1, "Encoding, Bitrate, Latency"},
    {0x2, "Network, FEC"},
    {0x4, "Video/Audio Input"},
    {0x8, "Metadata"},
};

wxButton* RowButton(wxWindow* parent, const char* label)
{
    return new wxButton(parent, wxID_ANY, label, wxDefaultPosition, wxSize(kButtonWidth, -1), wxBU_EXACTFIT);
}

}  // namespace

PresetPanel::PresetPanel(wxWindow* parent) : EncConfPanel(parent, -1)
{
    makeGUI();
}

// Builds the page, then starts its watch. The system rows are filled during the build, while the
// user grid stays empty until the watch's first event arrives.
void PresetPanel::makeGUI()
{
    setDefaultFont();
    mainSizer = new wxBoxSizer(wxVERTICAL);
    if (!DISABLE_SYS_PRESETS && SHOW_EXPAND_SYS_PRESETS_BTN) {
        showSysCheck = new wxCheckBox(this, wxID_ANY, "Show System Presets");
        showSysCheck->SetValue(EXPAND_SYS_PRESETS);
        showSysCheck->Bind(wxEVT_CHECKBOX, &PresetPanel::onExpandSysp, this);
        mainSizer->Add(showSysCheck);
        mainSizer->AddSpacer(8);
        // Mirrors the visibility of the system box; onExpandSysp toggles from this value.
        sysShown = EXPAND_SYS_PRESETS;
    }
    // A titled box holding a panel with the grid of a preset list.
    const auto listBox = [this](const char* title, wxPanel*& panel, wxGridBagSizer*& grid) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, title);
        // The rows' windows get this panel as their parent, so a list can be cleared and refitted
        // apart from the rest of the page.
        panel = new wxPanel(box->GetStaticBox());
        grid = new wxGridBagSizer(3, 5);
        panel->SetSizer(grid);
        box->Add(panel);
        mainSizer->Add(box);
        mainSizer->AddSpacer(8);
        return box;
    };
    // With system presets disabled, sysBox, sysPanel and sysGrid stay null; onExpandSysp and
    // makeDD2 test for that.
    if (!DISABLE_SYS_PRESETS) {
        sysBox = listBox("System Presets", sysPanel, sysGrid);
        makeDD2();
    }
    listBox("User Presets", userPanel, userGrid);
    addButton = new wxButton(this, wxID_ANY, "Add New");
    addButton->Bind(wxEVT_BUTTON, &PresetPanel::onNewPreset, this);
    mainSizer->Add(addButton);
    // Nothing may change the user presets while a task is still capturing or saving them.
    lockWhileBusy(userPanel);
    lockWhileBusy(addButton);

    placeColumn(mainSizer);
    // Hidden only when the check box exists to bring it back; without the check box the list stays
    // visible even if EXPAND_SYS_PRESETS is false.
    if (sysBox && SHOW_EXPAND_SYS_PRESETS_BTN && !EXPAND_SYS_PRESETS)
        mainSizer->Hide(sysBox);
    fitScrolling();

    if (_USE_PRESET_FILE) {
        // A pass only tells the page to read the user file again.
        setupLoopBGProc(new BaseWatch(false, 0), wxNewId(), wxEVT_GETPAGEDATA, 0, false);
    } else {
        regOnPrtTimer();
    }
}

// Needed after each change of the rows or of a box's visibility. SetScrollbars asks for 50 steps
// of 20 pixels each way, an area of 1000 by 1000.
void PresetPanel::fitScrolling()
{
    Layout();
    SetScrollbars(20, 20, 50, 50);
    Refresh();
}

// Queues one query per slot, from "get::presetname::0" to "get::presetname::39", so the position
// of an answer is its slot number. onFetchPrtEvent relies on that, so no other command may be put
// in front or between.
void PresetPanel::regOnPrtTimer()
{
    auto* watch = new EncWatch;
    watch->setAbortOnError(false);
    char cmd[64];
    for (int slot = 0; slot < ENC_MAX_PRESETS; ++slot) {
        snprintf(cmd, sizeof cmd, "get::presetname::%d", slot);
        watch->commands().add(cmd, "");
    }
    setupLoopBGProc(watch, wxNewId(), wxEVT_PREVIEW, 0, false, &PresetPanel::onFetchPrtEvent);
}

// Rebuilds slotList from one pass of name answers. Unnamed slots are left out, so a row number is
// not a slot number: with names in slots 0 and 3 only, row 1 stands for slot 3, and the handlers
// get the slot back through slotList.di(1).
void PresetPanel::onFetchPrtEvent(PageDataEvent& event)
{
    printc_gre("onFetchPrtEvent() called\n");
    // An event without a result list leaves the present rows and slotList alone.
    auto* answers = dynamic_cast<EncResultList*>(event.getWXO());
    if (!answers)
        return;
    slotList.clear();
    for (int n = 0; n < answers->size() && n < ENC_MAX_PRESETS; ++n) {
        const std::string name = answers->ds(n);
        if (name.empty())
            continue;
        printf(" *:preset %02d: \"%s\"\n", n, name.c_str());
        slotList.add(name, n);
    }
    makeDD_oe();
}

// The slot-mode counterpart of makeDD: names are taken in slotList's order, so row r is entry r.
void PresetPanel::makeDD_oe()
{
    std::vector<std::string> names;
    for (const EncCmdItem& item : slotList.items())
        names.push_back(item.cmd);
    buildUserRows(names);
}

// Runs on each watch pass in file mode and, deferred, after a removal. Row r shows
// files.user.items[r], the entry that Apply, Remove and Overwrite index later.
void PresetPanel::makeDD()
{
    // A running task works on the user presets; its completion reads them again.
    if (tasksPending() > 0)
        return;
    // A file that cannot be read (none saved yet) leaves the user presets as they were.
    files.user.load();
    std::vector<std::string> names;
    for (const PresetXML& p : files.user.items)
        names.push_back(p.name);
    buildUserRows(names);
}

// Destroys and recreates the windows of all user rows, so it must not run inside the handler of
// one of these buttons; onRemove defers it for that reason. The rows share one handler per kind of
// button, and the recorded ids are what tells them apart.
void PresetPanel::buildUserRows(const std::vector<std::string>& names)
{
    userGrid->Clear(true);  // the rows' windows go too
    // The old ids belong to destroyed buttons and may be given out again, so a stale entry could
    // match the wrong row.
    userRowIds_.clear();
    for (size_t n = 0; n < names.size(); ++n) {
        const int row = int(n);
        userGrid->Add(new wxStaticText(userPanel, wxID_ANY, wxString::FromUTF8(names[n])), wxGBPosition(row, 0),
                      wxDefaultSpan, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
        wxButton* apply = RowButton(userPanel, "Apply");
        wxButton* remove = RowButton(userPanel, "Remove");
        wxButton* overwrite = RowButton(userPanel, "Overwrite");
        apply->Bind(wxEVT_BUTTON, &PresetPanel::onApply, this);
        remove->Bind(wxEVT_BUTTON, &PresetPanel::onRemove, this);
        overwrite->Bind(wxEVT_BUTTON, &PresetPanel::onOverwrite, this);
        userGrid->Add(apply, wxGBPosition(row, 1));
        userGrid->Add(remove, wxGBPosition(row, 2));
        userGrid->Add(overwrite, wxGBPosition(row, 3), wxDefaultSpan, wxRIGHT, 4);
        userRowIds_.push_back({apply->GetId(), remove->GetId(), overwrite->GetId()});
    }
    // The panel must first take the size of its new rows; only then can the page be arranged
    // around it.
    userPanel->Layout();
    userPanel->Fit();
    fitScrolling();
}

// Reads the system file and gives each preset a name and an Apply button. Position n in sysRowIds_
// stands for files.system[n], which onApplySys uses to get from a button to its preset.
void PresetPanel::makeDD2()
{
    if (!sysGrid)
        return;
    printf("loading %s for system-preset...\n", files.system.path.c_str());
    files.system.load();
    sysGrid->Clear(true);
    sysRowIds_.clear();
    for (int n = 0; n < files.system.size(); ++n) {
        sysGrid->Add(new wxStaticText(sysPanel, wxID_ANY, wxString::FromUTF8(files.system[n].name)),
                     wxGBPosition(n, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
        wxButton* apply = RowButton(sysPanel, "Apply");
        apply->Bind(wxEVT_BUTTON, &PresetPanel::onApplySys, this);
        sysGrid->Add(apply, wxGBPosition(n, 1), wxDefaultSpan, wxRIGHT, 4);
        sysRowIds_.push_back(apply->GetId());
    }
    sysPanel->Layout();
    sysPanel->Fit();
    fitScrolling();
}

void PresetPanel::onPageDataEvent(PageDataEvent&)
{
    printc_red("%s() \n", "onPageDataEvent");
    makeDD();
}

void PresetPanel::onTaskDone(PageDataEvent&)
{
    printc_gre("send_confdata: Done\n");
    startAllWatch();
}

void PresetPanel::onSendButton(wxCommandEvent&)
{
    printc_red("button clicked \n");
}

// Toggles from sysShown instead of reading the check box; the two agree because both start from
// EXPAND_SYS_PRESETS and change once per click.
void PresetPanel::onExpandSysp(wxCommandEvent&)
{
    if (!sysBox)
        return;
    mainSizer->Show(sysBox, !sysShown);
    sysShown = !sysShown;
    fitScrolling();
}

// Compares all three ids of a row, so each of its buttons gives the same number. Callers must test
// for -1 before they index a list.
int PresetPanel::userRowOf(int id) const
{
    for (size_t r = 0; r < userRowIds_.size(); ++r)
        for (int rowId : userRowIds_[r])
            if (rowId == id)
                return int(r);
    return -1;
}

// Besides giving the answer, it puts the reason into the status text, so callers can simply
// return.
bool PresetPanel::busy()
{
    if (tasksPending() == 0)
        return false;
    postStatusText("busy: the last preset task is still running");
    return true;
}

// The stop call comes first, then the settings go out in their order, with the restart behind the
// last of them.
void PresetPanel::applyCommands(std::vector<std::string> commands)
{
    commands.emplace_back("restart");
    _stopStreamIfOn();
    sendEncCmds(std::move(commands), true);
}

// File mode sends the stored values of the preset as a list of set commands. Slot mode sends one
// action number, and the encoder takes the values from its own slot.
void PresetPanel::onApply(wxCommandEvent& event)
{
    const int r = userRowOf(event.GetId());
    printc_yel("## receive: %s[%X] at(%p) for %d \n", "onApply", event.GetId(), static_cast<void*>(&event), r);
    if (r < 0 || busy())
        return;
    if (_USE_PRESET_FILE) {
        if (r >= files.user.size())
            return;
        applyCommands(files.user[r].setCmds());
    } else if (r < slotList.size()) {
        char cmd[64];
        // Slot 0 has action 1510, so slot 3 gives "set::action::1513".
        snprintf(cmd, sizeof cmd, "set::action::%d", slotList.di(r) + kActionFirst);
        applyCommands({cmd});
    }
}

void PresetPanel::onApplySys(wxCommandEvent& event)
{
    for (size_t n = 0; n < sysRowIds_.size(); ++n) {
        if (sysRowIds_[n] != event.GetId() || int(n) >= files.system.size())
            continue;
        printc_yel("## receive: %s[%X] at(%p) for %d \n", "onApplySys", event.GetId(), static_cast<void*>(&event),
                   int(n));
        applyCommands(files.system[int(n)].setCmds());
        return;
    }
}

// File mode first adds an entry with the chosen categories and then lets a task fill in its
// values. Slot mode saves into the lowest slot that has no name in slotList, as last read by the
// watch.
void PresetPanel::onNewPreset(wxCommandEvent& event)
{
    printc_yel("## receive: %s[%X] at(%p) \n", "onNewPreset", event.GetId(), static_cast<void*>(&event));
    if (busy())
        return;
    const int flags = showSaveDialog("Create New Preset", true);
    if (flags == 0) {
        postMsg("no category selected");
        return;
    }
    printf(" save: %d\n", flags);
    printf(" preset name:%s\n", presetName.c_str());
    // A preset without a name would be dropped when its file or the slot names are read again.
    if (_trim_cs(presetName).empty()) {
        postMsg("no preset name given");
        return;
    }
    if (_USE_PRESET_FILE) {
        // Index -1 adds an entry instead of changing one; the capture then works on the last
        // entry, size() - 1.
        files.user.put_pfcat(-1, presetName.c_str(), _catflag(flags));
        const long index = files.user.size() - 1;
        // The index is captured by value because the task may still run after this handler has
        // returned.
        runTask(taskCompletedID, wxEVT_NULL, [this, index] { overwrite(index); }, true);
        return;
    }
    // A slot is free when no entry of slotList carries its number: with slots 0, 1 and 3 named,
    // the new preset goes into slot 2.
    for (int slot = 0; slot < ENC_MAX_PRESETS; ++slot) {
        bool named = false;
        for (const EncCmdItem& item : slotList.items())
            named = named || item.ival == slot;
        if (named)
            continue;
        printc_yel("found empty slot: %d\n", slot);
        savePreset_oe(slot, presetName, flags);
        return;
    }
    postMsg("Preset data Full: no more room to save new preset");
}

// Keeps the preset's name and asks only for the categories. File mode changes the entry's category
// mask before the task captures the values; slot mode saves the same slot again under its present
// name.
void PresetPanel::onOverwrite(wxCommandEvent& event)
{
    const int r = userRowOf(event.GetId());
    printc_yel("## receive: %s[%X] at(%p) for %d \n", "onOverwrite", event.GetId(), static_cast<void*>(&event), r);
    if (r < 0 || busy())
        return;
    const int flags = showSaveDialog(nullptr, false);
    if (flags == 0) {
        postMsg("no category selected");
        return;
    }
    if (_USE_PRESET_FILE) {
        // The dialog ran its own event loop, so a watch pass may have reloaded the list since r
        // was found.
        if (r >= files.user.size())
            return;
        printf(" save: %d -> %X\n", flags, _catflag(flags));
        files.user.put_pfcat(r, nullptr, _catflag(flags));
        runTask(taskCompletedID, wxEVT_NULL, [this, r] { overwrite(r); }, true);
    } else if (r < slotList.size()) {
        savePreset_oe(slotList.di(r), slotList.cmd(r), flags);
    }
}

// Asks first, with No as the default. File mode edits the list and the file at once on this
// thread, while slot mode sends commands and the rows follow with a later pass of the watch.
void PresetPanel::onRemove(wxCommandEvent& event)
{
    const int r = userRowOf(event.GetId());
    printc_yel("## receive: %s[%X] at(%p) for %d \n", "onRemove", event.GetId(), static_cast<void*>(&event), r);
    if (r < 0 || busy())
        return;
    wxMessageDialog confirm(this, "Delete it?", "- Confirm -", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION | wxCENTRE);
    const int answer = confirm.ShowModal();
    if (answer != wxID_YES && answer != wxID_OK) {
        postStatusText("canceled");
        return;
    }
    if (_USE_PRESET_FILE) {
        // The file is written only when remove reports 0; otherwise it keeps its content.
        if (files.user.remove(r) == 0)
            files.user.saveto(nullptr);
        // The rows (this button's among them) are rebuilt once its event is over.
        CallAfter([this] { makeDD(); });
    } else if (r < slotList.size()) {
        // No delete command is sent: a save with category flags 0 is what empties the slot.
        savePreset_oe(slotList.di(r), slotList.cmd(r), 0);
    }
    postStatusText("sent");
}

// Runs a modal dialog that lives on the stack, so its controls must be read before the return.
// Cancel leaves before presetName is touched, and the earlier name stays.
int PresetPanel::showSaveDialog(const char* title, bool ask_name)
{
    wxDialog dialog(this, wxID_ANY, title ? title : "Choose Setting Categories to save", wxDefaultPosition,
                    wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    auto* grid = new wxGridBagSizer(2, 6);
    // Counts the rows as they are added, so the check boxes move up when no name is asked for.
    int row = 0;
    wxTextCtrl* name = nullptr;
    if (ask_name) {
        grid->Add(new wxStaticText(&dialog, wxID_ANY, "Name of Preset:"), wxGBPosition(row++, 0));
        name = new wxTextCtrl(&dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(kNameWidth, -1));
        grid->Add(name, wxGBPosition(row++, 0));
    }
    grid->Add(new wxStaticText(&dialog, wxID_ANY, "Choose categories to save to this preset:"), wxGBPosition(row++, 0));
    wxCheckBox* boxes[4];
    for (int i = 0; i < 4; ++i) {
        boxes[i] = new wxCheckBox(&dialog, wxID_ANY, kSaveCategories[i].label);
        boxes[i]->SetValue(true);
        grid->Add(boxes[i], wxGBPosition(row++, 0));
    }
    // Input settings are never saved.
    boxes[2]->SetValue(false);
    boxes[2]->Disable();
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(&dialog, wxID_OK, "Save"));
    buttons->Add(new wxButton(&dialog, wxID_CANCEL, "Cancel"));
    grid->Add(buttons, wxGBPosition(row, 0));
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 0, wxALL, 8);
    dialog.SetSizerAndFit(outer);
    dialog.CentreOnParent();
    if (dialog.ShowModal() != wxID_OK)
        return 0;
    int flags = 0;
    // The first, second and fourth box ticked give 0x1 + 0x2 + 0x8 = 0xB. The disabled input box
    // is passed over, so 0x4 does not come out of this dialog.
    for (int i = 0; i < 4; ++i)
        if (boxes[i]->IsEnabled() && boxes[i]->GetValue())
            flags |= kSaveCategories[i].flag;
    // The name is stored even when no box is ticked and the result is 0; it is limited to 299.
    if (ask_name && name)
        presetName = cut_utf8(name->GetValue().utf8_string(), kNameSize - 1);
    return flags;
}

// Translates the dialog's flags into the category mask of the preset file; slot mode sends the
// flags untranslated. Network is the one that widens, from 0x2 to 0x12, so the dialog's default
// 0xB becomes 0x1 + 0x12 + 0x8 = 0x1B. The added values share no bits, so the sum equals an OR.
int PresetPanel::_catflag(int flags)
{
    int mask = 0;
    if (flags & 0x1)
        mask += 0x1;
    if (flags & 0x2)
        mask += 0x12;
    if (flags & 0x4)
        mask += 0x4;
    if (flags & 0x8)
        mask += 0x8;
    return mask;
}

// Name and categories go ahead of preset_save, which carries only the slot number. Slot 5, name
// "Cam" and flags 11 give "set::PresetShortName::Cam", "set::PresetPresent::11",
// "set::preset_save::5" and "restart".
std::vector<std::string> PresetPanel::slotSaveCommands(int slot, const std::string& name, int flags)
{
    // The name is cleaned like any text value, so it cannot change the command's structure.
    std::vector<std::string> commands = {
        "set::PresetShortName::" + PresetField::_kill_illigal_char(name, '_', false),
        "set::PresetPresent::" + std::to_string(flags),
        "set::preset_save::" + std::to_string(slot),
        "restart",
    };
    // Only the name can make a command this long: its prefix takes 22 characters, which leaves 137
    // of the 159 for the name, less than the dialog lets through.
    for (std::string& cmd : commands)
        cmd = cut_utf8(cmd, kCommandMax);
    return commands;
}

// New, overwritten and removed slots all end here and differ only in their arguments. The commands
// are printed first because the list is moved away by the send.
void PresetPanel::savePreset_oe(int slot, const std::string& name, int flags)
{
    std::vector<std::string> commands = slotSaveCommands(slot, name, flags);
    for (const std::string& cmd : commands)
        printf("%s%s\n", "  *cmd:", cmd.c_str());
    sendEncCmds(std::move(commands), true);
}

// Asks for one field after another, over the set of fields the entry received from put_pfcat
// before the task began. It holds a reference into files.user.items for the whole run, so a reload
// or removal in that time would leave it dangling; this is why both wait until no task is pending.
void PresetPanel::overwrite(long index)
{
    if (index < 0 || index >= files.user.size())
        return;
    PresetXML& preset = files.user.items[size_t(index)];
    char reply[kCaptureReplySize];
    for (PresetXMLField& v : preset.items) {
        // A cancelled capture returns before the save: the file keeps its earlier content, while
        // the values read so far stay in memory until the next load.
        if (taskCancelled())
            return;
        const int n = _send_cmd_to_enc2(v.field->getCmd().c_str(), ENC_HOST, ENC_PORT, false, true, reply, sizeof reply);
        // The length comes from n, not from a terminator, and a result of 0 or less counts as an
        // empty answer that is still parsed.
        const std::string answer = n >= 1 ? std::string(reply, size_t(n)) : std::string();
        if (v.field->is_inttype()) {
            v.int_value = v.field->parseGetInt(answer, 0);
        } else {
            v.text_value = v.field->parseGet(answer, 0);
            printf("  %s -> %s\n", v.field->key.c_str(), v.text_value.c_str());
        }
    }
    // Saved once after the last field, so the file does not receive a half-captured preset.
    files.user.saveto(nullptr);
}
