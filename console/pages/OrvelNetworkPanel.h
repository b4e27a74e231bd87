// The decoder's "Network" page: reception settings (IP mode, multicast address, automatic jitter
// and its time-out, the two jitter values, the target port), pulling the stream from a relay
// server, and a list of named target ports kept in a file, each applied with one click.
#pragma once
#include <string>
#include <vector>

#include "EncConfPanel.h"

class wxButton;
class wxCheckBox;
class wxControl;
class wxGridBagSizer;

struct PortListItem {
    PortListItem(std::string name, int port) : name(std::move(name)), port(port) {}
    std::string name;
    int port;
    int applyId = 0;
    int removeId = 0;
};

// The port list file: a "settings" root with one "port" element (name, value) per item. A missing
// or unreadable file gives an empty list.
std::vector<PortListItem> read_port_list(const std::string& path);
bool _save_port_list(const std::string& path, const std::vector<PortListItem>& items);
// The relay server the pull settings file names ("pulldec" with "ip" and "port"); false when it
// names none.
bool read_pulldec(const std::string& path, std::string& ip, std::string& port);

// The texts of the decoder's live-connection answer, decoded, in its order (address, port, login,
// password digest, reporter, group/DRM, producer): one to six parts give that many, eight to
// sixteen give all seven, any other count none.
std::vector<std::string> live_conn_fields(const std::string& answer);

class OrvelNetworkPanel : public EncConfPanel {
public:
    explicit OrvelNetworkPanel(wxWindow* parent);

    void makeGUI() override;
    void onPageDataEvent(PageDataEvent& event) override;
    void onValueChanged(wxCommandEvent& event) override;
    void onNetworkBtn(wxCommandEvent& event);
    void onAutojitterCH(wxCommandEvent& event);
    void onPullDocServ(wxCommandEvent& event);
    void onPullOnBtn(wxCommandEvent& event);
    void onPullOffBtn(wxCommandEvent& event);
    void onEditPortListBtn(wxCommandEvent& event);
    void onPortBtn(wxCommandEvent& event);
    void onPortRemoveBtn(wxCommandEvent& event);
    void onPortList(PageDataEvent& event);

    // Pull gadget positions.
    enum { kServer, kIpv4, kPort, kLogin, kPassword, kDrm, kReporter, kProducer };
    // Network gadget positions.
    enum { kIpMode, kMulticast, kAutoJitter, kTimeout, kJitter, kJitter2, kTargetPort };
    static constexpr int kPortButtonBase = 5000;

    ConfGadgetList network;
    ConfGadgetList pull;
    std::vector<PortListItem> ports;
    wxGridBagSizer* portGrid = nullptr;
    wxButton* startButton = nullptr;
    wxButton* stopButton = nullptr;

private:
    void readPortList();
    void fillRelayChoice();
    void rebuildPortRows();
    void savePortList();
    // Window thread: after a command of this page went out, the page reads its values again.
    void sendThenRead(std::vector<std::string> commands);
    void setPullServerFields(bool enabled);
    std::string pullText(int row, bool trim) const;

    // What the decoder said at the last pass: the network rows' commands as they stood then (so
    // Apply sends only what the user changed), the automatic jitter state (-1 unknown) and the
    // live connection apart from its password.
    std::vector<std::vector<std::string>> readCmds_;
    int autojitterRead_ = -1;
    std::vector<std::string> liveRead_;
    // Read by the file task, used on the window thread after it.
    std::string pullIp_, pullPort_;
    bool pullFound_ = false;
};
