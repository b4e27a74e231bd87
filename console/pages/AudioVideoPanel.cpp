/*
 * Builds a settings page with video fields on the left and audio fields on the right, fills it
 * from the service and sends edits back. makeGUI prepares two field lists, makes the gadgets from
 * them and registers one watch over both; its answers arrive in onPageDataEvent, while the button
 * leads to onSendBtn.
 */
#include "AudioVideoPanel.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "Settings.h"
#include "framework/FieldTable.h"

namespace {

constexpr int kGap = 4;
constexpr int kScrollStep = 20;
constexpr int kScrollSteps = 50;

}  // namespace

AudioVideoPanel::AudioVideoPanel(wxWindow* parent) : EncConfPanel(parent)
{
    makeGUI();
}

void AudioVideoPanel::makeGUI()
{
    setDefaultFont();
    PFList* videoFields = keepFields("video");
    // The down-conversion switch belongs to the encoder console only.
    if (app_mode == 1)
        videoFields->push_back(&pf_dwcvthd);
    PFList* audioFields = keepFields("audio");
    video = ConfGadgetList(videoFields);
    audio = ConfGadgetList(audioFields);

    auto* outer = new wxGridBagSizer(kGap, kGap);
    auto* videoBox = new wxStaticBoxSizer(wxVERTICAL, this, "Video");
    videoBox->Add(makeSubPane("video", videoFields, video, 0));
    outer->Add(videoBox, wxGBPosition(0, 0));

    auto* audioColumn = new wxBoxSizer(wxVERTICAL);
    auto* audioBox = new wxStaticBoxSizer(wxVERTICAL, this, "Audio");
    audioBox->Add(makeSubPane("audio", audioFields, audio, 0));
    audioColumn->Add(audioBox);
    audioColumn->AddSpacer(kGap);
    applyButton = new wxButton(this, wxID_ANY, "Apply Audio/Video Settings");
    applyButton->Bind(wxEVT_BUTTON, &AudioVideoPanel::onSendBtn, this);
    audioColumn->Add(applyButton);
    outer->Add(audioColumn, wxGBPosition(0, 1));

    placeColumn(outer);
    SetScrollbars(kScrollStep, kScrollStep, kScrollSteps, kScrollSteps);

    // The order of the lists matters: onPageDataEvent expects the video answers first.
    addFieldWatch({videoFields, audioFields}, 0, false, &AudioVideoPanel::onPageDataEvent);
}

void AudioVideoPanel::onPageDataEvent(PageDataEvent& event)
{
    EncResultList* results = receivedResults("onPageDataEvent", event);
    if (!results)
        return;
    setEncResult2Conf(video, results, 0);
    // Audio answers start right after the video ones: with 12 video gadgets, the first audio
    // answer is number 12 counted from 0. This needs one answer for each video gadget.
    setEncResult2Conf(audio, results, int(video.items.size()));
}

void AudioVideoPanel::onSendBtn(wxCommandEvent&)
{
    postStatusText("send...");
    applyWithRestart({&video, &audio});
}
