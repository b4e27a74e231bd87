/*
 * Edits the decoder's network settings, starts and stops pulling a stream from a relay server, and
 * keeps a local list of ports to switch to. A background task reads the port list and the saved
 * pull target from XML files, and onPortList then fills the controls from them. Separately, a
 * watch delivers the decoder's settings to onPageDataEvent, which fills the boxes and remembers
 * what was read in readCmds_, autojitterRead_ and liveRead_. The buttons compare the controls with
 * that memory to decide what to send. Commands go through sendThenRead, so the memory is renewed
 * after each change.
 */
#include "OrvelNetworkPanel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "ColorPrint.h"
#include "FileRead.h"
#include "LiveServers.h"
#include "Paths.h"
#include "PrefStore.h"
#include "TextUtils.h"
#include "framework/EncCmdMask.h"
#include "framework/EncOptEscape.h"
#include "framework/FieldTable.h"

namespace {

// Used for the single entry that stands in for an empty port list and as the first value in the
// Add dialog.
constexpr int kDefaultPort = 1770;
constexpr size_t kPortFileMax = 1 << 20;
// The live connection as the decoder answers it: address, port, login, password digest, reporter
// and three further texts.
constexpr size_t kLiveParts = 8;
// Longer answers are refused as a whole by live_conn_fields.
constexpr size_t kLiveMostParts = 16;
constexpr const char* kConfirm = "- Confirm -";

void Inform(wxWindow* page, const char* text)
{
    wxMessageDialog box(page, text, kConfirm, wxOK | wxICON_INFORMATION | wxCENTRE);
    box.ShowModal();
}

}  // namespace

// A file that can't be loaded gives an empty list, which readPortList replaces by a default entry.
// Entries without a name or value are left out, while one whose value is no number stays in the
// list with port 0.
std::vector<PortListItem> read_port_list(const std::string& path)
{
    std::vector<PortListItem> items;
    TiXmlDocument doc;
    XmlLoadError error;
    if (!load_xml_file(path, doc, error))
        return items;
    TiXmlElement* root = doc.RootElement();
    for (TiXmlElement* e = root ? root->FirstChildElement("port") : nullptr; e; e = e->NextSiblingElement("port")) {
        const char* name = e->Attribute("name");
        const char* value = e->Attribute("value");
        if (!name || !value)
            continue;
        printf("## port: %s=%s\n", name, value);
        int port = 0;
        if (!scan_int(value, port))
            port = 0;
        items.emplace_back(name, port);
    }
    return items;
}

// Writes the layout that read_port_list expects: a root element with one "port" element per entry,
// holding name and value. The linked nodes belong to the document, which deletes them, so nothing
// is freed here.
bool _save_port_list(const std::string& path, const std::vector<PortListItem>& items)
{
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", "yes"));
    auto* root = new TiXmlElement("settings");
    doc.LinkEndChild(root);
    for (const PortListItem& item : items) {
        auto* e = new TiXmlElement("port");
        e->SetAttribute("name", item.name.c_str());
        e->SetAttribute("value", item.port);
        root->LinkEndChild(e);
    }
    TiXmlPrinter printer;
    doc.Accept(&printer);
    // Readable and writable as the user's umask allows, never more.
    if (!write_replacing(path, printer.CStr(), 0666)) {
        printc_red("# port list %s not saved\n", path.c_str());
        return false;
    }
    return true;
}

// Both texts are emptied first, so no old value survives a failed load. The result is true only if
// address and port are both there; after false, one of them may still be filled. The port stays
// text and is parsed by fillRelayChoice.
bool read_pulldec(const std::string& path, std::string& ip, std::string& port)
{
    TiXmlDocument doc;
    XmlLoadError error;
    ip.clear();
    port.clear();
    if (!load_xml_file(path, doc, error))
        return false;
    TiXmlElement* root = doc.RootElement();
    TiXmlElement* e = root ? root->FirstChildElement("pulldec") : nullptr;
    if (!e)
        return false;
    const char* a = e->Attribute("ip");
    const char* p = e->Attribute("port");
    ip = a ? a : "";
    port = p ? p : "";
    return !ip.empty() && !port.empty();
}

