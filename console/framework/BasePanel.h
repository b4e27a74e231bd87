// Every notebook page is a BasePanel: a page manager that also sends lists of commands on its
// task thread, waits for the service to come back after a "restart", stops a running stream
// before an apply and starts it again afterwards, and binds its fields to controls.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "ControlBinding.h"
#include "PageMan.h"

class wxGridBagSizer;

class BasePanel : public PageMan {
public:
    BasePanel(wxWindow* parent, wxWindowID id = wxID_ANY);

    virtual void setDefaultFont() {}
    virtual void makeGUI() {}
    // One row per field (hidden fields leave theirs empty); the caller adds the grid to its own
    // sizer. flags: PF_BIND_CHANGES, PF_LABEL_LEFT.
    virtual wxGridBagSizer* makeSubPane(const std::string& name, const PFList* fields, ConfGadgetList& gadgets,
                                        int flags);
    // Task thread: sends the commands in order (secrets masked where they are printed); after a
    // "restart" waits for the service, then starts the stream again when it had been running.
    virtual void _send_enc_cmds(const std::vector<std::string>& commands);
    // The set commands of every writable row, then "restart" (SEND_RESTART), sent on the task
    // thread; with SEND_NOTIFY onTaskDone runs afterwards.
    virtual void send_confdata(ConfGadgetList* gadgets, int flags);
    virtual void onTaskDone(PageDataEvent&) {}
    virtual void sendEncCmds(std::vector<std::string> commands, bool post);
    // A row's value was changed by the user: a text on Enter or when it loses the focus after
    // an edit, other controls at once.
    virtual void onValueChanged(wxCommandEvent&) {}
    // Window thread, before an apply: stops the stream when the service streams.
    virtual void _stopStreamIfOn();
    virtual void _startStreamIfWasOn();
    // Decided once for all pages.
    virtual int isDarkMode();

    // The commands of one row as its control stands, by Apply's rules (none for a row Apply
    // skips, or for a choice nobody has answered or chosen).
    std::vector<std::string> confCmds(const ConfGadget& gadget) const;
    // The commands of every row of a list, in row order, appended to commands (nothing for null).
    void collectConfCmds(const ConfGadgetList* gadgets, std::vector<std::string>& commands) const;
    bool streamWasOn() const { return streamWasOn_; }

    // After a "restart": a first pause, then at most this many questions this far apart.
    static constexpr int kRestartPolls = 16;
    static constexpr int kRestartPollMs = 200;

protected:
    std::atomic<bool> streamWasOn_{false};
};
