// How a page talks to the service through its fields: each field of a list is paired with a
// gadget, a row (label, control, note) is built for it, the page's watch asks the fields' get
// commands, answers fill the controls by position, and Apply turns the controls back into
// "set::" commands. Filling a control never raises its change event.
#pragma once
#include <string>
#include <vector>

#include "EncCmdList.h"
#include "PFMan.h"

class BasePanel;
class PresetField;
class wxControl;
class wxStaticText;
class wxWindow;

// makeSubPane flags.
enum : int {
    PF_BIND_CHANGES = 4,  // a row's change goes to the page's onValueChanged
    PF_LABEL_LEFT = 8,    // labels aligned left instead of right
};
// send_confdata flags.
enum : int {
    SEND_RESTART = 1,  // "restart" after the commands
    SEND_NOTIFY = 2,   // the page's onTaskDone afterwards
};

// One row's binding.
struct ConfGadget {
    ConfGadget(const std::string& label = std::string(), PresetField* field = nullptr, wxControl* control = nullptr)
        : label(label), field(field), control(control)
    {
    }

    std::string label;  // empty for a check box that shows the field's own label
    PresetField* field;
    wxControl* control;  // made by makeSubPane; the window owns it
    std::string note;    // right of the control
    int note_width = 0;  // wrap width, 250 when 0 or less
    int width = 0;       // the control's width, its default when 0 or less
    long text_style = 0;
};

// One sub-pane's gadgets: row i, gadget i, field i and answer i + offset belong together.
class ConfGadgetList {
public:
    ConfGadgetList() = default;
    // One gadget per field, labelled with the field's label.
    explicit ConfGadgetList(const PFList* fields);

    ConfGadget* getConfByID(int id);
    // A text control's text; the change is handed on as if the user had entered it.
    void setText(int i, const std::string& text);
    void setCheckbox(int i, bool on);
    // Copies of gadgets from..to-1 (never beyond the end); the caller deletes the list.
    ConfGadgetList* sub1(int from, int to) const;

    std::vector<ConfGadget> items;
};

// The editable control of a row, stored in the gadget (null for kinds without one).
wxControl* control4ConfGadget2(BasePanel* page, ConfGadget& gadget, PresetField* field, int flags);
// A read-only row's empty static text (kinds 0 to 5), stored in the gadget.
wxStaticText* staticText4ConfGadget(wxWindow* parent, ConfGadget& gadget, PresetField* field);

// The fields' get commands for a watch, text fields with their defaults, integer fields with
// theirs; fixed fields are not asked.
void _addGetCmdsFromPFList(EncCmdList& list, const PFList* fields);
// Answers offset, offset + 1 ... into gadgets 0, 1 ...
void setEncResult2Conf(ConfGadgetList& gadgets, EncResultList* answers, int offset);
void setEncResult2ST(ConfGadget& gadget, EncResultList& answers, int index);
