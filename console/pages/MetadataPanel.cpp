/*
 * Builds two groups of fields, fills them from the results of one watch, and sends them back as
 * commands when a button is pressed. The results come as one flat list, so the order in which
 * makeGUI registers the fields must match the order in which onPageDataEvent reads them. Session
 * identifiers that were applied go into the preference history, from which the popup menu refills
 * the first field. Registration runs on a task thread and returns to the window thread by a posted
 * event, which then starts the pull.
 */
#include "MetadataPanel.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ColorPrint.h"
#include "P2PSession.h"
#include "PrefStore.h"
#include "Settings.h"
#include "WindowUtils.h"

namespace {

// Row positions in the "p2p_conf" field list; they must follow the order of that list.
enum P2PRow { kPort, kSession, kLifetime, kTimeout };
constexpr const char* kPullStatusCmd = "get::PullStream";
constexpr const char* kPullStart = "set::PullStream::1";
constexpr const char* kPullStop = "set::PullStream::0";
constexpr const char* kPrefSection = "p2p_conf";
constexpr const char* kPrefLifetime = "lifetime";
constexpr int kLifetimeDefault = 10;

template <class C>
C* RowControl(ConfGadgetList& list, size_t row)
{
    // Gives null both for a row that does not exist and for a control of another type, so callers
    // have to check.
    return row < list.items.size() ? dynamic_cast<C*>(list.items[row].control) : nullptr;
}

}  // namespace

MDSessCandPopMenu::MDSessCandPopMenu(const std::vector<std::string>& entries)
{
    const size_t shown = std::min<size_t>(MetadataPanel::kHistoryKept, entries.size());
    // The history is stored oldest first, so it is read from the end: with 7 entries, item 0 shows
    // entry 6 and item 4 shows entry 2.
    for (size_t i = 0; i < shown; ++i)
        Append(ID_PM_ITEM_SESSID_CAND1 + int(i), wxString::FromUTF8(entries[entries.size() - 1 - i]));
}

MetadataPanel::MetadataPanel(wxWindow* parent) : EncConfPanel(parent)
{
    // The id must exist before the Bind below, since onRegistered is reached only through events
    // that carry it.
    registeredId_ = wxNewId();
    Bind(wxEVT_MENU, &MetadataPanel::onSessCand, this, ID_PM_ITEM_SESSID_CAND1, ID_PM_ITEM_SESSID_CAND7);
    Bind(wxEventTypeTag<PageDataEvent>(wxEVT_MY_CUSTOM_COMMAND), &MetadataPanel::onRegistered, this, registeredId_);
    makeGUI();
}