std::vector<std::string> live_conn_fields(const std::string& answer)
{
    const std::vector<std::string> parts = _strtok3(answer.c_str(), "::");
    printf("IpLiveConn param size: %d\n", int(parts.size()));
    const size_t n = parts.size();
    // The accepted counts are 1..6 and 8..16. Eight parts give the first seven as fields, five
    // parts give five, and exactly seven give none, just like an empty answer.
    if (n == 0 || n == kLiveParts - 1 || n > kLiveMostParts)
        return {};
    std::vector<std::string> fields;
    // Unescaping comes after the split, so a separator that was escaped inside a value can't break
    // it in two.
    for (size_t i = 0; i < std::min(n, kLiveParts - 1); ++i)
        fields.push_back(_unescapeEncOpt(parts[i]));
    return fields;
}

OrvelNetworkPanel::OrvelNetworkPanel(wxWindow* parent) : EncConfPanel(parent, -1)
{
    makeGUI();
}

void OrvelNetworkPanel::makeGUI()
{
    setDefaultFont();
    // The order of both lists is the row numbering behind kAutoJitter, kIpv4 and the other row
    // constants, and the answers to the network fields arrive in the same order. Moving a field
    // means changing its constant too.
    PFList* netFields = keepFields(PFList{&pf_dec_net, &pf_dec_mip, &pf_autojitter, &pf_autojitter_to,
                                          &pf_dec_net_jitter, &pf_dec_net_jitter2, &pf_dec_port});
    PFList* pullFields = keepFields(PFList{&pf_pulldec_sv, &pf_pulldec_ipv4, &pf_pulldec_port, &pf_pulldec_user,
                                           &pf_pulldec_pwd, &pf_pulldec_drm, &pf_pulldec_rep, &pf_pulldec_prod});
    network = ConfGadgetList(netFields);
    pull = ConfGadgetList(pullFields);
    pull.items[kIpv4].width = 110;
    pull.items[kPassword].text_style = wxTE_PASSWORD;
    // The automatic jitter is a toggle on the decoder: only its own box sends it.
    pf_autojitter.apply_alone = true;

    auto* netBox = new wxStaticBoxSizer(wxVERTICAL, this, "Network Settings");
    netBox->Add(makeSubPane("network", netFields, network, PF_BIND_CHANGES));
    auto* apply = new wxButton(netBox->GetStaticBox(), wxID_ANY, "Apply");
    apply->Bind(wxEVT_BUTTON, &OrvelNetworkPanel::onNetworkBtn, this);
    netBox->Add(apply, 0, wxALL, 4);
    // The controls exist only after makeSubPane has run, so handlers for them are bound
    // afterwards, here and for the relay choice below.
    if (auto* check = dynamic_cast<wxCheckBox*>(network.items[kAutoJitter].control))
        check->Bind(wxEVT_CHECKBOX, &OrvelNetworkPanel::onAutojitterCH, this);

    auto* pullBox = new wxStaticBoxSizer(wxVERTICAL, this, "Pull Stream");
    pullBox->Add(makeSubPane("pull", pullFields, pull, 0));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    startButton = new wxButton(pullBox->GetStaticBox(), wxID_ANY, "Start");
    stopButton = new wxButton(pullBox->GetStaticBox(), wxID_ANY, "Stop");
    startButton->Bind(wxEVT_BUTTON, &OrvelNetworkPanel::onPullOnBtn, this);
    stopButton->Bind(wxEVT_BUTTON, &OrvelNetworkPanel::onPullOffBtn, this);
    buttons->Add(startButton, 0, wxALL, 4);
    buttons->Add(stopButton, 0, wxALL, 4);
    pullBox->Add(buttons);
    if (auto* relay = dynamic_cast<wxChoice*>(pull.items[kServer].control))
        relay->Bind(wxEVT_CHOICE, &OrvelNetworkPanel::onPullDocServ, this);

    auto* portBox = new wxStaticBoxSizer(wxVERTICAL, this, "Port Selector");
    auto* add = new wxButton(portBox->GetStaticBox(), wxID_ANY, "Add");
    add->Bind(wxEVT_BUTTON, &OrvelNetworkPanel::onEditPortListBtn, this);
    portBox->Add(add, 0, wxALL, 4);
    portGrid = new wxGridBagSizer(4, 8);
    portBox->Add(portGrid, 0, wxALL, 4);

    auto* grid = new wxGridBagSizer(8, 8);
    auto* first = new wxBoxSizer(wxVERTICAL);
    first->AddSpacer(16);
    first->Add(netBox);
    auto* second = new wxBoxSizer(wxVERTICAL);
    second->AddSpacer(16);
    second->Add(pullBox);
    grid->Add(first, wxGBPosition(0, 0));
    grid->Add(second, wxGBPosition(0, 1));
    grid->Add(portBox, wxGBPosition(1, 1), wxGBSpan(1, 3));
    placeColumn(grid);
    SetScrollRate(20, 20);

    // Bound before the task starts, so that its event can't arrive without a handler.
    Bind(wxEVT_MY_CUSTOM_COMMAND, &OrvelNetworkPanel::onPortList, this, customID_1);
    runTask(customID_1, wxEVT_MY_CUSTOM_COMMAND, [this] { readPortList(); }, true);

    EncWatch* watch = addFieldWatch({netFields}, 0, false, &OrvelNetworkPanel::onPageDataEvent);
    // These two commands follow the seven field commands, so their answers are numbers 7 and 8.
    // onPageDataEvent reads them as rows and rows + 1.
    watch->commands().add("get::IpMode", 1);
    EncCmdItem live("get::IpLiveConn", "");
    live.accept_empty = true;
    watch->commands().add(live);
}

