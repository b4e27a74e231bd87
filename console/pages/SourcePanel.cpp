/*
 * Shows and changes the capture source, the restart policy, the audio monitor and the 3D LUT.
 * makeGUI builds the controls and sets up background watches; their events reach onPageDataEvent,
 * which picks the section by watch id and fills its controls. In the other direction, the audio,
 * LUT and restart handlers send their commands at once, while the driver, device and input choices
 * are sent only on Apply. The capture lists are filled from catalogue snapshots of pvman, and
 * their positions serve as indices into that catalogue.
 */
#include "SourcePanel.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <cstdio>

#include "CaptureCatalogue.h"
#include "ColorPrint.h"
#include "LutFileDialog.h"
#include "Settings.h"
#include "TextUtils.h"
#include "framework/EncOptEscape.h"
#include "framework/FieldTable.h"

namespace {

constexpr int kLutRow = 0;
// Three check boxes, the downmix type and the level, in the order in which the audio watch asks
// for them.
constexpr int kAudioResults = 5;
constexpr int kLevelMax = 100;
constexpr int kIconSize = 36;
constexpr int kSliderWidth = 160;

// Indexed like the restart buttons: 0 is Never, 1 Smart, 2 Always.
const char* const kRestartTips[] = {
    "never restarts, wait for original (or compatible) signal returns",
    "restart streaming if new incompatible signal arrived, freeze frame on signal loss",
    "restart streaming for any signal change or loss",
};

// The mute (outlined speaker) and unmute (filled speaker with waves) artwork, light on a dark
// appearance.
wxBitmap SpeakerIcon(bool loud, bool dark)
{
    wxBitmap bitmap(kIconSize, kIconSize);
    wxMemoryDC dc(bitmap);
    const wxColour ink = dark ? wxColour(230, 230, 230) : wxColour(40, 40, 40);
    dc.SetBackground(wxBrush(dark ? wxColour(50, 50, 50) : wxColour(245, 245, 245)));
    dc.Clear();
    dc.SetPen(wxPen(ink, 2));
    dc.SetBrush(loud ? wxBrush(ink) : *wxTRANSPARENT_BRUSH);
    const wxPoint body[] = {{6, 14}, {12, 14}, {20, 7}, {20, 29}, {12, 22}, {6, 22}};
    dc.DrawPolygon(6, body);
    if (loud) {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawArc(24, 12, 24, 24, 22, 18);
        dc.DrawArc(27, 8, 27, 28, 22, 18);
    }
    // The bitmap has to leave the memory DC before a button can use it.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

// The page is complete after construction. While the constructor runs, the virtual call reaches
// this class's makeGUI, even if a derived class overrides it.
SourcePanel::SourcePanel(wxWindow* parent) : EncConfPanel(parent, -1)
{
    makeGUI();
}

SourcePanel::~SourcePanel() = default;

void SourcePanel::makeGUI()
{
    setDefaultFont();
    // The size has to be set before makeLutRow, which creates one button per slot.
    lut.setRowColSize(1, LUT_man::kSlots);
    LUT_man::titles[kLutRow].clear();  // this page's one LUT row has no title

    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* capture = new wxStaticBoxSizer(wxVERTICAL, this, "Capture Settings");
    auto* grid = new wxGridBagSizer(3, 5);
    const char* const labels[] = {"Capture Driver", "Capture Device", "Capture Input"};
    // The array holds the addresses of the members, so the loop can store each new wxChoice in its
    // own member.
    wxChoice** choices[] = {&driverChoice, &deviceChoice, &inputChoice};
    for (int row = 0; row < 3; ++row) {
        grid->Add(new wxStaticText(this, wxID_ANY, labels[row]), wxGBPosition(row, 0), wxDefaultSpan,
                  wxALIGN_CENTER_VERTICAL);
        *choices[row] = new wxChoice(this, wxID_ANY);
        grid->Add(*choices[row], wxGBPosition(row, 1));
    }
    // The input choice needs no handler: nothing depends on it, and applyCommands reads its
    // selection later.
    driverChoice->Bind(wxEVT_CHOICE, &SourcePanel::onDriverChanged, this);
    deviceChoice->Bind(wxEVT_CHOICE, &SourcePanel::onDeviceChanged, this);
    capture->Add(grid);
    main->Add(capture, 0, wxALL, 6);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    applyButton = new wxButton(this, wxID_ANY, "Apply");
    reloadButton = new wxButton(this, wxID_ANY, "Reload");
    applyButton->Bind(wxEVT_BUTTON, &SourcePanel::onApply, this);
    reloadButton->Bind(wxEVT_BUTTON, &SourcePanel::onReload, this);
    buttons->Add(applyButton);
    buttons->Add(reloadButton);
    main->Add(buttons, 0, wxLEFT, 8);

    if (_ENABLE_RESTART_WHEN_STREAM_UI) {
        rsttGroup = std::make_unique<RadioButtonGroup>();
        // No button starts pressed (-1); the first answer of the restart watch presses the current
        // one.
        main->Add(rsttGroup->createGroup(this, "Restart when Streaming", {"Never", "Smart", "Always"},
                                         &SourcePanel::onRsttSelect, this, -1));
        for (int i = 0; i < rsttGroup->count(); ++i)
            rsttGroup->buttons[size_t(i)]->SetToolTip(kRestartTips[i]);
    }

    PFList* audioFields = nullptr;
    if (_ENABLE_SOURCE_AUDIO_MONITOR_CONF) {
        // The list must hold at least four fields: the first three become check boxes here, and
        // the audio watch below asks for the first four.
        audioFields = keepFields("audio_source_conf");
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Source Audio Monitoring");
        // The three check boxes; the downmix type and the level have controls of their own.
        PFList* checks = keepFields(PFList(audioFields->begin(), audioFields->begin() + 3));
        audioList = ConfGadgetList(checks);
        box->Add(makeSubPane("audio", checks, audioList, PF_LABEL_LEFT));
        for (ConfGadget& g : audioList.items) {
            if (!g.control)
                continue;
            // A control that is no check box is taken for a choice. Both event types carry the new
            // value in GetInt, so one handler serves both.
            g.control->Bind(dynamic_cast<wxCheckBox*>(g.control) ? wxEVT_CHECKBOX : wxEVT_CHOICE,
                            &SourcePanel::onAudioRadioChanged, this);
        }
        auto* downmix = new wxBoxSizer(wxHORIZONTAL);
        downmix->Add(new wxStaticText(this, wxID_ANY, wxEmptyString), 0, wxALIGN_CENTER_VERTICAL);
        // The entries follow the field's own label order, since ord2val and val2ord translate
        // between list positions and values.
        downmixChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     svs2was(pf_snd_downmixtype.getLabelList()));
        downmixChoice->Bind(wxEVT_CHOICE, &SourcePanel::onValueChanged, this);
        downmix->Add(downmixChoice);
        box->Add(downmix);

        const bool dark = isDarkMode() != 0;
        printf("IsDarkMode? %d\n", dark ? 1 : 0);
        auto* level = new wxBoxSizer(wxHORIZONTAL);
        muteButton = new wxBitmapButton(this, wxID_ANY, SpeakerIcon(false, dark), wxDefaultPosition,
                                        wxSize(kIconSize, kIconSize), wxBORDER_NONE);
        levelSlider = new wxSlider(this, wxID_ANY, 0, 0, kLevelMax, wxDefaultPosition, wxSize(kSliderWidth, -1),
                                   wxSL_HORIZONTAL);
        unmuteButton = new wxBitmapButton(this, wxID_ANY, SpeakerIcon(true, dark), wxDefaultPosition,
                                          wxSize(kIconSize, kIconSize), wxBORDER_NONE);
        muteButton->Bind(wxEVT_BUTTON, &SourcePanel::onMute, this);
        unmuteButton->Bind(wxEVT_BUTTON, &SourcePanel::onUnmute, this);
        // A finished drag and steps by key or click both send the level, while the moves during a
        // drag send nothing.
        levelSlider->Bind(wxEVT_SCROLL_THUMBRELEASE, &SourcePanel::onVolumeChanged, this);
        levelSlider->Bind(wxEVT_SCROLL_CHANGED, &SourcePanel::onVolumeChanged, this);
        level->Add(muteButton, 0, wxALIGN_CENTER_VERTICAL);
        level->Add(levelSlider, 0, wxALIGN_CENTER_VERTICAL);
        level->Add(unmuteButton, 0, wxALIGN_CENTER_VERTICAL);
        box->Add(level);
        main->Add(box);
    }

    PFList* lutFields = nullptr;
    if (ENABLE_3D_LUT_CONFIG) {
        lut.read_prof();
        wxSizer* lutRow = makeLutRow();
        PresetField_SUB_INT* range = &pf_sp_capturerange;
        // The short range is a field of its own with the same key and tag but only the first three
        // values and labels. shortRange_ keeps it alive, because the lists below hold just a
        // pointer to it.
        if (!EXTEND_3D_LUT_RANGE) {
            const size_t n = 3;
            shortRange_ = std::make_unique<PresetField_SUB_INT>(
                range->key.c_str(), range->label.c_str(), range->tag.c_str(), range->ivalue,
                std::vector<int>(range->values.begin(), range->values.begin() + n),
                std::vector<std::string>(range->labels.begin(), range->labels.begin() + n));
            range = shortRange_.get();
        }
        // pf_space is a placeholder that reserves row 0 for the LUT buttons. The real choices
        // therefore start at item 1, which is why the loops over lutList begin there.
        PFList* settings = keepFields(PFList{&pf_space, range, &pf_sp_capturematrix});
        lutList = ConfGadgetList(settings);
        wxGridBagSizer* pane = makeSubPane("lut", settings, lutList, 0);
        for (size_t i = 1; i < lutList.items.size(); ++i)
            if (auto* c = dynamic_cast<wxChoice*>(lutList.items[i].control))
                c->Bind(wxEVT_CHOICE, &SourcePanel::onLutMiscChanged, this);
        // The LUT row goes over the placeholder row.
        pane->Add(new wxStaticText(this, wxID_ANY, "Choose LUT"), wxGBPosition(0, 0), wxDefaultSpan,
                  wxALIGN_CENTER_VERTICAL);
        pane->Add(lutRow, wxGBPosition(0, 1));
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "3D LUT Settings");
        box->Add(pane);
        main->Add(box);
        // The same fields with the LUT file in front, so everything moves up by one: the range is
        // item 1 of lutList but entry 2 here. onLutData passes this 1 to setEncResult2Conf.
        lutFields = keepFields(PFList{&pf_lut_3d, &pf_space, range, &pf_sp_capturematrix});
    }

