/*
 * Builds the rows of a pane and moves values between their controls and the service's answers.
 * makeSubPane makes a read-only text or an editable control for each visible field and stores it
 * in the gadget; _addGetCmdsFromPFList later lists the questions in field order, and
 * setEncResult2Conf writes the answers back by index. Nothing but that index ties an answer to its
 * row, so fields, gadgets and questions must keep the same order. User changes go the other way,
 * through the bound events to the page's onValueChanged.
 */
#include "ControlBinding.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>

#include "BasePanel.h"
#include "ColorPrint.h"
#include "EncOptEscape.h"
#include "Paths.h"
#include "PresetField.h"
#include "TextUtils.h"

namespace {

constexpr int kGap = 4;
constexpr int kBorder = 4;
constexpr int kNoteWidth = 250;
constexpr int kSpinWidth = 70;
// An integer row's limits; a range row takes its field's.
constexpr int kIntMin = 0;
constexpr int kIntMax = 200000000;
constexpr int kPlatLinux = 0x40;

bool IsCheckKind(int kind)
{
    return kind == PFK_ZERO_ONE || kind == PFK_ONOFF;
}

void ApplyWidth(wxControl* control, int width)
{
    if (width <= 0)
        return;
    control->SetSize(wxSize(width, -1));
    // Sizers lay out by the minimum size, so the width set above would not last without this. The
    // height of -1 is left to the toolkit.
    control->SetMinSize(wxSize(width, -1));
}

// A text row: hands the user's value to the page on Enter, or when the control loses the focus
// with an edit not yet handed on. Values the service fills in are never handed back.
void BindTextCommit(BasePanel* page, wxTextCtrl* text)
{
    page->Bind(
        wxEVT_TEXT_ENTER,
        [page, text](wxCommandEvent& event) {
            // Marks the text as handed on before the page acts. If the handler moves the focus,
            // the kill-focus handler below then finds nothing modified and does not report the
            // same value twice.
            text->DiscardEdits();
            page->onValueChanged(event);
        },
        text->GetId());
    text->Bind(wxEVT_KILL_FOCUS, [page, text](wxFocusEvent& event) {
        // Lets the toolkit do its own focus handling as well.
        event.Skip();
        if (!text->IsModified() || page->IsBeingDeleted() || APP_ENDS)
            return;
        text->DiscardEdits();
        // Built to look like a real Enter, with the same type, id, object and string, so that
        // onValueChanged needs no separate case for lost focus.
        wxCommandEvent changed(wxEVT_TEXT_ENTER, text->GetId());
        changed.SetEventObject(text);
        changed.SetString(text->GetValue());
        page->onValueChanged(changed);
    });
}

}  // namespace

ConfGadgetList::ConfGadgetList(const PFList* fields)
{
    if (!fields)
        return;
    for (PresetField* f : *fields)
        items.emplace_back(f->label, f);
}

// The pointer leads into items and is no longer valid once that vector grows or is reassigned.
// Gadgets without a control are passed over.
ConfGadget* ConfGadgetList::getConfByID(int id)
{
    for (ConfGadget& g : items)
        if (g.control && g.control->GetId() == id)
            return &g;
    return nullptr;
}

void ConfGadgetList::setText(int i, const std::string& text)
{
    if (i < 0 || i >= int(items.size()))
        return;
    auto* ctrl = dynamic_cast<wxTextCtrl*>(items[size_t(i)].control);
    if (!ctrl)
        return;
    // ChangeValue raises no event, so the Enter event is made by hand below. ProcessEvent runs the
    // handlers before setText returns, and the event climbs from the control to the page, where
    // BindTextCommit has bound it.
    ctrl->ChangeValue(wxString::FromUTF8(text));
    wxCommandEvent changed(wxEVT_TEXT_ENTER, ctrl->GetId());
    changed.SetEventObject(ctrl);
    changed.SetString(ctrl->GetValue());
    ctrl->GetEventHandler()->ProcessEvent(changed);
}

void ConfGadgetList::setCheckbox(int i, bool on)
{
    if (i < 0 || i >= int(items.size()))
        return;
    // SetValue raises no event, so unlike setText this does not reach the page's onValueChanged.
    if (auto* check = dynamic_cast<wxCheckBox*>(items[size_t(i)].control))
        check->SetValue(on);
}

ConfGadgetList* ConfGadgetList::sub1(int from, int to) const
{
    auto* list = new ConfGadgetList;
    // Limits are cut to the list: with 5 gadgets, -2 to 99 copies 0 to 4. An empty or reversed
    // range gives an empty list, not null. The copies point to the same fields and controls, so
    // they must not be used after the window is gone.
    from = std::max(from, 0);
    to = std::min(to, int(items.size()));
    for (int i = from; i < to; ++i)
        list->items.push_back(items[size_t(i)]);
    return list;
}

