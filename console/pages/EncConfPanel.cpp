/*
 * Common steps for configuration pages: keeping field lists alive, unpacking a watch pass and
 * sending an apply. Once the apply's task is done, onTaskDone starts the watches again so the page
 * shows what the service now holds.
 */
#include "EncConfPanel.h"

#include <wx/sizer.h>

#include "ColorPrint.h"

void EncConfPanel::onTaskDone(PageDataEvent&)
{
    printc_gre("Done\n");
    startAllWatch();
}

EncResultList* EncConfPanel::receivedResults(const char* handler, PageDataEvent& event)
{
    printc_yel("## receive: %s[%d] at(%p)\n", handler, event.GetId(), static_cast<void*>(&event));
    // The cast gives null both for a missing object and for one of another type, so handlers need
    // a single test.
    auto* results = dynamic_cast<EncResultList*>(event.getWXO());
    if (!results)
        return nullptr;
    printc_yel("count:%d\n", results->size());
    return results;
}

PFList* EncConfPanel::keepFields(const char* category)
{
    PFMan registry;
    PFList* list = registry.createPFList(category);
    // An empty list stands in for a null one, so callers can use the result unchecked. Each list
    // has its own allocation, so its address survives growth of the vector.
    fieldLists_.emplace_back(list ? list : new PFList);
    return fieldLists_.back().get();
}

PFList* EncConfPanel::keepFields(PFList fields)
{
    fieldLists_.emplace_back(new PFList(std::move(fields)));
    return fieldLists_.back().get();
}

void EncConfPanel::applyWithRestart(std::initializer_list<const ConfGadgetList*> lists)
{
    _stopStreamIfOn();
    std::vector<std::string> commands;
    for (const ConfGadgetList* list : lists)
        collectConfCmds(list, commands);
    commands.emplace_back("restart");
    sendEncCmds(std::move(commands), true);
}

void EncConfPanel::placeColumn(wxSizer* column)
{
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(column, 0, wxTOP | wxLEFT, 8);
    SetSizer(outer);
}
