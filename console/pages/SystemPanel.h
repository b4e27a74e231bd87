// The "System" page, last in every mode: the operating system, the service's and the console's
// versions, the service's first network address and kit, processor and memory load; an update
// check against the download server's version file; the guide; stay-on-top; and the encoder
// generation the console starts.
#pragma once
#include <string>

#include "EncConfPanel.h"

class wxButton;
class wxCheckBox;
class wxRadioBox;

// The first line of the local version file with trailing white space removed; "" without one.
std::string get_voltane_local_ver();
// The first line of a version file's text that is not empty once trailing white space is removed.
std::string first_version_line(const std::string& body);
// The question of the update check for a remote and a local version ("" when none).
std::string update_question(const std::string& remote, const std::string& local);

class SystemPanel : public EncConfPanel {
public:
    explicit SystemPanel(wxWindow* parent);

    void makeGUI() override;
    void onPageDataEvent(PageDataEvent& event) override;
    void onCPUDataEvent(PageDataEvent& event);
    void onStayTopSet(wxCommandEvent& event);
    void checkUpdate(wxCommandEvent& event);
    void showGuide(wxCommandEvent& event);
    void onEncSelect(wxCommandEvent& event);

    // The console's own version text ("Orvel:" or "Voltane:", local version, " VCP:", ...).
    static std::string consoleVersion();
    // The update request's limits.
    static constexpr int kConnectMs = 5000;
    static constexpr int kRequestMs = 10000;

    ConfGadgetList info;
    ConfGadgetList status;
    wxButton* updateButton = nullptr;
    wxRadioBox* chooser = nullptr;
    EncWatch* infoWatch = nullptr;

private:
    void onUpdateAnswer(PageDataEvent& event);

    int updateId_ = 0;
    // Written by the request on the page's task thread, read after its completion event.
    std::string remote_, remoteError_, local_;
};
