// The encoder's "Source" page: the capture driver, device and input from the service's capture
// catalogue, what the encoder does when the signal changes or is lost, the monitoring of the
// source audio, and the capture 3D LUT with the capture range and matrix.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "EncConfPanel.h"
#include "LutTable.h"
#include "RadioButtonGroup.h"

class PresetField_SUB_INT;
class wxBitmapButton;
class wxButton;
class wxChoice;
class wxSlider;

class SourcePanel : public EncConfPanel {
public:
    explicit SourcePanel(wxWindow* parent);
    ~SourcePanel() override;

    void makeGUI() override;
    void onPageDataEvent(PageDataEvent& event) override;
    void onValueChanged(wxCommandEvent& event) override;  // the downmix choice
    virtual void onApply(wxCommandEvent& event);
    virtual void onReload(wxCommandEvent& event);
    virtual void onMute(wxCommandEvent& event);
    virtual void onUnmute(wxCommandEvent& event);
    virtual void onVolumeChanged(wxCommandEvent& event);

    void onDriverChanged(wxCommandEvent& event);
    void onDeviceChanged(wxCommandEvent& event);
    void onRsttSelect(wxCommandEvent& event);
    void onAudioRadioChanged(wxCommandEvent& event);
    void onLutSelect3(wxCommandEvent& event);
    void onLutFileDialog(wxCommandEvent& event);
    void onLutMiscChanged(wxCommandEvent& event);

    // The commands Apply sends for the choices as they stand, checked against the catalogue now.
    std::vector<std::string> applyCommands() const;
    // "set::LUT_3d_file::" with the escaped path of slot entry (nothing after the key for 0).
    std::string lutCommand(int entry) const;

    wxChoice* driverChoice = nullptr;
    wxChoice* deviceChoice = nullptr;
    wxChoice* inputChoice = nullptr;
    wxChoice* downmixChoice = nullptr;
    int srcWatchID = 0, audWatchID = 0, lutWatchID = 0, rsttWatchID = 0;
    wxSlider* levelSlider = nullptr;
    wxButton* applyButton = nullptr;
    wxButton* reloadButton = nullptr;
    wxBitmapButton* muteButton = nullptr;
    wxBitmapButton* unmuteButton = nullptr;
    wxButton* lutFileButton = nullptr;
    ConfGadgetList audioList;
    LUT_man lut{LUT_man::kRows, LUT_man::kSlots};
    std::unique_ptr<RadioButtonGroup> lutGroups[LUT_man::kRows];
    ConfGadgetList lutList;
    std::unique_ptr<RadioButtonGroup> rsttGroup;

private:
    void fillCaptureChoices();
    void onAudioData(EncResultList& results);
    void onLutData(EncResultList& results);
    wxSizer* makeLutRow();
    // Slot buttons' labels (file base names, "-" for none) and tooltips.
    void _set_tt();
    void sendLevel(int position);
    // The range field as this page offers it: its first three entries unless extended ranges
    // are on (the shared field is left whole).
    std::unique_ptr<PresetField_SUB_INT> shortRange_;
};