    placeColumn(main);
    SetScrollRate(20, 20);

    // The page reads no values from this watch's event; it only signals that pvman has a catalogue
    // to take a snapshot of.
    auto* source = new SourceWatch([] { pvman.fetch(); });
    srcWatchID = wxNewId();
    setupLoopBGProc(source, srcWatchID, wxEVT_GETPAGEDATA, 0, false);
    printf("srcWatchID: %d\n", srcWatchID);
    if (_ENABLE_SOURCE_AUDIO_MONITOR_CONF) {
        auto* audio = new EncWatch;
        audio->setVerbose(true);
        // onAudioData reads the answers by position, so this order is fixed: the four fields
        // first, then the level as result 4.
        _addGetCmdsFromPFList(audio->commands(), keepFields(PFList(audioFields->begin(), audioFields->begin() + 4)));
        audio->commands().add(pf_snd_passlevel.getCmd(), "0");
        audWatchID = wxNewId();
        setupLoopBGProc(audio, audWatchID, wxEVT_GETPAGEDATA, 0, false);
        printf("audWatchID: %d\n", audWatchID);
    }
    auto* lutWatch = new EncWatch;
    lutWatch->setVerbose(true);
    _addGetCmdsFromPFList(lutWatch->commands(), lutFields);
    lutWatchID = wxNewId();
    setupLoopBGProc(lutWatch, lutWatchID, wxEVT_GETPAGEDATA, 0, false);
    if (_ENABLE_RESTART_WHEN_STREAM_UI) {
        auto* restart = new EncWatch;
        restart->setVerbose(true);
        // A single field, so the policy is result 0 in onPageDataEvent.
        _addGetCmdsFromPFList(restart->commands(), keepFields(PFList{&pf_restart_sync_loss}));
        rsttWatchID = wxNewId();
        setupLoopBGProc(restart, rsttWatchID, wxEVT_GETPAGEDATA, 0, false);
    }
}