wxControl* control4ConfGadget2(BasePanel* page, ConfGadget& gadget, PresetField* field, int flags)
{
    const bool bind = flags & PF_BIND_CHANGES;
    const int id = wxWindow::NewControlId();
    wxControl* control = nullptr;
    switch (field->kind) {
    case PFK_STR: {
        // Without wxTE_PROCESS_ENTER the control raises no Enter event, and BindTextCommit would
        // only see the loss of focus.
        const long style = gadget.text_style | (bind ? wxTE_PROCESS_ENTER : 0);
        auto* text = new wxTextCtrl(page, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style);
        ApplyWidth(text, gadget.width);
        if (bind)
            BindTextCommit(page, text);
        control = text;
        break;
    }
    case PFK_INT:
    case PFK_INT_RANGE: {
        auto* spin = new wxSpinCtrl(page, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS);
        // 70 pixels wide where the toolkit's spin control fits in that (GTK's needs more).
        if (spin->GetBestSize().GetWidth() <= kSpinWidth)
            spin->SetInitialSize(wxSize(kSpinWidth, -1));
        // The range has to be set before the value: the control starts with 0 to 100 and would cut
        // a larger number, say 5000, to 100.
        spin->SetRange(kIntMin, kIntMax);
        if (field->kind == PFK_INT_RANGE) {
            // The cast is unchecked, so only a PresetField_INT_RANGE object may carry this kind.
            const auto* range = static_cast<const PresetField_INT_RANGE*>(field);
            printd("  ::%s Range:%d-%d\n", gadget.label.c_str(), range->min, range->max);
            spin->SetRange(range->min, range->max);
        }
        spin->SetValue(field->ivalue);
        ApplyWidth(spin, gadget.width);
        if (bind)
            page->Bind(wxEVT_SPINCTRL, &BasePanel::onValueChanged, page, id);
        control = spin;
        break;
    }
    case PFK_SUB_INT: {
        auto* choice = new wxChoice(page, id, wxDefaultPosition, wxDefaultSize, svs2was(field->getLabelList()));
        if (bind)
            page->Bind(wxEVT_CHOICE, &BasePanel::onValueChanged, page, id);
        control = choice;
        break;
    }
    case PFK_ZERO_ONE:
    case PFK_ONOFF: {
        auto* check = new wxCheckBox(page, id, wxEmptyString);
        if (gadget.label.empty())
            check->SetLabel(wxString::FromUTF8(field->label));
        if (bind)
            page->Bind(wxEVT_CHECKBOX, &BasePanel::onValueChanged, page, id);
        control = check;
        break;
    }
    case PFK_SLIDER: {
        // confCmds and setEncResult2Conf have no case for sliders, so Apply does not send the
        // value and answers do not move it. A page that needs it must bind changes and act in
        // onValueChanged.
        auto* slider = new wxSlider(page, wxID_ANY, field->ivalue, 0, 100);
        if (bind) {
            page->Bind(wxEVT_SCROLL_THUMBRELEASE, &BasePanel::onValueChanged, page, slider->GetId());
            page->Bind(wxEVT_SCROLL_CHANGED, &BasePanel::onValueChanged, page, slider->GetId());
        }
        control = slider;
        break;
    }
    default:
        break;
    }
    gadget.control = control;
    return control;
}

wxStaticText* staticText4ConfGadget(wxWindow* parent, ConfGadget& gadget, PresetField* field)
{
    if (field->kind < PFK_STR || field->kind > PFK_INT_RANGE)
        return nullptr;
    auto* text = new wxStaticText(parent, wxID_ANY, wxEmptyString);
    gadget.control = text;
    return text;
}

wxGridBagSizer* BasePanel::makeSubPane(const std::string&, const PFList* fields, ConfGadgetList& gadgets, int flags)
{
    auto* grid = new wxGridBagSizer(kGap, kGap);
    const int labelAlign = flags & PF_LABEL_LEFT ? wxALIGN_LEFT : wxALIGN_RIGHT;
    if (!fields)
        return grid;
    // The shorter of the two lists decides, so a gadget list cut or extended by the caller is
    // never read past its end.
    const size_t rows = std::min(fields->size(), gadgets.items.size());
    for (size_t i = 0; i < rows; ++i) {
        PresetField* field = (*fields)[i];
        ConfGadget& gadget = gadgets.items[i];
        // The row number still counts on, so later rows keep their match with gadgets and answers.
        // The gadget's control is not set here; while it is null, confCmds and setEncResult2Conf
        // pass the row over.
        if (field->hidden)
            continue;
        const int top = i == 0 && (_plat_ & kPlatLinux) ? wxTOP : 0;
        const int row = int(i);
        grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(gadget.label)), wxGBPosition(row, 0),
                  wxDefaultSpan, labelAlign | wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | top, kBorder);
        wxControl* control = field->read_only ? staticText4ConfGadget(this, gadget, field)
                                              : control4ConfGadget2(this, gadget, field, flags);
        if (control) {
            // A check box that shows its own label takes columns 1 and 2. The note goes into
            // column 2 and wxGridBagSizer does not allow items to overlap, so such a gadget must
            // have no note.
            const bool span = IsCheckKind(field->kind) && gadget.label.empty();
            grid->Add(control, wxGBPosition(row, 1), wxGBSpan(1, span ? 2 : 1),
                      wxALIGN_CENTER_VERTICAL | wxRIGHT | wxBOTTOM | top, kBorder);
        }
        if (!gadget.note.empty()) {
            auto* note = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(gadget.note));
            note->Wrap(gadget.note_width > 0 ? gadget.note_width : kNoteWidth);
            grid->Add(note, wxGBPosition(row, 2), wxDefaultSpan, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | top,
                      kBorder);
        }
    }
    return grid;
}

