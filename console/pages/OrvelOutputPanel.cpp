/*
 * Builds the output page in its constructor and then carries values both ways between its controls
 * and the decoder. A user change becomes a "set" command handed to sendEncCmds, while the
 * decoder's values come back through onPageDataEvent. That return path has no keys: results are
 * matched to controls by position alone, so the field lists registered in makeGUI and the gadget
 * lists walked in onPageDataEvent must keep one order. The LUT rows work beside the gadget lists,
 * with the table in lut translating between control ids, row and entry numbers and file names.
 */
#include "OrvelOutputPanel.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <cstdio>

#include "ColorPrint.h"
#include "LutFileDialog.h"
#include "Settings.h"
#include "framework/EncOptEscape.h"
#include "framework/FieldTable.h"

// Indexed by LUT row, in the same order as kLutFields below: the first table writes a row and the
// second reads it back, so a swap in one alone would show one row's file on another.
const char* const OrvelOutputPanel::kLutKeys[LUT_man::kRows] = {"LUT_3d1_file", "LUT_3d2_file", "LUT_1d1_file",
                                                                "LUT_fc_file"};

namespace {

PresetField* const kLutFields[LUT_man::kRows] = {&pf_lut_3d1, &pf_lut_3d2, &pf_lut_1d, &pf_lut_fc};

// Slots count from 1 here, and row 3 has its own prefix: SlotLabel(0, 2) gives "LUT #2",
// SlotLabel(3, 2) gives "FC #2".
std::string SlotLabel(int row, int slot)
{
    char label[16];
    snprintf(label, sizeof label, row == 3 ? "FC #%d" : "LUT #%d", slot);
    return label;
}

}  // namespace

OrvelOutputPanel::OrvelOutputPanel(wxWindow* parent) : EncConfPanel(parent, -1)
{
    // Inside a constructor the virtual call reaches this class's makeGUI, not one of a derived
    // class.
    makeGUI();
}

// Replaces the caller's gadget list before makeSubPane works on it. The same PFList pointer is
// later given to the field watch, so it must come from keepFields and not be a local list.
wxSizer* OrvelOutputPanel::group(const char* title, ConfGadgetList& gadgets, PFList* fields)
{
    gadgets = ConfGadgetList(fields);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, title);
    box->Add(makeSubPane(title, fields, gadgets, PF_BIND_CHANGES));
    return box;
}