// Builds one exclusive row with "OFF" in front, so button 0 means no LUT and button s + 1 belongs
// to slot s. With three slots the buttons are OFF, LUT #1, LUT #2 and LUT #3. The other LUT
// methods rely on this shift by one.
wxSizer* SourcePanel::makeLutRow()
{
    auto* grid = new wxGridBagSizer(4, 9);
    const int slots = lut.slotCount();
    std::vector<std::string> entries = {"OFF"};
    for (int s = 1; s <= slots; ++s) {
        char label[16];
        snprintf(label, sizeof label, "LUT #%d", s);
        entries.push_back(label);
    }
    lutGroups[kLutRow] = std::make_unique<RadioButtonGroup>();
    grid->Add(lutGroups[kLutRow]->createGroup(this, LUT_man::titles[kLutRow], entries, &SourcePanel::onLutSelect3,
                                              this, -1),
              wxGBPosition(0, 0), wxGBSpan(1, slots), wxALL, 1);
    for (int s = 0; s < slots; ++s)
        printf("### LUT Button(%d,%d):[%s]\n", kLutRow, s + 1, lut.get_fname(kLutRow, s).c_str());
    // Has to come after createGroup, since it replaces the "LUT #" labels of the existing buttons
    // with file names.
    _set_tt();
    // For other values of the setting the label stays null and no file button is created.
    const char* fileLabel = USE_RADIO_3D_LUT_CONF == 2 || USE_RADIO_3D_LUT_CONF == 3 ? "config"
                            : USE_RADIO_3D_LUT_CONF == 1                             ? "Load LUT file"
                                                                                     : nullptr;
    if (fileLabel) {
        lutFileButton = new wxButton(this, wxID_ANY, fileLabel);
        lutFileButton->Bind(wxEVT_BUTTON, &SourcePanel::onLutFileDialog, this);
        grid->Add(lutFileButton, wxGBPosition(1, 0), wxDefaultSpan, USE_RADIO_3D_LUT_CONF == 1 ? wxTOP | wxBOTTOM : 0,
                  4);
    }
    return grid;
}

