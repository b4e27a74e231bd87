// An encoder page on a real X display against the test service: the page in a frame with a
// status bar, its watch passes counted, clicks and choices as the user makes them, and what the
// service got apart from the polls.
#pragma once
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PageSupport.h"
#include "console/framework/WatchSupport.h"
#include "framework/ControlBinding.h"
#include "support/WxEnv.h"

namespace pagetest {

using Strings = std::vector<std::string>;
using testutil::Pump;
using testutil::PumpUntil;
using testutil::ServiceAsConsole;

inline void Click(wxButton* button)
{
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

inline void Choose(wxChoice* choice, int index)
{
    choice->SetSelection(index);
    wxCommandEvent chosen(wxEVT_CHOICE, choice->GetId());
    chosen.SetEventObject(choice);
    chosen.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(chosen);
}

inline void Tick(wxCheckBox* check, bool on)
{
    check->SetValue(on);
    wxCommandEvent ticked(wxEVT_CHECKBOX, check->GetId());
    ticked.SetEventObject(check);
    ticked.SetInt(on ? 1 : 0);
    check->GetEventHandler()->ProcessEvent(ticked);
}

// A click on a toggle button: it flips, and its handler hears the new state.
inline void ClickToggle(wxToggleButton* button)
{
    button->SetValue(!button->GetValue());
    wxCommandEvent e(wxEVT_TOGGLEBUTTON, button->GetId());
    e.SetEventObject(button);
    e.SetInt(button->GetValue() ? 1 : 0);
    button->GetEventHandler()->ProcessEvent(e);
}

template <class C>
C* Row(ConfGadgetList& list, size_t row)
{
    return row < list.items.size() ? dynamic_cast<C*>(list.items[row].control) : nullptr;
}

inline std::string Text(wxWindow* window)
{
    if (auto* text = dynamic_cast<wxTextCtrl*>(window))
        return text->GetValue().utf8_string();
    return window ? window->GetLabel().utf8_string() : std::string();
}

// Answers each modal dialog through a function of the test (which may fill its controls).
class DialogAnswer : public wxModalDialogHook {
public:
    explicit DialogAnswer(std::function<int(wxDialog*)> answer) : answer_(std::move(answer)) { Register(); }
    int Enter(wxDialog* dialog) override
    {
        ++shown;
        titles.push_back(dialog->GetTitle().utf8_string());
        return answer_(dialog);
    }
    void Exit(wxDialog*) override {}

    int shown = 0;
    Strings titles;

private:
    std::function<int(wxDialog*)> answer_;
};

// The first button with the label among the window's children at any depth.
inline wxButton* ButtonLabelled(wxWindow* root, const std::string& label)
{
    for (wxWindow* child : root->GetChildren()) {
        if (auto* b = dynamic_cast<wxButton*>(child); b && b->GetLabel() == label)
            return b;
        if (wxButton* b = ButtonLabelled(child, label))
            return b;
    }
    return nullptr;
}

// The first child window of a kind.
template <class C>
C* Child(wxWindow* parent)
{
    for (wxWindow* child : parent->GetChildren())
        if (auto* c = dynamic_cast<C*>(child))
            return c;
    return nullptr;
}

template <class Page>
class PageTest : public ::testing::Test {
protected:
    // Seeds the service and builds the page (settings the page reads at building go first).
    void Open(const std::string& seed, int restartMs = 300, testsvc::Profile profile = testsvc::Profile::Encoder)
    {
        testsvc::Options o;
        o.profile = profile;
        o.seed = seed;
        o.restartMs = restartMs;
        service.reset();  // the old one hands the port setting back first
        service = std::make_unique<ServiceAsConsole>(o);
        ASSERT_TRUE(service->ok);
        Build();
    }
    // Builds the page in a frame of its own, talking to the service ENC_HOST and ENC_PORT name.
    void Build()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "page test");
        frame->CreateStatusBar();
        page = new Page(frame);
        page->Bind(wxEVT_GETPAGEDATA, [this](PageDataEvent& e) {
            ++passes;
            e.Skip();
        });
        page->Bind(wxEventTypeTag<PageDataEvent>(wxEVT_NULL), [this](PageDataEvent& e) {
            ++tasksDone;
            e.Skip();
        });
        frame->Show();
    }
    void TearDown() override { Close(); }
    // The page and its frame go (as at the console's end).
    void Close() { testutil::ClosePage(page, frame); }
    // The page is shown: one pass of its watches.
    void Show()
    {
        const int before = passes;
        page->startAllWatch();
        ASSERT_TRUE(PumpUntil([&] { return passes > before; }));
    }
    size_t Mark() { return service->Commands().size(); }
    // What the service got from a mark on, the polls and restart questions left out.
    Strings SentSince(size_t from)
    {
        const Strings all = service->Commands();
        Strings out;
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].rfind("get::", 0) != 0 && all[i] != "isrestarting")
                out.push_back(all[i]);
        return out;
    }
    Strings PollsSince(size_t from)
    {
        const Strings all = service->Commands();
        Strings out;
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].rfind("get::", 0) == 0)
                out.push_back(all[i]);
        return out;
    }
    bool WaitTasks(int done) { return PumpUntil([&] { return tasksDone >= done && page->tasksPending() == 0; }, 20000); }
    bool WaitIdle() { return PumpUntil([&] { return page->tasksPending() == 0; }, 20000); }
    void StartStream() { getEncParam3("start", nullptr, 64, ENCCMD_QUIET); }

    std::unique_ptr<ServiceAsConsole> service;
    wxFrame* frame = nullptr;
    Page* page = nullptr;
    int passes = 0;
    int tasksDone = 0;
};

}  // namespace pagetest