void MetadataPanel::makeGUI()
{
    setDefaultFont();
    PFList* metaFields = keepFields("metadata");
    meta = ConfGadgetList(metaFields);
    for (ConfGadget& g : meta.items)
        g.width = kMetaWidth;

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(12);
    wxGridBagSizer* metaPane = makeSubPane("metadata", metaFields, meta, 0);
    recentButton = new wxButton(this, wxID_ANY, "recent..");
    recentButton->Bind(wxEVT_BUTTON, &MetadataPanel::onRecentBtn, this);
    // Placed in the first row, next to the field that a chosen entry fills.
    metaPane->Add(recentButton, wxGBPosition(0, 2), wxDefaultSpan, wxLEFT | wxALIGN_CENTER_VERTICAL, 8);
    column->Add(metaPane);
    column->AddSpacer(8);
    applyButton = new wxButton(this, wxID_ANY, "Apply");
    applyButton->Bind(wxEVT_BUTTON, &MetadataPanel::onSendButton, this);
    column->Add(applyButton);

    PFList* p2pFields = nullptr;
    if (ENABLE_P2P_PANE) {
        p2pFields = keepFields("p2p_conf");
        p2p = ConfGadgetList(p2pFields);
        // Notes and width are set only if all four rows are there; a shorter list would be indexed
        // past its end.
        if (p2p.items.size() > kTimeout) {
            p2p.items[kPort].note = "(may require port-forward)";
            p2p.items[kSession].width = kSessionWidth;
            p2p.items[kLifetime].note = "(hour) Session Lifetime on Broker";
            p2p.items[kTimeout].note = "(sec)  Connection drop timeout";
        }
        column->AddSpacer(16);
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Point-to-Point Connection (beta)");
        box->Add(makeSubPane("p2p_conf", p2pFields, p2p, 0));
        // Looked up after makeSubPane has handled the list. A pointer may stay null, and the
        // handlers that use the port, session or lifetime control test for that.
        portCtrl = RowControl<wxSpinCtrl>(p2p, kPort);
        sessionCtrl = RowControl<wxTextCtrl>(p2p, kSession);
        lifetimeCtrl = RowControl<wxSpinCtrl>(p2p, kLifetime);
        timeoutCtrl = RowControl<wxSpinCtrl>(p2p, kTimeout);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        newButton = new wxButton(this, wxID_ANY, "New");
        startButton = new wxButton(this, wxID_ANY, "Start");
        stopButton = new wxButton(this, wxID_ANY, "Stop");
        newButton->Bind(wxEVT_BUTTON, &MetadataPanel::onP2PNewBtn, this);
        startButton->Bind(wxEVT_BUTTON, &MetadataPanel::onP2PStartBtn, this);
        stopButton->Bind(wxEVT_BUTTON, &MetadataPanel::onP2PStopBtn, this);
        for (wxButton* b : {newButton, startButton, stopButton})
            buttons->Add(b, 1, wxEXPAND);
        box->Add(buttons, 0, wxEXPAND | wxALL, 4);
        column->Add(box);
        if (P2P_SESS_CLICK_TO_COPY && sessionCtrl)
            sessionCtrl->Bind(wxEVT_LEFT_DOWN, &MetadataPanel::onSessIDClick, this);
    }
    placeColumn(column);

    // Metadata fields first, then the point-to-point fields, then the pull status: onPageDataEvent
    // finds each value by this order. With the pane off, p2pFields is null and no status is asked
    // for.
    EncWatch* watch = addFieldWatch({metaFields, p2pFields}, 0, false, &MetadataPanel::onPageDataEvent);
    if (p2pFields)
        watch->commands().add(kPullStatusCmd, 0);
}

void MetadataPanel::onPageDataEvent(PageDataEvent& event)
{
    EncResultList* results = receivedResults("onPageDataEvent", event);
    if (!results)
        return;
    setEncResult2Conf(meta, results, 0);
    if (p2p.items.empty())
        return;
    const int first = int(meta.items.size());
    setEncResult2Conf(p2p, results, first);
    // The status follows both groups of fields: with 5 metadata rows and 4 point-to-point rows it
    // is result 9. A shorter list leaves the buttons as they are.
    const int statusAt = first + int(p2p.items.size());
    if (statusAt < results->size()) {
        const int status = (*results)[statusAt].ival;
        printc_yel("P2P status: %d\n", status);
        setP2PButton(status);
    }
    // Done after the results are applied, so the saved lifetime is what the field shows, 10 hours
    // if none was saved.
    if (lifetimeCtrl)
        lifetimeCtrl->SetValue(ppref.getIntParam(kPrefSection, kPrefLifetime, kLifetimeDefault));
}

// New and Start are open only while nothing is pulled and no registration runs; Stop depends on
// the status alone. The status is kept even without the pane, whose buttons are then null.
void MetadataPanel::setP2PButton(int status)
{
    pullStatus_ = status;
    if (!newButton)
        return;
    newButton->Enable(status == 0 && !registering_);
    startButton->Enable(status == 0 && !registering_);
    stopButton->Enable(status != 0);
}

void MetadataPanel::onSendButton(wxCommandEvent&)
{
    printc_red("button clicked \n");
    send_confdata(&meta, SEND_NOTIFY);
    auto* drm = RowControl<wxTextCtrl>(meta, 0);
    if (!drm)
        return;
    // Only the history gets the trimmed text, and a blank field adds no entry; the fields
    // themselves have been sent by then.
    wxString text = drm->GetValue();
    text.Trim(true).Trim(false);
    const std::string session = text.utf8_string();
    printf("DRM/Session: %s\n", session.c_str());
    if (!session.empty())
        ppref.pushDRM(session.c_str(), kHistoryKept);
}

void MetadataPanel::onRecentBtn(wxCommandEvent&)
{
    printf("--====--\n");
    const std::vector<std::string> entries = ppref.getDRMs();
    if (entries.empty())
        return;
    for (size_t i = 0; i < entries.size(); ++i)
        printf("w:%zu:%s\n", i, entries[i].c_str());
    MDSessCandPopMenu menu(entries);
    PopupMenu(&menu);
}