// Labels each slot button with the base name of its file, or "-" when the name is empty. The loop
// ends at the smaller of the slot count and the number of buttons behind OFF, so neither side is
// read past its end.
void SourcePanel::_set_tt()
{
    RadioButtonGroup* group = lutGroups[kLutRow].get();
    if (!group)
        return;
    for (int s = 0; s < lut.slotCount() && s + 1 < group->count(); ++s) {
        const std::string path = lut.get_fname(kLutRow, s);
        const std::string name = LUT_man::baseName(path);
        wxToggleButton* button = group->buttons[size_t(s) + 1];
        button->SetLabel(wxString::FromUTF8(name.empty() ? "-" : name));
        button->SetToolTip(wxString::FromUTF8(name));
        printf("## LUT Button(%d,%d):[%s]\n", kLutRow, s + 1, path.c_str());
    }
}

void SourcePanel::onPageDataEvent(PageDataEvent& event)
{
    const int id = event.GetId();
    // An id of 0 stands for no audio watch, so an event with id 0 is not taken for audio data. The
    // restart branch does the same.
    if (id == audWatchID && audWatchID) {
        printf("This is audio data\n");
        if (EncResultList* results = receivedResults("onPageDataEvent", event))
            onAudioData(*results);
    } else if (id == lutWatchID) {
        printf("This is LUT data\n");
        if (EncResultList* results = receivedResults("onPageDataEvent", event))
            onLutData(*results);
    } else if (id == rsttWatchID && rsttWatchID) {
        EncResultList* results = receivedResults("onPageDataEvent", event);
        if (results && results->size() > 0 && rsttGroup) {
            const int policy = results->di(0);
            printf("## RSTT: %d\n", policy);
            // A policy outside the three buttons changes nothing, so the earlier choice stays
            // pressed.
            rsttGroup->pushButton(policy);
        }
    } else {
        // Any id not matched above refills the capture choices, not just that of the source watch.
        if (id == srcWatchID)
            printf("This is driver data\n");
        fillCaptureChoices();
    }
}