// Runs as the background task and therefore fills members only; the controls are left to
// onPortList, which handles the task's event. The list is never empty afterwards.
void OrvelNetworkPanel::readPortList()
{
    ports = read_port_list(portlist_file);
    if (ports.empty())
        ports.emplace_back("Default", kDefaultPort);
    pullFound_ = read_pulldec(pulldec_file, pullIp_, pullPort_);
}

void OrvelNetworkPanel::onPortList(PageDataEvent&)
{
    rebuildPortRows();
    fillRelayChoice();
}

// Entry 0 is "Custom", so server i of lsMan is entry i + 1: the third server (i = 2) is entry 3.
// The saved pull target selects a server only if both its address and its port match; otherwise
// the choice stays on "Custom".
void OrvelNetworkPanel::fillRelayChoice()
{
    auto* relay = dynamic_cast<wxChoice*>(pull.items[kServer].control);
    if (!relay)
        return;
    relay->Clear();
    relay->Append("Custom");
    relay->Append(lsMan.wxas());
    relay->SetSelection(0);
    int port = 0;
    if (!pullFound_ || !scan_int(pullPort_.c_str(), port))
        return;
    for (int i = 0; i < lsMan.size(); ++i) {
        const LiveServer* s = lsMan.get(i);
        if (s->ip == pullIp_ && s->port == port) {
            relay->SetSelection(i + 1);
            setPullServerFields(false);
            return;
        }
    }
}

// Address and port are locked while a listed server supplies them and open for "Custom".
void OrvelNetworkPanel::setPullServerFields(bool enabled)
{
    pull.items[kIpv4].control->Enable(enabled);
    pull.items[kPort].control->Enable(enabled);
}

void OrvelNetworkPanel::onPullDocServ(wxCommandEvent& event)
{
    const int index = event.GetInt();
    if (index == 0) {
        setPullServerFields(true);
        return;
    }
    // Takes off the "Custom" entry again: choice 3 is server 2. Picking a server copies its
    // address and port into the boxes, while "Custom" leaves their content and only unlocks them.
    const LiveServer* s = lsMan.get(index - 1);
    if (!s)
        return;
    pull.setText(kIpv4, s->ip);
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(pull.items[kPort].control))
        spin->SetValue(s->port);
    printf("IP:%s port:%d\n", s->ip.c_str(), s->port);
    setPullServerFields(false);
}

