/*
 * Carries settings from the controls to the service and puts a stream that was interrupted for
 * them back on. send_confdata gathers the commands of a pane through collectConfCmds and confCmds,
 * and sendEncCmds hands them to the task thread, where _send_enc_cmds sends them one by one.
 * streamWasOn_ links the two threads: _stopStreamIfOn sets it before an apply, and whichever of
 * _send_enc_cmds or _startStreamIfWasOn reads it first clears it and sends "start". The stop
 * therefore has to come before the commands are queued.
 */
#include "BasePanel.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/settings.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Appearance.h"
#include "ColorPrint.h"
#include "Cocoa/Appearance.h"
#include "EncCmd.h"
#include "EncCmdMask.h"
#include "PresetField.h"
#include "TextUtils.h"

namespace {

constexpr int kTaskReplySize = 1024;
constexpr int kStreamingReplySize = 20;
constexpr int kStopSettleMs = 100;

// A command whose reply nobody reads.
void SendQuiet(const char* cmd)
{
    getEncParam3(cmd, nullptr, kTaskReplySize, ENCCMD_QUIET);
}

}  // namespace

BasePanel::BasePanel(wxWindow* parent, wxWindowID id) : PageMan(parent, id)
{
    // The event type is wxEVT_NULL, so the id taskCompletedID is what picks this handler;
    // sendEncCmds must pass the same pair to runTask.
    Bind(wxEventTypeTag<PageDataEvent>(wxEVT_NULL), &BasePanel::onTaskDone, this, taskCompletedID);
}

void BasePanel::sendEncCmds(std::vector<std::string> commands, bool post)
{
    // The list is moved into the closure because the caller's vector may be gone by the time the
    // task runs.
    runTask(taskCompletedID, wxEVT_NULL, [this, commands = std::move(commands)] { _send_enc_cmds(commands); }, post);
}

void BasePanel::_send_enc_cmds(const std::vector<std::string>& commands)
{
    char reply[kTaskReplySize];
    bool restart = false;
    for (const std::string& cmd : commands) {
        // A cancelled task leaves the commands already sent in force and streamWasOn_ as it is.
        if (taskCancelled())
            return;
        printf("  CMD: %s\n", _maskEncCmd(cmd).c_str());
        if (cmd == "restart")
            restart = true;
        _send_cmd_to_enc2(cmd.c_str(), ENC_HOST, ENC_PORT, false, false, reply, sizeof reply);
    }
    if (!restart)
        return;
    // With the pause in the loop, the first question goes out after 2 x 200 = 400 ms and the
    // sixteenth after about 3.4 s plus the time of the calls.
    if (!taskSleep(kRestartPollMs))
        return;
    for (int i = 0; i < kRestartPolls; ++i) {
        if (!taskSleep(kRestartPollMs))
            return;
        const int n = _send_cmd_to_enc2("isrestarting", ENC_HOST, ENC_PORT, false, true, reply, sizeof reply);
        printf("  isrestarting: %s\n", n > 0 ? reply : "");
        // Only a non-empty reply other than "1" ends the wait. No reply counts as still
        // restarting, and after the last question the code goes on to the start anyway.
        if (n > 0 && strcmp(reply, "1") != 0)
            break;
    }
    if (streamWasOn_.exchange(false)) {
        printc_gre("# starting stream...\n");
        SendQuiet("start");
    }
}

std::vector<std::string> BasePanel::confCmds(const ConfGadget& gadget) const
{
    const PresetField* f = gadget.field;
    wxControl* c = gadget.control;
    // The comparison relies on the order of the kinds: those after PFK_INT_RANGE have no commands
    // here.
    if (!f || !c || f->static_value || f->hidden || f->read_only || f->apply_alone || f->kind > PFK_INT_RANGE)
        return {};
    switch (f->kind) {
    case PFK_STR:
        if (auto* text = dynamic_cast<wxTextCtrl*>(c))
            return f->setCmds(text->GetValue().utf8_string());
        break;
    case PFK_SUB_INT:
        if (auto* choice = dynamic_cast<wxChoice*>(c)) {
            // A choice that was never answered nor chosen keeps the service's value.
            const int selection = choice->GetSelection();
            if (selection == wxNOT_FOUND)
                return {};
            return f->setCmds(f->ord2val(selection, -1));
        }
        break;
    case PFK_ZERO_ONE:
    case PFK_ONOFF:
        if (auto* check = dynamic_cast<wxCheckBox*>(c))
            return f->setCmds(check->GetValue() ? 1 : 0);
        break;
    case PFK_INT:
    case PFK_INT_RANGE:
        if (auto* spin = dynamic_cast<wxSpinCtrl*>(c))
            return f->setCmds(spin->GetValue());
        break;
    default:
        break;
    }
    return {};
}

void BasePanel::collectConfCmds(const ConfGadgetList* gadgets, std::vector<std::string>& commands) const
{
    if (!gadgets)
        return;
    for (const ConfGadget& g : gadgets->items) {
        std::vector<std::string> more = confCmds(g);
        commands.insert(commands.end(), more.begin(), more.end());
    }
}

void BasePanel::send_confdata(ConfGadgetList* gadgets, int flags)
{
    std::vector<std::string> commands;
    collectConfCmds(gadgets, commands);
    if (flags & SEND_RESTART)
        commands.emplace_back("restart");
    sendEncCmds(std::move(commands), (flags & SEND_NOTIFY) != 0);
}

void BasePanel::_stopStreamIfOn()
{
    // Cleared first, so that a failed or unreadable answer counts as not streaming and nothing is
    // left from an earlier apply.
    streamWasOn_ = false;
    char reply[kStreamingReplySize];
    int streaming = 0;
    if (getEncParam3("get::isStreaming", reply, sizeof reply, ENCCMD_STRIP_RESULT | ENCCMD_QUIET) > 0 &&
        scan_int(reply, streaming) && streaming > 0)
        streamWasOn_ = true;
    if (!streamWasOn_)
        return;
    printc_red("# stopping stream...\n");
    SendQuiet("stop");
    wxMilliSleep(kStopSettleMs);
}

void BasePanel::_startStreamIfWasOn()
{
    if (!streamWasOn_.exchange(false))
        return;
    printc_gre("# starting stream...\n");
    SendQuiet("start");
}

int BasePanel::isDarkMode()
{
    static int answer = -1;
    if (answer >= 0)
        return answer;
    if (PlatAppearanceAvailable()) {
        const int dark = _DetectDarkMode();
        printc_yel("SystemAppearance: %s\n", dark ? PlatAppearanceNameDarkAqua : PlatAppearanceNameAqua);
        answer = dark;
    } else {
        const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
        const int strongest = std::max({int(text.Red()), int(text.Green()), int(text.Blue())});
        // Light text means a dark background. 255 gives 128 and 128 gives 1, both dark; 127 gives
        // 0. The result never goes below 0, so the cached answer cannot look like the undecided
        // -1.
        answer = strongest >= 128 ? strongest - 127 : 0;
    }
    return answer;
}