void SourcePanel::fillCaptureChoices()
{
    // One snapshot serves the whole refill, so labels and indices belong together even if pvman
    // gets a new catalogue meanwhile.
    const std::shared_ptr<const PVCatalogue> cat = pvman.snapshot();
    // The lists are rebuilt from scratch, so a selection that was not applied gives way to the
    // catalogue's current one.
    driverChoice->Clear();
    deviceChoice->Clear();
    inputChoice->Clear();
    driverChoice->Append(svs2was(cat->getDriverLabels()));
    deviceChoice->Append(svs2was(cat->getDeviceLabels2(cat->driver)));
    inputChoice->Append(svs2was(cat->getInputLabels(cat->driver, cat->device)));
    // An index outside the list, such as -1, leaves the choice without a selection; the same holds
    // for the device and the input.
    if (cat->driverIdx >= 0 && cat->driverIdx < int(driverChoice->GetCount()))
        driverChoice->SetSelection(cat->driverIdx);
    if (cat->deviceIdx >= 0 && cat->deviceIdx < int(deviceChoice->GetCount()))
        deviceChoice->SetSelection(cat->deviceIdx);
    if (cat->inputIdx >= 0 && cat->inputIdx < int(inputChoice->GetCount()))
        inputChoice->SetSelection(cat->inputIdx);
    Layout();
}

// Offers the new driver's devices and preselects the first device and its first input.
// SetSelection raises no choice event, so onDeviceChanged does not run and the input list has to
// be filled here as well. Nothing is sent before Apply.
void SourcePanel::onDriverChanged(wxCommandEvent&)
{
    deviceChoice->Clear();
    inputChoice->Clear();
    const std::shared_ptr<const PVCatalogue> cat = pvman.snapshot();
    const DVInfo* drv = cat->driverAt(driverChoice->GetSelection());
    // Without a driver, both dependent lists stay empty.
    if (!drv)
        return;
    deviceChoice->Append(svs2was(cat->getDeviceLabels2(drv->id)));
    if (drv->children.empty())
        return;
    deviceChoice->SetSelection(0);
    const DVInfo& dev = drv->children.front();
    inputChoice->Append(svs2was(cat->getInputLabels(drv->id, dev.id)));
    if (!dev.children.empty()) {
        inputChoice->SetSelection(0);
        Layout();
    }
}

void SourcePanel::onDeviceChanged(wxCommandEvent&)
{
    inputChoice->Clear();
    const std::shared_ptr<const PVCatalogue> cat = pvman.snapshot();
    const int d = driverChoice->GetSelection();
    const DVInfo* dev = cat->deviceAt(d, deviceChoice->GetSelection());
    if (!dev)
        return;
    // d needs no range check of its own here, because deviceAt has already found a device under
    // that driver.
    inputChoice->Append(svs2was(cat->getInputLabels(cat->drivers[size_t(d)].id, dev->id)));
    if (!dev->children.empty()) {
        inputChoice->SetSelection(0);
        Layout();
    }
}