void OrvelNetworkPanel::rebuildPortRows()
{
    // Clear(true) also destroys the labels and buttons of the old rows. For that reason this must
    // not run inside the click handler of one of those buttons; onPortRemoveBtn postpones it.
    portGrid->Clear(true);
    wxWindow* in = portGrid->GetContainingWindow() ? portGrid->GetContainingWindow() : this;
    for (size_t i = 0; i < ports.size(); ++i) {
        PortListItem& item = ports[i];
        const int row = int(i);
        portGrid->Add(new wxStaticText(in, wxID_ANY, wxString::FromUTF8(item.name)), wxGBPosition(row, 0));
        portGrid->Add(new wxStaticText(in, wxID_ANY, std::to_string(item.port)), wxGBPosition(row, 1));
        // The id carries the row, and onPortBtn gets it back by subtracting kPortButtonBase. The
        // Remove button has an arbitrary id instead, which is stored in the entry and searched for
        // on a click.
        auto* apply = new wxButton(in, kPortButtonBase + row, "Apply", wxDefaultPosition, wxSize(80, -1));
        auto* remove = new wxButton(in, wxID_ANY, "Remove", wxDefaultPosition, wxSize(80, -1));
        item.applyId = apply->GetId();
        item.removeId = remove->GetId();
        apply->Bind(wxEVT_BUTTON, &OrvelNetworkPanel::onPortBtn, this);
        remove->Bind(wxEVT_BUTTON, &OrvelNetworkPanel::onPortRemoveBtn, this);
        portGrid->Add(apply, wxGBPosition(row, 2));
        portGrid->Add(remove, wxGBPosition(row, 3));
    }
    Layout();
    // The number of rows changes the page's height, so the scroll range is computed anew.
    FitInside();
}

void OrvelNetworkPanel::savePortList()
{
    _save_port_list(portlist_file, ports);
}

void OrvelNetworkPanel::sendThenRead(std::vector<std::string> commands)
{
    // The page's reading is queued behind the commands on its task thread.
    sendEncCmds(std::move(commands), true);
}

// A row whose control is no text box gives an empty text. The password is read without trimming,
// because spaces may be part of it.
std::string OrvelNetworkPanel::pullText(int row, bool trim) const
{
    auto* text = dynamic_cast<wxTextCtrl*>(pull.items[size_t(row)].control);
    const std::string value = text ? text->GetValue().utf8_string() : std::string();
    return trim ? _trimCS(value) : value;
}

