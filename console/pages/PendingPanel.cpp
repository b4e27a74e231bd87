/*
 * Fills the place of a page kind that has no panel of its own with one fixed line of text, and
 * prints one red console line per class name.
 */
#include "PendingPanel.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <set>

#include "app/ColorPrint.h"

PendingPanel::PendingPanel(wxWindow* parent, const std::string& className) : BasePanel(parent)
{
    // Shared by all instances for the life of the process, so a second page of the same class name
    // prints nothing.
    static std::set<std::string> told;
    if (told.insert(className).second)
        printc_red("# page %s is not available in this build\n", className.c_str());
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "This page is not available in this build."), 0, wxALL, 16);
    SetSizer(top);
}
