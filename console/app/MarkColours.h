// Colours that pages use to mark a match (green), a mismatch (red) and neither, chosen for the
// window-text colour so that they read on light and dark appearances.
#pragma once
#include <wx/colour.h>

extern wxColour GrnMrkClr;
extern wxColour RedMrkClr;
extern wxColour DftMrkClr;
extern const wxColour LgtGrnClr;
extern const wxColour LgtRenClr;
extern const wxColour DrkGrnClr;
extern const wxColour DrkRedClr;

// A text colour brighter than 111 in its strongest component is a dark appearance's: the light
// mark colours go with it. Returns that intensity.
int choose_mark_colours(const wxColour& text);
