// The encoder's "Presets" page: the service's current settings stored under a name and applied
// again later, either in the service's 40 numbered slots or in the console's user preset file;
// the system preset file's presets are offered in both modes.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "EncConfPanel.h"
#include "framework/PresetXML.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxGridBagSizer;
class wxPanel;
class wxStaticBoxSizer;

class PresetPanel : public EncConfPanel {
public:
    explicit PresetPanel(wxWindow* parent);

    void makeGUI() override;
    // Preset-file mode: the watch's pass; the user rows are read again.
    void onPageDataEvent(PageDataEvent& event) override;
    // Refreshes the rows through the page's watch.
    void onTaskDone(PageDataEvent& event) override;
    virtual void onSendButton(wxCommandEvent& event);

    void regOnPrtTimer();
    void onFetchPrtEvent(PageDataEvent& event);
    void makeDD_oe();
    void makeDD();
    void makeDD2();
    void onExpandSysp(wxCommandEvent& event);
    void onNewPreset(wxCommandEvent& event);
    void onApply(wxCommandEvent& event);
    void onRemove(wxCommandEvent& event);
    void onOverwrite(wxCommandEvent& event);
    void onApplySys(wxCommandEvent& event);
    // The save dialog's category flags (0x1 codec, 0x2 network, 0x4 inputs, 0x8 metadata); 0
    // for Cancel or nothing ticked. With ask_name the typed name becomes presetName.
    int showSaveDialog(const char* title, bool ask_name);
    static int _catflag(int flags);
    // Service-slot mode: name, categories and slot, then "restart" (flags 0 empties the slot).
    void savePreset_oe(int slot, const std::string& name, int flags);
    // Task thread, preset-file mode: asks the service for each stored value of user preset index
    // and saves the user file.
    void overwrite(long index);
    // The commands of a slot save, each cut to the service's command length.
    static std::vector<std::string> slotSaveCommands(int slot, const std::string& name, int flags);

    static constexpr int ENC_MAX_PRESETS = 40;
    static constexpr int kActionFirst = 1510;
    static constexpr size_t kNameSize = 300;  // the typed name is cut to fit, less one
    static constexpr size_t kCommandMax = 159;

    PresetFiles files;       // the user's and the system's presets, each file with its own manager
    EncCmdList slotList;     // service-slot mode: named slots, name and slot number
    std::string presetName;  // typed in the last "Create New Preset" dialog
    wxGridBagSizer* userGrid = nullptr;
    wxGridBagSizer* sysGrid = nullptr;
    wxStaticBoxSizer* sysBox = nullptr;
    wxBoxSizer* mainSizer = nullptr;
    bool sysShown = false;
    wxCheckBox* showSysCheck = nullptr;
    wxButton* addButton = nullptr;
    wxPanel* userPanel = nullptr;
    wxPanel* sysPanel = nullptr;

private:
    // One row per name: the name, then Apply, Remove and Overwrite.
    void buildUserRows(const std::vector<std::string>& names);
    // The user row of a button, -1 for none.
    int userRowOf(int id) const;
    // A change of the user presets while a task still works on them is refused.
    bool busy();
    void applyCommands(std::vector<std::string> commands);
    void fitScrolling();

    std::vector<std::array<int, 3>> userRowIds_;  // Apply, Remove, Overwrite per row
    std::vector<int> sysRowIds_;
};