void OrvelNetworkPanel::onPageDataEvent(PageDataEvent& event)
{
    EncResultList* results = receivedResults("onPageDataEvent", event);
    if (!results)
        return;
    const int rows = int(network.items.size());
    setEncResult2Conf(network, results, 0);
    // An incomplete answer still fills the boxes it reaches, but the remembered state is replaced
    // only when all network rows were answered.
    if (results->size() < rows)
        return;
    // Built from the controls just filled and not from the raw answers. onNetworkBtn builds its
    // commands the same way, so an untouched row compares equal even if its control shows the
    // value in another form.
    readCmds_.clear();
    for (const ConfGadget& g : network.items)
        readCmds_.push_back(confCmds(g));
    const std::string jitterState = (*results)[kAutoJitter].sval;
    // "ON" or "1" is 1, "OFF" or "0" is 0. Anything else is -1, unknown, and onAutojitterCH then
    // refuses to toggle.
    autojitterRead_ = jitterState == "ON" || jitterState == "1" ? 1 : jitterState == "OFF" || jitterState == "0" ? 0 : -1;
    auto* check = dynamic_cast<wxCheckBox*>(network.items[kAutoJitter].control);
    const bool automatic = check && check->GetValue();
    // The two manual jitter values can't be edited while the automatic one is ticked.
    network.items[kJitter].control->Enable(!automatic);
    network.items[kJitter2].control->Enable(!automatic);
    // The connection answer is number 8, so at least nine answers are needed to go on.
    if (results->size() <= rows + 1)
        return;

    const std::vector<std::string> fields = live_conn_fields((*results)[rows + 1].sval);
    printf("IpMode: %d\n", (*results)[rows].ival);
    // An empty or refused connection answer leaves the pull boxes and liveRead_ as they were.
    if (fields.empty())
        return;
    // Address, port, login, password, reporter, group/DRM, producer: the pull rows they fill.
    static const int kRowOf[kLiveParts - 1] = {kIpv4, kPort, kLogin, kPassword, kReporter, kDrm, kProducer};
    // Brought to full length first: an answer of five fields leaves the last two entries empty,
    // and onPullOnBtn can still compare all seven.
    liveRead_.assign(kLiveParts - 1, std::string());
    // The test comes before the decrement, so the unsigned index runs from the last field down to
    // 0 without wrapping round.
    for (size_t i = fields.size(); i-- > 0;) {
        const std::string& value = fields[i];
        liveRead_[i] = value;
        const int row = kRowOf[i];
        if (row == kPassword) {
            // The decoder keeps its password's digest to itself (an older one may still answer
            // it): the box stays empty and only says that the decoder keeps what it has.
            liveRead_[i].clear();
            if (auto* text = dynamic_cast<wxTextCtrl*>(pull.items[kPassword].control))
                text->SetHint(fields[0].empty() ? "" : "(kept by the decoder)");
        } else if (row == kPort) {
            int port = 0;
            if (scan_int(value.c_str(), port))
                if (auto* spin = dynamic_cast<wxSpinCtrl*>(pull.items[kPort].control))
                    spin->SetValue(port);
        } else {
            pull.setText(row, value);
        }
    }
    if (auto* relay = dynamic_cast<wxChoice*>(pull.items[kServer].control)) {
        // Stays at 0, "Custom", if no server has this address. The port is not compared here,
        // unlike in fillRelayChoice.
        int chosen = 0;
        for (int i = 0; i < lsMan.size(); ++i)
            if (lsMan.get(i)->ip == liveRead_[0]) {
                chosen = i + 1;
                break;
            }
        // The choice may not be filled yet if this answer arrives before onPortList has run; an
        // entry beyond its count must not be selected.
        if (chosen < int(relay->GetCount()))
            relay->SetSelection(chosen);
    }
}

void OrvelNetworkPanel::onValueChanged(wxCommandEvent& event)
{
    printf("## onValueChanged: %d\n", event.GetId());
}

void OrvelNetworkPanel::onNetworkBtn(wxCommandEvent&)
{
    // Only the rows the user changed since the last reading: every write of the time-out or of a
    // new port restarts the decoder's pipeline.
    std::vector<std::string> commands;
    for (size_t i = 0; i < network.items.size(); ++i) {
        std::vector<std::string> now = confCmds(network.items[i]);
        // Before the first complete reading readCmds_ is empty, so no row is skipped as unchanged.
        // Afterwards a row is sent only if its commands differ from those remembered.
        if (i < readCmds_.size() && now == readCmds_[i])
            continue;
        commands.insert(commands.end(), now.begin(), now.end());
    }
    if (commands.empty()) {
        postStatusText("No network setting was changed");
        return;
    }
    sendThenRead(std::move(commands));
}

void OrvelNetworkPanel::onAutojitterCH(wxCommandEvent& event)
{
    const int wanted = event.IsChecked() ? 1 : 0;
    // The decoder toggles whatever value it gets: a command only for a real change of the state
    // it told us.
    if (autojitterRead_ < 0) {
        // Puts the box back to where it was before the click. SetValue raises no checkbox event,
        // so this handler is not entered again.
        if (auto* check = dynamic_cast<wxCheckBox*>(network.items[kAutoJitter].control))
            check->SetValue(!wanted);
        postStatusText("The decoder's automatic jitter state is not known yet");
        return;
    }
    if (wanted == autojitterRead_)
        return;
    // Remembered at once and not only with the next reading. If the state was 0, ticking sends one
    // toggle and makes it 1; unticking straight afterwards then counts as a change and sends the
    // second toggle.
    autojitterRead_ = wanted;
    sendThenRead({pf_autojitter.setCmd(wanted)});
}

