/*
 * Shows the encoder's live state from up to four watches: status answers, preview pictures, the
 * sound level and an optional statistics grid. makeGUI builds the widgets first and registers the
 * watches afterwards, because their handlers write straight into those widgets. Pictures and text
 * messages are both drawn into the preview pane's bitmap and appear with the next Refresh. The
 * frame rate box sets the preview interval and starts or stops the preview and sound watches
 * together.
 */
#include "InfoPanel.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/gbsizer.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdio>

#include "PreviewPane.h"
#include "PreviewRate.h"
#include "SoundLevel.h"
#include "app/ColorPrint.h"
#include "app/LiveServers.h"
#include "app/MarkColours.h"
#include "app/Settings.h"
#include "app/WindowUtils.h"
#include "framework/RlmxWatch.h"

namespace {

constexpr int kStatusMs = 1000;
constexpr int kMeterMs = 350;
constexpr int kStatsMs = 1000;
const wxSize kPaneSize(480, 272);
const wxSize kMeterSize(120, 272);
constexpr int kMessageTop = 80;
// Smaller pictures are a service's placeholder: the pane keeps its size.
constexpr int kSmallestPicture = 3;

// Status answers the page shows (positions in the status command table).
enum StatusRow {
    // Answers 10, 15, 16, 19 and 21 have no name here. The numbers must follow the command table:
    // an entry inserted there shifts every later one.
    kSignal = 0, kNetMode = 1, kBitrate = 2, kStreaming = 3, kRecording = 4, kAbnormal = 5, kSdiErrors = 6,
    kDropCap = 7, kDropEnc = 8, kQuality = 9, kShuffle = 11, kBuffer = 12, kBytes = 13, kPackets = 14,
    kMtu = 17, kDecoderIp = 18, kEncoderIp = 20, kUseMpUdp = 22, kSession = 23,
};
// These two enums index videoRows_ and networkRows_, so their order must match the lists in
// makeGUI.
enum VideoRow { kVSignal, kVNetMode, kVStatus, kVBitrate, kVQuality, kVDropCap, kVDropEnc, kVSdi };
enum NetRow { kNEncIp, kNDecIp, kNMtu, kNShuffle, kNBuffer, kNBytes, kNPackets, kNTransmission };

void SetRow(InfoStatus& row, const std::string& text)
{
    // Rows have no text control until makeGUI creates it.
    if (row.st)
        row.st->SetLabel(wxString::FromUTF8(text));
}

void SetRow(InfoStatus& row, int value)
{
    SetRow(row, std::to_string(value));
}
}  // namespace

InfoPanel::InfoPanel(wxWindow* parent, bool buildNow) : BasePanel(parent)
{
    // Called from a constructor, this runs InfoPanel's own makeGUI even if a derived class
    // overrides it. With buildNow false the caller must run makeGUI itself before the page's
    // controls are used.
    if (buildNow)
        makeGUI();
}

wxRadioBox* InfoPanel::makeFpsBox(bool decoder)
{
    const std::vector<std::string>& labels = preview_fps_labels(decoder);
    wxArrayString choices;
    for (const std::string& label : labels)
        choices.Add(wxString::FromUTF8(label));
    // "Off" comes after the rates, so its position equals the number of labels.
    choices.Add("Off");
    auto* box = new wxRadioBox(this, wxID_ANY, "PreviewFPS", wxDefaultPosition, wxDefaultSize, choices, 1,
                               wxRA_SPECIFY_ROWS);
    box->Bind(wxEVT_RADIOBOX, &InfoPanel::onFPSChange, this);
    // -1 stands for no rate chosen yet. The first label then sets it, through the number atof
    // reads at its start, or 0 when there are no labels.
    if (PREVIEW_FPS == -1)
        PREVIEW_FPS = float(atof(labels.empty() ? "0" : labels[0].c_str()));
    printf("PREVIEW_FPS:%.2f\n", double(PREVIEW_FPS));
    const int selection = preview_fps_selection(PREVIEW_FPS, labels);
    // A negative result means no entry fits, and the box keeps its default selection.
    if (selection >= 0)
        box->SetSelection(selection);
    return box;
}