// Translates the three list positions into catalogue ids, from the driver down to the input. Each
// step needs the one before it: no driver gives an empty list, no device just the driver command.
// For the ids a, b and c the result is set::CaptureDriver::a, set::CaptureDevice::a::b and
// set::CaptureInputName::a::b::c, in this order.
std::vector<std::string> SourcePanel::applyCommands() const
{
    const std::shared_ptr<const PVCatalogue> cat = pvman.snapshot();
    const int d = driverChoice->GetSelection();
    const int v = deviceChoice->GetSelection();
    const int i = inputChoice->GetSelection();
    std::vector<std::string> commands;
    const DVInfo* drv = cat->driverAt(d);
    if (!drv)
        return commands;
    commands.push_back("set::CaptureDriver::" + drv->id);
    const DVInfo* dev = cat->deviceAt(d, v);
    if (!dev)
        return commands;
    commands.push_back("set::CaptureDevice::" + drv->id + "::" + dev->id);
    if (const DVInfo* in = cat->inputAt(d, v, i))
        commands.push_back("set::CaptureInputName::" + drv->id + "::" + dev->id + "::" + in->id);
    return commands;
}

void SourcePanel::onApply(wxCommandEvent&)
{
    printf("button clicked \n");
    // An empty list still completes, and the completion reads the page again.
    sendEncCmds(applyCommands(), true);
}

void SourcePanel::onReload(wxCommandEvent&)
{
    startAllWatch();
}

// The button index is itself the policy value, as in onPageDataEvent, so Smart sends 1. Clicking
// the pressed button makes processEvent fall back to 0, which sends Never.
void SourcePanel::onRsttSelect(wxCommandEvent& event)
{
    if (!rsttGroup)
        return;
    const int k = rsttGroup->processEvent(event);
    if (k < 0)
        return;
    printf("btn: %d\n", k);
    const std::string cmd = pf_restart_sync_loss.setCmd(k);
    printf("cmd: %s\n", cmd.c_str());
    if (!cmd.empty())
        sendEncCmds({cmd}, false);
}

// One handler serves all the audio gadgets: the window id finds the gadget, and its field builds
// the commands. Any non-zero value is sent as 1.
void SourcePanel::onAudioRadioChanged(wxCommandEvent& event)
{
    ConfGadget* g = audioList.getConfByID(event.GetId());
    if (!g || !g->field)
        return;
    std::vector<std::string> commands = g->field->setCmds(event.GetInt() ? 1 : 0);
    if (!commands.empty())
        sendEncCmds(std::move(commands), false);
}

void SourcePanel::onValueChanged(wxCommandEvent& event)
{
    if (!downmixChoice || event.GetId() != downmixChoice->GetId()) {
        printf("Not DownmixType Choice\n");
        return;
    }
    const int selection = downmixChoice->GetSelection();
    if (selection == wxNOT_FOUND)
        return;
    // The list position is translated into the field's value, with 0 as the fallback.
    std::vector<std::string> commands = pf_snd_downmixtype.setCmds(pf_snd_downmixtype.ord2val(selection, 0));
    if (!commands.empty())
        sendEncCmds(std::move(commands), false);
}

// The common path of the slider and the two speaker buttons; when the field yields no commands,
// nothing is sent.
void SourcePanel::sendLevel(int position)
{
    std::vector<std::string> commands = pf_snd_passlevel.setCmds(position);
    if (!commands.empty())
        sendEncCmds(std::move(commands), false);
}

void SourcePanel::onVolumeChanged(wxCommandEvent&)
{
    if (levelSlider)
        sendLevel(levelSlider->GetValue());
}

// Muting means level 0, the slider's minimum. SetValue raises no scroll event, so the level has to
// be sent explicitly.
void SourcePanel::onMute(wxCommandEvent&)
{
    if (!levelSlider)
        return;
    levelSlider->SetValue(levelSlider->GetMin());
    sendLevel(levelSlider->GetValue());
}

// Goes to the slider's maximum, 100, and not back to the level before muting, which is not
// remembered.
void SourcePanel::onUnmute(wxCommandEvent&)
{
    if (!levelSlider)
        return;
    levelSlider->SetValue(levelSlider->GetMax());
    sendLevel(levelSlider->GetValue());
}