void _addGetCmdsFromPFList(EncCmdList& list, const PFList* fields)
{
    if (!fields)
        return;
    // A fixed field still adds its item, which keeps the later answers at their rows. A field that
    // is neither text nor integer adds none, so a list that is filled by position should hold only
    // those two sorts.
    for (const PresetField* f : *fields) {
        if (f->kind == PFK_STR) {
            EncCmdItem item(f->getCmd(), f->value);
            item.is_static = f->static_value;
            item.accept_empty = f->accept_empty;
            list.add(item);
        } else if (f->is_inttype()) {
            // A fixed number has no key to ask for: its default is the answer.
            EncCmdItem item(f->getCmd(), f->ivalue);
            item.is_static = f->static_value;
            list.add(item);
        }
    }
}

void setEncResult2ST(ConfGadget& gadget, EncResultList& answers, int index)
{
    auto* text = dynamic_cast<wxStaticText*>(gadget.control);
    if (!text || !gadget.field)
        return;
    const EncCmdItem& answer = answers[index];
    const PresetField* f = gadget.field;
    switch (f->kind) {
    case PFK_SUB_INT: {
        const std::vector<std::string> labels = f->getLabelList();
        const int v = answer.ival;
        // A number without a label is shown as the service sent it: with three labels, 0 to 2 show
        // a label and 3 shows the raw answer.
        text->SetLabel(wxString::FromUTF8(v >= 0 && v < int(labels.size()) ? labels[size_t(v)] : answer.sval));
        break;
    }
    case PFK_ZERO_ONE:
    case PFK_ONOFF:
        text->SetLabel(answer.ival == 1 ? "ON" : "off");
        break;
    case PFK_STR:
    case PFK_INT:
    case PFK_INT_RANGE:
        text->SetLabel(wxString::FromUTF8(answer.sval));
        break;
    default:
        break;
    }
}

void setEncResult2Conf(ConfGadgetList& gadgets, EncResultList* answers, int offset)
{
    const int count = answers ? answers->size() : 0;
    for (size_t i = 0; i < gadgets.items.size(); ++i) {
        // With offset 6, four gadgets take answers 6 to 9, so several panes can share one watch.
        // When the answers run out, or there are none at all, the remaining controls keep what
        // they show.
        const int at = int(i) + offset;
        if (at >= count) {
            printc_red("## Not enough result data for [%d+%d]\n", int(i), offset);
            return;
        }
        ConfGadget& g = gadgets.items[i];
        if (!g.control || !g.field) {
            printc_red("no wxc? %-15s: %p,%p \n", g.label.c_str(), static_cast<void*>(g.field),
                       static_cast<void*>(g.control));
            continue;
        }
        PresetField* f = g.field;
        if (f->read_only && dynamic_cast<wxStaticText*>(g.control)) {
            setEncResult2ST(g, *answers, at);
            continue;
        }
        const std::string& answer = (*answers)[at].sval;
        switch (f->kind) {
        case PFK_STR:
            // An edit the user has not finished is overwritten here and loses its modified mark,
            // so leaving the control afterwards sends nothing.
            if (auto* text = dynamic_cast<wxTextCtrl*>(g.control))
                text->ChangeValue(wxString::FromUTF8(f->unescape_result ? _unescapeEncOpt(answer) : answer));
            break;
        case PFK_SUB_INT:
            if (auto* choice = dynamic_cast<wxChoice*>(g.control)) {
                // The answer is a value, not a position in the list, so it is translated first. A
                // value the field does not know gives -1 and leaves the selection alone; a choice
                // with no selection yet then stays out of Apply.
                const int ord = f->val2ord(f->parseGetInt(answer, 0), -1);
                if (ord >= 0)
                    choice->SetSelection(ord);
            }
            break;
        case PFK_ZERO_ONE:
        case PFK_ONOFF:
            if (auto* check = dynamic_cast<wxCheckBox*>(g.control))
                check->SetValue(f->parseGetInt(answer, 0) != 0);
            break;
        case PFK_INT:
        case PFK_INT_RANGE:
            if (auto* spin = dynamic_cast<wxSpinCtrl*>(g.control))
                spin->SetValue(f->parseGetInt(answer, 0));
            break;
        default:
            break;
        }
    }
}
