/*
 * Builds a row of toggle buttons and keeps at most one of them pressed. A handler given to
 * createGroup has to pass its event on to processEvent, which finds the button by window id and
 * settles the row through pushButton. SetValue raises no toggle event, so this does not call the
 * handler again.
 */
#include "RadioButtonGroup.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/tglbtn.h>

wxStaticBoxSizer* RadioButtonGroup::build(wxWindow* parent, const std::string& title,
                                          const std::vector<std::string>& newLabels, int initial)
{
    labels = newLabels;
    buttons.clear();
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, parent, wxString::FromUTF8(title));
    for (const std::string& label : labels) {
        auto* b = new wxToggleButton(box->GetStaticBox(), wxID_ANY, wxString::FromUTF8(label), wxDefaultPosition,
                                     wxSize(kButtonWidth, -1));
        box->Add(b, 0, wxALL, 4);
        buttons.push_back(b);
    }
    // With initial -1 the whole row stays released until pushButton is called.
    if (initial >= 0 && initial < count())
        buttons[size_t(initial)]->SetValue(true);
    return box;
}

void RadioButtonGroup::bindToggle(wxToggleButton* button, std::function<void(wxCommandEvent&)> handler)
{
    button->Bind(wxEVT_TOGGLEBUTTON, std::move(handler));
}

void RadioButtonGroup::pushButton(int i)
{
    if (i < 0 || i >= count())
        return;
    for (int k = 0; k < count(); ++k)
        buttons[size_t(k)]->SetValue(k == i);
}

int RadioButtonGroup::getIdxByWID(int id) const
{
    for (int k = 0; k < count(); ++k)
        if (buttons[size_t(k)]->GetId() == id)
            return k;
    return -1;
}

int RadioButtonGroup::processEvent(wxCommandEvent& e)
{
    int k = getIdxByWID(e.GetId());
    if (k < 0)
        return -1;
    // Releasing pressed button 2 selects button 0; clicking button 0 while it is pressed presses
    // it again.
    if (!e.IsChecked())
        k = 0;
    pushButton(k);
    return k;
}

int RadioButtonGroup::getIdx() const
{
    for (int k = 0; k < count(); ++k)
        if (buttons[size_t(k)]->GetValue())
            return k;
    return -1;
}
