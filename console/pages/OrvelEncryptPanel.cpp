#include "OrvelEncryptPanel.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>

#include "ColorPrint.h"
#include "framework/FieldTable.h"

OrvelEncryptPanel::OrvelEncryptPanel(wxWindow* parent) : EncConfPanel(parent, -1)
{
    makeGUI();
}

const char* OrvelEncryptPanel::keyState(const std::string& answer)
{
    if (answer == "1")
        return "A key is set";
    if (answer == "0")
        return "The built-in key is in use";
    return "Key state unknown";
}

void OrvelEncryptPanel::makeGUI()
{
    setDefaultFont();
    PFList* fields = keepFields(PFList{&pf_crypt_key});
    gadgets = ConfGadgetList(fields);
    gadgets.items[0].width = kKeyWidth;
    gadgets.items[0].text_style = wxTE_PASSWORD;
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Encryption");
    box->Add(makeSubPane("encryption", fields, gadgets, 0));
    keyBox = dynamic_cast<wxTextCtrl*>(gadgets.items[0].control);
    stateText = new wxStaticText(box->GetStaticBox(), wxID_ANY, keyState(""));
    box->Add(stateText, 0, wxALL, 4);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(16);
    column->Add(box);
    column->AddSpacer(16);
    applyButton = new wxButton(this, wxID_ANY, "Apply");
    applyButton->Bind(wxEVT_BUTTON, &OrvelEncryptPanel::onBtn, this);
    column->Add(applyButton);
    placeColumn(column);

    // The answer is a state, never a key: it goes to the label, not into the key box.
    auto* watch = new EncWatch;
    watch->setVerbose(true);
    watch->commands().add(pf_crypt_key.getCmd(), "");
    setupLoopBGProc(watch, wxNewId(), wxEVT_GETPAGEDATA, 0, false, &OrvelEncryptPanel::onPageDataEvent);
}

void OrvelEncryptPanel::onPageDataEvent(PageDataEvent& event)
{
    EncResultList* results = receivedResults("onPageDataEvent", event);
    if (!results || results->size() < 1)
        return;
    const std::string answer = (*results)[0].sval;
    stateText->SetLabel(keyState(answer));
    applyButton->Enable();
    if (keyBox)
        keyBox->Enable();
    Layout();
}

void OrvelEncryptPanel::onBtn(wxCommandEvent&)
{
    printc_red("button clicked \n");
    if (!keyBox)
        return;
    const std::string typed = keyBox->GetValue().utf8_string();
    // An empty box means "keep the key": the decoder would take any text as a new pass phrase.
    if (typed.empty()) {
        postStatusText("Type a new encryption key to change it");
        return;
    }
    std::vector<std::string> commands = confCmds(gadgets.items[0]);
    keyBox->ChangeValue(wxString());
    // The decoder restarts by itself for a new key; the page reads the state again afterwards.
    sendEncCmds(std::move(commands), true);
}
