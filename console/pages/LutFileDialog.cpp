/*
 * Builds a titled box for each row in use of the owner's table, with a path field and a "Config"
 * button per slot. A click goes from the button's window id to a row and slot, then to the owner's
 * chooser, and the stored path comes back into the field. The owner is held by plain pointer, so
 * it must outlive the dialog.
 */
#include "LutFileDialog.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <cstdio>

LUTFileDialog::LUTFileDialog(LUT_man* owner, wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style), owner_(owner)
{
    printf("LUT File Dialog\n");
    auto* column = new wxBoxSizer(wxVERTICAL);
    for (int r = 0; r < owner_->rowCount(); ++r) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, wxString::FromUTF8(LUT_man::titles[r]));
        auto* grid = new wxGridBagSizer(2, 9);
        for (int s = 0; s < owner_->slotCount(); ++s) {
            auto* path = new wxTextCtrl(box->GetStaticBox(), wxID_ANY, wxString::FromUTF8(owner_->get_fname(r, s)),
                                        wxDefaultPosition, wxSize(kPathWidth, -1));
            // Disabled, so the path can change only through the chooser, which also saves it.
            path->Disable();
            paths_[r][s] = path;
            auto* config = new wxButton(box->GetStaticBox(), wxID_ANY, "Config");
            // Recorded in the dialog's own table, which leaves the owner's btnIds for its page
            // untouched.
            own_.btnIds[r][s] = config->GetId();
            config->Bind(wxEVT_BUTTON, &LUTFileDialog::onBtn, this);
            grid->Add(path, wxGBPosition(s, 0));
            grid->Add(config, wxGBPosition(s, 1));
        }
        box->Add(grid);
        column->Add(box);
        column->AddSpacer(8);
    }
    // By now every choice is already stored; wxID_OK only ends the dialog.
    column->Add(new wxButton(this, wxID_OK, wxGetTranslation("Done")));
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(column, 0, wxALL, 8);
    SetSizerAndFit(outer);
    CentreOnParent(wxBOTH);
}

void LUTFileDialog::onBtn(wxCommandEvent& event)
{
    printf("OK\n");
    int rs[2];
    if (!own_.findBtnID(event.GetId(), rs)) {
        printf("eID not found: %d\n", event.GetId());
        return;
    }
    printf("xy: %d %d\n", rs[0], rs[1]);
    if (owner_->chooseFile(this, rs[0], rs[1]))
        paths_[rs[0]][rs[1]]->ChangeValue(wxString::FromUTF8(owner_->get_fname(rs[0], rs[1])));
}
