/*
 * Sets a window's tooltip, reusing a tip it already has, and puts text on the clipboard.
 */
#include "WindowUtils.h"

#include <wx/clipbrd.h>
#include <wx/tooltip.h>
#include <wx/window.h>

void _setTT(wxWindow* window, const wxString& text)
{
    if (!window)
        return;
    if (wxToolTip* tip = window->GetToolTip())
        tip->SetTip(text);
    else
        window->SetToolTip(text);
}

int copy2Clickboard(const wxString& text)
{
    wxClipboard* clipboard = wxTheClipboard;
    if (!clipboard || clipboard->IsOpened() || !clipboard->Open())
        return -1;
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    clipboard->SetData(new wxTextDataObject(text));
    clipboard->Close();
    return 0;
}
