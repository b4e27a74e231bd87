/*
 * Offers the cipher mode and key, reads them back through a field watch and applies them with a
 * stream stop and a restart. The mode list is trimmed once while the page is built, and each pass
 * refills the choice from that list before it sets the values. A mode outside the list ends up
 * with nothing selected.
 */
#include "EncryptPanel.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>

#include "ColorPrint.h"
#include "Settings.h"
#include "TextUtils.h"
#include "framework/FieldTable.h"

namespace {

constexpr const char* kGost = "GOST-15";

// The cipher mode without GOST-15 for the rest of the run: neither offered nor shown.
void DropGost(PresetField_SUB_INT& mode)
{
    const auto at = std::find(mode.labels.begin(), mode.labels.end(), kGost);
    // On a second call the label is already gone, so nothing more is removed.
    if (at == mode.labels.end())
        return;
    // The position is taken before the erase invalidates the iterator. Labels and values are
    // matched by position, so the same entry must leave both.
    const size_t i = size_t(at - mode.labels.begin());
    mode.labels.erase(at);
    if (i < mode.values.size())
        mode.values.erase(mode.values.begin() + long(i));
}

}  // namespace

EncryptPanel::EncryptPanel(wxWindow* parent) : EncConfPanel(parent, -1)
{
    makeGUI();
}

void EncryptPanel::makeGUI()
{
    setDefaultFont();
    PFList* fields = keepFields("encryption");
    // This must come before the gadgets and modeLabels are made, as both take their content from
    // the field.
    if (!ENABLE_GOST15_CONF)
        DropGost(pf_crypt_mode);
    gadgets = ConfGadgetList(fields);
    for (ConfGadget& g : gadgets.items) {
        // Width and style are set before makeSubPane, which is given these gadgets to build the
        // row from.
        if (g.field == &pf_crypt_key) {
            g.width = kKeyWidth;
            g.text_style = wxTE_PASSWORD;
        }
    }
    modeLabels = pf_crypt_mode.getLabelList();

    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Encryption Settings");
    box->Add(makeSubPane("encryption", fields, gadgets, 0), 0, wxALL, 4);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(box);
    column->AddSpacer(8);
    applyButton = new wxButton(this, wxID_ANY, "Apply");
    applyButton->Bind(wxEVT_BUTTON, &EncryptPanel::onSendButton, this);
    column->Add(applyButton);
    placeColumn(column);

    addFieldWatch({fields}, 0, false, &EncryptPanel::onPageDataEvent);
}

void EncryptPanel::onPageDataEvent(PageDataEvent& event)
{
    EncResultList* results = receivedResults("onPageDataEvent", event);
    // The loop at the end reads one answer per gadget by the same index, so a short pass is
    // dropped whole.
    if (!results || results->size() < int(gadgets.items.size()))
        return;
    for (ConfGadget& g : gadgets.items) {
        auto* choice = g.field == &pf_crypt_mode ? dynamic_cast<wxChoice*>(g.control) : nullptr;
        if (!choice)
            continue;
        // Clearing the choice also loses its selection, so the refill has to come before
        // setEncResult2Conf.
        choice->Clear();
        for (const std::string& label : modeLabels) {
            printf("Append: %s\n", label.c_str());
            choice->Append(wxString::FromUTF8(label));
        }
    }
    setEncResult2Conf(gadgets, results, 0);
    // A mode this console does not offer (GOST-15 switched off) is left unchosen rather than shown
    // as another: Apply then keeps it instead of sending the mode shown in its place.
    for (size_t i = 0; i < gadgets.items.size(); ++i) {
        auto* choice = gadgets.items[i].field == &pf_crypt_mode ? dynamic_cast<wxChoice*>(gadgets.items[i].control)
                                                                : nullptr;
        int mode = 0;
        // The answer must be a number without a place in the mode list; -1 is passed as the result
        // for a value that is not found. Text that is not a number leaves the selection as it was.
        if (choice && scan_int((*results)[int(i)].sval.c_str(), mode) && pf_crypt_mode.val2ord(mode, -1) < 0) {
            printc_red("# encryption mode %d is not offered here: kept as it is\n", mode);
            choice->SetSelection(wxNOT_FOUND);
        }
    }
}

void EncryptPanel::onSendButton(wxCommandEvent&)
{
    printc_red("button clicked \n");
    _stopStreamIfOn();
    send_confdata(&gadgets, SEND_RESTART | SEND_NOTIFY);
}