wxSizer* InfoPanel::makePictureRow(int gap)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    previewPane_ = new PreviewPane(this, wxID_ANY, wxDefaultPosition, kPaneSize);
    meter_ = new SoundLevel(this, wxID_ANY, wxDefaultPosition, kMeterSize);
    row->Add(previewPane_);
    row->AddSpacer(gap);
    row->Add(meter_);
    return row;
}

void InfoPanel::setupPreviewWatches()
{
    previewWatchId_ = int(wxNewId());
    previewWatch_ = new PreviewWatch;
    // Without a positive rate the interval is 0, and preview_interval_ms is not called. The watch
    // is registered but not started.
    setupLoopBGProc(previewWatch_, previewWatchId_, wxEVT_PREVIEW, PREVIEW_FPS > 0 ? preview_interval_ms(PREVIEW_FPS) : 0,
                    false, &InfoPanel::onPreviewData);
    meterWatch_ = new SoundLevelWatch;
    // This id is not kept, since onSoundMeter does not compare ids.
    setupLoopBGProc(meterWatch_, int(wxNewId()), wxEVT_GETPAGEDATA, kMeterMs, false, &InfoPanel::onSoundMeter);
}

void InfoPanel::makeGUI()
{
    setDefaultFont();
    videoRows_ = {{L"Signal", L"---"},           {L"Net Mode", L"test"},          {L"Status", L""},
                  {L"Bitrate", L""},             {L"Quality(cur/avg)", L""},      {L"Dropped Cap Frames", L""},
                  {L"Dropped Enc Frames", L""},  {L"SDI Errors", L""}};
    networkRows_ = {{L"Encoder IP", L""}, {L"Decoder IP", L""}, {L"MTU", L""},          {L"Shuffle", L""},
                    {L"Buffer", L""},     {L"Bytes", L""},      {L"Packets Sent", L""}, {L"Transmission", L""}};

    auto* outer = new wxGridBagSizer(6, 5);

    // Status row.
    auto* statusRow = new wxBoxSizer(wxHORIZONTAL);
    auto* statusBox = new wxStaticBoxSizer(wxVERTICAL, this, "Status");
    auto* grid = new wxGridBagSizer(4, 6);
    wxWindow* boxParent = statusBox->GetStaticBox();
    grid->Add(new wxStaticText(boxParent, wxID_ANY, " - Video - "), wxGBPosition(0, 0));
    grid->Add(new wxStaticText(boxParent, wxID_ANY, " - Network - "), wxGBPosition(0, 2));
    for (size_t i = 0; i < videoRows_.size(); ++i) {
        const int line = int(i) + 1;
        // One index walks both lists, so networkRows_ must have at least as many rows as
        // videoRows_; both have eight. Video takes columns 0 and 1, network 2 and 3, below the
        // heading line.
        for (auto [rows, column] : {std::pair{&videoRows_, 0}, std::pair{&networkRows_, 2}}) {
            InfoStatus& row = (*rows)[i];
            grid->Add(new wxStaticText(boxParent, wxID_ANY, row.label + L":"), wxGBPosition(line, column));
            row.st = new wxStaticText(boxParent, wxID_ANY, row.text);
            grid->Add(row.st, wxGBPosition(line, column + 1));
        }
    }
    grid->Add(4, 4, wxGBPosition(int(videoRows_.size()) + 1, 0));
    statusBox->Add(grid);
    statusRow->Add(statusBox);
    actionBtn_ = new wxButton(this, wxID_ANY, "Start Stream");
    actionBtn_->Bind(wxEVT_BUTTON, &InfoPanel::onActionBtn, this);
    statusRow->Add(actionBtn_, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 8);
    outer->Add(statusRow, wxGBPosition(0, 0));

    // Preview controls row.
    auto* controls = new wxBoxSizer(wxHORIZONTAL);
    if (!HIDE_PREVIEW_FMT_SWITCH) {
        const wxString formats[] = {"BMP", "jpeg"};
        formatBox_ = new wxRadioBox(this, wxID_ANY, "Preview Data Type", wxDefaultPosition, wxDefaultSize, 2, formats,
                                    1, wxRA_SPECIFY_ROWS);
        formatBox_->SetSelection(isBMP ? 0 : 1);
        if (DISABLE_PREVIEW_FMT_SWITCH)
            formatBox_->Disable();
        formatBox_->Bind(wxEVT_RADIOBOX, &InfoPanel::onPVTypeChange, this);
        controls->Add(formatBox_, 0, wxRIGHT, 4);
    }
    fpsBox_ = makeFpsBox(false);
    controls->Add(fpsBox_);
    outer->Add(controls, wxGBPosition(1, 0));

    outer->Add(makePictureRow(4), wxGBPosition(2, 0));

    if (SHOW_RLMX_STAT_LIST) {
        statIds_ = str_explode(rlmx_id_list, ',', true);
        statLabels_ = str_explode(rlmx_label_list, ',', true);
        statGrid_ = new wxGrid(this, wxID_ANY);
        // An empty id list still gets one column.
        statGrid_->CreateGrid(1, std::max<int>(1, int(statIds_.size())));
        statGrid_->HideRowLabels();
        statGrid_->HideColLabels();
        statGrid_->EnableEditing(false);
        // Row 0 serves as the heading. An id without a label shows itself: ids "a,b,c" with labels
        // "A,B" give the headings A, B and c.
        for (size_t c = 0; c < statIds_.size(); ++c)
            statGrid_->SetCellValue(0, int(c), wxString::FromUTF8(c < statLabels_.size() ? statLabels_[c] : statIds_[c]));
        // Hidden until onRLMXStatData receives a list with items.
        statGrid_->Hide();
        outer->Add(statGrid_, wxGBPosition(3, 0));
    }

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(outer, 0, wxTOP | wxLEFT, 8);
    SetSizer(top);
    SetScrollbars(20, 20, 50, 50);
    // Needs the pane that makePictureRow created above.
    setPreviewMsg("App Starting up...");
    Layout();

    statusWatchId_ = int(wxNewId());
    auto* status = new EncInfoWatch;
    status->setSignalAtStart(true);
    statusWatch_ = status;
    // The id is kept because onPageDataEvent uses it to recognise status passes.
    setupLoopBGProc(status, statusWatchId_, wxEVT_GETPAGEDATA, kStatusMs, false);
    setupPreviewWatches();
    if (SHOW_RLMX_STAT_LIST) {
        statWatchId_ = int(wxNewId());
        setupLoopBGProc(new RLMXWatch, statWatchId_, wxEVT_GETPAGEDATA, kStatsMs, false, &InfoPanel::onRLMXStatData);
    }
}