void OrvelOutputPanel::makeGUI()
{
    setDefaultFont();
    lut.setRowColSize(LUT_man::kRows, LUT_man::kSlots);
    // The handlers test this copy and not the setting, so they keep matching the controls that
    // were really built.
    lutStyle = USE_RADIO_3D_LUT_CONF;

    PFList generalFields = {&pf_standby_video, &pf_standby_delay, &pf_dec_latency};
    // These switches change how many fields a list has, which is why onPageDataEvent adds up list
    // sizes and uses no fixed positions.
    if (ENABLE_SHOW_AUDIOTIMER_SWICH) {
        generalFields.push_back(&pf_show_audio);
        generalFields.push_back(&pf_show_timer);
    }
    PFList hdmiFields;
    if (!HIDE_DOLBY_VISION_OUTPUT) {
        hdmiFields.push_back(&pf_dolby_vs_output);
        hdmiFields.push_back(&pf_force_no_meta);
    }
    hdmiFields.push_back(&pf_dolby_uhd_only);
    PFList* gen = keepFields(generalFields);
    PFList* vid = keepFields(PFList{&pf_sdi_output, &pf_sdi_out_bits, &pf_ov_forcergb, &pf_HDR_over_HDMI});
    PFList* hdm = keepFields(hdmiFields);
    PFList* nom = keepFields(PFList{&pf_force_colorspace, &pf_force_rangeinput, &pf_force_oetf, &pf_ForceMasterMin,
                                    &pf_ForceMasterMax});
    PFList* ovr = keepFields("dec_ov_video_audio");

    auto* top = new wxStaticBoxSizer(wxHORIZONTAL, this, wxString());
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(group("General Settings", general, gen));
    left->AddSpacer(16);
    left->Add(group("Video Settings", video, vid));
    left->AddSpacer(8);
    auto* restart = new wxButton(this, wxID_ANY, "restart");
    restart->Bind(wxEVT_BUTTON, &OrvelOutputPanel::onBtn1, this);
    left->Add(restart);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(group("HDMI Output Settings", hdmi, hdm));
    right->AddSpacer(16);
    right->Add(group("Override Video output w/o Meta-Data", noMeta, nom));
    top->Add(left, 0, wxALL, 8);
    top->Add(right, 0, wxALL, 8);

    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(top, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    main->AddSpacer(2);
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(group("Override Video/Audio Output", override_, ovr), 0, wxALL, 8);
    if (ENABLE_3D_LUT_CONFIG) {
        // The profile has to be read first, because makeLutBox ends with _set_tt, which takes the
        // slots' file names from lut.
        lut.read_prof();
        bottom->Add(makeLutBox(), 0, wxALL, 8);
    }
    main->Add(bottom);
    placeColumn(main);
    SetScrollRate(20, 20);

    // This order is the order of the results. It must match the list order in onPageDataEvent, and
    // the LUT fields must stay last because they are looked up after the five gadget lists.
    std::vector<const PFList*> lists = {gen, vid, hdm, nom, ovr};
    PFList* lutFields = nullptr;
    if (ENABLE_3D_LUT_CONFIG)
        lists.push_back(lutFields = keepFields(PFList(kLutFields, kLutFields + LUT_man::kRows)));
    addFieldWatch(lists, 0, false, &OrvelOutputPanel::onPageDataEvent);
}

wxSizer* OrvelOutputPanel::makeLutBox()
{
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, "LUT Output Settings");
    wxWindow* in = box->GetStaticBox();
    auto* grid = new wxGridBagSizer(4, 9);
    // Stays true for the styles without "Set" buttons, which then need the one "config" button to
    // choose files.
    bool config = true;
    for (int r = 0; r < LUT_man::kRows; ++r) {
        // "OFF" takes index 0, so slot s sits at entry s and the entry number can go straight to
        // selectLut.
        std::vector<std::string> entries = {"OFF"};
        for (int s = 1; s <= LUT_man::kSlots; ++s)
            entries.push_back(SlotLabel(r, s));
        if (lutStyle == 1) {
            wxArrayString choices;
            for (const std::string& e : entries)
                choices.Add(wxString::FromUTF8(e));
            radioBoxes[r] = new wxRadioBox(in, wxID_ANY, wxString::FromUTF8(LUT_man::titles[r]), wxDefaultPosition,
                                           wxDefaultSize, choices, 1, wxRA_SPECIFY_ROWS);
            radioBoxes[r]->Bind(wxEVT_RADIOBOX, &OrvelOutputPanel::onLutSelect2, this);
            grid->Add(radioBoxes[r], wxGBPosition(r, 0), wxGBSpan(1, 3), wxALL, 2);
        } else if (lutStyle == 2 || lutStyle == 3) {
            groups[r] = std::make_unique<RadioButtonGroup>();
            wxStaticBoxSizer* row = groups[r]->createGroup(in, LUT_man::titles[r], entries,
                                                           &OrvelOutputPanel::onLutSelect3, this, -1);
            grid->Add(row, wxGBPosition(r, 0), wxGBSpan(1, 3), wxALL, 1);
        } else {
            // Each LUT row takes three grid rows here: title, radio buttons, "Set" buttons. Row 2,
            // for example, uses grid rows 6, 7 and 8.
            config = false;
            grid->Add(new wxStaticText(in, wxID_ANY, wxString::FromUTF8(LUT_man::titles[r])), wxGBPosition(3 * r, 0),
                      wxGBSpan(1, 3), wxTOP | wxLEFT, 10);
            for (int k = 0; k <= LUT_man::kSlots; ++k) {
                // wxRB_GROUP on the first button starts a new group; without it the radio buttons
                // of all LUT rows would exclude one another.
                auto* radio = new wxRadioButton(in, wxID_ANY, wxString::FromUTF8(entries[size_t(k)]), wxDefaultPosition,
                                                wxDefaultSize, k == 0 ? wxRB_GROUP : 0);
                radio->Bind(wxEVT_RADIOBUTTON, &OrvelOutputPanel::onLutSelect, this);
                // The events carry just a window id, so the ids are kept for findSeleID and
                // findBtnID to turn back into a position.
                lut.seleIds[r][k] = radio->GetId();
                radioButtons[r][k] = radio;
                grid->Add(radio, wxGBPosition(3 * r + 1, k), wxDefaultSpan, wxRIGHT, 4);
                if (k == 0)
                    continue;
                auto* set = new wxButton(in, wxID_ANY, "Set", wxDefaultPosition, wxSize(80, -1), wxBU_EXACTFIT);
                set->Bind(wxEVT_BUTTON, &OrvelOutputPanel::onLutSet, this);
                // "OFF" has no file and no button, so the index is one less than the entry: the
                // button under "LUT #1" is slot 0.
                lut.btnIds[r][k - 1] = set->GetId();
                grid->Add(set, wxGBPosition(3 * r + 2, k));
            }
        }
    }
    if (config) {
        auto* button = new wxButton(in, wxID_ANY, "config");
        button->Bind(wxEVT_BUTTON, &OrvelOutputPanel::onLutFileDialog, this);
        // Grid row 4 is free only in the styles that use one grid row per LUT row (0 to 3). With
        // "Set" buttons it would hold the radio buttons of row 1.
        grid->Add(button, wxGBPosition(4, 0), wxDefaultSpan, wxALL, 4);
    }
    box->Add(grid);
    _set_tt();
    return box;
}