void SourcePanel::onAudioData(EncResultList& results)
{
    // A shorter answer is dropped whole, because results 0 to 4 are read below without further
    // checks.
    if (results.size() < kAudioResults)
        return;
    // A level that is no number leaves the slider where it is.
    const int level = pf_snd_passlevel.parseGetInt(results[4].sval, -1);
    // Setting the slider from code raises no event, so a level that was just read is not sent
    // back.
    if (level >= 0 && levelSlider)
        levelSlider->SetValue(level);
    for (int i = 0; i < 4; ++i)
        printf("checkbox: %d->%d\n", i, results.di(i));
    for (int i = 0; i < 3 && size_t(i) < audioList.items.size(); ++i)
        audioList.setCheckbox(i, results.di(i) != 0);
    // A value the field does not know gives -1, and the choice keeps its selection.
    const int downmix = pf_snd_downmixtype.val2ord(results.di(3), -1);
    if (downmixChoice && downmix >= 0 && downmix < int(downmixChoice->GetCount()))
        downmixChoice->SetSelection(downmix);
}

void SourcePanel::onLutData(EncResultList& results)
{
    printf("onLutData: count:%d\n", results.size());
    if (results.size() == 0)
        return;
    printf("LUT file: %s\n", results.ds(0).c_str());
    // The path arrives escaped, the counterpart of _escapeEncOpt in lutCommand, and has to be
    // plain before it is compared with the slot file names.
    const std::string path = _unescapeEncOpt(results.ds(0));
    const int entry = lut.getIdxByFname(kLutRow, path, -1);
    printf("%s => [%s] => %d\n", LUT_man::titles[kLutRow].c_str(), path.c_str(), entry);
    // The entry counts like the buttons, with 0 for OFF. A file that is in no slot gives -1 and
    // leaves the pressed button as it is.
    if (entry >= 0 && entry <= lut.slotCount() && lutGroups[kLutRow])
        lutGroups[kLutRow]->pushButton(entry);
    setEncResult2Conf(lutList, &results, 1);
}

// Entry 2 gives the escaped path of slot 1. Entry 0, like any entry beyond the slots, leaves the
// file name empty, and that is the command sent for OFF.
std::string SourcePanel::lutCommand(int entry) const
{
    std::string cmd = "set::" + pf_lut_3d.tag + "::";
    if (entry >= 1 && entry <= lut.slotCount())
        cmd += _escapeEncOpt(lut.get_fname(kLutRow, entry - 1));
    return cmd;
}

void SourcePanel::onLutSelect3(wxCommandEvent& event)
{
    RadioButtonGroup* group = lutGroups[kLutRow].get();
    if (!group)
        return;
    // Clicking the pressed LUT button yields entry 0, so it switches the LUT off.
    const int entry = group->processEvent(event);
    if (entry >= 0)
        sendEncCmds({lutCommand(entry)}, false);
}

void SourcePanel::onLutFileDialog(wxCommandEvent&)
{
    {
        // The dialog works on this page's lut through the pointer and is destroyed at the end of
        // the inner scope. The buttons are relabelled however it was closed, and no command is
        // sent from here.
        LUTFileDialog dialog(&lut, this, wxID_ANY, "Choose File");
        dialog.ShowModal();
    }
    _set_tt();
}

void SourcePanel::onLutMiscChanged(wxCommandEvent& event)
{
    for (size_t i = 1; i < lutList.items.size(); ++i) {
        ConfGadget& g = lutList.items[i];
        auto* choice = dynamic_cast<wxChoice*>(g.control);
        if (!choice || choice->GetId() != event.GetId() || !g.field)
            continue;
        // -2 marks a position without a value, so a field value of -1 can still be sent.
        const int value = g.field->ord2val(choice->GetSelection(), -2);
        if (value == -2)
            return;
        std::vector<std::string> commands = g.field->setCmds(value);
        if (!commands.empty())
            sendEncCmds(std::move(commands), false);
        return;
    }
}