void InfoPanel::onPageDataEvent(PageDataEvent& event)
{
    // The sound and statistics watches use the same event type, so the id tells the passes apart.
    if (event.GetId() != statusWatchId_)
        return;
    // Without text this paints only the notice that the service is off, and otherwise leaves the
    // picture alone.
    setPreviewMsg();
    if (auto* results = dynamic_cast<EncResultList*>(event.getWXO()))
        updateInfo(*results);
}

void InfoPanel::updateInfo(EncResultList& r)
{
    SetRow(videoRows_[kVSignal], r.ds(kSignal));
    SetRow(videoRows_[kVNetMode], r.ds(kNetMode));
    SetRow(videoRows_[kVBitrate], r.ds(kBitrate));
    std::string quality = r.ds(kQuality);
    // An answer like "30-28" is shown as "30/28", in line with the "cur/avg" label.
    std::replace(quality.begin(), quality.end(), '-', '/');
    SetRow(videoRows_[kVQuality], quality);
    SetRow(videoRows_[kVDropCap], r.di(kDropCap));
    SetRow(videoRows_[kVDropEnc], r.di(kDropEnc));
    SetRow(videoRows_[kVSdi], r.di(kSdiErrors));

    const char* status = " - ";
    const char* button = "Start Stream";
    // The first state that is set wins: streaming hides recording, and recording hides the
    // abnormal state.
    if (r.di(kStreaming)) {
        status = "Streaming";
        button = "Stop Stream";
    } else if (r.di(kRecording)) {
        status = "Recording";
        button = "Stop";
    } else if (r.di(kAbnormal)) {
        status = "ABS..";
        button = "Stop";
    }
    SetRow(videoRows_[kVStatus], status);
    // This label is more than display: onActionBtn picks its command by looking for "Start" or
    // "Stop" in it.
    actionBtn_->SetLabel(button);

    SetRow(networkRows_[kNEncIp], r.ds(kEncoderIp));
    SetRow(networkRows_[kNDecIp], r.ds(kDecoderIp));
    SetRow(networkRows_[kNMtu], r.di(kMtu));
    SetRow(networkRows_[kNShuffle], r.di(kShuffle));
    SetRow(networkRows_[kNBuffer], r.ds(kBuffer));
    SetRow(networkRows_[kNBytes], r.ds(kBytes));
    SetRow(networkRows_[kNPackets], r.ds(kPackets));
    // Exactly 1 shows RLMX; any other value shows UDP.
    SetRow(networkRows_[kNTransmission], r.di(kUseMpUdp) == 1 ? "RLMX" : "UDP");
    // The colour and tooltip are set on the control itself, so the returned colour is not needed
    // here.
    getDecIPClr(r.ds(kDecoderIp), r.ds(kSession), networkRows_[kNDecIp].st);
    // New texts can change the width of the labels, so the rows are placed again.
    Layout();
}