// Runs after the box is built and again after the file dialog, since both can change what the
// slots hold. Button 0 is "OFF", so slot s belongs to button s + 1, and the loop also stops at the
// group's own button count.
void OrvelOutputPanel::_set_tt()
{
    if (lutStyle != 2 && lutStyle != 3)
        return;
    for (int r = 0; r < LUT_man::kRows; ++r) {
        if (!groups[r])
            continue;
        for (int s = 0; s < LUT_man::kSlots && s + 1 < groups[r]->count(); ++s) {
            const std::string path = lut.get_fname(r, s);
            const std::string name = LUT_man::baseName(path);
            wxToggleButton* button = groups[r]->buttons[size_t(s) + 1];
            button->SetToolTip(wxString::FromUTF8(name));
            printf("## LUT Button(%d,%d):[%s]\n", r, s + 1, path.c_str());
            // Style 3 shows the file's base name in place of the slot number, and "-" for a slot
            // without one.
            if (lutStyle == 3)
                button->SetLabel(wxString::FromUTF8(name.empty() ? "-" : name));
        }
    }
}

// LUT controls are in none of these lists, so their ids give null and onValueChanged leaves them
// to their own handlers.
ConfGadget* OrvelOutputPanel::gadgetOf(int id)
{
    for (ConfGadgetList* list : {&general, &video, &hdmi, &noMeta, &override_})
        if (ConfGadget* g = list->getConfByID(id))
            return g;
    return nullptr;
}

void OrvelOutputPanel::onValueChanged(wxCommandEvent& event)
{
    ConfGadget* g = gadgetOf(event.GetId());
    if (!g)
        return;
    // The page's task thread keeps successive changes in the order they were made.
    std::vector<std::string> commands = confCmds(*g);
    if (!commands.empty())
        sendEncCmds(std::move(commands), false);
}

void OrvelOutputPanel::onBtn1(wxCommandEvent&)
{
    // On the task thread: the restart wait never holds the window.
    sendEncCmds({"restart"}, false);
    printf("## restart command issued\n");
}

void OrvelOutputPanel::onPageDataEvent(PageDataEvent& event)
{
    EncResultList* results = receivedResults("onPageDataEvent", event);
    if (!results)
        return;
    // Position of the current list's first result. With five general and four video items, the
    // HDMI list starts at 9. This holds as long as a list has one item per watched field.
    int offset = 0;
    for (ConfGadgetList* list : {&general, &video, &hdmi, &noMeta, &override_}) {
        setEncResult2Conf(*list, results, offset);
        offset += int(list->items.size());
    }
    // An answer too short to hold every LUT row updates the gadgets above but leaves the LUT
    // controls alone.
    if (!ENABLE_3D_LUT_CONFIG || results->size() < offset + LUT_man::kRows)
        return;
    for (int r = 0; r < LUT_man::kRows; ++r) {
        // lutCommand sends the name escaped, so it is unescaped here before it is compared with
        // the table's plain names.
        const std::string path = _unescapeEncOpt((*results)[offset + r].sval);
        const int entry = lut.getIdxByFname(r, path, -1);
        printf("%s => [%s] => %d\n", LUT_man::titles[r].c_str(), path.c_str(), entry);
        showLutEntry(r, entry);
    }
}

