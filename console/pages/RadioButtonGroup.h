// A titled row of toggle buttons that acts as one exclusive choice; clicking the pressed button
// selects the first one ("OFF").
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <wx/event.h>

class wxStaticBoxSizer;
class wxToggleButton;
class wxWindow;

class RadioButtonGroup {
public:
    RadioButtonGroup() = default;
    virtual ~RadioButtonGroup() = default;

    // A horizontal box titled title with one toggle button per label; toggles go to handler on
    // the parent; button initial (when in range) starts pressed. Forgets earlier buttons; the
    // parent owns the new ones.
    template <class Handler>
    wxStaticBoxSizer* createGroup(wxWindow* parent, const std::string& title, const std::vector<std::string>& labels,
                                  void (Handler::*handler)(wxCommandEvent&), Handler* target, int initial)
    {
        wxStaticBoxSizer* box = build(parent, title, labels, initial);
        if (handler)
            for (wxToggleButton* b : buttons)
                bindToggle(b, [target, handler](wxCommandEvent& e) { (target->*handler)(e); });
        return box;
    }
    wxStaticBoxSizer* createGroup(wxWindow* parent, const std::string& title, const std::vector<std::string>& labels,
                                  int initial)
    {
        return build(parent, title, labels, initial);
    }

    // Presses button i and releases the others; i outside the buttons changes nothing.
    void pushButton(int i);
    int getIdxByWID(int id) const;
    // The button of the event pressed (button 0 when the event released it), the others
    // released; -1 (nothing changed) for an event of no button of the group.
    int processEvent(wxCommandEvent& e);
    // The first pressed button, else -1.
    int getIdx() const;
    int count() const { return int(buttons.size()); }

    static constexpr int kButtonWidth = 80;
    std::vector<std::string> labels;
    std::vector<wxToggleButton*> buttons;

private:
    wxStaticBoxSizer* build(wxWindow* parent, const std::string& title, const std::vector<std::string>& labels,
                            int initial);
    static void bindToggle(wxToggleButton* button, std::function<void(wxCommandEvent&)> handler);
};
