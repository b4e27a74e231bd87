// Small window helpers shared by the pages.
#pragma once
#include <wx/string.h>

class wxWindow;

// Sets the window's tooltip, or replaces the text of the one it has; nothing for a null window.
void _setTT(wxWindow* window, const wxString& text);

// Puts the text on the system clipboard. 0, or -1 when there is no clipboard or it cannot be
// opened (also while it is held open).
int copy2Clickboard(const wxString& text);