// An entry out of range leaves the row as it stands. SetSelection and SetValue raise no wx event,
// so showing the decoder's state in those styles does not send it back as a command.
void OrvelOutputPanel::showLutEntry(int row, int entry)
{
    if (entry < 0 || entry > LUT_man::kSlots)
        return;
    if (lutStyle == 1 && radioBoxes[row])
        radioBoxes[row]->SetSelection(entry);
    else if ((lutStyle == 2 || lutStyle == 3) && groups[row])
        groups[row]->pushButton(entry);
    else if (lutStyle == 0 && radioButtons[row][entry])
        radioButtons[row][entry]->SetValue(true);
}

// "OFF" sends the key with an empty value, so entry 0 of row 1 gives "set::LUT_3d2_file::". Entry
// 2 of row 0 appends the escaped name of slot index 1 to "set::LUT_3d1_file::".
std::string OrvelOutputPanel::lutCommand(int row, int entry) const
{
    std::string cmd = std::string("set::") + kLutKeys[row] + "::";
    if (entry >= 1 && entry <= LUT_man::kSlots)
        cmd += _escapeEncOpt(lut.get_fname(row, entry - 1));
    return cmd;
}

void OrvelOutputPanel::selectLut(int row, int entry)
{
    // lutCommand indexes kLutKeys without a check, so the row has to be checked here.
    if (row < 0 || row >= LUT_man::kRows) {
        printf("out of row:%d \n", row);
        return;
    }
    if (entry < 0 || entry > LUT_man::kSlots) {
        printf("out of col:%d \n", entry);
        return;
    }
    sendEncCmds({lutCommand(row, entry)}, false);
}

void OrvelOutputPanel::onLutSelect(wxCommandEvent& event)
{
    int rk[2];
    // rk has no initial values and may be read only after the lookup succeeded; it then holds row
    // and entry.
    if (!lut.findSeleID(event.GetId(), rk))
        return;
    printf("selection clicked[%d] \n", event.GetId());
    printf("xy: %d %d\n", rk[0], rk[1]);
    selectLut(rk[0], rk[1]);
}

void OrvelOutputPanel::onLutSelect2(wxCommandEvent& event)
{
    // The boxes of all rows share this handler, so the event's id tells which row was used.
    for (int r = 0; r < LUT_man::kRows; ++r)
        if (radioBoxes[r] && radioBoxes[r]->GetId() == event.GetId())
            selectLut(r, radioBoxes[r]->GetSelection());
}

void OrvelOutputPanel::onLutSelect3(wxCommandEvent& event)
{
    for (int r = 0; r < LUT_man::kRows; ++r) {
        if (groups[r] && groups[r]->getIdxByWID(event.GetId()) >= 0) {
            // processEvent supplies the entry number; selectLut turns down a value outside 0 to
            // kSlots and sends nothing.
            selectLut(r, groups[r]->processEvent(event));
            return;
        }
    }
}

void OrvelOutputPanel::onLutSet(wxCommandEvent& event)
{
    printf("btn clicked[%d] \n", event.GetId());
    int rs[2];
    if (!lut.findBtnID(event.GetId(), rs))
        return;
    printf("xy: %d %d\n", rs[0], rs[1]);
    // rs[1] is the slot index from 0, not the entry number. This handler sends no command itself;
    // selecting the slot does that.
    lut.chooseFile(this, rs[0], rs[1]);
}

void OrvelOutputPanel::onLutFileDialog(wxCommandEvent&)
{
    {
        // The dialog works on the page's own table, and the inner block destroys it before the
        // tooltips are refreshed, whichever way it was closed.
        LUTFileDialog dialog(&lut, this, wxID_ANY, "Choose File");
        dialog.ShowModal();
    }
    _set_tt();
}
