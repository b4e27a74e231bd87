// A modal dialog showing every slot's LUT file of a page with a "Config" button per slot that
// chooses a file for it into the page's table.
#pragma once
#include <wx/dialog.h>

#include "LutTable.h"

class wxTextCtrl;

class LUTFileDialog : public wxDialog {
public:
    LUTFileDialog(LUT_man* owner, wxWindow* parent, int id, const wxString& title,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = wxDEFAULT_DIALOG_STYLE);

    void onBtn(wxCommandEvent& event);

    static constexpr int kPathWidth = 500;

private:
    LUT_man* owner_;
    LUT_man own_;  // only its button ids
    wxTextCtrl* paths_[LUT_man::kRows][LUT_man::kSlots] = {};
};
