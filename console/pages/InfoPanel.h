// The encoder status page ("Info"): what the encoder service reports of its input and its network
// output, the start/stop button, the preview picture with its frame-rate choice, the audio level
// meter and, when switched on, the RLMX statistics grid. The decoder status page derives from it
// and reuses the preview and the meter.
#pragma once
#include <string>
#include <vector>

#include <wx/colour.h>

#include "framework/BasePanel.h"

class EncResultList;
class PreviewPane;
class SoundLevel;
class wxButton;
class wxGrid;
class wxRadioBox;
class wxSizer;
class wxStaticText;

struct InfoStatus {
    std::wstring label;
    std::wstring text;
    wxStaticText* st = nullptr;
    void* data = nullptr;
};

class InfoPanel : public BasePanel {
public:
    InfoPanel(wxWindow* parent, bool buildNow);

    virtual void onPreviewData(PageDataEvent& event);
    void makeGUI() override;
    void onPageDataEvent(PageDataEvent& event) override;
    void updateInfo(EncResultList& results);
    void onSoundMeter(PageDataEvent& event);
    void onRLMXStatData(PageDataEvent& event);
    void onActionBtn(wxCommandEvent& event);
    void onPVTypeChange(wxCommandEvent& event);
    void onFPSChange(wxCommandEvent& event);
    void setPreviewMsg(const wxString& text = wxString());

    // For the window's tests and measurements.
    PreviewPane* previewPane() const { return previewPane_; }
    SoundLevel* meter() const { return meter_; }
    wxRadioBox* fpsBox() const { return fpsBox_; }
    wxRadioBox* formatBox() const { return formatBox_; }
    wxButton* actionButton() const { return actionBtn_; }
    wxGrid* statGrid() const { return statGrid_; }
    const std::vector<InfoStatus>& videoRows() const { return videoRows_; }
    const std::vector<InfoStatus>& networkRows() const { return networkRows_; }
    // Preview pictures drawn so far.
    long previewsShown() const { return previewsShown_; }
    BaseWatch* statusWatch() const { return statusWatch_; }
    int statusWatchId() const { return statusWatchId_; }
    int previewWatchId() const { return previewWatchId_; }
    BaseWatch* previewWatch() const { return previewWatch_; }
    BaseWatch* meterWatch() const { return meterWatch_; }

protected:
    // The "PreviewFPS" choice (the mode's default rates when none are set, then "Off") with the
    // initial rate chosen; bound to onFPSChange.
    wxRadioBox* makeFpsBox(bool decoder);
    // The preview pane (480 x 272), a gap and the meter (120 x 272), made here.
    wxSizer* makePictureRow(int gap);
    // The preview and meter watches at the initial rate, registered after the status watch.
    void setupPreviewWatches();

    PreviewPane* previewPane_ = nullptr;
    wxRadioBox* fpsBox_ = nullptr;
    SoundLevel* meter_ = nullptr;
    int statusWatchId_ = 0;
    int previewWatchId_ = 0;
    BaseWatch* statusWatch_ = nullptr;
    BaseWatch* previewWatch_ = nullptr;
    BaseWatch* meterWatch_ = nullptr;

private:
    std::vector<InfoStatus> videoRows_;
    std::vector<InfoStatus> networkRows_;
    int statWatchId_ = 0;
    wxRadioBox* formatBox_ = nullptr;
    wxButton* actionBtn_ = nullptr;
    wxGrid* statGrid_ = nullptr;
    std::vector<std::string> statIds_;
    std::vector<std::string> statLabels_;
    long previewsShown_ = 0;
};

// Marks whether the decoder address is a listed relay server and whether the session names it:
// green, red or the default colour, with the server's host name as the control's tooltip.
wxColour getDecIPClr(const std::string& decoderIp, const std::string& session, wxWindow* control);