void InfoPanel::onPreviewData(PageDataEvent& event)
{
    if (event.GetId() != previewWatchId_)
        return;
    PageData* data = event.getPageData();
    if (!data || data->size() <= 0 || !data->data())
        return;
    wxImage image;
    {
        // A damaged picture is the service's fault: no dialog, the old picture stays.
        wxLogNull quiet;
        // The stream reads the event's buffer in place, so the picture is decoded before this
        // handler returns. The format is detected from the data, so a switch between BMP and jpeg
        // needs no change here.
        wxMemoryInputStream in(data->data(), size_t(data->size()));
        if (!image.LoadFile(in, wxBITMAP_TYPE_ANY) || !image.IsOk())
            return;
    }
    const wxSize old = previewPane_->GetClientSize();
    const wxSize now = image.GetSize();
    // Both sides must exceed 3 pixels for the pane to take the picture's size. A smaller picture
    // is still drawn below, in the pane as it is.
    if (now != old && now.GetWidth() > kSmallestPicture && now.GetHeight() > kSmallestPicture) {
        printc_yel("size chnaged: (%d,%d) -> (%d,%d)\n", old.GetWidth(), old.GetHeight(), now.GetWidth(),
                   now.GetHeight());
        previewPane_->SetMinSize(now);
        previewPane_->SetSize(now);
        Layout();
    }
    {
        // The inner block ends the memory DC, which releases the bitmap before the pane is asked
        // to repaint from it.
        wxMemoryDC dc(previewPane_->picture());
        dc.DrawBitmap(wxBitmap(image), 0, 0, false);
    }
    ++previewsShown_;
    previewPane_->Refresh(false);
}

void InfoPanel::onSoundMeter(PageDataEvent& event)
{
    auto* results = dynamic_cast<EncResultList*>(event.getWXO());
    if (!results || results->size() == 0)
        return;
    meter_->getEncAudioStr(results->ds(0));
}

void InfoPanel::onRLMXStatData(PageDataEvent& event)
{
    // A pass of another type returns before takeWXO, so its object stays with the event.
    auto* list = dynamic_cast<RLMXStatList*>(event.getWXO());
    if (!list)
        return;
    // The page takes the list over from the event.
    event.getPageData()->takeWXO();
    list->dp();
    const int n = int(list->items.size());
    if (n > 0) {
        // One row more than the items, for the headings. With 5 items, want is 6: a grid of 3 rows
        // gains 3, and one of 8 loses the 2 from row 6 on.
        const int want = n + 1, have = statGrid_->GetNumberRows();
        if (have < want)
            statGrid_->AppendRows(want - have);
        else if (have > want)
            statGrid_->DeleteRows(want, have - want);
        for (int i = 0; i < n; ++i)
            for (size_t j = 0; j < statIds_.size(); ++j)
                statGrid_->SetCellValue(i + 1, int(j), wxString::FromUTF8(list->items[size_t(i)].get(statIds_[j])));
        statGrid_->Show();
    } else {
        // The old rows stay in the hidden grid and are resized and overwritten when the next list
        // with items arrives.
        statGrid_->Hide();
    }
    // Having taken the list over, the handler must free it, and only after the cells have been
    // filled from it.
    delete list;
    Layout();
}