void MetadataPanel::onSessCand(wxCommandEvent& event)
{
    printc_gre("candidate clicked\n");
    printc_yel("## receive: %s[%d] at(%p)\n", "onSessCand", event.GetId(), static_cast<void*>(&event));
    // The history is read again and indexed from the end, as the menu does it, so both formulas
    // must change together. The range check covers a history that has become shorter since the
    // menu was built.
    const std::vector<std::string> entries = ppref.getDRMs();
    const int k = event.GetId() - ID_PM_ITEM_SESSID_CAND1;
    if (k < 0 || k >= int(entries.size()))
        return;
    const std::string& entry = entries[entries.size() - 1 - size_t(k)];
    printf("##choosen:%s\n", entry.c_str());
    if (auto* drm = RowControl<wxTextCtrl>(meta, 0))
        drm->ChangeValue(wxString::FromUTF8(entry));
}

void MetadataPanel::onSessIDClick(wxMouseEvent& event)
{
    // Lets the text control handle the click as well, so focus and caret still work.
    event.Skip();
    if (!sessionCtrl)
        return;
    copy2Clickboard(sessionCtrl->GetValue());
    postMsg("Session ID copied to clipboard");
}

void MetadataPanel::onP2PNewBtn(wxCommandEvent&)
{
    if (registering_ || !portCtrl || !lifetimeCtrl)
        return;
    // Read here because the task runs on another thread, where window controls must not be
    // touched; the task gets copies.
    const int port = portCtrl->GetValue();
    const int hours = lifetimeCtrl->GetValue();
    // Set before setP2PButton, which reads it to disable New and Start. It also turns away a
    // second click until onRegistered clears it.
    registering_ = true;
    // A status still unknown (-1) counts as 0 here; passed on as it is, it would enable Stop.
    setP2PButton(pullStatus_ < 0 ? 0 : pullStatus_);
    runTask(0, wxEVT_NULL, [this, port, hours] {
        const std::string session = p2p_register(
            port, hours, [this] { return taskCancelled(); },
            [this](const std::string& text) { postStatusText(text.c_str()); });
        // After a cancel nothing is posted, so no pull is started.
        if (taskCancelled())
            return;
        // The identifier (possibly none) and the lifetime go back to the window thread.
        const std::string payload = std::to_string(hours) + "\n" + session;
        void* buffer = malloc(payload.size());
        if (buffer)
            memcpy(buffer, payload.data(), payload.size());
        _pm_ppostEvent_(this, registeredId_, wxEVT_MY_CUSTOM_COMMAND, buffer ? int(payload.size()) : 0, buffer);
    }, false);
}

void MetadataPanel::onRegistered(PageDataEvent& event)
{
    registering_ = false;
    const std::string payload(static_cast<const char*>(event.getData()), size_t(std::max(event.getDataSize(), 0)));
    // The lifetime comes first and holds no newline, so the first one is the border: "24\nabc"
    // gives 24 hours and session "abc".
    const size_t cut = payload.find('\n');
    const int hours = atoi(payload.substr(0, cut).c_str());
    const std::string session = cut == std::string::npos ? std::string() : payload.substr(cut + 1);
    // The field must be filled before the start below, which collects its commands from the
    // point-to-point fields. An empty identifier leaves the field's text alone, and the start
    // follows all the same.
    if (!session.empty() && sessionCtrl)
        sessionCtrl->ChangeValue(wxString::FromUTF8(session));
    ppref.setIntParam(kPrefSection, kPrefLifetime, hours);
    setP2PButton(pullStatus_ < 0 ? 0 : pullStatus_);
    wxCommandEvent start;
    onP2PStartBtn(start);
}

void MetadataPanel::onP2PStartBtn(wxCommandEvent&)
{
    printc_yel("starting P2P...\n");
    std::vector<std::string> commands;
    collectConfCmds(&p2p, commands);
    // Added last, so the settings stand ahead of the start command in the list.
    commands.emplace_back(kPullStart);
    sendEncCmds(std::move(commands), true);
}

void MetadataPanel::onP2PStopBtn(wxCommandEvent&)
{
    printc_yel("stopping P2P...\n");
    sendEncCmds({kPullStop}, true);
}