void OrvelNetworkPanel::onPullOnBtn(wxCommandEvent&)
{
    const std::string password = pullText(kPassword, false);
    int port = 0;
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(pull.items[kPort].control))
        port = spin->GetValue();
    // The order is that of the decoder's connection answer and of liveRead_, not that of the rows
    // on the page. Both the comparison and the command below depend on it.
    const std::vector<std::string> values = {pullText(kIpv4, true), std::to_string(port), pullText(kLogin, true),
                                             password, pullText(kReporter, true), pullText(kDrm, true),
                                             pullText(kProducer, true)};
    std::vector<std::string> commands;
    if (password.empty()) {
        // Without a new password the decoder keeps its connection and password; a changed
        // connection needs the password typed again.
        std::vector<std::string> same = values;
        // liveRead_ keeps its password entry empty, so it is emptied here too and only the other
        // six values decide. If no connection was read yet, liveRead_ is empty, the lists differ
        // and the password is asked for.
        same[3].clear();
        if (same != liveRead_) {
            Inform(this, "Type the relay server's password to pull from it");
            return;
        }
    } else {
        std::string cmd = "set::IpLiveConn";
        // Each value is escaped before joining, so a "::" typed into a box is not taken for a
        // separator.
        for (const std::string& v : values)
            cmd += "::" + _escapeEncOpt(v);
        // The command contains the password, so only its masked form is printed.
        printf("%s\n", _maskEncCmd(cmd).c_str());
        commands.push_back(cmd);
        if (auto* text = dynamic_cast<wxTextCtrl*>(pull.items[kPassword].control))
            text->ChangeValue(wxString());
    }
    // Placed after the connection command, so the new connection is set before pulling is switched
    // on. With the password box left empty, this is the only command sent.
    commands.emplace_back("set::IpMode::2");
    sendThenRead(std::move(commands));
    Inform(this, "Pull Started");
}

void OrvelNetworkPanel::onPullOffBtn(wxCommandEvent&)
{
    // Only the mode changes and no connection command is sent, so a later Start with the same
    // values can do without the password.
    sendThenRead({"set::IpMode::1"});
    Inform(this, "Pull canceled");
}

void OrvelNetworkPanel::onPortBtn(wxCommandEvent& event)
{
    const int row = event.GetId() - kPortButtonBase;
    printf("#btn: %d\n", row);
    // The row comes from the button's id, so it is checked against the present list before use.
    if (row < 0 || row >= int(ports.size()))
        return;
    const std::string cmd = "set::port::" + std::to_string(ports[size_t(row)].port);
    printf("#cmd: %s\n", cmd.c_str());
    sendThenRead({cmd});
}

void OrvelNetworkPanel::onEditPortListBtn(wxCommandEvent&)
{
    wxDialog dialog(this, wxID_ANY, "Add");
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    auto* name = new wxTextCtrl(&dialog, wxID_ANY);
    // The range 1..65535 keeps port 0 and numbers too large for a port out of the list.
    auto* port = new wxSpinCtrl(&dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                                65535, kDefaultPort);
    grid->Add(new wxStaticText(&dialog, wxID_ANY, "name"));
    grid->Add(name);
    grid->Add(new wxStaticText(&dialog, wxID_ANY, "port"));
    grid->Add(port);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid, 0, wxALL, 8);
    column->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL, 8);
    dialog.SetSizerAndFit(column);
    dialog.CentreOnParent();
    if (dialog.ShowModal() != wxID_OK)
        return;
    ports.emplace_back(name->GetValue().utf8_string(), port->GetValue());
    // Rebuilding at once is fine here, because the Add button lies outside the grid that is
    // cleared.
    rebuildPortRows();
    savePortList();
}

void OrvelNetworkPanel::onPortRemoveBtn(wxCommandEvent& event)
{
    wxMessageDialog ask(this, "Delete it?", kConfirm, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION | wxCENTRE);
    const int answer = ask.ShowModal();
    if (answer != wxID_YES && answer != wxID_OK)
        return;
    for (size_t i = 0; i < ports.size(); ++i) {
        // Looked up by the stored id and not by row, so the search finds the entry that this very
        // button was made for.
        if (ports[i].removeId == event.GetId()) {
            ports.erase(ports.begin() + long(i));
            // The button that was clicked goes with its row: rebuild once its event is over.
            CallAfter([this] {
                rebuildPortRows();
                savePortList();
            });
            return;
        }
    }
}