void InfoPanel::onActionBtn(wxCommandEvent&)
{
    // The command follows what the button shows, which is the state as of the last status pass.
    // "Stop Stream" and "Stop" both send stop.
    const wxString label = actionBtn_->GetLabel();
    if (label.Contains("Start"))
        sendEncCmds({"start"}, true);
    else if (label.Contains("Stop"))
        sendEncCmds({"stop"}, true);
    else
        printc_yel("N/A\n");
}

void InfoPanel::onPVTypeChange(wxCommandEvent& event)
{
    isBMP = event.GetSelection() == 0;
}

void InfoPanel::onFPSChange(wxCommandEvent& event)
{
    const int selection = event.GetSelection();
    printf("Selection: %d %d \n", selection, selection);
    const int interval = preview_choice_interval(selection, PREVIEW_FPS_LABELS);
    // The new interval is set before the timer starts, so the first wait already uses it.
    previewWatch_->setInterval(interval);
    if (interval > 0) {
        previewWatch_->startTimer();
        // The meter runs only alongside the preview but keeps its own 350 ms interval.
        meterWatch_->startTimer();
    } else {
        previewWatch_->stopTimer();
        meterWatch_->stopTimer();
    }
}

void InfoPanel::setPreviewMsg(const wxString& text)
{
    const bool message = !text.empty();
    // An empty text is a request to show the off notice, granted only when app_mode is 1 and
    // WS_STATUS is 0. In other cases the bitmap is left untouched.
    if (!message && !(app_mode == 1 && WS_STATUS == 0))
        return;
    {
        wxMemoryDC dc(previewPane_->picture());
        dc.SetBackground(wxBrush(message ? wxColour(45, 45, 45) : *wxBLUE));
        dc.Clear();
        const wxString shown = message ? text : wxString("Voltane Service is OFF");
        dc.SetTextForeground(*wxWHITE);
        const wxSize extent = dc.GetTextExtent(shown);
        // Centred across the pane: a text 120 wide in a pane of 480 starts at 180. A text wider
        // than the pane starts at a negative position and is cut on both sides.
        dc.DrawText(shown, (previewPane_->GetClientSize().GetWidth() - extent.GetWidth()) / 2, kMessageTop);
    }
    previewPane_->Refresh(false);
}

// Colours the decoder address by comparing it and the session with the list of live servers, and
// gives the tooltip the server's host name. Only a session that starts with '$' can be marked
// green or red; others get the normal text colour.
wxColour getDecIPClr(const std::string& decoderIp, const std::string& session, wxWindow* control)
{
    const wxColour normal = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    const bool relayed = !session.empty() && session[0] == '$';
    // The reset comes first, so a mark or tooltip from an earlier session is gone before the later
    // paths return the normal colour.
    if (!relayed) {
        control->UnsetToolTip();
        control->SetForegroundColour(normal);
    }
    // The first server with this address decides; later entries with the same address are not
    // looked at.
    for (int i = 0; i < lsMan.size(); ++i) {
        const LiveServer* server = lsMan.get(i);
        if (!server || server->ip != decoderIp)
            continue;
        _setTT(control, wxString::FromUTF8(server->hostname));
        if (!relayed)
            return normal;
        // The comparison skips the '$' and covers only as many characters as sessID has. "$S1"
        // matches the id "S1" and turns green, while "$S2" turns red. A session of just "$" is
        // still a valid start for compare, as position 1 is its end.
        const wxColour mark = session.compare(1, server->sessID.size(), server->sessID) == 0 ? GrnMrkClr : RedMrkClr;
        control->SetForegroundColour(mark);
        return mark;
    }
    _setTT(control, "");
    if (!relayed)
        return normal;
    // A relayed session whose decoder address is not in the list is marked red as well.
    control->SetForegroundColour(RedMrkClr);
    return RedMrkClr;
}
