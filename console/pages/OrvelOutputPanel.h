// The decoder's "Output" page: standby, latency and overlays; SDI, colour format and HDR; the
// Dolby Vision output; the colour settings used without HDR metadata; forced output format and
// downmix; and the four output LUT rows. Each change goes to the decoder at once as one command.
#pragma once
#include <memory>

#include "EncConfPanel.h"
#include "LutTable.h"
#include "RadioButtonGroup.h"

class wxRadioBox;
class wxRadioButton;
class wxSizer;

class OrvelOutputPanel : public EncConfPanel {
public:
    explicit OrvelOutputPanel(wxWindow* parent);

    void makeGUI() override;
    void onPageDataEvent(PageDataEvent& event) override;
    void onValueChanged(wxCommandEvent& event) override;
    void onBtn1(wxCommandEvent& event);
    void onLutSelect(wxCommandEvent& event);   // "Set" style radio buttons
    void onLutSelect2(wxCommandEvent& event);  // style 1 radio boxes
    void onLutSelect3(wxCommandEvent& event);  // styles 2 and 3 button groups
    void onLutSet(wxCommandEvent& event);
    void onLutFileDialog(wxCommandEvent& event);

    // The command that selects entry k (0 "OFF", 1..3 a slot) of LUT row r.
    std::string lutCommand(int row, int entry) const;
    // The decoder's key of each LUT row.
    static const char* const kLutKeys[LUT_man::kRows];

    ConfGadgetList general, video, hdmi, noMeta, override_;
    LUT_man lut{LUT_man::kRows, LUT_man::kSlots};
    wxRadioBox* radioBoxes[LUT_man::kRows] = {};
    wxRadioButton* radioButtons[LUT_man::kRows][LUT_man::kSlots + 1] = {};
    std::unique_ptr<RadioButtonGroup> groups[LUT_man::kRows];
    int lutStyle = 0;  // as the page was built

private:
    wxSizer* group(const char* title, ConfGadgetList& gadgets, PFList* fields);
    wxSizer* makeLutBox();
    void selectLut(int row, int entry);
    // Tooltips of the slot buttons (and labels in style 3) from the slots' files.
    void _set_tt();
    void showLutEntry(int row, int entry);
    ConfGadget* gadgetOf(int id);
};
