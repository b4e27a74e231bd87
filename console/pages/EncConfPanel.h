// What the encoder's configuration pages share: the trace of a received watch pass, the field
// lists they keep for their rows, and the completion of an apply, after which the page reads its
// values back.
#pragma once
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "framework/BasePanel.h"

class wxSizer;

class EncConfPanel : public BasePanel {
public:
    explicit EncConfPanel(wxWindow* parent, wxWindowID id = wxID_ANY) : BasePanel(parent, id) {}

    // Prints "Done" and reads the page's values again.
    void onTaskDone(PageDataEvent& event) override;

protected:
    // Traces a watch pass under the handler's name and returns its answers ("count:%d"), or null
    // for a pass without them.
    static EncResultList* receivedResults(const char* handler, PageDataEvent& event);
    // A category's fields, kept as long as the page (rows and gadgets point into it).
    PFList* keepFields(const char* category);
    // A list of fields the page makes itself, kept likewise.
    PFList* keepFields(PFList fields);
    // One interval-0 EncWatch with answer printing, loaded by the caller and registered on
    // wxEVT_GETPAGEDATA under a fresh id with handler; not started.
    template <class Page>
    EncWatch* addFieldWatch(const std::vector<const PFList*>& lists, int interval, bool start,
                            void (Page::*handler)(PageDataEvent&))
    {
        auto* watch = new EncWatch;
        watch->setVerbose(true);
        for (const PFList* list : lists)
            _addGetCmdsFromPFList(watch->commands(), list);
        setupLoopBGProc(watch, wxNewId(), wxEVT_GETPAGEDATA, interval, start, handler);
        return watch;
    }
    // Apply of a page in several sub-panes: a running stream stopped, then on one task the lists'
    // commands in order and "restart" (so every setting is in before it), the stream started again
    // and onTaskDone.
    void applyWithRestart(std::initializer_list<const ConfGadgetList*> lists);
    // The outer column with an 8-pixel border at the top and left, set as the page's sizer.
    void placeColumn(wxSizer* column);

private:
    std::vector<std::unique_ptr<PFList>> fieldLists_;
};
